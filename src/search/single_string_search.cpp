// Main menu choice 1: one search string, found in any field of an entry.

#include <array>

#include "search/search.h"
#include "shell/screen_text.h"
#include "shell/standard_frame.h"

namespace zeph {
namespace {

constexpr std::array<ScreenText, 10> kSingleSearchTexts{{
    {5, 30, 14, 12, " SINGLE STRING SEARCH "},
    {8, 17, 14, 1, "   ZEPH Search will find ALL entries of your "},
    {9, 30, 14, 1, "    SEARCH STRING."},
    // The example: COLO finds COLO itself, Colorado, Color and Colorful.
    {11, 15, 14, 1, "   `    ' will return `    'rado `    'r `    'rful."},
    {11, 19, 0, 15, "COLO"},
    {11, 38, 0, 15, "COLO"},
    {11, 49, 0, 15, "COLO"},
    {11, 57, 0, 15, "COLO"},
    {10, 18, 14, 1, " Enter a A Minimum of Three (3) Letter String."},
    {16, 18, 14, 1, "       Enter ( ) to Quit or ( ) for Help "},
}};

}  // namespace

ScreenId singleStringSearchScreen(Program& program) {
  TextConsole& con = program.con;
  ProgramState& state = program.state;
  state.searchString1.clear();
  state.searchString2.clear();
  if (!haveFreeSlot(program)) return ScreenId::MainMenu;

  drawStandardFrame(con);
  drawTexts(con, kSingleSearchTexts);
  con.setColour(15);
  con.locate(16, 32);
  con.printLine("Q");
  con.locate(16, 47);
  con.printLine("H");
  con.setColour(14, 1);

  while (state.searchString1.empty()) {
    con.locate(14, 15);
    con.setColour(11, 1);
    con.printLine(" Enter Search Criteria (_________________________)");
    con.locate(14, 39);
    con.setColour(14, 12);
    state.searchString1 = con.readField();
    if (state.searchString1.empty()) {
      refuseEmptyString(con, 14, 39);
      con.locate(14, 39);
      con.setColour(11, 1);
      con.printLine(std::string(26, ' '));
    }
  }
  con.setColour(14, 1);

  const std::string typed = upperAscii(state.searchString1);
  if (typed == "Q") {
    state.searchString1.clear();
    return ScreenId::MainMenu;
  }
  if (typed == "H") {
    state.contextCode = 2;
    return ScreenId::Help;
  }
  con.locate(16, 20);
  con.printLine("ZEPHS. is seaching for ALL occurences of ");
  con.locate(17, 25);
  con.printLine("(______________________________)");
  showSearchString(con, 17, state.searchString1);
  state.searchMode = 1;
  return executeSearch(program);
}

}  // namespace zeph
