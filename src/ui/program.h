// The program-wide values every screen shares, the services the screens
// work with, and the names of the screens.  One Program object is passed to
// every screen.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/text_console.h"
#include "files/record_file.h"
#include "files/storage.h"

namespace zeph {

// The values of ProgramState::contextCode: where the user came from, which
// tells help what to show and where its Q leads, and tells a search screen
// how the "Maximum Saved Files" warning ended.
namespace context {
inline constexpr int16_t kNone = 0;               // help opens its menu
inline constexpr int16_t kMainMenu = 100;         // help from the main menu
inline constexpr int16_t kDataEntry = 1;          // help on data entry
inline constexpr int16_t kWarningFreed = 1;       // the warning freed all result slots
inline constexpr int16_t kSingleSearch = 2;       // the warning, or help on searching
inline constexpr int16_t kWarningQuit = 3;        // the warning was quit
inline constexpr int16_t kDoubleSearch = 23;      // help on searching, from the double search
inline constexpr int16_t kPrintList = 4;          // help on printing a saved search
inline constexpr int16_t kViewList = 7;           // help on viewing a saved search
inline constexpr int16_t kEditor = 5;             // help on the edit screens
inline constexpr int16_t kEditMatchLimit = 10;    // help on the edit search's 50-entry limit
inline constexpr int16_t kIssueCodeTooLong = 11;  // help on the issue code, after a long one
}  // namespace context

struct ProgramState {
  std::string databaseName;              // "ZKRDB.DAT"
  std::string catalogueName;             // "Infotxt.DAT"
  int16_t contextCode = context::kNone;  // where the user came from (help, warnings)
  std::string searchString1;
  std::string searchString2;
  int16_t searchMode = 0;  // 1 single, 2 double string search
  std::string resultFileName;
  int16_t catalogueSlot = 0;
  int16_t justSearched = 0;  // 1: the list opens the newest result at once
  std::string listMode;      // "V" view, "P" print
  std::string selectedFile;
  int16_t entryTotal = 0;
  std::array<std::string, 5> currentEntry;  // issue code, title, author, line 1, line 2
  int16_t editSearchResult = 0;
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
  // The file the edit screen corrects, with its fields: open from the
  // choice of the file through its searches and the editor, closed before
  // the edit screen hands over to another screen.
  std::unique_ptr<RecordFile> editFile{};
  FieldLayout editFields{};
};

// Closes the edit screen's file if it is open.
inline void closeEditFile(Program& program) {
  std::unique_ptr<RecordFile> file = std::move(program.editFile);
  if (file) file->close();
}

}  // namespace zeph
