// Main menu choice 6: the choice of the file to correct (the main database
// or the holding file), the search for an error text with its progress
// marks, and the count of the entries found, which the entry editor then
// shows one after another.  The chosen file belongs to the visit of the
// screen: open from the choice through every search and edit, and closed
// when the visit ends, before the next screen (help, the main menu, or this
// screen starting over) begins.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/cp437.h"
#include "index/index_record.h"
#include "index/record_scan.h"
#include "maintenance/maintenance.h"
#include "ui/colours.h"
#include "ui/screen_text.h"
#include "ui/standard_frame.h"

namespace zeph {
namespace {

using namespace colour;

// The most entries one search hands to the editor.
constexpr int kMaxFound = 50;

constexpr std::string_view kBlankRow =
    "                                                     ";  // 53 spaces
static_assert(kBlankRow.size() == 53);

constexpr std::array<ScreenText, 4> kChoiceHead{{
    {5, 29, kYellow, kLightRed, " ZEPH SEARCH EDIT DATA "},
    {7, 15, kYellow, kBlue, "       You are about to EDIT a Database Entry        "},
    {8, 15, kYellow, kBlue, "             Choose Database to Edit                 "},
    {9, 15, kYellow, kBlue, "          1-            (Main Database)              "},
}};

constexpr std::array<ScreenText, 7> kHoldingFileThere{{
    {10, 15, kYellow, kBlue, "          2-            (New Information)            "},
    {10, 28, kWhite, kBlue, "TEMPZK.DAT"},
    {12, 15, kYellow, kBlue, "    You may EDIT either of the Above Files.       "},
    {13, 15, kYellow, kBlue, "    It is suggested that you EDIT the TEMPZK.DAT   "},
    {14, 15, kYellow, kBlue, "    BEFORE you combine it with your Permanent      "},
    {15, 15, kYellow, kBlue, "    Database File. This ensures that Your Entries  "},
    {16, 15, kYellow, kBlue, "    are Corrected and Formatted properly.          "},
}};

// Why choice 2 cannot work yet, on rows 12 to 15 in the colours given: two
// opening lines of its own, then the two lines both wordings end with, the
// file name highlighted in the first of them.
constexpr std::array<ScreenText, 5> holdingFileNote(std::string_view first, std::string_view second,
                                                    int fg, int bg) {
  const std::array<std::string_view, 4> lines{
      first, second, "      Will Not work.            is only created      ",
      "      once you start entering your own DATA.         "};
  std::array<ScreenText, 5> note{};
  for (size_t i = 0; i < lines.size(); ++i)
    note[i] = ScreenText{12 + static_cast<int>(i), 15, fg, bg, lines[i]};
  note[4] = ScreenText{14, 36, kWhite, kBlue, "TEMPZK.DAT"};
  return note;
}

// Choice 2 as the choice screen shows it while there is no holding file;
// the note follows.
constexpr std::array<ScreenText, 3> kHoldingFileMissing{{
    {10, 15, kYellow, kBlue, "          2-            (Not Yet Created)            "},
    {10, 28, kDarkGrey, kWhite, "TEMPZK.DAT"},
    {11, 15, kYellow, kBlue, kBlankRow},
}};

constexpr std::array<ScreenText, 5> kHoldingFileMissingNote =
    holdingFileNote("      If you have not yet entered any New Data       ",
                    "      using Menu Choice #5, then choice #2 Above     ", kYellow, kBlue);

constexpr std::array<ScreenText, 6> kChoiceFoot{{
    {17, 15, kYellow, kBlue, kBlankRow},
    {18, 15, kYellow, kBlue, "                   Choices 1/2/Q/H                   "},
    {19, 15, kYellow, kBlue, "         Enter ( ) to Quit or ( ) for Help           "},
    {19, 31, kWhite, kBlue, "Q"},
    {19, 46, kWhite, kBlue, "H"},
    {9, 28, kWhite, kBlue, "ZKRDB.DAT "},
}};

constexpr std::array<ScreenText, 7> kNotFound{{
    {11, 15, kWhite, kBlue, "      Apparently your Search String was Not Found.   "},
    {12, 15, kWhite, kBlue, "    If you are Searching for an ERROR, you must    "},
    {13, 15, kWhite, kBlue, "    Enter the EXACT Error you want to find. This   "},
    {14, 15, kWhite, kBlue, "    means, include any Spaces, Commas or Periods   "},
    {15, 15, kWhite, kBlue, "    which might be a part of the Entry you wish    "},
    {16, 15, kWhite, kBlue, "    to Edit. If you have not yet entered New DATA  "},
    {17, 15, kWhite, kBlue, "    then Choice #2 will not be successful.           "},
}};

// The answer to choice 2 without a holding file.
constexpr std::array<ScreenText, 5> kNoHoldingFile =
    holdingFileNote("      You have not yet entered any New Data          ",
                    "      using Menu Choice #5. Choice #2 Above          ", kBlue, kWhite);

constexpr std::array<ScreenText, 1> kSearchHead{{
    {5, 29, kYellow, kLightRed, " SEARCHING :             "},
}};

constexpr std::array<ScreenText, 14> kSearchTexts{{
    {8, 15, kYellow, kBlue, "          Enter Error Text to Search & Edit.         "},
    {9, 15, kYellow, kBlue, kBlankRow},
    {10, 27, kBlue, kWhite, "(*************************)"},
    {11, 15, kYellow, kBlue, kBlankRow},
    {12, 15, kYellow, kBlue, "   ZEPH SEARCH May locate up to 50 Occurences of    "},
    {13, 15, kYellow, kBlue, "   the Error Text. The number of Entries found       "},
    {14, 15, kYellow, kBlue, "   will be displayed on this screen. You may EDIT    "},
    {15, 15, kYellow, kBlue, "   them one at a time by Choosing (N)ext Edit.       "},
    {16, 15, kYellow, kBlue, "   Enter (Q) to Quit the EDIT process at any time.   "},
    {17, 15, kYellow, kBlue, kBlankRow},
    {18, 15, kYellow, kBlue, kBlankRow},
    {19, 15, kYellow, kBlue, "         Enter ( ) to Quit or ( ) for Help           "},
    {19, 31, kWhite, kBlue, "Q"},
    {19, 46, kWhite, kBlue, "H"},
}};

constexpr std::array<ScreenText, 6> kCountTexts{{
    {12, 15, kBlue, kWhite, " ZEPH SEARCH has located     Occurences of the TEXT  "},
    {13, 15, kBlue, kWhite, " Press Enter to display the First Entry, Edit the    "},
    {14, 15, kBlue, kWhite, " Areas you wish to Change, then continue EDITING by  "},
    {15, 15, kBlue, kWhite, " choosing (N)ext to call up the next Entry.          "},
    {16, 15, kBlue, kWhite, "           Choose (Q) to Quit at any time.           "},
    {17, 15, kBlue, kWhite, "           First Position to EDIT :                  "},
}};

bool isKey(const Key& key, char upper) {
  return key.size() == 1 && upperAscii(key[0]) == upper;
}

// How a scan of the edit file ended.
enum class ScanEnd { Done, TooMany };

// One visit of the edit screen, owning the file it corrects.
class EditScreen {
 public:
  EditScreen(Program& program, EditState& edit)
      : program_(program),
        con_(program.con),
        state_(program.state),
        edit_(edit),
        file_(program.files) {}

  // The visit, then the file closed (a failing close is told; on the way
  // out of a failure the file closes as it goes, untold).
  ScreenId run();

 private:
  ScreenId visit();
  // Nothing when a file was chosen and opened.
  std::optional<ScreenId> chooseFile();
  void drawChoice();
  void openEditFile(std::string_view name);
  // One round of the search screen: nothing when the search screen comes
  // back for the next error text.
  std::optional<ScreenId> searchRound();
  ScanEnd scan(std::string_view errorText);
  // Nothing when the user goes on to the editor.
  std::optional<ScreenId> showCount();

  Program& program_;
  TextConsole& con_;
  ProgramState& state_;
  EditState& edit_;
  RecordFile file_;
  FieldLayout fields_;
  int16_t found_ = 0;  // entries the last scan found
};

ScreenId EditScreen::run() {
  const ScreenId next = visit();
  file_.close();
  return next;
}

ScreenId EditScreen::visit() {
  if (auto next = chooseFile()) return *next;
  for (;;)
    if (auto next = searchRound()) return *next;
}

void EditScreen::drawChoice() {
  drawStandardFrame(con_);
  drawTexts(con_, kChoiceHead);
  state_.holdingCount = static_cast<int16_t>(
      std::min<int64_t>(entryCountOf(program_.files, kHoldingFileName), kMaxEntries));
  if (state_.holdingCount > 0) {
    drawTexts(con_, kHoldingFileThere);
  } else {
    drawTexts(con_, kHoldingFileMissing);
    drawTexts(con_, kHoldingFileMissingNote);
  }
  drawTexts(con_, kChoiceFoot);
  con_.setColour(kYellow, kBlue);
  if (edit_.searchResult == EditSearchResult::NotFound) {
    con_.beep();
    drawTexts(con_, kNotFound);
    edit_.searchResult = EditSearchResult::None;
    con_.setColour(kYellow, kBlue);
  }
}

std::optional<ScreenId> EditScreen::chooseFile() {
  drawChoice();
  for (;;) {
    con_.locate(18, 47);
    con_.setColour(kBlue, kWhite);
    const Key key = con_.pollKey();
    if (isKey(key, 'Q')) {
      state_.contextCode = Context::None;
      return ScreenId::MainMenu;
    }
    if (isKey(key, 'H')) {
      state_.contextCode = Context::Editor;
      return ScreenId::Help;
    }
    if (key == "1") {
      edit_.searchResult = EditSearchResult::None;
      openEditFile(state_.databaseName);
      return std::nullopt;
    }
    if (key == "2" && state_.holdingCount == 0) {
      con_.beep();
      drawTexts(con_, kNoHoldingFile);
      con_.pause(5);
      state_.contextCode = Context::None;
      return ScreenId::Edit;  // the screen starts over
    }
    if (key == "2") {
      edit_.searchResult = EditSearchResult::None;
      openEditFile(kHoldingFileName);
      return std::nullopt;
    }
  }
}

void EditScreen::openEditFile(std::string_view name) {
  fields_ = openIndexFile(file_, name);
}

std::optional<ScreenId> EditScreen::searchRound() {
  edit_.occurrenceList.assign(kMaxFound, 0);
  drawStandardFrame(con_);
  drawTexts(con_, kSearchHead);
  con_.locate(5, 42);
  con_.setColour(kWhite);
  con_.printLine(upperAscii(file_.name()));
  drawTexts(con_, kSearchTexts);
  con_.setColour(kYellow, kBlue);

  con_.locate(10, 28);
  con_.setColour(kBlue, kWhite);
  const std::string errorText = con_.readLine();
  if (isKey(errorText, 'H')) {
    state_.contextCode = Context::Editor;
    return ScreenId::Help;
  }
  if (isKey(errorText, 'Q')) {
    state_.contextCode = Context::None;
    return ScreenId::MainMenu;
  }
  if (errorText.empty()) {
    con_.locate(10, 28);
    con_.setColour(kYellow, kLightRed);
    con_.printLine(" You Must Enter Something");
    con_.beep();
    con_.pause(2);
    state_.contextCode = Context::Editor;
    return ScreenId::Help;
  }

  if (scan(errorText) == ScanEnd::TooMany) {
    state_.contextCode = Context::EditMatchLimit;
    return ScreenId::Help;
  }
  if (edit_.searchResult == EditSearchResult::Found) {
    if (auto next = showCount()) return next;
    return entryEditor(program_, file_, fields_, edit_.occurrenceList);
  }
  edit_.searchResult = EditSearchResult::NotFound;
  // A longer text that is not there starts the screen over, with the
  // not-found message; a single letter only asks again.
  if (errorText.size() > 1) return ScreenId::Edit;
  return std::nullopt;
}

// Every entry of the edit file is read from record 1 on and tested (the
// error text inside one field, letter case of a to z ignored); a "*" on row
// 11 after every 30 records shows that the scan goes on.
ScanEnd EditScreen::scan(std::string_view errorText) {
  RecordFile& file = file_;
  const FieldLayout& fields = fields_;
  const RecordScanner scanner(fields, kIndexRecordLength, errorText);
  edit_.searchResult = EditSearchResult::None;
  found_ = 0;
  int markCol = 27;
  for (int record = 1; record <= kMaxEntries; ++record) {
    if (markCol == 55) {
      con_.locate(11, 27);
      con_.setColour(kYellow, kBlue);
      con_.printLine(std::string(30, ' '));
      markCol = 27;
    }
    if (record > 1 && (record - 1) % 30 == 0) {
      con_.locate(11, markCol);
      con_.setColour(kLightRed, kWhite);
      con_.printLine("*");
      ++markCol;
    }
    file.get(record);
    if (file.atEnd()) break;  // the zero record past the end is no entry
    readEntry(file, fields, state_.currentEntry);
    if (!scanner.matches(file.buffer())) continue;
    if (found_ == kMaxFound) return ScanEnd::TooMany;  // the 51st
    ++found_;
    edit_.searchResult = EditSearchResult::Found;
    edit_.occurrenceList[static_cast<size_t>(found_ - 1)] = static_cast<int16_t>(record);
  }
  return ScanEnd::Done;
}

std::optional<ScreenId> EditScreen::showCount() {
  drawTexts(con_, kCountTexts);
  con_.setColour(kLightRed);
  con_.locate(12, 40);
  con_.printNumberLine(found_);
  con_.locate(17, 51);
  con_.printNumberLine(edit_.occurrenceList[0]);
  con_.locate(17, 50);
  con_.printLine(" ");
  con_.setColour(kYellow, kBlue);
  for (;;) {
    const Key key = con_.pollKey();
    if (isKey(key, 'Q')) return ScreenId::MainMenu;
    if (key == keys::kEnter) return std::nullopt;
  }
}

}  // namespace

ScreenId editDatabaseScreen(Program& program, EditState& edit) {
  return EditScreen(program, edit).run();
}

}  // namespace zeph
