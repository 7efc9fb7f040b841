// Main menu choice 1: one search string, found in any field of an entry.

#include <array>
#include <string>

#include "base/cp437.h"
#include "search/search.h"
#include "ui/colours.h"

namespace zeph {
namespace {

using namespace colour;

constexpr std::array<ScreenText, 12> kSingleSearchTexts{{
    {5, 30, kYellow, kLightRed, " SINGLE STRING SEARCH "},
    {8, 17, kYellow, kBlue, "   ZEPH Search will find ALL entries of your "},
    {9, 30, kYellow, kBlue, "    SEARCH STRING."},
    // The example: COLO finds COLO itself, Colorado, Color and Colorful.
    {11, 15, kYellow, kBlue, "   `    ' will return `    'rado `    'r `    'rful."},
    {11, 19, kBlack, kWhite, "COLO"},
    {11, 38, kBlack, kWhite, "COLO"},
    {11, 49, kBlack, kWhite, "COLO"},
    {11, 57, kBlack, kWhite, "COLO"},
    {10, 18, kYellow, kBlue, " Enter a A Minimum of Three (3) Letter String."},
    {16, 18, kYellow, kBlue, "       Enter ( ) to Quit or ( ) for Help "},
    {16, 32, kWhite, kBlue, "Q"},
    {16, 47, kWhite, kBlue, "H"},
}};

constexpr std::array<ScreenText, 1> kPrompt{{
    {14, 15, kLightCyan, kBlue, " Enter Search Criteria (_________________________)"},
}};

// After a refusal the field and its closing bracket are blanked; the prompt
// then draws them again.
constexpr std::array<ScreenText, 1> kBlankField{{
    {14, kSearchFieldCol, kLightCyan, kBlue, "                          "},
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
    state.contextCode = Context::SingleSearch;
    return ScreenId::Help;
  }
  con.locate(16, 20);
  con.printLine("ZEPHS. is seaching for ALL occurences of ");
  con.locate(17, 25);
  con.printLine("(______________________________)");
  showSearchString(con, 17, state.searchString1);
  state.searchMode = SearchMode::Single;
  return executeSearch(program);
}

}  // namespace zeph
