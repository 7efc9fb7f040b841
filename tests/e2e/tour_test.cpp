// The tour: a new user's whole session with the real program in tmux at
// 80x25, on a copy of the shipped sample data.  Start and title, every main
// menu choice entered and left, help from the main menu, a search and the
// list, a single and a double string search paged with Y and N, a result
// printed, two entries typed, one of them corrected with the editor, the
// two combined into the database, a search that finds them, and the end.
// Afterwards every file in the data directory is compared byte for byte
// with what the test makes of the sample data itself: its own matcher for
// the result files, its own merge for the combined database, its own
// printer for LPT1.PRN.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "e2e/expected_screens.h"
#include "e2e/session_steps.h"
#include "e2e/tmux_session.h"
#include "support/index_fixture.h"
#include "ui/colours.h"

namespace zeph::e2e {
namespace {

namespace fs = std::filesystem;

using colour::kBlack;
using colour::kBlue;
using colour::kDarkGrey;
using colour::kLightCyan;
using colour::kLightRed;
using colour::kWhite;
using colour::kYellow;
using test::catalogueRecord;
using test::initialCatalogue;
using test::numberBytes;
using test::padTo;
using test::TestEntry;

constexpr size_t kRecordLength = 190;
const fs::path kSampleDir = fs::path(ZEPH_SOURCE_DIR) / "data" / "sample";

// ---------------------------------------------------------------------------
// Entries as bytes: the records of a file and their five fields.

std::vector<std::string> recordsOf(const std::string& bytes) {
  std::vector<std::string> records;
  for (size_t at = 0; at + kRecordLength <= bytes.size(); at += kRecordLength)
    records.push_back(bytes.substr(at, kRecordLength));
  return records;
}

std::string joined(const std::vector<std::string>& records) {
  std::string bytes;
  for (const std::string& r : records) bytes += r;
  return bytes;
}

// Compares two files of entries record by record, naming the first record
// that differs (the files are too long to print whole).
::testing::AssertionResult sameEntries(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const size_t record = at / kRecordLength;
  return ::testing::AssertionFailure()
         << actual.size() << " bytes, expected " << expected.size() << "; record " << record + 1
         << " differs:\n  actual   [" << actual.substr(record * kRecordLength, kRecordLength)
         << "]\n  expected [" << expected.substr(record * kRecordLength, kRecordLength) << "]";
}

struct Fields {
  std::string issue, title, author, line1, line2;  // full width
};

Fields fieldsOf(const std::string& record) {
  return {record.substr(0, 10), record.substr(10, 30), record.substr(40, 30), record.substr(70, 80),
          record.substr(150, 40)};
}

// The issue number an entry is ordered by, from its issue code: the year's
// two digits and the month's three letters ("88Jul" is 8807).
int issueNumberOf(const std::string& record) {
  static const std::array<std::string, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  std::string month = record.substr(2, 3);
  for (char& c : month)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (size_t m = 0; m < kMonths.size(); ++m)
    if (month == kMonths[m]) return std::stoi(record.substr(0, 2)) * 100 + static_cast<int>(m) + 1;
  ADD_FAILURE() << "no issue number in [" << record.substr(0, 10) << "]";
  return 0;
}

// ---------------------------------------------------------------------------
// A search of our own: the letters a to z compared in one case, each field
// of the entry on its own, in its full padded width.

std::string upperLetters(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool occursIn(const std::string& record, std::string_view wanted) {
  const Fields f = fieldsOf(record);
  const std::string needle = upperLetters(wanted);
  for (const std::string* field : {&f.issue, &f.title, &f.author, &f.line1, &f.line2})
    if (upperLetters(*field).find(needle) != std::string::npos) return true;
  return false;
}

// The entries a search finds, in database order; `second` empty for a
// single string search.
std::vector<std::string> found(const std::vector<std::string>& database, std::string_view first,
                               std::string_view second = {}) {
  std::vector<std::string> out;
  for (const std::string& record : database)
    if (occursIn(record, first) && (second.empty() || occursIn(record, second)))
      out.push_back(record);
  return out;
}

// ---------------------------------------------------------------------------
// How the screen shows the code page 437 letters of the sample data.

std::string shown(std::string_view cp437) {
  static const std::map<unsigned char, std::string> kLetters = {
      {0x81, "\u00fc"}, {0x82, "\u00e9"}, {0x84, "\u00e4"}, {0x87, "\u00e7"}, {0x89, "\u00eb"},
      {0x94, "\u00f6"}, {0xA0, "\u00e1"}, {0xA1, "\u00ed"}, {0xA4, "\u00f1"}};
  std::string out;
  for (char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127) {
      out += c;
    } else if (auto it = kLetters.find(byte); it != kLetters.end()) {
      out += it->second;
    } else {
      ADD_FAILURE() << "no letter for byte " << int{byte} << " in [" << cp437 << "]";
      out += '?';
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// The description broken into three pieces for the viewer and the printer:
// the first blank at characters 25 to 40 ends the first piece and starts
// the second, the next such blank ends the second, the third is what
// follows.  The entries of this tour all have those blanks.

struct Pieces {
  std::string piece1, piece2, piece3;
};

size_t blankInWindow(std::string_view text) {
  for (size_t at = 24; at < 40 && at < text.size(); ++at)
    if (text[at] == ' ') return at + 1;
  return 0;
}

Pieces piecesOf(const std::string& line1) {
  const size_t p = blankInWindow(line1);
  const std::string rest = line1.substr(p == 0 ? 0 : p - 1);
  const size_t q = blankInWindow(rest);
  if (p == 0 || q == 0) {
    ADD_FAILURE() << "no blanks to break [" << line1 << "] at";
    return {};
  }
  return {line1.substr(0, p), rest.substr(0, q), line1.substr(p - 1 + q, 40)};
}

// ---------------------------------------------------------------------------
// The pictures of the screens the tour checks whole.

// One entry as the viewer draws it from row r.
void putEntry(ExpectedScreen& s, int r, const std::string& record) {
  const Fields f = fieldsOf(record);
  const Pieces p = piecesOf(f.line1);
  s.put(r, 1, "ISSUE  : ", kBlack, kWhite);
  s.put(r + 1, 1, "TITLE  : ", kBlack, kWhite);
  s.put(r + 2, 1, "AUTHOR : ", kBlack, kWhite);
  s.put(r, 11, shown(f.issue), kYellow, kBlue);
  s.put(r + 1, 11, shown(f.title), kYellow, kBlue);
  s.put(r + 2, 11, shown(f.author), kYellow, kBlue);
  s.put(r, 40, " " + shown(p.piece1), kYellow, kBlue);
  s.put(r + 1, 40, shown(p.piece2), kYellow, kBlue);
  if (p.piece3 != " ") s.put(r + 2, 40, " " + shown(p.piece3), kYellow, kBlue);
  s.put(r + 3, 41, shown(f.line2), kYellow, kBlue);
  for (int i = 0; i < 4; ++i) s.put(r + i, 39, "|", kYellow, kBlue);
  s.put(r + 4, 1, std::string(80, '-'), kYellow, kBlue);
}

// Screen `screen` (from 1) of the viewer on `file`, which holds `entries`:
// up to four of them, then the more-prompt or, after the last entry, the
// end-of-file prompt.
ExpectedScreen viewerPicture(const std::string& file, const std::vector<std::string>& entries,
                             int screen) {
  ExpectedScreen s;
  s.clear(kYellow, kBlue);
  const int total = static_cast<int>(entries.size());
  s.put(2, 25, " Contents of :" + file + " ", kYellow, kLightRed);
  if (screen == 1) {
    s.put(3, 32, " " + std::to_string(total) + (total == 1 ? "  Entry " : "  Entries "), kBlack,
          kWhite);
  } else {
    s.put(3, 28, " " + std::to_string(total - 4 * (screen - 1)) + "  More Entries ", kBlack,
          kWhite);
  }
  const int first = 4 * (screen - 1);
  const int last = std::min(total, first + 4);
  for (int j = first; j < last; ++j)
    putEntry(s, 4 + 5 * (j - first), entries[static_cast<size_t>(j)]);
  if (last == total)
    s.put(23, 25, " End Of File...Press Enter.. ", kYellow, kLightRed);
  else
    s.put(23, 30, " More......Y/N  ", kYellow, kLightRed);
  return s;
}

// What one row of the saved search list shows for its slot.
struct Slot {
  std::string searchedFor = "EMPTY";
  int found = 0;
};
using Slots = std::array<Slot, 8>;

// The list in view or print mode, slot `latest` (1 to 8) highlighted, no
// entries in the holding file.
ExpectedScreen listPicture(bool print, const Slots& slots, int latest) {
  ExpectedScreen s;
  s.standardFrame();
  s.put(7, 20, " Highlighted File is Latest SEARCH result.", kYellow, kBlue);
  s.put(8, 20, " Filename ", kYellow, kLightRed);
  s.put(8, 39, " Searched For ", kYellow, kLightRed);
  s.put(8, 60, " Found ", kYellow, kLightRed);
  for (int k = 1; k <= 8; ++k) {
    const int row = 8 + k;
    const Slot& slot = slots[static_cast<size_t>(k - 1)];
    const bool lit = k == latest;
    s.put(row, 15, " " + std::to_string(k) + " -(", kLightCyan, kBlue);
    s.put(row, 20, "INFOZK0" + std::to_string(k) + ".DAT", lit ? kBlack : kWhite,
          lit ? kWhite : kBlue);
    s.put(row, 32, ")", kLightCyan, kBlue);
    s.put(row, 34, slot.searchedFor, lit ? kBlack : kYellow, lit ? kWhite : kBlue);
    s.put(row, 62, " " + std::to_string(slot.found) + " ", lit ? kBlack : kYellow,
          lit ? kWhite : kBlue);
  }
  if (print) {
    s.put(5, 26, " Print Previous Searched Files ", kYellow, kLightRed);
    s.put(17, 25, "  Make sure your PRINTER is ON.  ", kYellow, kLightRed);
    s.put(18, 25, " BEFORE selecting file to Print. ", kYellow, kLightRed);
    s.put(19, 15, "Enter   of File to       ( ) to Quit or ( ) for Help ", kYellow, kBlue);
    s.put(19, 21, "#", kWhite, kBlue);
    s.put(19, 34, "PRINT", kLightCyan, kBlue);
  } else {
    s.put(5, 27, " VIEW PREVIOUS SEARCH FILES ", kYellow, kLightRed);
    s.put(17, 16, "9- (__          )", kLightCyan, kBlue);
    s.put(17, 22, "TEMPZK.DAT", kDarkGrey, kWhite);
    s.put(17, 34, "NO New Data in TEMPZK.DAT", kYellow, kBlue);
    s.put(17, 62, " 0 ", kYellow, kBlue);
    s.put(19, 15, " Enter   of File to      ( ) to Quit or ( ) for Help ", kYellow, kBlue);
    s.put(19, 22, "#", kWhite, kBlue);
    s.put(19, 35, "VIEW", kLightCyan, kBlue);
  }
  s.put(19, 41, "Q", kWhite, kBlue);
  s.put(19, 56, "H", kWhite, kBlue);
  return s;
}

// ---------------------------------------------------------------------------
// The printed listing, made by a printer of our own: 80 columns, a text
// that does not fit on a line that holds characters goes to the next line,
// the 80th character ends the line by itself, lines end in CR LF.

class Printout {
 public:
  void text(std::string_view s) {
    if (column_ > 0 && s.size() > 80 - column_) endLine();
    for (char c : s) {
      bytes_ += c;
      if (static_cast<unsigned char>(c) >= 32 && ++column_ == 80) endLine();
    }
  }
  void line(std::string_view s) {
    text(s);
    endLine();
  }
  void number(int n) { text((n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n) + " "); }
  const std::string& bytes() const { return bytes_; }

 private:
  void endLine() {
    bytes_ += "\r\n";
    column_ = 0;
  }
  std::string bytes_;
  size_t column_ = 0;
};

std::string trimmed(const std::string& text) {
  return std::string(trimTrailingBlanks(text));
}

// `file` printed: eight entries to a page, each page under its heading,
// each closed by its count and a form feed.  `string1` and `string2` as
// the catalogue holds them (25 characters each).
std::string printedListing(const std::string& file, const std::string& string1,
                           const std::string& string2, const std::vector<std::string>& entries,
                           const std::string& date) {
  Printout out;
  const std::string rule(80, '-');
  const int total = static_cast<int>(entries.size());
  const int pages = (total + 7) / 8;
  for (int j = 1; j <= total; ++j) {
    const int page = (j + 7) / 8;
    const int onPage = j - 8 * (page - 1);
    if (onPage == 1) {
      out.text("                            Contents of : ");
      out.line(file);
      out.line("");
      out.text("     Page ");
      out.number(page);
      out.text("of");
      out.number(pages);
      out.text(std::string(35, ' ') + "Print Date : ");
      out.line(date);
      out.line(std::string(30, ' ') + "Search String Entered   ");
      out.text("     String 1: ");
      out.text(upperLetters(string1));
      out.text("String 2: ");
      out.line(upperLetters(trimmed(string2)));
      out.line(rule);
    }
    const Fields f = fieldsOf(entries[static_cast<size_t>(j - 1)]);
    const Pieces p = piecesOf(f.line1);
    out.text(" ISSUE  : " + f.issue + std::string(20, ' ') + "|");
    out.line(p.piece1);
    out.text(" TITLE  : " + f.title + "|");
    out.line(p.piece2.substr(p.piece2.find_first_not_of(' ')));
    out.text(" AUTHOR : " + f.author + "|");
    out.line(p.piece3);
    out.text(std::string(40, ' ') + "|");
    out.line(trimmed(f.line2.substr(0, 39)));
    out.line(rule);
    const bool last = j == total;
    if (onPage == 8 || last) {
      out.line("");
      const bool finalPage = last && page > 1;
      out.text(std::string(finalPage ? 20 : 19, ' '));
      out.number(onPage);
      out.text(finalPage ? "Entries This Page For Total of :"
                         : "Entries This Page : Total Entries :");
      out.number(total);
      out.line("");
      out.line("\f");
    }
  }
  return out.bytes();
}

std::string dateToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

// ---------------------------------------------------------------------------
// Steps.

// Waits until every text stands at its place in one and the same picture:
// for screens that are shown only for a moment.
struct Placed {
  int row, col;
  std::string text;
};
::testing::AssertionResult showsAll(TmuxSession& session, const std::vector<Placed>& texts) {
  const bool shownTogether = session.waitFor([&](const PaneCapture& cap) {
    for (const Placed& t : texts)
      if (cap.textAt(t.row, t.col, static_cast<int>(utf8ToUtf32(t.text).size())) != t.text)
        return false;
    return true;
  });
  if (shownTogether) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  for (const Placed& t : texts) failure << "[" << t.text << "] at " << t.row << "," << t.col << " ";
  return failure << "not shown together; pane:\n" << session.lastCapture().dump();
}

void typeLine(TmuxSession& session, const std::string& text) {
  session.sendText(text);
  session.sendKeys({"Enter"});
}

// The title screen while it counts, then with its prompt; Enter leads to
// the main menu.
void throughTheTitle(TmuxSession& session) {
  ExpectedScreen counting = titleScreenPicture();
  counting.ignoreRow(19);  // the counter moves on while the pane is read
  ASSERT_TRUE(session.waitFor([&](const PaneCapture& cap) {
    return cap.textAt(19, 30, 16) == "  Wait 5 Seconds" && counting.differences(cap).empty();
  })) << session.lastCapture().dump();
  ExpectedScreen prompting = titleScreenPicture();
  prompting.put(19, 20, "  Press Enter to Continue (Q) to Quit ", kYellow, kBlue);
  ASSERT_TRUE(showsPicture(session, prompting));
  session.sendKeys({"Enter"});
  ASSERT_TRUE(showsPicture(session, mainMenuPicture()));
}

void backAtTheMenu(TmuxSession& session) {
  ASSERT_TRUE(showsPicture(session, mainMenuPicture()));
}

// Help from the main menu: the help menu, and Q back to the main menu.
void helpFromTheMainMenu(TmuxSession& session) {
  session.sendText("H");
  ASSERT_TRUE(showsAll(session, {{5, 30, " ZEPH SEARCH HELP MENU "},
                                 {13, 17, "    Choose Help on the Following Subjects.      "},
                                 {15, 17, " (D)ata Entry Function   (S)earch Database      "},
                                 {18, 17, " (C)ombine New Data      (Q)uit Help System     "}}));
  session.sendText("Q");
  ASSERT_NO_FATAL_FAILURE(backAtTheMenu(session));
}

// Every choice of the main menu, entered and left the way its screen
// offers, before any search has been made or any entry typed.
void everyMenuChoice(TmuxSession& session, const Slots& slots) {
  session.sendText("1");
  ASSERT_TRUE(showsAll(session, {{5, 30, " SINGLE STRING SEARCH "},
                                 {14, 15, " Enter Search Criteria (_________________________)"}}));
  typeLine(session, "q");
  ASSERT_NO_FATAL_FAILURE(backAtTheMenu(session));

  session.sendText("2");
  ASSERT_TRUE(showsAll(session, {{5, 30, " DOUBLE STRING SEARCH "},
                                 {11, 15, " Enter Search String 1:(_________________________)"},
                                 {12, 15, " Enter Search String 2:(_________________________)"}}));
  typeLine(session, "Q");
  ASSERT_NO_FATAL_FAILURE(backAtTheMenu(session));

  // Both search screens have looked for a free slot: the first one, which
  // the list highlights as the slot the next search will take.
  session.sendText("3");
  ASSERT_TRUE(showsPicture(session, listPicture(false, slots, 1)));
  session.sendText("q");
  ASSERT_NO_FATAL_FAILURE(backAtTheMenu(session));
  session.sendText("4");
  ASSERT_TRUE(showsPicture(session, listPicture(true, slots, 1)));
  session.sendText("Q");
  ASSERT_NO_FATAL_FAILURE(backAtTheMenu(session));

  session.sendText("5");
  ASSERT_TRUE(showsAll(session, {{5, 29, " ZEPH SEARCH DATA ENTRY "},
                                 {10, 3, "1- Month and Year of Issue i.e. 9502    :(*___)"}}));
  typeLine(session, "8");
  ASSERT_NO_FATAL_FAILURE(backAtTheMenu(session));

  session.sendText("6");
  ASSERT_TRUE(
      showsAll(session, {{5, 29, " ZEPH SEARCH EDIT DATA "},
                         {9, 15, "          1- ZKRDB.DAT  (Main Database)              "},
                         {10, 15, "          2- TEMPZK.DAT (Not Yet Created)            "}}));
  session.sendText("Q");
  ASSERT_NO_FATAL_FAILURE(backAtTheMenu(session));

  // Nothing has been typed yet, so there is nothing to combine: the screen
  // says so and changes nothing.
  session.sendText("7");
  ASSERT_TRUE(showsAll(session, {{5, 30, "   COMBINING NEW DATA   "},
                                 {10, 17, "     There is no New Data in TEMPZK.DAT.     "},
                                 {19, 25, " Hit Enter to Return to Main Menu "}}));
  session.sendKeys({"Enter"});
  ASSERT_NO_FATAL_FAILURE(backAtTheMenu(session));

  ASSERT_NO_FATAL_FAILURE(helpFromTheMainMenu(session));
}

// The search screen's H: the help page on searching, and q back to a fresh
// single string search screen.
void helpFromTheSingleSearch(TmuxSession& session) {
  typeLine(session, "h");
  ASSERT_TRUE(showsAll(session, {{5, 30, "  SEARCH Database Help  "},
                                 {7, 17, " 1- Enter (Q) at ANY PROMPT to Quit.           "},
                                 {19, 20, "Enter for Help Menu or (Q) to Quit.."}}));
  session.sendText("q");
  ASSERT_TRUE(showsAll(session, {{5, 30, " SINGLE STRING SEARCH "},
                                 {14, 15, " Enter Search Criteria (_________________________)"}}));
}

// The list's H in view mode: the help page on viewing, and Q back to the
// list as it was.
void helpFromTheList(TmuxSession& session, const ExpectedScreen& list) {
  session.sendText("H");
  ASSERT_TRUE(showsAll(session, {{5, 27, " Help - View Files Command  "},
                                 {14, 17, "  The NINTH choice, is the TEMPZK.DAT File. IF "},
                                 {19, 20, "Enter for More Help or (Q) to Quit.."}}));
  session.sendText("Q");
  ASSERT_TRUE(showsPicture(session, list));
}

// Pages through a result on the viewer: Y after every full screen but the
// one where `stopAt` (a screen number) says N; Enter at the end of the file.
void pageThrough(TmuxSession& session, const std::string& file,
                 const std::vector<std::string>& entries, int stopAt = 0) {
  const int screens = (static_cast<int>(entries.size()) + 3) / 4;
  for (int screen = 1; screen <= screens; ++screen) {
    // The first screen follows the search's two-second pause.
    ASSERT_TRUE(
        showsPicture(session, viewerPicture(file, entries, screen), std::chrono::seconds(15)))
        << "screen " << screen << " of " << file;
    if (screen == stopAt) {
      session.sendText("n");
      return;
    }
    if (screen < screens) session.sendText(screen % 2 == 1 ? "y" : "Y");
  }
  session.sendKeys({"Enter"});
}

// One typed entry: its six answers as typed and the entry they make.
struct Typed {
  std::vector<std::string> answers;
  int issueNumber;
  TestEntry entry;
};

void typeEntry(TmuxSession& session, const Typed& typed) {
  for (const std::string& answer : typed.answers) typeLine(session, answer);
  ASSERT_TRUE(showsText(session, 22, 49, " Hit ENTER to Accept "));
  session.sendKeys({"Enter"});
  // The next entry starts, offering this one's issue number.
  ASSERT_TRUE(showsText(session, 10, 44, " " + std::to_string(typed.issueNumber) + " "));
}

// ---------------------------------------------------------------------------

TEST(Tour, ANewUserTakesEveryRoadOnACopyOfTheSampleData) {
  // Printouts go to LPT1.PRN in the data directory whatever the user's
  // environment says.
  SessionOptions options;
  options.prelude = "unset ZEPH_PRINTER;";
  TmuxSession session(options);
  const fs::path dir = session.workDir();
  const std::string sampleBytes = readFile(kSampleDir / "ZKRDB.DAT");
  const std::vector<std::string> sample = recordsOf(sampleBytes);
  ASSERT_EQ(sampleBytes.size(), sample.size() * kRecordLength);
  // The catalogue ships with eight free slots.
  ASSERT_EQ(readFile(kSampleDir / "Infotxt.DAT"), initialCatalogue());
  fs::copy_file(kSampleDir / "ZKRDB.DAT", dir / "ZKRDB.DAT");
  fs::copy_file(kSampleDir / "Infotxt.DAT", dir / "Infotxt.DAT");

  // What the searches of the tour find in the sample: enough entries for
  // three screens, and for two.
  const std::vector<std::string> tipple = found(sample, "Tipple");
  const std::vector<std::string> doodlebug = found(sample, "doodlebug", "N-Scale");
  ASSERT_GE(tipple.size(), 9u);
  ASSERT_LE(tipple.size(), 12u);
  ASSERT_GE(doodlebug.size(), 5u);
  ASSERT_TRUE(found(sample, "funicular").empty());

  Slots slots;
  ASSERT_NO_FATAL_FAILURE(throughTheTitle(session));
  ASSERT_NO_FATAL_FAILURE(everyMenuChoice(session, slots));

  // A single string search, by way of its help page.  Its result is shown
  // at once and paged with Y to the end; the list follows.
  session.sendText("1");
  ASSERT_TRUE(showsText(session, 14, 15, " Enter Search Criteria (_________________________)"));
  ASSERT_NO_FATAL_FAILURE(helpFromTheSingleSearch(session));
  typeLine(session, "Tipple");
  const std::string tippleCount = " " + std::to_string(tipple.size()) + " ";
  ASSERT_TRUE(showsAll(session, {{16, 20, "ZEPHS. is seaching for ALL occurences of "},
                                 {17, 26, " TIPPLE "},
                                 {18, 30, " Entries Found " + tippleCount}}));
  ASSERT_NO_FATAL_FAILURE(pageThrough(session, "INFOZK01.DAT", tipple));
  slots[0] = {"TIPPLE", static_cast<int>(tipple.size())};
  const ExpectedScreen afterSingle = listPicture(false, slots, 1);
  ASSERT_TRUE(showsPicture(session, afterSingle));
  ASSERT_NO_FATAL_FAILURE(helpFromTheList(session, afterSingle));
  session.sendText("Q");
  ASSERT_NO_FATAL_FAILURE(backAtTheMenu(session));

  // A double string search, left with N at its first more-prompt.
  session.sendText("2");
  ASSERT_TRUE(showsText(session, 11, 15, " Enter Search String 1:(_________________________)"));
  typeLine(session, "doodlebug");
  typeLine(session, "N-Scale");
  ASSERT_TRUE(
      showsAll(session, {{15, 26, " DOODLEBUG "},
                         {16, 35, "**** AND ****"},
                         {17, 26, " N-SCALE "},
                         {18, 30, " Entries Found  " + std::to_string(doodlebug.size()) + " "}}));
  ASSERT_NO_FATAL_FAILURE(pageThrough(session, "INFOZK02.DAT", doodlebug, 1));
  slots[1] = {"DOODLEBUG & N-SCALE", static_cast<int>(doodlebug.size())};
  ASSERT_TRUE(showsPicture(session, listPicture(false, slots, 2)));
  session.sendText("q");
  ASSERT_NO_FATAL_FAILURE(backAtTheMenu(session));

  // The single search's result printed from the list in print mode, which
  // comes back when the printing is done.
  session.sendText("4");
  const ExpectedScreen printList = listPicture(true, slots, 2);
  ASSERT_TRUE(showsPicture(session, printList));
  const std::string dateBefore = dateToday();
  session.sendText("1");
  ASSERT_TRUE(session.waitFor([&](const PaneCapture&) { return fs::exists(dir / "LPT1.PRN"); }));
  ASSERT_TRUE(showsPicture(session, printList));
  const std::string dateAfter = dateToday();
  session.sendText("Q");
  ASSERT_NO_FATAL_FAILURE(backAtTheMenu(session));

  // Two entries typed, out of issue order; the first one's title misspelt.
  const Typed quarry{{"9603", "96March", "Funiculer of Quarry Hill", "Odile Varga",
                      "A cable-hauled incline in HO-Scale that lifts ore cars up a quarry face.",
                      "Winding house plans on page 31."},
                     9603,
                     {"96MarZK", "Funiculer of Quarry Hill", "Odile Varga",
                      "A cable-hauled incline in HO-Scale that lifts ore cars up a quarry face.",
                      "Winding house plans on page 31."}};
  const Typed kestrel{
      {"8807", "88july", "A Funicular for Kestrel Point", "Tobias Wrenfield",
       "Counterweights, cables and a winding drum for a hillside incline.", "Parts list included."},
      8807,
      {"88julZK", "A Funicular for Kestrel Point", "Tobias Wrenfield",
       "Counterweights, cables and a winding drum for a hillside incline.",
       "Parts list included."}};
  session.sendText("5");
  ASSERT_TRUE(showsText(session, 10, 44, "(*___)"));
  ASSERT_NO_FATAL_FAILURE(typeEntry(session, quarry));
  ASSERT_NO_FATAL_FAILURE(typeEntry(session, kestrel));
  typeLine(session, "8");
  ASSERT_NO_FATAL_FAILURE(backAtTheMenu(session));
  EXPECT_EQ(readFile(dir / "TEMPZK.DAT"), test::entryBytes({quarry.entry, kestrel.entry}));
  EXPECT_EQ(readFile(dir / "TEMPZK.NUM"), numberBytes({9603, 8807}));

  // The misspelt title found in the holding file and corrected.
  session.sendText("6");
  ASSERT_TRUE(showsText(session, 10, 15, "          2- TEMPZK.DAT (New Information)            "));
  session.sendText("2");
  ASSERT_TRUE(showsText(session, 5, 29, " SEARCHING : TEMPZK.DAT  "));
  typeLine(session, "Funiculer");
  ASSERT_TRUE(
      showsAll(session, {{12, 15, " ZEPH SEARCH has located  1  Occurences of the TEXT  "},
                         {17, 15, "           First Position to EDIT :  1               "}}));
  session.sendKeys({"Enter"});
  ASSERT_TRUE(showsAll(session, {{7, 24, " The following Data May be Edited "},
                                 {10, 14, " 9603 "},
                                 {11, 14, "96MarZK   "},
                                 {12, 14, "Funiculer of Quarry Hill"},
                                 {13, 14, "Odile Varga"},
                                 {21, 30, "(N)ext File Position #:  0 "}}));
  session.sendText("T");
  ASSERT_TRUE(showsText(session, 12, 46, "(" + std::string(30, '_') + ")"));
  typeLine(session, "Funicular of Quarry Hill");
  ASSERT_TRUE(showsText(session, 21, 25, "Next Choice to EDIT or (Q)UIT      "));
  session.sendText("Q");
  ASSERT_TRUE(showsText(session, 5, 29, " SEARCHING : TEMPZK.DAT  "));
  TestEntry corrected = quarry.entry;
  corrected.title = "Funicular of Quarry Hill";
  EXPECT_EQ(readFile(dir / "TEMPZK.DAT"), test::entryBytes({corrected, kestrel.entry}));
  EXPECT_EQ(readFile(dir / "TEMPZK.NUM"), numberBytes({9603, 8807}));
  typeLine(session, "Q");
  ASSERT_NO_FATAL_FAILURE(backAtTheMenu(session));

  // Combined: July 1988 among the sample's issues, March 1996 after them.
  session.sendText("7");
  ASSERT_TRUE(showsAll(session, {{5, 30, "   COMBINING NEW DATA   "},
                                 {9, 17, "  ZEPH SEARCH is about to read the New Data,     "},
                                 {19, 18, "          Choices Enter or (Q)uit               "}}));
  session.sendKeys({"Enter"});
  const size_t combinedCount = sample.size() + 2;
  ASSERT_TRUE(session.waitForText(16, 35, "  Successful  ", std::chrono::seconds(30)))
      << session.lastCapture().dump();
  ASSERT_TRUE(showsAll(
      session, {{10, 25, " Reading and Sorting Database "},
                {14, 20, "   New Database Successfully Written "},
                {15, 20, " Copying New Data to Permanent Database "},
                {17, 25, " Database Contains : " + std::to_string(combinedCount) + "  Entries "},
                {19, 25, " Hit Enter to Return to Main Menu  "}}));
  session.sendKeys({"Enter"});
  ASSERT_NO_FATAL_FAILURE(backAtTheMenu(session));

  // The merge as the test makes it, of the sample (which is in issue order)
  // and the new entries in the order they were typed: ascending issue
  // number, the database's entries before new ones of the same number.
  struct Numbered {
    int number;
    bool isNew;
    std::string record;
  };
  std::vector<Numbered> merge;
  for (const std::string& record : sample) merge.push_back({issueNumberOf(record), false, record});
  ASSERT_TRUE(std::is_sorted(merge.begin(), merge.end(), [](const Numbered& a, const Numbered& b) {
    return a.number < b.number;
  }));
  merge.push_back({quarry.issueNumber, true, corrected.bytes()});
  merge.push_back({kestrel.issueNumber, true, kestrel.entry.bytes()});
  std::stable_sort(merge.begin(), merge.end(), [](const Numbered& a, const Numbered& b) {
    return a.number != b.number ? a.number < b.number : !a.isNew && b.isNew;
  });
  std::vector<std::string> combined;
  std::vector<int> combinedNumbers;
  for (const Numbered& n : merge) {
    combined.push_back(n.record);
    combinedNumbers.push_back(n.number);
  }
  ASSERT_EQ(combined.size(), combinedCount);

  // A search that finds the two new entries, in their database order.
  const std::vector<std::string> funicular = found(combined, "funicular");
  ASSERT_EQ(funicular, (std::vector<std::string>{kestrel.entry.bytes(), corrected.bytes()}));
  session.sendText("1");
  ASSERT_TRUE(showsText(session, 14, 15, " Enter Search Criteria (_________________________)"));
  typeLine(session, "funicular");
  ASSERT_TRUE(showsText(session, 18, 30, " Entries Found  2 "));
  ASSERT_NO_FATAL_FAILURE(pageThrough(session, "INFOZK03.DAT", funicular));
  slots[2] = {"FUNICULAR", 2};
  ASSERT_TRUE(showsPicture(session, listPicture(false, slots, 3)));
  session.sendText("q");
  ASSERT_NO_FATAL_FAILURE(backAtTheMenu(session));
  session.sendText("q");
  ASSERT_EQ(session.exitStatus(), std::optional<int>(0));

  // Every file of the data directory, byte for byte.
  std::set<std::string> names;
  for (const auto& item : fs::directory_iterator(dir))
    names.insert(item.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"INFOZK01.DAT", "INFOZK02.DAT", "INFOZK03.DAT",
                                          "Infotxt.DAT", "LPT1.PRN", "ZKRDB.BAK", "ZKRDB.DAT",
                                          "ZKRDB.NUM", "ZKRDBBAK.NUM"}));
  EXPECT_TRUE(sameEntries(readFile(dir / "ZKRDB.DAT"), joined(combined)));
  EXPECT_EQ(readFile(dir / "ZKRDB.NUM"), numberBytes(combinedNumbers));
  EXPECT_TRUE(sameEntries(readFile(dir / "ZKRDB.BAK"), sampleBytes));
  // The numbers the backup's entries had: one for each.
  EXPECT_EQ(readFile(dir / "ZKRDBBAK.NUM").size() * kRecordLength / 2, sampleBytes.size());
  EXPECT_EQ(readFile(dir / "INFOZK01.DAT"), joined(tipple));
  EXPECT_EQ(readFile(dir / "INFOZK02.DAT"), joined(doodlebug));
  EXPECT_EQ(readFile(dir / "INFOZK03.DAT"), joined(funicular));
  std::string catalogue =
      catalogueRecord('Y', 1, "Tipple", "", static_cast<int>(tipple.size())) +
      catalogueRecord('Y', 2, "doodlebug", "N-Scale", static_cast<int>(doodlebug.size())) +
      catalogueRecord('Y', 3, "funicular", "", 2);
  for (int slot = 4; slot <= 8; ++slot) catalogue += catalogueRecord('N', slot);
  EXPECT_EQ(readFile(dir / "Infotxt.DAT"), catalogue);

  // The date is the day's, read before and after the printing (the test may
  // run past midnight).
  const std::string printed = readFile(dir / "LPT1.PRN");
  const std::string string1 = padTo("Tipple", 25);
  const std::string string2(25, ' ');
  if (printed != printedListing("INFOZK01.DAT", string1, string2, tipple, dateBefore)) {
    EXPECT_EQ(printed, printedListing("INFOZK01.DAT", string1, string2, tipple, dateAfter));
  }
}

}  // namespace
}  // namespace zeph::e2e
