#include "shell/hub.h"

#include <optional>

#include "console/failure.h"
#include "results/results.h"
#include "search/search.h"
#include "shell/screens.h"

namespace zeph {
namespace {

// Until help is there: the list of saved searches gets its user back in the
// mode it was in (contextCode 7 view, 4 print); every other caller goes to
// the main menu.
ScreenId helpPlaceholder(Program& program) {
  ProgramState& state = program.state;
  const int16_t caller = state.contextCode;
  state.contextCode = 0;
  if (caller == 7 || caller == 4) {
    state.listMode.assign(1, caller == 4 ? 'P' : 'V');
    return ScreenId::SavedSearchList;
  }
  return ScreenId::MainMenu;
}

ScreenId runScreen(Program& program, ScreenId id) {
  switch (id) {
    case ScreenId::Title:
      return titleScreen(program);
    case ScreenId::MainMenu:
      return mainMenuScreen(program);
    case ScreenId::SingleStringSearch:
      return singleStringSearchScreen(program);
    case ScreenId::DoubleStringSearch:
      return doubleStringSearchScreen(program);
    case ScreenId::SavedSearchList:
      return savedSearchListScreen(program);
    case ScreenId::Help:
      return helpPlaceholder(program);
    case ScreenId::DataEntry:
    case ScreenId::Edit:
    case ScreenId::Combine:
      // Not there yet: back to the menu.
      return ScreenId::MainMenu;
    case ScreenId::End:
      break;
  }
  return ScreenId::End;
}

// Closes every file on the way out.  A failure doing so is told only when
// the program is not already leaving on one: the first failure's message is
// the one shown.
std::optional<std::string> closeEverything(Storage& files) {
  try {
    files.closeAll();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return std::nullopt;
}

int endOnFailure(TextConsole& console, const std::string& message) {
  try {
    showFailure(console, message);
  } catch (const ProgramBreak&) {
    // Ctrl-C while the message waits for its key ends all the same.
  }
  return 1;
}

}  // namespace

void showFailure(TextConsole& con, const std::string& message) {
  const Screen& screen = con.screen();
  if (screen.col() != 1 || screen.pastEnd()) con.printLine();
  con.printLine(message);
  con.printLine("Hit any key to return to system");
  while (con.pollKey().empty()) {
  }
}

void runScreens(Program& program, ScreenId first) {
  for (ScreenId next = first; next != ScreenId::End;) next = runScreen(program, next);
}

int runProgram(TextConsole& console, Storage& files) {
  Program program{console, files, {}};
  try {
    runScreens(program, ScreenId::Title);
    return 0;
  } catch (const Failure& failure) {
    closeEverything(files);
    return endOnFailure(console, failure.what());
  } catch (const ProgramBreak&) {
    if (std::optional<std::string> closeFailure = closeEverything(files))
      return endOnFailure(console, *closeFailure);
    return 130;
  }
}

}  // namespace zeph
