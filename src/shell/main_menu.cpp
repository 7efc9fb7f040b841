// The main menu: the hub from which every function is reached.

#include <array>
#include <string>

#include "console/cp437.h"
#include "ui/screen_text.h"
#include "shell/screens.h"
#include "ui/standard_frame.h"

namespace zeph {
namespace {

constexpr std::array<ScreenText, 14> kMenuTexts{{
    {5, 30, 14, 12, " ZEPH SEARCH MAIN MENU "},
    {9, 16, 14, 1, " 1- Single String Search (All Occurences of String)"},
    {10, 16, 14, 1, " 2- Double String Search (String 1 AND String 2)   "},
    {11, 16, 14, 1, " 3- View INFOZK##.DAT File "},
    {12, 16, 14, 1, " 4- "},
    {12, 20, 14, 1, "Print INFOZK##.DAT File "},
    {13, 16, 14, 1, " 5- "},
    {13, 20, 14, 1, "Enter New Magazine Data "},
    {14, 16, 14, 1, " 6- "},
    {14, 20, 14, 1, "Edit Magazine Database  "},
    {15, 16, 14, 1, " 7- "},
    {15, 20, 14, 1, "Combine Databases       "},
    {16, 16, 14, 1, " H- Help with Data Entry/Edit and Search "},
    {19, 28, 14, 12, " Choose Number or (Q) to Quit "},
}};

}  // namespace

ScreenId mainMenuScreen(Program& program) {
  TextConsole& con = program.con;
  ProgramState& state = program.state;
  state.searchString1.clear();
  state.searchString2.clear();
  state.contextCode = 0;
  Key lastKey;

  drawStandardFrame(con);
  // The menu heading first, then the second separator under it, as drawn.
  drawTexts(con, std::span(kMenuTexts).first(1));
  con.locate(8, 14);
  con.setColour(14, 1);
  con.printLine(frameSeparator());
  drawTexts(con, std::span(kMenuTexts).subspan(1));
  con.setColour(14, 1);

  for (;;) {
    con.locate(19, 40);
    con.setColour(1, 15);
    con.printLine(lastKey);
    lastKey = con.pollKey();
    con.setColour(14, 1);
    if (lastKey == keys::kEnter) return quitProgram(program);
    if (lastKey.size() != 1) continue;
    switch (upperAscii(lastKey[0])) {
      case '1':
        return ScreenId::SingleStringSearch;
      case '2':
        return ScreenId::DoubleStringSearch;
      case '3':
        state.justSearched = 0;
        state.listMode = "V";
        return ScreenId::SavedSearchList;
      case '4':
        state.listMode = "P";
        return ScreenId::SavedSearchList;
      case '5':
        return ScreenId::DataEntry;
      case '6':
        return ScreenId::Edit;
      case '7':
        return ScreenId::Combine;
      case 'H':
        state.contextCode = 100;
        return ScreenId::Help;
      case 'Q':
        return quitProgram(program);
      default:
        break;
    }
  }
}

ScreenId quitProgram(Program& program) {
  program.files.closeAll();
  program.con.setColour(7, 0);
  program.con.clearScreen();
  return ScreenId::End;
}

}  // namespace zeph
