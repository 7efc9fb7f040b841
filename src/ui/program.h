// The program-wide values every screen shares, the services the screens
// work with, and the names of the screens.  One Program object is passed to
// every screen.
#pragma once

#include <cstdint>
#include <string>

#include "console/text_console.h"
#include "files/storage.h"
#include "index/index_record.h"
#include "index/search_strings.h"

namespace zeph {

// Where the user came from: tells help what to show and where its Q leads.
// The numbers are the codes of help's table of callers, as the screens have
// always set them.
enum class Context : int16_t {
  None = 0,               // help opens its menu
  MainMenu = 100,         // help from the main menu
  DataEntry = 1,          // help on data entry
  SingleSearch = 2,       // help on searching, from the single search
  DoubleSearch = 23,      // help on searching, from the double search
  PrintList = 4,          // help on printing a saved search
  ViewList = 7,           // help on viewing a saved search
  Editor = 5,             // help on the edit screens
  EditMatchLimit = 10,    // help on the edit search's 50-entry limit
  IssueCodeTooLong = 11,  // help on the issue code, after a long one
};

// What the saved search list does with the file chosen.
enum class ListMode { View, Print };

struct ProgramState {
  std::string databaseName;             // "ZKRDB.DAT"
  std::string catalogueName;            // "Infotxt.DAT"
  Context contextCode = Context::None;  // where the user came from, for help
  std::string searchString1;
  std::string searchString2;
  // The kind of the last search, set by the search screen before it
  // searches; read only by the search and its not-found screen.
  SearchMode searchMode = SearchMode::Single;
  std::string resultFileName;  // the free result slot's file
  bool justSearched = false;   // the list opens the newest result at once
  ListMode listMode = ListMode::View;
  EntryTexts currentEntry;  // the entry being handled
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
