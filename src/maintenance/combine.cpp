// Combine new data: the screen that merges the entries of the holding file
// TEMPZK.DAT into the main database in ascending issue number.  The
// combine itself (the backup, the merge, the switch to the new database,
// the recognition of a combine that stopped) is in index/combine.cpp; this
// screen asks, and shows the work going on.

#include <array>
#include <span>
#include <string>

#include "base/cp437.h"
#include "index/combine.h"
#include "maintenance/maintenance.h"
#include "ui/colours.h"
#include "ui/screen_text.h"
#include "ui/standard_frame.h"

namespace zeph {
namespace {

using colour::kBlue;
using colour::kLightRed;
using colour::kWhite;
using colour::kYellow;

constexpr std::array<ScreenText, 2> kHeading{{
    {5, 30, kYellow, kLightRed, "   COMBINING NEW DATA   "},
    {7, 23, kYellow, kLightRed, " BE PATIENT This Function Takes Time "},
}};

constexpr std::array<ScreenText, 18> kConfirmation{{
    {8, 17, kYellow, kBlue, "                                                 "},
    {9, 17, kYellow, kBlue, "  ZEPH SEARCH is about to read the         ,     "},
    {10, 17, kYellow, kBlue, "  you have entered. It will be          with    "},
    {11, 17, kYellow, kBlue, "  your Current Database and be in Numerical     "},
    {12, 17, kYellow, kBlue, "  Order according to Year/Month. This is why the"},
    {13, 17, kYellow, kBlue, "               on Data Entry is so          .   "},
    {14, 17, kYellow, kBlue, "    A New Database will be created and the      "},
    {15, 17, kYellow, kBlue, "  New Information File will be        . Are     "},
    {16, 17, kYellow, kBlue, "  you POSITIVE we should continue ? Press       "},
    {17, 17, kYellow, kBlue, "  to Continue or choose (Q) to perhaps          "},
    {18, 17, kYellow, kBlue, "  the New Data File for Errors.                "},
    // The highlighted words, each in the gap left for it.
    {9, 52, kWhite, kBlue, "New Data"},
    {10, 48, kWhite, kBlue, "COMBINED"},
    {13, 19, kWhite, kBlue, "First Prompt"},
    {13, 52, kWhite, kBlue, "IMPORTANT"},
    {15, 48, kWhite, kBlue, "DELETED"},
    {16, 59, kWhite, kBlue, "ENTER"},
    {17, 56, kWhite, kBlue, "REVIEW"},
}};

constexpr std::string_view kChoices = "          Choices Enter or (Q)uit               ";

constexpr std::array<ScreenText, 1> kReading{{
    {10, 25, kWhite, kBlue, " Reading and Sorting Database "},
}};
constexpr std::array<ScreenText, 1> kWritten{{
    {14, 20, kYellow, kBlue, "   New Database Successfully Written "},
}};
constexpr std::array<ScreenText, 1> kCopying{{
    {15, 20, kYellow, kBlue, " Copying New Data to Permanent Database "},
}};
constexpr std::array<ScreenText, 1> kSuccessful{{
    {16, 35, kLightRed, kBlue, "  Successful  "},
}};

// Why a combine is not started.
constexpr std::array<ScreenText, 2> kNoNewData{{
    {10, 17, kYellow, kBlue, "     There is no New Data in TEMPZK.DAT.     "},
    {12, 17, kYellow, kBlue, "     Enter New Magazine Data first (5).      "},
}};
constexpr std::array<ScreenText, 3> kDatabaseIsLink{{
    {10, 17, kYellow, kBlue, "  ZKRDB.DAT is a symbolic link: the New        "},
    {11, 17, kYellow, kBlue, "  Database would replace the link, not the     "},
    {12, 17, kYellow, kBlue, "  file it points to. Nothing has been changed. "},
}};
constexpr std::array<ScreenText, 3> kAlreadyCombined{{
    {10, 17, kYellow, kBlue, "  The New Data in TEMPZK.DAT is already in the  "},
    {11, 17, kYellow, kBlue, "  Database: an earlier Combine stopped before   "},
    {12, 17, kYellow, kBlue, "  it could delete TEMPZK.DAT. It is deleted now."},
}};
constexpr std::array<ScreenText, 3> kTooLarge{{
    {10, 17, kYellow, kBlue, "  The Combined Database would hold more than   "},
    {11, 17, kYellow, kBlue, "  32767 Entries, more than ZEPH SEARCH can     "},
    {12, 17, kYellow, kBlue, "  handle. Nothing has been changed.            "},
}};

// The work as it goes on: the texts of its steps, and the progress marks,
// a "*" on row 11 after every 50th record of the main database, from
// column 25 to 54, the row wiped after the mark at 54.
class CombineScreenProgress : public CombineProgress {
 public:
  explicit CombineScreenProgress(TextConsole& con) : con_(con) {}
  void merging() override {
    drawTexts(con_, kReading);
    con_.setColour(kYellow, kBlue);
  }
  void written() override {
    con_.pause(2);
    drawTexts(con_, kWritten);
    con_.pause(2);
  }
  void replacing() override { drawTexts(con_, kCopying); }
  void afterMainRecord(int64_t record) override {
    if (record != nextMark_) return;
    nextMark_ += kEvery;
    con_.locate(kRow, column_);
    con_.printText("*");
    // Shown at once, so that the user sees the work go on.
    con_.present();
    if (column_ == kLastColumn) {
      con_.locate(kRow, kFirstColumn);
      con_.printText(std::string(kLastColumn - kFirstColumn + 1, ' '));
      column_ = kFirstColumn;
    } else {
      ++column_;
    }
  }

 private:
  static constexpr int kEvery = 50;
  static constexpr int kRow = 11;
  static constexpr int kFirstColumn = 25;
  static constexpr int kLastColumn = 54;
  TextConsole& con_;
  int64_t nextMark_ = kEvery;
  int column_ = kFirstColumn;
};

// Polls, without showing any key, until Enter.
void waitForEnter(TextConsole& con) {
  while (con.pollKey() != keys::kEnter) {
  }
}

// A screen that tells why no combine runs, and back to the main menu.
ScreenId explain(Program& program, std::span<const ScreenText> reason, bool fault) {
  TextConsole& con = program.con;
  drawStandardFrame(con);
  drawTexts(con, std::span(kHeading).first(1));
  drawTexts(con, reason);
  if (fault) con.beep();
  con.locate(19, 25);
  con.setColour(kYellow, kBlue);
  con.printText(" Hit Enter to Return to Main Menu ");
  waitForEnter(con);
  program.state.contextCode = Context::None;
  return ScreenId::MainMenu;
}

// The confirmation screen; true when the user chose to go on.
bool confirmed(TextConsole& con) {
  drawStandardFrame(con);
  drawTexts(con, kHeading);
  drawTexts(con, kConfirmation);
  con.setColour(kYellow, kBlue);
  Key held;
  for (;;) {
    con.locate(19, 18);
    con.printZone(kChoices);
    con.printLine(held);
    held = con.pollKey();
    if (held == keys::kEnter) return true;
    if (held.size() == 1 && upperAscii(held[0]) == 'Q') return false;
  }
}

}  // namespace

ScreenId combineScreen(Program& program) {
  TextConsole& con = program.con;
  Storage& files = program.files;
  ProgramState& state = program.state;

  const CombinePlan plan = planCombine(files, state.databaseName);
  switch (plan.check) {
    case CombineCheck::DatabaseIsLink:
      return explain(program, kDatabaseIsLink, true);
    case CombineCheck::NoNewData:
      return explain(program, kNoNewData, false);
    case CombineCheck::TooLarge:
      return explain(program, kTooLarge, true);
    case CombineCheck::AlreadyCombined:
      return explain(program, kAlreadyCombined, false);
    case CombineCheck::Ready:
      break;
  }

  const bool goOn = confirmed(con);
  state.contextCode = Context::None;
  if (!goOn) return ScreenId::MainMenu;

  drawStandardFrame(con);
  drawTexts(con, kHeading);
  con.setColour(kYellow, kBlue);
  CombineScreenProgress progress(con);
  const int64_t total = runCombine(files, state.databaseName, plan, progress);
  con.pause(2);

  drawTexts(con, kSuccessful);
  con.setColour(kYellow, kBlue);
  con.locate(17, 25);
  con.printText(" Database Contains :");
  con.printNumber(static_cast<int16_t>(total));
  con.printLine(" Entries ");
  con.locate(19, 25);
  con.printText(" Hit Enter to Return to Main Menu ");
  con.printLine(" ");  // the held key: the blank Enter left
  waitForEnter(con);
  state.contextCode = Context::None;
  files.closeAll();
  return ScreenId::MainMenu;
}

}  // namespace zeph
