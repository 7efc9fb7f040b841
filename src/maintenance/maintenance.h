// Database maintenance: typing new entries into the holding file, correcting
// entries, and combining the holding file into the main database.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/cp437.h"
#include "index/index_record.h"
#include "index/issue_numbers.h"
#include "ui/program.h"

namespace zeph {

// How the issue numbers of a file of entries are kept: number by number as
// entries are typed for the holding file, whole for the main database.
inline StoredNumbers storedNumbersOf(std::string_view dataFile) {
  return upperAscii(dataFile) == kHoldingFileName ? StoredNumbers::Prefix : StoredNumbers::Whole;
}

// Main menu choice 5: new entries typed one after another into the holding
// file.  Returns the main menu or help; after an entry with issue number 0
// the program ends (ScreenId::End).
ScreenId dataEntryScreen(Program& program);

// How the edit screen's last search of the edit file ended; NotFound is kept
// across a new visit, whose file choice then says so once.
enum class EditSearchResult : int16_t {
  None = 0,      // nothing to report
  Found = 1,     // at least one entry holds the error text
  NotFound = 2,  // no entry holds it
};

// What the edit screen keeps from one visit to the next, held by its caller:
// how its last search ended, and the records that search found.
struct EditState {
  EditSearchResult searchResult = EditSearchResult::None;
  // The record numbers of up to 50 entries found, 0 after the last.
  std::vector<int16_t> occurrenceList;
};

// Main menu choice 6: the choice of the file to correct, the search for an
// error text and the count of what was found, then the entry editor, and
// the search again.  Returns the main menu, help, or this screen itself when
// it starts over.
ScreenId editDatabaseScreen(Program& program, EditState& edit);

// The entry editor over `occurrences` (record numbers, 0 after the last) on
// the edit screen's open file `file` with its `fields`.  Returns nothing
// when the edit screen's search comes back next, or the screen it hands
// over to (help).
std::optional<ScreenId> entryEditor(Program& program, RecordFile& file, const FieldLayout& fields,
                                    const std::vector<int16_t>& occurrences);

// Main menu choice 7: merges the entries of the holding file TEMPZK.DAT into
// the main database in issue order, through TEMPZKDB.DAT and a backup, and
// returns to the main menu.
ScreenId combineScreen(Program& program);

}  // namespace zeph
