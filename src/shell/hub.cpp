#include "shell/hub.h"

#include "console/failure.h"
#include "maintenance/maintenance.h"
#include "search/search.h"
#include "shell/screens.h"

namespace zeph {
namespace {

// Until help has its pages, leaving it goes where its Q would: back to the
// screen that called it for data entry (1) and the edit screen (5, 10), to
// the main menu for everything else.  The edit screen's file is closed, as
// help closes it.
ScreenId helpNotThereYet(Program& program) {
  closeEditFile(program);
  int16_t& code = program.state.contextCode;
  ScreenId back = ScreenId::MainMenu;
  if (code == 1) back = ScreenId::DataEntry;
  if (code == 5 || code == 10) back = ScreenId::Edit;
  if (code == 1 || code == 5 || code == 10 || code == 11) code = 0;
  return back;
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
    case ScreenId::DataEntry:
      return dataEntryScreen(program);
    case ScreenId::Edit:
      return editDatabaseScreen(program);
    case ScreenId::Combine:
      return combineScreen(program);
    case ScreenId::Help:
      return helpNotThereYet(program);
    case ScreenId::SavedSearchList:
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
  }
}

}  // namespace zeph
