// The printer: the bytes of page headings, entries and page-closing lines,
// eight entries to a page, with CR LF line ends, the empty line after every
// full line and a form feed after every page.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/printer_command.h"
#include "results_fixture.h"
#include "support/failure_of.h"
#include "support/faulty_storage.h"

namespace zeph::test {
namespace {

const std::string kCrLf = "\r\n";
// A rule of 80 fills the line: the printer ends it, and the line end that
// follows leaves an empty line.
const std::string kRuleLines = repeat('-', 80) + "\r\n\r\n";

// The number item: a blank, the digits, a blank.
std::string num(int n) {
  return " " + std::to_string(n) + " ";
}

// The seven lines of a page heading (the date is the test clock's).
std::string headingBytes(const std::string& file, int page, int pages, const std::string& string1,
                         const std::string& string2, const std::string& date = "03-07-1995") {
  return "                            Contents of : " + file + kCrLf + kCrLf + "     Page " +
         num(page) + "of" + num(pages) + repeat(' ', 35) + "Print Date : " + date + kCrLf +
         repeat(' ', 30) + "Search String Entered   " + kCrLf + "     String 1: " + string1 +
         "String 2: " + string2 + kCrLf + kRuleLines;
}

// An entry whose printed pieces and second line fit after the bar.
std::string entryBytes(const TestEntry& e, const std::string& piece1, const std::string& piece2,
                       const std::string& piece3) {
  return " ISSUE  : " + padTo(e.issue, 10) + repeat(' ', 20) + "|" + piece1 + kCrLf +
         " TITLE  : " + padTo(e.title, 30) + "|" + piece2 + kCrLf +
         " AUTHOR : " + padTo(e.author, 30) + "|" + piece3 + kCrLf + repeat(' ', 40) + "|" +
         e.line2 + kCrLf + kRuleLines;
}

// Entry n of numberedEntries(): "Description of entry number " breaks at its
// blank at 28, piece 2 runs to the blank after "length", piece 3 is the
// blanks after it.
std::string numberedBytes(int n, const TestEntry& e) {
  const std::string piece2 = std::to_string(n) + " with words of plain length ";
  return entryBytes(e, "Description of entry number ", piece2,
                    repeat(' ', 80 - 28 - static_cast<int>(piece2.size())));
}
std::string numberedBytes(int n) {
  return numberedBytes(n, numberedEntries(1, n)[0]);
}

std::string numberedRange(int first, int last) {
  std::string out;
  for (int n = first; n <= last; ++n) out += numberedBytes(n);
  return out;
}

std::string closingBytes(int onPage, int total) {
  return kCrLf + repeat(' ', 19) + num(onPage) +
         "Entries This Page : Total Entries :" + num(total) + kCrLf + "\f" + kCrLf;
}

std::string lastPageClosingBytes(int onPage, int total) {
  return kCrLf + repeat(' ', 20) + num(onPage) + "Entries This Page For Total of :" + num(total) +
         kCrLf + "\f" + kCrLf;
}

const std::string kColo25 = "COLO" + repeat(' ', 21);

class ResultPrinterTest : public ResultsTest {
 protected:
  ResultPrinterTest() { program.state.listMode = ListMode::Print; }
  // Prints slot `slot` from the print-mode list and checks that the list is
  // shown again, in print mode.
  void print(int slot) {
    runList(std::to_string(slot));
    EXPECT_TRUE(showsList());
    EXPECT_EQ(program.state.listMode, ListMode::Print);
    EXPECT_EQ(text(5, 26, 31), " Print Previous Searched Files ");
  }
};

TEST_F(ResultPrinterTest, EightEntriesMakeOnePage) {
  writeSlot(1, numberedEntries(8));
  print(1);
  EXPECT_EQ(printer.bytes(), headingBytes("INFOZK01.DAT", 1, 1, kColo25, "") + numberedRange(1, 8) +
                                 closingBytes(8, 8));
}

TEST_F(ResultPrinterTest, TenEntriesMakeAPageOfEightAndOneOfTwo) {
  writeSlot(4, numberedEntries(10), "Brass", "wood");
  print(4);
  const std::string strings = "BRASS" + repeat(' ', 20);
  EXPECT_EQ(printer.bytes(), headingBytes("INFOZK04.DAT", 1, 2, strings, "WOOD") +
                                 numberedRange(1, 8) + closingBytes(8, 10) +
                                 headingBytes("INFOZK04.DAT", 2, 2, strings, "WOOD") +
                                 numberedRange(9, 10) + lastPageClosingBytes(2, 10));
}

TEST_F(ResultPrinterTest, SixteenEntriesMakeTwoFullPagesAndNothingElse) {
  writeSlot(2, numberedEntries(16), "Narrow Gauge Mine Railway", "and a very long second one");
  print(2);
  const std::string s1 = "NARROW GAUGE MINE RAILWAY";
  const std::string s2 = "AND A VERY LONG SECOND ON";
  EXPECT_EQ(printer.bytes(), headingBytes("INFOZK02.DAT", 1, 2, s1, s2) + numberedRange(1, 8) +
                                 closingBytes(8, 16) + headingBytes("INFOZK02.DAT", 2, 2, s1, s2) +
                                 numberedRange(9, 16) + lastPageClosingBytes(8, 16));
}

// Pieces of 30, 39 and 40 characters, a second line of 39 and of more, a
// 30-character title: a text that fills the line to column 80 is followed by
// an empty line, one of 40 does not fit after the bar and starts a new line.
TEST_F(ResultPrinterTest, PiecesThatFillOrOverflowTheLine) {
  const std::vector<TestEntry> entries = {
      {"95FebZK", "Weathering Freight Cars Gently", "Harriet Quince",
       "Weathering with chalks, paint and powder on freight stock, hoppers and vans",
       "Forty characters fill this line exactly"},
      {"95MarZK", "Signal Boxes", "Tomas Brandt",
       "Wiring a control panel: electromagnets for points and signals",
       "Forty characters fill this line exactly!  "},
      {"95AprZK", "Yard Throats", "Ida Marsh",
       "Wiring a control panel: electromagnetic relays and diodes; stall-motor-drivers",
       "Part two"},
  };
  writeSlot(1, entries, "wiring");
  print(1);
  const std::string bar = repeat(' ', 40) + "|";
  const std::string expected =
      headingBytes("INFOZK01.DAT", 1, 1, "WIRING" + repeat(' ', 19), "") +
      // piece 1 of 30
      " ISSUE  : 95FebZK   " + repeat(' ', 20) + "|Weathering with chalks, paint \r\n" +
      " TITLE  : Weathering Freight Cars Gently|and powder on freight stock, \r\n" +
      " AUTHOR : Harriet Quince" + repeat(' ', 16) + "|hoppers and vans     \r\n" + bar +
      "Forty characters fill this line exactly\r\n\r\n" + kRuleLines +
      // piece 1 of 39 fills the line; line 2 is cut to 39 characters
      " ISSUE  : 95MarZK   " + repeat(' ', 20) +
      "|Wiring a control panel: electromagnets \r\n\r\n" + " TITLE  : Signal Boxes" +
      repeat(' ', 18) + "|for points and signals  \r\n" + " AUTHOR : Tomas Brandt" +
      repeat(' ', 18) + "|" + repeat(' ', 17) + "\r\n" + bar +
      "Forty characters fill this line exactly\r\n\r\n" + kRuleLines +
      // piece 1 of 40 starts the next line; piece 2 of 40 loses its blank
      // and fills the line with 39
      " ISSUE  : 95AprZK   " + repeat(' ', 20) +
      "|\r\nWiring a control panel: electromagnetic \r\n" + " TITLE  : Yard Throats" +
      repeat(' ', 18) + "|relays and diodes; stall-motor-drivers \r\n\r\n" + " AUTHOR : Ida Marsh" +
      repeat(' ', 21) + "| \r\n" + bar + "Part two\r\n" + kRuleLines + closingBytes(3, 3);
  EXPECT_EQ(printer.bytes(), expected);
}

// A first entry with one 45-letter word breaks after 40 characters, and the
// catalogue's count of 10 for a file of 6 prints the 6 and counts them.
TEST_F(ResultPrinterTest, HardBreakAndAShortFile) {
  std::vector<TestEntry> entries = numberedEntries(6);
  entries[0].line1 = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrs and the words after it";
  writeSlot(1, entries, "colo", "", 10);
  print(1);
  const TestEntry& e = entries[0];
  const std::string first = " ISSUE  : " + padTo(e.issue, 10) + repeat(' ', 20) +
                            "|\r\nabcdefghijklmnopqrstuvwxyzabcdefghijklmn\r\n" +
                            " TITLE  : " + padTo(e.title, 30) + "|opqrs and the words after \r\n" +
                            " AUTHOR : " + padTo(e.author, 30) + "|it" + repeat(' ', 12) + "\r\n" +
                            repeat(' ', 40) + "|" + e.line2 + kCrLf + kRuleLines;
  EXPECT_EQ(printer.bytes(), headingBytes("INFOZK01.DAT", 1, 1, kColo25, "") + first +
                                 numberedRange(2, 6) + closingBytes(6, 6));
}

TEST_F(ResultPrinterTest, TheDateComesFromTheClock) {
  term.setToday({2024, 11, 5});
  writeSlot(1, numberedEntries(1));
  print(1);
  EXPECT_EQ(printer.bytes(), headingBytes("INFOZK01.DAT", 1, 1, kColo25, "", "11-05-2024") +
                                 numberedBytes(1) + closingBytes(1, 1));
}

// Nothing at all is printed for a count of 0 or less, nor for a slot never
// used (whose file is created empty).
TEST_F(ResultPrinterTest, NothingToPrint) {
  for (int count : {0, -3}) {
    SCOPED_TRACE(count);
    writeSlot(1, numberedEntries(3), "colo", "", count);
    print(1);
  }
  print(5);
  EXPECT_TRUE(dir.exists("INFOZK05.DAT"));
  EXPECT_EQ(printer.bytes(), "");
}

// The search strings come from the record that names the file, whatever
// slot it stands in.
TEST_F(ResultPrinterTest, TheRecordThatNamesTheFileGivesCountAndStrings) {
  std::string bytes = initialCatalogue();
  bytes.replace(0, 66, catalogueRecord('Y', 3, "Tipple", "", 2));
  writeCatalogue(bytes);
  writeEntries(dir, "INFOZK03.DAT", numberedEntries(3));
  print(3);
  EXPECT_EQ(printer.bytes(), headingBytes("INFOZK03.DAT", 1, 1, "TIPPLE" + repeat(' ', 19), "") +
                                 numberedRange(1, 2) + closingBytes(2, 2));
}

// Counts the openings of one file, by the name the program gives it.
class OpensOf : public FaultyStorage {
 public:
  OpensOf(Storage& inner, std::string name) : FaultyStorage(inner), name_(std::move(name)) {}
  FileHandle open(std::string_view name) override {
    see(name);
    return FaultyStorage::open(name);
  }
  FileHandle openRead(std::string_view name) override {
    see(name);
    return FaultyStorage::openRead(name);
  }
  FileHandle openRegularRead(std::string_view name) override {
    see(name);
    return FaultyStorage::openRegularRead(name);
  }
  int count = 0;

 private:
  void see(std::string_view name) { count += name == name_ ? 1 : 0; }
  std::string name_;
};

// Printing a file from the list reads the catalogue once for the list, once
// for the chosen file's count and strings, and once for the list it comes
// back to.
TEST_F(ResultPrinterTest, TheChosenFilesRecordIsReadOnce) {
  writeSlot(2, numberedEntries(3), "Tipple");
  OpensOf catalogueOpens(storage, program.state.catalogueName);
  Program counted{console, catalogueOpens, {}};
  counted.state = program.state;
  term.type("2");
  try {
    runScreens(counted, ScreenId::SavedSearchList);
  } catch (const ScriptEnded&) {
  }
  EXPECT_TRUE(showsList());
  EXPECT_EQ(printer.bytes(), headingBytes("INFOZK02.DAT", 1, 1, "TIPPLE" + repeat(' ', 19), "") +
                                 numberedRange(1, 3) + closingBytes(3, 3));
  EXPECT_EQ(catalogueOpens.count, 3);
}

TEST_F(ResultPrinterTest, APrinterThatFailsEndsTheProgramWithItsMessage) {
  writeSlot(1, numberedEntries(2));
  printer.failWith("Device fault");
  term.type("1");
  EXPECT_EQ(failureOf([&] { runScreens(program, ScreenId::SavedSearchList); }), "Device fault");
}

// Printing through a print command of the user's.

// The code page 437 letters of the listings below, as UTF-8.
const std::map<char, std::string> kUtf8Of = {
    {'\x81', "\u00FC"}, {'\x82', "\u00E9"}, {'\x9C', "\u00A3"}, {'\xAB', "\u00BD"}};

std::string asUtf8(const std::string& cp437) {
  std::string out;
  for (const char c : cp437)
    out += static_cast<unsigned char>(c) < 128 ? std::string(1, c) : kUtf8Of.at(c);
  return out;
}

// Ten numbered entries, some with letters beyond ASCII.
std::vector<TestEntry> accentedEntries() {
  std::vector<TestEntry> entries = numberedEntries(10);
  entries[1].author = "Jos\x82 M\x81ller";
  entries[4].title = "Caf\x82 Car for a Branch Line";
  entries[8].line2 =
      "Kit \x9C"
      "12, \xAB inch scale";
  return entries;
}

// The listing of accentedEntries() as slot 3, searched for "caf\x82" and
// "m\x81ller": a page of eight and one of two.
std::string accentedListing() {
  const std::vector<TestEntry> entries = accentedEntries();
  const std::string s1 = "CAF\x82" + repeat(' ', 21);
  std::string out = headingBytes("INFOZK03.DAT", 1, 2, s1, "M\x81LLER");
  for (int n = 1; n <= 8; ++n) out += numberedBytes(n, entries[static_cast<size_t>(n - 1)]);
  out += closingBytes(8, 10) + headingBytes("INFOZK03.DAT", 2, 2, s1, "M\x81LLER");
  for (int n = 9; n <= 10; ++n) out += numberedBytes(n, entries[static_cast<size_t>(n - 1)]);
  return out + lastPageClosingBytes(2, 10);
}

std::string quoted(const std::string& path) {
  return "'" + path + "'";
}

bool noChildLeft() {
  errno = 0;
  return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// Hands everything on to the print command and keeps what went through.
struct WatchedPort : PrinterPort {
  void write(std::string_view bytes) override {
    seen += bytes;
    inner->write(bytes);
  }
  void lineEnd() override {
    seen += kPrinterLineEnd;
    inner->lineEnd();
  }
  void formFeed() override {
    seen += kPrinterFormFeed;
    inner->formFeed();
  }
  bool printsEveryByte() const override { return inner->printsEveryByte(); }
  void endJob() override { inner->endJob(); }
  PrinterPort* inner = nullptr;
  std::string seen;
};

// The program with its printouts piped to a print command.
class PipedPrintingTest : public ResultsTest {
 protected:
  PipedPrintingTest() {
    piped.state = program.state;
    piped.state.listMode = ListMode::Print;
  }
  void useCommand(const std::string& command) {
    watched.inner = &command_.emplace(command);
    watched.seen.clear();
  }
  PrinterCommand& command() { return *command_; }
  std::string pipedRow(int row) const { return pipedConsole.screen().rowText(row); }
  // From the title through main menu choice 4 to printing `slot`; then a
  // key for a failure's message.  Returns the exit status, -1 when the
  // program did not end.
  int printFromTheStart(int slot, Storage& files) {
    term.type("\r4" + std::to_string(slot) + "x");
    try {
      return runProgram(pipedConsole, files);
    } catch (const ScriptEnded&) {
      return -1;
    }
  }
  std::vector<std::string> jobFiles() const {
    std::vector<std::string> jobs;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename().string().starts_with("job."))
        jobs.push_back(dir.read(entry.path().filename().string()));
    std::sort(jobs.begin(), jobs.end());
    return jobs;
  }
  std::string eachJobToItsFile() const {
    return "cat > \"$(mktemp " + quoted(dir.file("job.XXXXXX")) + ")\"";
  }

  std::optional<PrinterCommand> command_;
  WatchedPort watched;
  TextConsole pipedConsole{term, watched};
  Program piped{pipedConsole, storage, {}};
};

// A listing as the print command gets it: the form feed that ends it is its
// last byte.
std::string endedAtTheFormFeed(std::string listing) {
  EXPECT_TRUE(listing.ends_with("\f" + kCrLf));
  listing.resize(listing.size() - kCrLf.size());
  return listing;
}

// Two printouts from the list are two runs of the command, each given its
// whole listing in UTF-8 with the CR LF line ends and the form feeds, and
// ended by its last form feed; LPT1.PRN is not touched.
TEST_F(PipedPrintingTest, EachPrintoutIsOneJobOfUtf8) {
  writeSlot(3, accentedEntries(), "caf\x82", "m\x81ller");
  writeSlot(1, numberedEntries(1));
  useCommand(eachJobToItsFile());
  term.type("31");
  try {
    runScreens(piped, ScreenId::SavedSearchList);
  } catch (const ScriptEnded&) {
  }
  EXPECT_EQ(pipedRow(5).substr(25, 31), " Print Previous Searched Files ");
  const std::string onePage =
      headingBytes("INFOZK01.DAT", 1, 1, kColo25, "") + numberedBytes(1) + closingBytes(1, 1);
  std::vector<std::string> expected = {endedAtTheFormFeed(asUtf8(accentedListing())),
                                       endedAtTheFormFeed(onePage)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(jobFiles(), expected);
  EXPECT_FALSE(dir.exists("LPT1.PRN"));
  EXPECT_TRUE(noChildLeft());
}

// The bytes 1 to 31 of an entry reach the command as the glyphs code page
// 437 shows for them, never as control bytes: the only ones in the listing
// are its own CR LF line ends and form feeds.  Each glyph takes the column
// of its byte.
TEST_F(PipedPrintingTest, AnEntrysControlBytesArePrintedAsTheirGlyphs) {
  // Each stands in the expected listing for an entry byte, as a byte of
  // its own that the listing does not otherwise hold.
  const struct {
    char placeholder;
    char byte;
    std::string glyph;
  } glyphs[] = {{'#', '\x15', "\u00A7"}, {'@', '\x14', "\u00B6"}, {'~', '\x0C', "\u2640"},
                {'^', '\x0A', "\u25D9"}, {'`', '\x0D', "\u266A"}, {'{', '\x1B', "\u2190"}};
  std::vector<TestEntry> entries = numberedEntries(2);
  entries[0].title = "Rails # and @ Sleepers";
  entries[0].author = "Pages~Lines^";
  entries[1].line2 = "ESC`and{[2J";
  std::vector<TestEntry> stored = entries;
  for (TestEntry& e : stored)
    for (std::string* field : {&e.title, &e.author, &e.line2})
      for (const auto& g : glyphs)
        std::replace(field->begin(), field->end(), g.placeholder, g.byte);
  writeSlot(1, stored);
  useCommand("cat > " + quoted(dir.file("job.txt")));
  EXPECT_EQ(printFromTheStart(1, storage), -1);

  std::string expected = endedAtTheFormFeed(headingBytes("INFOZK01.DAT", 1, 1, kColo25, "") +
                                            numberedBytes(1, entries[0]) +
                                            numberedBytes(2, entries[1]) + closingBytes(2, 2));
  for (const auto& g : glyphs)
    for (size_t at; (at = expected.find(g.placeholder)) != std::string::npos;)
      expected.replace(at, 1, g.glyph);
  const std::string job = dir.read("job.txt");
  EXPECT_EQ(job, expected);
  EXPECT_TRUE(std::all_of(job.begin(), job.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 32 || c == '\r' || c == '\n' || c == '\f';
  }));
  EXPECT_TRUE(noChildLeft());
}

// A command that fails, is not found or is killed ends the program through
// the failure path with "Device fault" and status 1, once it has been
// waited for.
TEST_F(PipedPrintingTest, ACommandThatFailsIsADeviceFault) {
  writeSlot(1, numberedEntries(10));
  for (const std::string c : {"cat > /dev/null; exit 1", "zeph-no-such-printer", "kill -9 $$"}) {
    SCOPED_TRACE(c);
    useCommand(c);
    EXPECT_EQ(printFromTheStart(1, storage), 1);
    EXPECT_EQ(pipedRow(1).substr(0, 12), "Device fault");
    EXPECT_EQ(pipedRow(2), "Hit any key to return to system");
    EXPECT_FALSE(command().problem().empty());
    EXPECT_TRUE(noChildLeft());
  }
  EXPECT_FALSE(dir.exists("LPT1.PRN"));
}

// A file failure half-way through the listing: the job so far is ended and
// its command waited for before the failure is shown, and the message is
// the file's even when the command fails too.
TEST_F(PipedPrintingTest, AFailureHalfWayEndsTheJobAndIsTheOneTold) {
  writeSlot(3, accentedEntries(), "caf\x82", "m\x81ller");
  // The printout ends with the first page's form feed.
  const std::string firstPage = accentedListing().substr(0, accentedListing().find('\f') + 1);
  for (const std::string tail : {"", "; exit 4"}) {
    SCOPED_TRACE(tail);
    useCommand("cat > " + quoted(dir.file("job.txt")) + tail);
    FaultyStorage faulty(storage);
    // The first read after the first page's form feed fails.
    bool failed = false;
    faulty.before = [&](FaultyStorage::Op op, int) {
      if (op == FaultyStorage::Op::Read && !failed &&
          watched.seen.find('\f') != std::string::npos) {
        failed = true;
        faulty.failAt(op, 1, EIO);
      }
    };
    EXPECT_EQ(printFromTheStart(3, faulty), 1);
    EXPECT_EQ(pipedRow(1).substr(0, 16), "Device I/O error");
    // Still in the hands of the program: the job ended with the printout.
    EXPECT_TRUE(noChildLeft());
    EXPECT_EQ(dir.read("job.txt"), asUtf8(firstPage));
    EXPECT_EQ(command().problem().empty(), tail.empty());
  }
}

}  // namespace
}  // namespace zeph::test
