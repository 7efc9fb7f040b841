#include "shell/hub.h"

#include <optional>

#include "base/failure.h"
#include "help/help.h"
#include "index/combine.h"
#include "index/index_record.h"
#include "maintenance/maintenance.h"
#include "results/results.h"
#include "search/search.h"
#include "shell/screens.h"

namespace zeph {
namespace {

// What screens keep from one visit to the next beside the program state,
// for as long as the screens run.
struct Visits {
  EditState edit;
};

ScreenId runScreen(Program& program, Visits& visits, ScreenId id) {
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
    case ScreenId::DataEntry:
      return dataEntryScreen(program);
    case ScreenId::Edit:
      return editDatabaseScreen(program, visits.edit);
    case ScreenId::Combine:
      return combineScreen(program);
    case ScreenId::Help:
      return showHelp(program);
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
  Visits visits;
  for (ScreenId next = first; next != ScreenId::End;) next = runScreen(program, visits, next);
}

int runProgram(TextConsole& console, Storage& files) {
  Program program{console, files, {}};
  try {
    // What a combine stopped on its way left is finished first, before any
    // screen reads the database or its numbers.
    finishStoppedCombine(files, kDatabaseName);
    runScreens(program, ScreenId::Title);
    return 0;
  } catch (const Failure& failure) {
    closeEverything(files);
    return endOnFailure(console, failure.what());
  } catch (const ProgramBreak&) {
    if (std::optional<std::string> closeFailure = closeEverything(files))
      return endOnFailure(console, *closeFailure);
    return 130;
  } catch (const TerminalGone&) {
    // No screen to tell it on: the files are closed and the caller ends
    // the program with the reason.
    files.closeAll();
    throw;
  }
}

}  // namespace zeph
