// Database maintenance: typing new entries into the holding file, correcting
// entries, and combining the holding file into the main database.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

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

// Main menu choice 6: the choice of the file to correct, the search for an
// error text and the count of what was found, then the entry editor, and
// the search again.  Returns the main menu, help, or this screen itself when
// it starts over.
ScreenId editDatabaseScreen(Program& program);

// The entry editor over program.state.occurrenceList on the edit screen's
// open file `file` with its `fields`.  Returns nothing when the edit
// screen's search comes back next, or the screen it hands over to (help).
std::optional<ScreenId> entryEditor(Program& program, RecordFile& file, const FieldLayout& fields);

// Main menu choice 7: merges the entries of the holding file TEMPZK.DAT into
// the main database in issue order, through TEMPZKDB.DAT and a backup, and
// returns to the main menu.
ScreenId combineScreen(Program& program);

}  // namespace zeph
