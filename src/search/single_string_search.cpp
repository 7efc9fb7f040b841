// Main menu choice 1: one search string, found in any field of an entry.

#include <array>
#include <string>

#include "search/search.h"

namespace zeph {
namespace {

constexpr std::array<ScreenText, 12> kSingleSearchTexts{{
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
    {16, 32, 15, 1, "Q"},
    {16, 47, 15, 1, "H"},
}};

constexpr std::array<ScreenText, 1> kPrompt{{
    {14, 15, 11, 1, " Enter Search Criteria (_________________________)"},
}};

// After a refusal the field and its closing bracket are blanked; the prompt
// then draws them again.
constexpr std::array<ScreenText, 1> kBlankField{{
    {14, kSearchFieldCol, 11, 1, "                          "},
}};

}  // namespace

ScreenId singleStringSearchScreen(Program& program) {
  TextConsole& con = program.con;
  ProgramState& state = program.state;
  if (!openSearchScreen(program, kSingleSearchTexts)) return ScreenId::MainMenu;

  state.searchString1 = askForString(con, 14, kPrompt, kBlankField);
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
