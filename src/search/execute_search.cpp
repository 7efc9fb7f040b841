// The scan of the main database: every entry is tested, every match copied
// into the free result slot's file with the slot's catalogue record
// rewritten after it, and a running count shown on the search screen.

#include <algorithm>
#include <optional>

#include "base/failure.h"
#include "files/result_catalogue.h"
#include "index/entry_scan.h"
#include "search/search.h"
#include "ui/colours.h"

namespace zeph {
namespace {

using namespace colour;

// Entries found are written out, followed by the catalogue record that
// counts them, after the first one and then after every this many; on disk
// the catalogue never counts more entries than the result file holds.
constexpr int kEntriesPerWrite = 256;
constexpr size_t kResultWriteBehind = 64 * 1024;

void showProgress(TextConsole& con, int16_t found) {
  con.locate(18, 30);
  con.setColour(kYellow, kLightRed);
  con.printText(" Entries Found ");
  con.printNumberLine(found);
  con.setColour(kYellow, kBlue);
}

// A database longer than record numbers reach is not searched at all, so
// that no count and no result can be cut short unseen.
void refuseLargeDatabase(Program& program) {
  TextConsole& con = program.con;
  con.beep();
  con.locate(18, 16);
  con.setColour(kYellow, kLightRed);
  con.printLine(" The Database holds more than 32767 entries. ");
  con.locate(19, 25);
  con.setColour(kYellow, kBlue);
  con.printText("  Press Enter to Continue ");
  con.readField();
}

// After a failure during a search, before its message: what was found is
// written out as far as the disk takes it, the result file is cut back to
// its last whole record, and the slot's catalogue record is rewritten with
// the number of whole records the file then holds, which the count on the
// screen shows too.  Nothing here throws: a failure on the way leaves the
// rest undone, and the failure the search ended on is the one the user is
// told.
void keepWhatWasFound(Program& program, RecordFile& result, ResultCatalogue& catalogue, int slot,
                      int16_t found) {
  const ProgramState& state = program.state;
  try {
    // Open again when its opening or its close failed.
    if (!result.isOpen()) openIndexFile(result, state.resultFileName);
  } catch (const Failure&) {
    return;  // what it holds cannot be known
  }
  try {
    result.flush();
  } catch (const Failure&) {
    // Part of the run may have been written; the cut below ends it.
  }
  int64_t held = -1;
  try {
    held = result.cutToWholeRecords();
  } catch (const Failure&) {
    try {
      held = result.recordCount();  // a partial record stays behind the count
    } catch (const Failure&) {
    }
  }
  try {
    result.close();
  } catch (const Failure&) {
  }
  if (held < 0) return;
  const auto kept = static_cast<int16_t>(std::min<int64_t>(held, found));
  try {
    catalogue.recordSearch(slot, state.searchString1, state.searchString2, kept);
    catalogue.flush();
  } catch (const Failure&) {
    return;
  }
  if (kept == found) return;
  try {
    showProgress(program.con, kept);
  } catch (...) {
    // The screen only follows the files; the failure to tell stays the
    // first one.
  }
}

}  // namespace

ScreenId executeSearch(Program& program) {
  TextConsole& con = program.con;
  ProgramState& state = program.state;
  state.resultFileName.clear();

  RecordFile database(program.files);
  const FieldLayout fields = openIndexFile(database, state.databaseName);
  ResultCatalogue catalogue(program.files, state.catalogueName);
  catalogue.open();
  const std::optional<FreeSlot> slot = catalogue.findFreeSlot();
  if (!slot) {
    // The search screens make sure of a free slot first; without one there
    // is nowhere to put results.
    database.close();
    catalogue.close();
    return ScreenId::MainMenu;
  }
  state.catalogueSlot = static_cast<int16_t>(slot->slot);
  state.resultFileName = resultFileNameOf(slot->slot);

  if (database.recordCount() > kMaxEntries) {
    database.close();
    catalogue.close();
    refuseLargeDatabase(program);
    state.searchString1.clear();
    state.justSearched = 0;
    return ScreenId::MainMenu;
  }

  // The slot's record stays in the catalogue's buffer; only its flag,
  // strings and count change, and only the last rewrite of a run is written.
  catalogue.file().enableWriteBehind(kCatalogueRecordLength);
  RecordFile result(program.files);
  bool resultEmptied = false;
  int16_t found = 0;
  try {
    FieldLayout resultFields;
    EntryScan scan(database, fields,
                   state.searchMode == 2 ? SearchMode::Double : SearchMode::Single,
                   state.searchString1, state.searchString2);
    // Entries are taken in record order; the current entry is the last one
    // tested.
    while (scan.nextRun()) {
      for (int r = 0; r < scan.size(); ++r) {
        if (!scan.matched(r)) continue;
        scan.entryTexts(r, state.currentEntry);
        ++found;
        if (found == 1) {
          createEmpty(program.files, state.resultFileName);
          resultEmptied = true;
          resultFields = openIndexFile(result, state.resultFileName);
          result.enableWriteBehind(kResultWriteBehind);
        }
        writeEntry(result, resultFields, state.currentEntry);
        result.put(found);
        showProgress(con, found);
        catalogue.recordSearch(slot->slot, state.searchString1, state.searchString2, found);
        if (found == 1 || found % kEntriesPerWrite == 0) {
          result.flush();
          catalogue.flush();
        }
      }
      scan.entryTexts(scan.size() - 1, state.currentEntry);
    }
    // Everything is on disk before the program waits.
    result.flush();
    catalogue.flush();

    con.pause(2);
    result.close();
  } catch (const Failure&) {
    if (resultEmptied) keepWhatWasFound(program, result, catalogue, slot->slot, found);
    throw;
  }
  database.close();
  catalogue.close();

  if (found == 0) {
    searchWarningScreen(program);
    state.justSearched = 0;
    return ScreenId::MainMenu;
  }
  state.justSearched = 1;
  state.listMode = ListMode::View;
  return ScreenId::SavedSearchList;
}

}  // namespace zeph
