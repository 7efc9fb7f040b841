// The scan of the main database: every entry is tested, every match copied
// into the free result slot's file with the slot's catalogue record
// rewritten after it, and a running count shown on the search screen.

#include <algorithm>
#include <optional>

#include "base/failure.h"
#include "files/result_catalogue.h"
#include "index/entry_scan.h"
#include "index/index_record.h"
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

// One step of the way out of a failed search: false when it failed too.
// The failure the search ended on stays the one the user is told.
template <typename Step>
bool attempt(Step&& step) {
  try {
    step();
    return true;
  } catch (const Failure&) {
    return false;
  }
}

// The number of whole records the result file holds, the partial one at its
// end cut off; when the cut fails, the whole records before it; nothing
// when not even that can be known.
std::optional<int64_t> wholeRecordsKept(RecordFile& result) {
  int64_t held = -1;
  if (attempt([&] { held = result.cutToWholeRecords(); })) return held;
  if (attempt([&] { held = result.recordCount(); })) return held;
  return std::nullopt;
}

// One search: the files it works on, from its set-up to its end, and what
// it has found so far.
struct SearchRun {
  explicit SearchRun(Program& program)
      : database(program.files),
        fields(openIndexFile(database, program.state.databaseName)),
        catalogue(program.files, program.state.catalogueName),
        result(program.files) {
    catalogue.open();
  }
  // The database and the catalogue, in this order; the result file is
  // closed by the scan.
  void close() {
    database.close();
    catalogue.close();
  }

  RecordFile database;
  FieldLayout fields;
  ResultCatalogue catalogue;
  RecordFile result;
  FieldLayout resultFields;
  int slot = 0;
  bool resultEmptied = false;  // the slot's old result is gone
  int16_t found = 0;
};

// After a failure during a search, before its message: what was found is
// written out as far as the disk takes it, the result file is cut back to
// its last whole record, and the slot's catalogue record is rewritten with
// the number of whole records the file then holds, which the count on the
// screen shows too.  Each step that fails leaves the steps that depend on it
// undone; nothing here throws.
void keepWhatWasFound(Program& program, SearchRun& run) {
  const ProgramState& state = program.state;
  RecordFile& result = run.result;
  // Open again when its opening or its close failed; else what it holds
  // cannot be known.
  if (!attempt([&] {
        if (!result.isOpen()) openIndexFile(result, state.resultFileName);
      }))
    return;
  // A part of the run may be written when the flush fails; the cut ends it.
  attempt([&] { result.flush(); });
  const std::optional<int64_t> held = wholeRecordsKept(result);
  attempt([&] { result.close(); });
  if (!held) return;
  const auto kept = static_cast<int16_t>(std::min<int64_t>(*held, run.found));
  if (!attempt([&] {
        run.catalogue.recordSearch(run.slot, state.searchString1, state.searchString2, kept);
        run.catalogue.flush();
      }))
    return;
  if (kept == run.found) return;
  try {
    showProgress(program.con, kept);
  } catch (...) {
    // The screen only follows the files.
  }
}

// The first entry found empties the slot's result file and opens it.
void startResultFile(Program& program, SearchRun& run) {
  createEmpty(program.files, program.state.resultFileName);
  run.resultEmptied = true;
  run.resultFields = openIndexFile(run.result, program.state.resultFileName);
  run.result.enableWriteBehind(kResultWriteBehind);
}

// One entry found: copied into the result file, counted on the screen and
// in the slot's catalogue record.
void keepEntry(Program& program, SearchRun& run) {
  ProgramState& state = program.state;
  ++run.found;
  if (run.found == 1) startResultFile(program, run);
  writeEntry(run.result, run.resultFields, state.currentEntry);
  run.result.put(run.found);
  showProgress(program.con, run.found);
  run.catalogue.recordSearch(run.slot, state.searchString1, state.searchString2, run.found);
  if (run.found == 1 || run.found % kEntriesPerWrite == 0) {
    run.result.flush();
    run.catalogue.flush();
  }
}

// The scan itself: every entry tested in record order, every match kept;
// the current entry is the last one tested.  Everything is on disk before
// the closing pause.
void scanDatabase(Program& program, SearchRun& run) {
  ProgramState& state = program.state;
  EntryScan scan(run.database, run.fields, state.searchMode, state.searchString1,
                 state.searchString2);
  while (scan.nextRun()) {
    for (int r = 0; r < scan.size(); ++r) {
      if (!scan.matched(r)) continue;
      scan.entryTexts(r, state.currentEntry);
      keepEntry(program, run);
    }
    scan.entryTexts(scan.size() - 1, state.currentEntry);
  }
  run.result.flush();
  run.catalogue.flush();
  program.con.pause(2);
  run.result.close();
}

// The scan, and after a failure in it what was found kept before the
// failure goes on to be told.
void searchDatabase(Program& program, SearchRun& run) {
  // The slot's record stays in the catalogue's buffer; only its flag,
  // strings and count change, and only the last rewrite of a run is written.
  run.catalogue.file().enableWriteBehind(kCatalogueRecordLength);
  try {
    scanDatabase(program, run);
  } catch (const Failure&) {
    if (run.resultEmptied) keepWhatWasFound(program, run);
    throw;
  }
}

// What follows a search: the new result in the viewer, or the not-found
// screen (which clears justSearched) and the main menu.
ScreenId afterSearch(Program& program, int16_t found) {
  ProgramState& state = program.state;
  if (found == 0) {
    searchNotFoundScreen(program);
    return ScreenId::MainMenu;
  }
  state.justSearched = true;
  state.listMode = ListMode::View;
  return ScreenId::SavedSearchList;
}

}  // namespace

ScreenId executeSearch(Program& program) {
  ProgramState& state = program.state;
  state.resultFileName.clear();

  SearchRun run(program);
  const std::optional<FreeSlot> slot = run.catalogue.findFreeSlot();
  if (!slot) {
    // The search screens make sure of a free slot first; without one there
    // is nowhere to put results.
    run.close();
    return ScreenId::MainMenu;
  }
  run.slot = slot->slot;
  state.resultFileName = resultFileNameOf(slot->slot);

  if (tooLargeToSearch(run.database)) {
    run.close();
    refuseLargeDatabase(program);
    state.searchString1.clear();
    state.justSearched = false;
    return ScreenId::MainMenu;
  }
  searchDatabase(program, run);
  run.close();
  return afterSearch(program, run.found);
}

}  // namespace zeph
