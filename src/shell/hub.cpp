#include "shell/hub.h"

#include "console/failure.h"
#include "search/search.h"
#include "shell/screens.h"

namespace zeph {
namespace {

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
    case ScreenId::DataEntry:
    case ScreenId::Edit:
    case ScreenId::Combine:
    case ScreenId::Help:
      // Not there yet: back to the menu.
      return ScreenId::MainMenu;
    case ScreenId::End:
      break;
  }
  return ScreenId::End;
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
    files.closeAll();
    try {
      showFailure(console, failure.what());
    } catch (const ProgramBreak&) {
      // Ctrl-C while the message waits for its key ends all the same.
    }
    return 1;
  } catch (const ProgramBreak&) {
    files.closeAll();
    return 130;
  } catch (const TerminalGone&) {
    // No screen to tell it on: the files are closed and the caller ends
    // the program with the reason.
    files.closeAll();
    throw;
  }
}

}  // namespace zeph
