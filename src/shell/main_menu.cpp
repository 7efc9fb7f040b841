// The main menu: the hub from which every function is reached.

#include <array>
#include <string>

#include "base/cp437.h"
#include "shell/screens.h"
#include "ui/colours.h"
#include "ui/screen_text.h"
#include "ui/standard_frame.h"

namespace zeph {
namespace {

using namespace colour;

constexpr std::array<ScreenText, 14> kMenuTexts{{
    {5, 30, kYellow, kLightRed, " ZEPH SEARCH MAIN MENU "},
    {9, 16, kYellow, kBlue, " 1- Single String Search (All Occurences of String)"},
    {10, 16, kYellow, kBlue, " 2- Double String Search (String 1 AND String 2)   "},
    {11, 16, kYellow, kBlue, " 3- View INFOZK##.DAT File "},
    {12, 16, kYellow, kBlue, " 4- "},
    {12, 20, kYellow, kBlue, "Print INFOZK##.DAT File "},
    {13, 16, kYellow, kBlue, " 5- "},
    {13, 20, kYellow, kBlue, "Enter New Magazine Data "},
    {14, 16, kYellow, kBlue, " 6- "},
    {14, 20, kYellow, kBlue, "Edit Magazine Database  "},
    {15, 16, kYellow, kBlue, " 7- "},
    {15, 20, kYellow, kBlue, "Combine Databases       "},
    {16, 16, kYellow, kBlue, " H- Help with Data Entry/Edit and Search "},
    {19, 28, kYellow, kLightRed, " Choose Number or (Q) to Quit "},
}};

}  // namespace

ScreenId mainMenuScreen(Program& program) {
  TextConsole& con = program.con;
  ProgramState& state = program.state;
  state.searchString1.clear();
  state.searchString2.clear();
  state.contextCode = Context::None;
  Key lastKey;

  drawStandardFrame(con);
  // The menu heading first, then the second separator under it, as drawn.
  drawTexts(con, std::span(kMenuTexts).first(1));
  con.locate(8, 14);
  con.setColour(kYellow, kBlue);
  con.printLine(frameSeparator());
  drawTexts(con, std::span(kMenuTexts).subspan(1));
  con.setColour(kYellow, kBlue);

  for (;;) {
    con.locate(19, 40);
    con.setColour(kBlue, kWhite);
    con.printLine(lastKey);
    lastKey = con.pollKey();
    con.setColour(kYellow, kBlue);
    if (lastKey == keys::kEnter) return quitProgram(program);
    if (lastKey.size() != 1) continue;
    switch (upperAscii(lastKey[0])) {
      case '1':
        return ScreenId::SingleStringSearch;
      case '2':
        return ScreenId::DoubleStringSearch;
      case '3':
        state.justSearched = false;
        state.listMode = ListMode::View;
        return ScreenId::SavedSearchList;
      case '4':
        state.listMode = ListMode::Print;
        return ScreenId::SavedSearchList;
      case '5':
        return ScreenId::DataEntry;
      case '6':
        return ScreenId::Edit;
      case '7':
        return ScreenId::Combine;
      case 'H':
        state.contextCode = Context::MainMenu;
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
  program.con.setColour(kLightGrey, kBlack);
  program.con.clearScreen();
  return ScreenId::End;
}

}  // namespace zeph
