// The readers of a database of any bytes and any length.  Read record by
// record, it holds as many entries as whole records.  Searched, the result
// file holds exactly the entries the one-entry match test (EntryMatch) finds, in
// database order and byte for byte; the slot's catalogue record counts them
// and every other byte of the catalogue stays; a search that finds nothing,
// finds no free slot or meets a database of more than 32,767 entries changes
// no file; the database is never changed and no file is left open.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/scripted_terminal.h"
#include "console/text_console.h"
#include "files/memory_storage.h"
#include "files/result_catalogue.h"
#include "index/entry_scan.h"
#include "index/index_record.h"
#include "search/search.h"
#include "support/fuzz_check.h"

namespace {

using namespace zeph;

constexpr const char* kDatabase = "ZKRDB.DAT";
constexpr const char* kCatalogue = "Infotxt.DAT";
constexpr uint64_t kEntry = kIndexRecordLength;

std::string padded(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

EntryTexts entryAt(const std::string& database, size_t record) {
  EntryTexts entry;
  for (size_t f = 0; f < kIndexFieldCount; ++f)
    entry[f] = database.substr(record * kEntry + static_cast<size_t>(kIndexFieldOffsets[f]),
                               static_cast<size_t>(kIndexFieldWidths[f]));
  return entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  const uint8_t shape = in.byte();
  const int mode = 1 + (shape & 1);
  std::string string1(in.sized(40));
  std::string string2(in.sized(40));
  if (string1.empty()) string1 = "e";
  if (mode == 1) string2.clear();
  if (mode == 2 && string2.empty()) string2 = "o";

  // The catalogue: as shipped, or every slot in use but one, or all eight.
  std::string catalogue;
  const int freeSlot = 1 + in.byte() % kSlotCount;
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    std::string record = initialCatalogueRecord(slot);
    if ((shape & 0x06) == 0x02 && slot != freeSlot) record[0] = 'Y';
    if ((shape & 0x06) == 0x04) record[0] = slot == freeSlot ? 'n' : 'y';
    if ((shape & 0x06) == 0x06) record[0] = 'Y';
    catalogue += record;
  }
  const bool noFreeSlot = (shape & 0x06) == 0x06;
  const int slot = (shape & 0x06) == 0 ? 1 : freeSlot;

  // The database: the bytes given, and in one case of sixteen zero records
  // up to 32,767 entries or one more.  There the search strings do not start
  // with a zero byte: testing each of six million places of zeros in full,
  // and finding all of them, takes too long under the sanitizers (other
  // tests cover a search that finds every entry).
  const std::string stored(in.rest());
  uint64_t databaseSize = stored.size();
  if ((shape & 0x78) == 0x78) {
    databaseSize = (32767 + (shape >> 7)) * kEntry + stored.size() % kEntry;
    if (string1[0] == '\0') string1[0] = 'e';
    if (mode == 2 && string2[0] == '\0') string2[0] = 'o';
  }
  const uint64_t records = std::max<uint64_t>(databaseSize, stored.size()) / kEntry;

  MemoryStorage storage;
  storage.setFile(kDatabase, stored, databaseSize);
  storage.setFile(kCatalogue, catalogue);
  const std::string resultName = resultFileNameOf(slot);
  storage.setFile(resultName, "an older result");

  ScriptedTerminal term;
  RecordingPrinter printer;
  TextConsole con(term, printer);
  Program program{con, storage, {}};
  ProgramState& state = program.state;
  state.databaseName = kDatabase;
  state.catalogueName = kCatalogue;
  state.searchMode = mode == 2 ? SearchMode::Double : SearchMode::Single;
  state.searchString1 = string1;
  state.searchString2 = string2;
  term.type("\r");  // for the screen that waits for Enter, if one does

  // The readers' loop over a file of entries: get record 1, 2, ... until
  // atEnd; every record fetched before that is an entry, its five fields
  // the bytes at their places in full width.
  if (records <= 64) {
    RecordFile file(storage);
    const FieldLayout fields = openIndexFile(file, kDatabase);
    const std::string bytes = storage.bytesOf(kDatabase);
    uint64_t entries = 0;
    for (int n = 1;; ++n) {
      file.get(n);
      if (file.atEnd()) break;
      EntryTexts entry;
      readEntry(file, fields, entry);
      ZEPH_CHECK(entry == entryAt(bytes, entries));
      ++entries;
    }
    file.close();
    ZEPH_CHECK(entries == records);
  }

  const ScreenId next = executeSearch(program);
  ZEPH_CHECK(storage.openFiles() == 0);
  const uint64_t databaseNow = storage.sizeOf(kDatabase);
  ZEPH_CHECK(databaseNow == std::max<uint64_t>(databaseSize, stored.size()));
  ZEPH_CHECK(storage.bytesOf(kDatabase, stored.size()) == stored);

  // The records past the stored bytes are all zeros: one test tells for
  // all of them.
  const size_t firstZero = std::min<size_t>(records, (stored.size() + kEntry - 1) / kEntry);
  const std::string database = storage.bytesOf(kDatabase, firstZero * kEntry);
  const std::string zeroRecord(kEntry, '\0');
  std::vector<size_t> found;
  if (!noFreeSlot && records <= static_cast<uint64_t>(kMaxEntries)) {
    const EntryMatch matcher(mode == 2 ? SearchMode::Double : SearchMode::Single, string1, string2);
    const bool zeroMatches = matcher.matches(zeroRecord);
    for (size_t r = 0; r < records; ++r)
      if (r < firstZero ? matcher.matches(std::string_view(database).substr(r * kEntry, kEntry))
                        : zeroMatches)
        found.push_back(r);
  }

  if (found.empty()) {
    ZEPH_CHECK(next == ScreenId::MainMenu);
    ZEPH_CHECK(storage.bytesOf(kCatalogue) == catalogue);
    ZEPH_CHECK(storage.bytesOf(resultName) == "an older result");
    if (!noFreeSlot && records > static_cast<uint64_t>(kMaxEntries))
      ZEPH_CHECK(con.screen().rowBytes(18).substr(15, 45) ==
                 " The Database holds more than 32767 entries. ");
    return 0;
  }

  ZEPH_CHECK(next == ScreenId::SavedSearchList);
  ZEPH_CHECK(state.justSearched && state.listMode == ListMode::View);
  ZEPH_CHECK(state.resultFileName == resultName);
  std::string expected;
  for (size_t r : found)
    expected += r < firstZero ? database.substr(r * kEntry, kEntry) : zeroRecord;
  ZEPH_CHECK(storage.bytesOf(resultName) == expected);

  const auto count = static_cast<int16_t>(found.size());
  std::string want = catalogue;
  want.replace(
      static_cast<size_t>(slot - 1) * kCatalogueRecordLength, kCatalogueRecordLength,
      "Y" + catalogue.substr(static_cast<size_t>(slot - 1) * kCatalogueRecordLength + 1, 12) +
          padded(string1, 25) + padded(string2, 25) + encodeInt(count) + " ");
  ZEPH_CHECK(storage.bytesOf(kCatalogue) == want);
  ZEPH_CHECK(con.screen().rowBytes(18).substr(29, 15) == " Entries Found ");
  const std::string number = numberItem(count);
  ZEPH_CHECK(con.screen().rowBytes(18).substr(44, number.size()) == number);
  return 0;
}
