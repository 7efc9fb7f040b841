// Main menu choice 2: two search strings, both of which an entry must hold.

#include <array>
#include <optional>
#include <string>

#include "search/search.h"

namespace zeph {
namespace {

constexpr std::array<ScreenText, 6> kDoubleSearchTexts{{
    {5, 30, 14, 12, " DOUBLE STRING SEARCH "},
    {8, 17, 14, 1, "   ZEPH Search will find ONLY entries containing "},
    {9, 20, 14, 1, "    SEARCH STRING 1     SEARCH STRING 2"},
    {9, 40, 11, 1, "AND"},
    {17, 25, 14, 1, " Enter (Q) at any Prompt to Quit"},
    {15, 30, 14, 1, " Enter (H) for Help "},
}};

// Both prompts are drawn again each time the first string is asked for.
constexpr std::array<ScreenText, 2> kPrompts{{
    {11, 15, 11, 1, " Enter Search String 1:(_________________________)"},
    {12, 15, 11, 1, " Enter Search String 2:(_________________________)"},
}};

constexpr std::array<ScreenText, 1> kSecondField{{
    {12, 38, 11, 1, "(_________________________)"},
}};

// Q or H typed in place of a string: the screen that follows, if any.
std::optional<ScreenId> command(ProgramState& state, const std::string& typed) {
  const std::string upper = upperAscii(typed);
  if (upper == "Q") {
    state.contextCode = 0;
    return ScreenId::MainMenu;
  }
  if (upper == "H") {
    state.contextCode = 23;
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
  con.setColour(14, 12);
  con.printLine("**** AND ****");
  con.setColour(14, 1);
  con.locate(17, 25);
  con.printLine("(______________________________)");
  showSearchString(con, 17, state.searchString2);
  state.searchMode = 2;
  return executeSearch(program);
}

}  // namespace zeph
