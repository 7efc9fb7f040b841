// The program-wide values every screen shares, the services the screens
// work with, and the names of the screens.  One Program object is passed to
// every screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/text_console.h"
#include "files/storage.h"

namespace zeph {

// Where the user came from: tells help what to show and where its Q leads,
// and tells a search screen how the "Maximum Saved Files" warning ended.
// The numbers are the codes as the screens have always set them; the
// warning's answer "freed" shares its number with data entry, the warning
// itself its number with the single string search.
enum class Context : int16_t {
  None = 0,               // help opens its menu
  MainMenu = 100,         // help from the main menu
  DataEntry = 1,          // help on data entry
  WarningFreed = 1,       // the warning freed all result slots
  SingleSearch = 2,       // help on searching, from the single search
  Warning = 2,            // the search screens ask for the warning
  WarningQuit = 3,        // the warning was quit
  DoubleSearch = 23,      // help on searching, from the double search
  PrintList = 4,          // help on printing a saved search
  ViewList = 7,           // help on viewing a saved search
  Editor = 5,             // help on the edit screens
  EditMatchLimit = 10,    // help on the edit search's 50-entry limit
  IssueCodeTooLong = 11,  // help on the issue code, after a long one
};

// How the edit screen's last search of the edit file ended; NotFound is kept
// across a new visit, whose file choice then says so once.
enum class EditSearchResult : int16_t {
  None = 0,      // nothing to report
  Found = 1,     // at least one entry holds the error text
  NotFound = 2,  // no entry holds it
};

// What the saved search list does with the file chosen.
enum class ListMode { View, Print };

struct ProgramState {
  std::string databaseName;             // "ZKRDB.DAT"
  std::string catalogueName;            // "Infotxt.DAT"
  Context contextCode = Context::None;  // where the user came from (help, warnings)
  std::string searchString1;
  std::string searchString2;
  int16_t searchMode = 0;  // 1 single, 2 double string search
  std::string resultFileName;
  int16_t catalogueSlot = 0;
  int16_t justSearched = 0;  // 1: the list opens the newest result at once
  ListMode listMode = ListMode::View;
  std::string selectedFile;
  int16_t entryTotal = 0;
  std::array<std::string, 5> currentEntry;  // issue code, title, author, line 1, line 2
  EditSearchResult editSearchResult = EditSearchResult::None;
  std::vector<int16_t> occurrenceList;
  int16_t holdingCount = 0;
};

// The screens, as the hub knows them: each screen returns the one that
// comes next.
enum class ScreenId {
  Title,
  MainMenu,
  SingleStringSearch,
  DoubleStringSearch,
  SavedSearchList,
  DataEntry,
  Edit,
  Combine,
  Help,
  End,  // the program ends, leaving the last picture on the screen
};

struct Program {
  TextConsole& con;
  Storage& files;
  ProgramState state;
};

}  // namespace zeph
