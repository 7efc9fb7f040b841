// Viewing and printing saved searches: the list of the eight result slots
// and the holding file, the viewer that pages a file on the screen four
// entries at a time, and the printer that prints a result file eight entries
// to a page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/record_file.h"
#include "index/index_record.h"
#include "ui/program.h"

namespace zeph {

// Main menu choices 3 and 4, and the way in after a search that found
// entries (justSearched: the newest result is shown at once, no list).
// Chooses a file and hands it to the viewer or the printer; H leads to help
// with contextCode Context::ViewList or Context::PrintList, Q to the main
// menu.
ScreenId savedSearchListScreen(Program& program);

// The file chosen on the list, and the number of its entries to show.
struct ChosenFile {
  std::string name;
  int16_t entryTotal = 0;
};

// Pages through `file` (open, with the entry layout `fields`) on the screen:
// the entryTotal first entries of the chosen file, or as many as the file
// holds when that is fewer, under `heading` and then under the file's name.
// Closes the file and returns the list: in view mode after the end of the
// file, in the mode it came with after N.
ScreenId resultViewer(Program& program, RecordFile& file, const FieldLayout& fields,
                      const ChosenFile& chosen, std::string_view heading);

// Prints the result file `fileName` eight entries to a page, with the count
// and search strings `catalogued` (what the catalogue holds for it), and
// returns the list in print mode.
struct CatalogueEntry;
ScreenId resultPrinter(Program& program, const std::string& fileName,
                       const CatalogueEntry& catalogued);

// An entry's first description line broken at blanks into three pieces for
// the right-hand column.  piece1 and piece2 are 25 to 40 characters long,
// each ending at the first blank from its 25th character on; the blank that
// ends piece1 also begins piece2.  Where no blank stands at characters 25 to
// 40 the piece is those 40 characters and the next one starts right after
// them.  piece3 is the rest, at most 40 characters.
struct DescriptionPieces {
  std::string piece1;
  std::string piece2;
  std::string piece3;
};
DescriptionPieces splitDescription(std::string_view line1);

// What the catalogue records for a file: the first of its eight records
// whose fileName, trailing blanks removed, names the file (letter case
// ignored).
struct CatalogueEntry {
  bool found = false;
  int16_t entryCount = 0;
  std::string string1;  // 25 characters as stored
  std::string string2;
};
CatalogueEntry catalogueEntryFor(Program& program, std::string_view fileName);

// The number of entries a run shows or prints: entryTotal, but never more
// than the whole records the file holds, and none for a count below 1.
int16_t entriesToShow(int16_t entryTotal, int64_t recordsHeld);

}  // namespace zeph
