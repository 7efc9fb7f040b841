// Main menu choice 2: two search strings, both of which an entry must hold.

#include <array>
#include <optional>
#include <string>

#include "base/cp437.h"
#include "search/search.h"
#include "ui/colours.h"

namespace zeph {
namespace {

using namespace colour;

constexpr std::array<ScreenText, 6> kDoubleSearchTexts{{
    {5, 30, kYellow, kLightRed, " DOUBLE STRING SEARCH "},
    {8, 17, kYellow, kBlue, "   ZEPH Search will find ONLY entries containing "},
    {9, 20, kYellow, kBlue, "    SEARCH STRING 1     SEARCH STRING 2"},
    {9, 40, kLightCyan, kBlue, "AND"},
    {17, 25, kYellow, kBlue, " Enter (Q) at any Prompt to Quit"},
    {15, 30, kYellow, kBlue, " Enter (H) for Help "},
}};

// Both prompts are drawn again each time the first string is asked for.
constexpr std::array<ScreenText, 2> kPrompts{{
    {11, 15, kLightCyan, kBlue, " Enter Search String 1:(_________________________)"},
    {12, 15, kLightCyan, kBlue, " Enter Search String 2:(_________________________)"},
}};

constexpr std::array<ScreenText, 1> kSecondField{{
    {12, 38, kLightCyan, kBlue, "(_________________________)"},
}};

// Q or H typed in place of a string: the screen that follows, if any.
std::optional<ScreenId> command(ProgramState& state, const std::string& typed) {
  const std::string upper = upperAscii(typed);
  if (upper == "Q") {
    state.contextCode = Context::None;
    return ScreenId::MainMenu;
  }
  if (upper == "H") {
    state.contextCode = Context::DoubleSearch;
    return ScreenId::Help;
  }
  return std::nullopt;
}

}  // namespace

ScreenId doubleStringSearchScreen(Program& program) {
  TextConsole& con = program.con;
  ProgramState& state = program.state;
  if (!openSearchScreen(program, kDoubleSearchTexts)) return ScreenId::MainMenu;

  state.searchString1 = askForString(con, 11, kPrompts, {});
  if (auto next = command(state, state.searchString1)) return *next;
  state.searchString2 = askForString(con, 12, {}, kSecondField);
  if (auto next = command(state, state.searchString2)) return *next;

  con.locate(14, 20);
  con.printLine("ZEPHS. is seaching for ALL occurences of ");
  con.locate(15, 25);
  con.printLine("(______________________________)");
  showSearchString(con, 15, state.searchString1);
  con.locate(16, 35);
  con.setColour(kYellow, kLightRed);
  con.printLine("**** AND ****");
  con.setColour(kYellow, kBlue);
  con.locate(17, 25);
  con.printLine("(______________________________)");
  showSearchString(con, 17, state.searchString2);
  state.searchMode = SearchMode::Double;
  return executeSearch(program);
}

}  // namespace zeph
