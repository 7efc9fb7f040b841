// The combine's merge and its recognition of a stopped combine, against a
// plain model.  The input makes a backup, a database and a holding file out
// of a few entries that are often equal, with issue numbers that are often
// equal and in any order, stored beside the files or left to the issue
// codes; the database is often the model's merge of the backup and the
// holding file's first entries, sometimes changed in one entry or number.
// - entriesAlreadyCombined names exactly the entries the model finds: the
//   database is, entry for entry and number for number, the merge of the
//   backup and that many of the holding file's first entries;
// - the new database written by the combine, and its numbers, are the
//   model's merge of the database and the remaining held entries;
// - a complete combine (backup, new database, switch) leaves a database in
//   which the same holding file is recognised whole.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/memory_storage.h"
#include "files/record_file.h"
#include "index/combine.h"
#include "index/index_record.h"
#include "index/issue_numbers.h"
#include "support/fuzz_check.h"

namespace {

using namespace zeph;

struct Entry {
  std::string record;
  int16_t number = 0;
};
using Entries = std::vector<Entry>;

// A few entries, two with equal records apart from the code, one whose code
// gives no number.
std::string makeRecord(int kind) {
  static constexpr std::array<const char*, 4> kCodes = {"94JanZK", "94FebZK", "94JanZK", "Special"};
  static constexpr std::array<const char*, 4> kTitles = {"Signals", "Bridges", "Signals", "Annual"};
  std::string record(kIndexRecordLength, ' ');
  const std::string code = kCodes[static_cast<size_t>(kind)];
  const std::string title = kTitles[static_cast<size_t>(kind)];
  record.replace(0, code.size(), code);
  record.replace(10, title.size(), title);
  return record;
}

int16_t pickNumber(fuzz::FuzzInput& in) {
  static constexpr std::array<int16_t, 5> kNumbers = {9401, 9402, 9402, 9312, 9501};
  return kNumbers[in.byte() % kNumbers.size()];
}

// The numbers the program reads for `entries` whose first `stored` numbers
// are in their numbers file: the rest take their code's number, or the one
// before.
std::vector<int16_t> modelNumbers(const Entries& entries, size_t stored) {
  std::vector<int16_t> numbers;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i < stored) {
      numbers.push_back(entries[i].number);
      continue;
    }
    const std::optional<int16_t> code = issueNumberFromCode(entries[i].record.substr(0, 10));
    numbers.push_back(code.value_or(numbers.empty() ? int16_t{0} : numbers.back()));
  }
  return numbers;
}

// The merge as the program promises it: each held entry, taken in
// ascending number (equal ones as typed), goes before the first main entry
// of a higher number, or at the end.
Entries modelMerge(const Entries& main, const Entries& held) {
  Entries sorted = held;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Entry& a, const Entry& b) { return a.number < b.number; });
  std::vector<Entries> before(main.size() + 1);
  for (const Entry& e : sorted) {
    size_t at = main.size();
    for (size_t i = 0; i < main.size(); ++i) {
      if (main[i].number > e.number) {
        at = i;
        break;
      }
    }
    before[at].push_back(e);
  }
  Entries out;
  for (size_t i = 0; i <= main.size(); ++i) {
    out.insert(out.end(), before[i].begin(), before[i].end());
    if (i < main.size()) out.push_back(main[i]);
  }
  return out;
}

std::string recordsOf(const Entries& entries) {
  std::string bytes;
  for (const Entry& e : entries) bytes += e.record;
  return bytes;
}

std::string numbersOf(const Entries& entries) {
  std::string bytes;
  for (const Entry& e : entries) bytes += encodeInt(e.number);
  return bytes;
}

bool sameEntries(const Entries& a, const Entries& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](auto& x, auto& y) {
           return x.record == y.record && x.number == y.number;
         });
}

Entries readEntries(fuzz::FuzzInput& in, size_t max) {
  Entries entries(in.byte() % (max + 1));
  for (Entry& e : entries) {
    e.record = makeRecord(in.byte() % 4);
    e.number = pickNumber(in);
  }
  return entries;
}

// Puts `entries` into `name`, with all their numbers in `numbersName`, or
// none when `stored` is false; returns them with the numbers the program
// will read for them.
Entries putEntries(MemoryStorage& files, std::string_view name, std::string_view numbersName,
                   Entries entries, bool stored) {
  files.setFile(name, recordsOf(entries));
  if (stored) files.setFile(numbersName, numbersOf(entries));
  const std::vector<int16_t> numbers = modelNumbers(entries, stored ? entries.size() : 0);
  for (size_t i = 0; i < entries.size(); ++i) entries[i].number = numbers[i];
  return entries;
}

Entries filesEntries(MemoryStorage& files, std::string_view name, std::string_view numbersName) {
  const std::string records = files.bytesOf(name);
  const std::string numbers = files.bytesOf(numbersName);
  ZEPH_CHECK(records.size() % kIndexRecordLength == 0);
  ZEPH_CHECK(numbers.size() * kIndexRecordLength == records.size() * 2);
  Entries out;
  for (size_t i = 0; i * kIndexRecordLength < records.size(); ++i)
    out.push_back({records.substr(i * kIndexRecordLength, kIndexRecordLength),
                   decodeInt(numbers.substr(i * 2, 2))});
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  MemoryStorage files;
  const uint8_t flags = in.byte();
  const bool hasBackup = flags & 1;
  const bool backupNumbersStored = flags & 2;
  const bool databaseNumbersStored = flags & 4;
  const bool heldNumbersStored = flags & 8;

  const Entries backupGiven = readEntries(in, 6);
  Entries held = readEntries(in, 6);
  if (held.empty()) held = {{makeRecord(0), 9401}};
  files.setFile(kHoldingFileName, recordsOf(held));
  // The holding file's numbers: all of them, or the first few.
  const size_t heldStored = heldNumbersStored ? held.size() : in.byte() % (held.size() + 1);
  files.setFile(
      issueNumberFileName(kHoldingFileName),
      numbersOf(Entries(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(heldStored))));
  {
    const std::vector<int16_t> numbers = modelNumbers(held, heldStored);
    for (size_t i = 0; i < held.size(); ++i) held[i].number = numbers[i];
  }

  Entries backup;
  if (hasBackup)
    backup = putEntries(files, kBackupName, kBackupNumbersName, backupGiven, backupNumbersStored);

  // The database: a stopped combine's, changed or not, or any entries.
  Entries database;
  const uint8_t shape = in.byte();
  if (shape % 3 != 0) {
    const size_t prefix = 1 + in.byte() % held.size();
    database = modelMerge(
        backup, Entries(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(prefix)));
    if (shape % 3 == 2 && !database.empty()) {
      Entry& changed = database[in.byte() % database.size()];
      if (in.byte() & 1)
        changed.record = makeRecord(in.byte() % 4);
      else
        changed.number = pickNumber(in);
    }
  } else {
    database = readEntries(in, 12);
  }
  database = putEntries(files, kDatabaseName, issueNumberFileName(kDatabaseName), database,
                        databaseNumbersStored);

  // Recognition: exactly the model's.
  size_t expected = 0;
  const auto extra = static_cast<int64_t>(database.size()) - static_cast<int64_t>(backup.size());
  if (extra > 0 && extra <= static_cast<int64_t>(held.size()) &&
      sameEntries(database,
                  modelMerge(backup, Entries(held.begin(),
                                             held.begin() + static_cast<std::ptrdiff_t>(extra)))))
    expected = static_cast<size_t>(extra);
  const HeldEntries read = readHeldEntries(files);
  ZEPH_CHECK(read.count() == held.size());
  const size_t done = entriesAlreadyCombined(files, kDatabaseName, read);
  ZEPH_CHECK(done == expected);
  if (done == held.size()) return 0;

  // The combine of the rest: the model's merge.
  const std::vector<int16_t> numbers = databaseNumbers(files, kDatabaseName);
  const std::vector<size_t> order = issueOrder(read, done, read.count());
  makeBackup(files, kDatabaseName, numbers);
  const int64_t total = writeNewDatabase(files, kDatabaseName, numbers, read, order);
  const Entries merged =
      modelMerge(database, Entries(held.begin() + static_cast<std::ptrdiff_t>(done), held.end()));
  ZEPH_CHECK(total == static_cast<int64_t>(merged.size()));
  ZEPH_CHECK(sameEntries(filesEntries(files, kNewDatabaseName, kNewDatabaseNumbersName), merged));
  replaceDatabase(files, kDatabaseName);
  ZEPH_CHECK(!files.hasFile(kHoldingFileName));
  ZEPH_CHECK(
      sameEntries(filesEntries(files, kDatabaseName, issueNumberFileName(kDatabaseName)), merged));
  ZEPH_CHECK(files.bytesOf(kBackupName) == recordsOf(database));
  ZEPH_CHECK(files.openFiles() == 0);

  // The same rest of the holding file again: the database holds it.
  if (done == 0) {
    files.setFile(kHoldingFileName, recordsOf(held));
    files.setFile(issueNumberFileName(kHoldingFileName), numbersOf(held));
    ZEPH_CHECK(entriesAlreadyCombined(files, kDatabaseName, readHeldEntries(files)) == held.size());
  }
  return 0;
}
