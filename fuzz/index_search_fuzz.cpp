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

// One search as the input gives it: the mode and strings, the catalogue,
// and the database's stored bytes and length.
struct SearchCase {
  SearchMode mode = SearchMode::Single;
  std::string string1, string2;
  std::string catalogue;
  bool noFreeSlot = false;
  int slot = 1;  // the slot the search writes
  std::string stored;
  uint64_t databaseSize = 0;
  uint64_t records() const { return std::max<uint64_t>(databaseSize, stored.size()) / kEntry; }
};

SearchCase decode(fuzz::FuzzInput& in) {
  SearchCase c;
  const uint8_t shape = in.byte();
  c.mode = (shape & 1) ? SearchMode::Double : SearchMode::Single;
  c.string1 = std::string(in.sized(40));
  c.string2 = std::string(in.sized(40));
  if (c.string1.empty()) c.string1 = "e";
  if (c.mode == SearchMode::Single) c.string2.clear();
  if (c.mode == SearchMode::Double && c.string2.empty()) c.string2 = "o";

  // The catalogue: as shipped, or every slot in use but one, or all eight.
  const int freeSlot = 1 + in.byte() % kSlotCount;
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    std::string record = initialCatalogueRecord(slot);
    if ((shape & 0x06) == 0x02 && slot != freeSlot) record[0] = 'Y';
    if ((shape & 0x06) == 0x04) record[0] = slot == freeSlot ? 'n' : 'y';
    if ((shape & 0x06) == 0x06) record[0] = 'Y';
    c.catalogue += record;
  }
  c.noFreeSlot = (shape & 0x06) == 0x06;
  c.slot = (shape & 0x06) == 0 ? 1 : freeSlot;

  // The database: the bytes given, and in one case of sixteen zero records
  // up to 32,767 entries or one more.  There the search strings do not start
  // with a zero byte: testing each of six million places of zeros in full,
  // and finding all of them, takes too long under the sanitizers (other
  // tests cover a search that finds every entry).
  c.stored = std::string(in.rest());
  c.databaseSize = c.stored.size();
  if ((shape & 0x78) == 0x78) {
    c.databaseSize = (32767 + (shape >> 7)) * kEntry + c.stored.size() % kEntry;
    if (c.string1[0] == '\0') c.string1[0] = 'e';
    if (c.mode == SearchMode::Double && c.string2[0] == '\0') c.string2[0] = 'o';
  }
  return c;
}

// The readers' loop over a file of entries: get record 1, 2, ... until
// atEnd; every record fetched before that is an entry, its five fields the
// bytes at their places in full width.
void checkReadersLoop(MemoryStorage& storage, uint64_t records) {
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

// The database as the search should have seen it: the records up to the
// first of those past the stored bytes, which are all zeros, so that one
// test tells for all of them.
struct SeenDatabase {
  size_t firstZero = 0;
  std::string bytes;  // the records before firstZero
  std::string zeroRecord = std::string(kEntry, '\0');
};

// The records the one-entry match test finds, in database order; none when
// the search cannot run.
std::vector<size_t> expectedMatches(const SearchCase& c, const SeenDatabase& db) {
  std::vector<size_t> found;
  const uint64_t records = c.records();
  if (c.noFreeSlot || records > static_cast<uint64_t>(kMaxEntries)) return found;
  const EntryMatch matcher(c.mode, c.string1, c.string2);
  const bool zeroMatches = matcher.matches(db.zeroRecord);
  for (size_t r = 0; r < records; ++r)
    if (r < db.firstZero ? matcher.matches(std::string_view(db.bytes).substr(r * kEntry, kEntry))
                         : zeroMatches)
      found.push_back(r);
  return found;
}

// A search that found entries: the result file holds them, the slot's
// catalogue record counts them, and the count is on the screen.
void checkResult(const SearchCase& c, const SeenDatabase& db, const std::vector<size_t>& found,
                 MemoryStorage& storage, TextConsole& con) {
  std::string expected;
  for (size_t r : found)
    expected += r < db.firstZero ? db.bytes.substr(r * kEntry, kEntry) : db.zeroRecord;
  ZEPH_CHECK(storage.bytesOf(resultFileNameOf(c.slot)) == expected);

  const auto count = static_cast<int16_t>(found.size());
  const auto at = static_cast<size_t>(c.slot - 1) * kCatalogueRecordLength;
  std::string want = c.catalogue;
  want.replace(at, kCatalogueRecordLength,
               "Y" + c.catalogue.substr(at + 1, 12) + padded(c.string1, 25) +
                   padded(c.string2, 25) + encodeInt(count) + " ");
  ZEPH_CHECK(storage.bytesOf(kCatalogue) == want);
  ZEPH_CHECK(con.screen().rowBytes(18).substr(29, 15) == " Entries Found ");
  const std::string number = numberItem(count);
  ZEPH_CHECK(con.screen().rowBytes(18).substr(44, number.size()) == number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  const SearchCase c = decode(in);
  const uint64_t records = c.records();

  MemoryStorage storage;
  storage.setFile(kDatabase, c.stored, c.databaseSize);
  storage.setFile(kCatalogue, c.catalogue);
  const std::string resultName = resultFileNameOf(c.slot);
  storage.setFile(resultName, "an older result");

  ScriptedTerminal term;
  RecordingPrinter printer;
  TextConsole con(term, printer);
  Program program{con, storage, {}};
  ProgramState& state = program.state;
  state.databaseName = kDatabase;
  state.catalogueName = kCatalogue;
  state.searchMode = c.mode;
  state.searchString1 = c.string1;
  state.searchString2 = c.string2;
  term.type("\r");  // for the screen that waits for Enter, if one does

  if (records <= 64) checkReadersLoop(storage, records);

  const ScreenId next = executeSearch(program);
  ZEPH_CHECK(storage.openFiles() == 0);
  const uint64_t databaseNow = storage.sizeOf(kDatabase);
  ZEPH_CHECK(databaseNow == std::max<uint64_t>(c.databaseSize, c.stored.size()));
  ZEPH_CHECK(storage.bytesOf(kDatabase, c.stored.size()) == c.stored);

  SeenDatabase db;
  db.firstZero = std::min<size_t>(records, (c.stored.size() + kEntry - 1) / kEntry);
  db.bytes = storage.bytesOf(kDatabase, db.firstZero * kEntry);
  const std::vector<size_t> found = expectedMatches(c, db);

  if (found.empty()) {
    ZEPH_CHECK(next == ScreenId::MainMenu);
    ZEPH_CHECK(storage.bytesOf(kCatalogue) == c.catalogue);
    ZEPH_CHECK(storage.bytesOf(resultName) == "an older result");
    if (!c.noFreeSlot && records > static_cast<uint64_t>(kMaxEntries))
      ZEPH_CHECK(con.screen().rowBytes(18).substr(15, 45) ==
                 " The Database holds more than 32767 entries. ");
    return 0;
  }

  ZEPH_CHECK(next == ScreenId::SavedSearchList);
  ZEPH_CHECK(state.justSearched && state.listMode == ListMode::View);
  ZEPH_CHECK(state.resultFileName == resultName);
  checkResult(c, db, found, storage, con);
  return 0;
}
