// The combine stopped at any file operation, any number of times, with
// entries typed or imported between the runs, against a plain model of the
// merge.  A stop is the end of the process at a file operation: from that
// one on, nothing is done (each operation fails instead, so that what the
// program does on its way out of a failure changes nothing either).
//
// The input makes a first database of a few entries that are often equal,
// with numbers stored beside it or left to the issue codes, perhaps an
// older backup, and perhaps a holding file whose last numbers are missing.
// Then rounds, each of: entries imported (from the command line, before the
// program starts), a start of the program (which finishes what a stopped
// combine left, and may itself be stopped), entries typed at data entry, and
// a combine, perhaps stopped.  Typed entries are often the same, byte for
// byte and number for number, as entries typed or combined before.  Checked:
// - after each combine, ZKRDB.DAT is the database before it or the merge of
//   that and the whole holding file, nothing else;
// - after each start that ran to its end, the database's numbers are those
//   of its entries, the holding file holds exactly the entries typed and not
//   yet in the database (with their numbers), and nothing temporary is left;
// - in the end, after a start and a combine that both run to their end, the
//   database and its numbers are the model's merge of the first database
//   and every entry typed or imported, each once, in the order it came.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "files/memory_storage.h"
#include "files/record_file.h"
#include "index/combine.h"
#include "index/holding_file.h"
#include "index/index_record.h"
#include "index/issue_numbers.h"
#include "support/fuzz_check.h"

namespace {

using namespace zeph;

struct Entry {
  size_t kind = 0;  // of the entries below
  std::string record;
  int16_t number = 0;
};
using Entries = std::vector<Entry>;

// A few entries, two with equal texts apart from the code, one whose code
// gives no number.
constexpr size_t kKinds = 4;
EntryTexts textsOf(size_t kind) {
  static constexpr std::array<const char*, kKinds> kCodes = {"94JanZK", "94FebZK", "94JanZK",
                                                             "Special"};
  static constexpr std::array<const char*, kKinds> kTitles = {"Signals", "Bridges", "Signals",
                                                              "Annual"};
  return {kCodes[kind], kTitles[kind], "Author", "Line", "Two"};
}

std::string recordOf(size_t kind) {
  std::string record;
  const EntryTexts texts = textsOf(kind);
  for (size_t f = 0; f < texts.size(); ++f) {
    std::string field = texts[f];
    field.resize(static_cast<size_t>(kIndexFieldWidths[f]), ' ');
    record += field;
  }
  return record;
}

int16_t pickNumber(fuzz::FuzzInput& in) {
  static constexpr std::array<int16_t, 5> kNumbers = {9401, 9402, 9402, 9312, 9501};
  return kNumbers[in.byte() % kNumbers.size()];
}

// The numbers the program reads for `entries` whose first `stored` numbers
// are in their numbers file: the rest take their code's number, or the one
// before (0 for the first).
void deriveNumbers(Entries& entries, size_t stored) {
  for (size_t i = stored; i < entries.size(); ++i) {
    const std::optional<int16_t> code = issueNumberFromCode(entries[i].record.substr(0, 10));
    entries[i].number = code.value_or(i == 0 ? int16_t{0} : entries[i - 1].number);
  }
}

// The merge as the program promises it: each held entry, taken in
// ascending number (equal ones in the order they came), goes before the
// first main entry of a higher number, or at the end.
Entries modelMerge(const Entries& main, const Entries& held) {
  Entries sorted = held;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Entry& a, const Entry& b) { return a.number < b.number; });
  std::vector<Entries> before(main.size() + 1);
  for (const Entry& e : sorted) {
    size_t at = 0;
    while (at < main.size() && main[at].number <= e.number) ++at;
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

std::vector<int16_t> numbersOf(const Entries& entries) {
  std::vector<int16_t> numbers;
  for (const Entry& e : entries) numbers.push_back(e.number);
  return numbers;
}

Entries readEntries(fuzz::FuzzInput& in, size_t max) {
  Entries entries(in.byte() % (max + 1));
  for (Entry& e : entries) {
    e.kind = in.byte() % kKinds;
    e.record = recordOf(e.kind);
    e.number = pickNumber(in);
  }
  return entries;
}

// The end of the process.
struct Stopped : Failure {
  Stopped() : Failure("stopped") {}
};

// Memory files that stop at the n-th file operation from the last stopAt.
class StoppingStorage : public Storage {
 public:
  explicit StoppingStorage(MemoryStorage& inner) : inner_(inner) {}
  // 0: never.
  void stopAt(int n) {
    done_ = 0;
    stopAt_ = n;
    stopped_ = false;
  }
  bool stopped() const { return stopped_; }

  FileHandle open(std::string_view name) override {
    step();
    return inner_.open(name);
  }
  FileHandle openAppend(std::string_view name) override {
    step();
    return inner_.openAppend(name);
  }
  FileHandle openRead(std::string_view name) override {
    step();
    return inner_.openRead(name);
  }
  void createEmpty(std::string_view name) override {
    step();
    inner_.createEmpty(name);
  }
  size_t read(FileHandle h, uint64_t offset, void* data, size_t size) override {
    step();
    return inner_.read(h, offset, data, size);
  }
  void write(FileHandle h, uint64_t offset, const void* data, size_t size) override {
    step();
    inner_.write(h, offset, data, size);
  }
  uint64_t size(FileHandle h) override { return inner_.size(h); }
  void truncate(FileHandle h, uint64_t size) override {
    step();
    inner_.truncate(h, size);
  }
  void sync(FileHandle h) override {
    step();
    inner_.sync(h);
  }
  void close(FileHandle h) override {
    step();
    inner_.close(h);
  }
  void closeAll() override {
    step();
    inner_.closeAll();
  }
  bool isOpen(FileHandle h) const override { return inner_.isOpen(h); }
  bool exists(std::string_view name) override { return inner_.exists(name); }
  bool isSymlink(std::string_view name) override { return inner_.isSymlink(name); }
  void copy(std::string_view from, std::string_view to) override {
    step();
    inner_.copy(from, to);
  }
  void rename(std::string_view from, std::string_view to) override {
    step();
    inner_.rename(from, to);
  }
  void remove(std::string_view name) override {
    step();
    inner_.remove(name);
  }
  void syncDirectory() override {
    step();
    inner_.syncDirectory();
  }
  std::string resolve(std::string_view name) override { return inner_.resolve(name); }

 private:
  void step() {
    if (stopAt_ > 0 && ++done_ >= stopAt_) stopped_ = true;
    if (stopped_) throw Stopped();
  }
  MemoryStorage& inner_;
  int done_ = 0;
  int stopAt_ = 0;
  bool stopped_ = false;
};

// Runs `work` on files that stop at operation `stop` (0: never); true when
// it was stopped.  The process has ended then: nothing is left open.
template <typename Work>
bool runStopped(MemoryStorage& memory, int stop, const Work& work) {
  StoppingStorage files(memory);
  files.stopAt(stop);
  try {
    work(files);
  } catch (const Stopped&) {
  } catch (const Failure&) {
    ZEPH_CHECK(files.stopped());  // no failure but the stop
  }
  memory.closeAll();
  return files.stopped();
}

// A stop point: 0 (none) often, else one of the first operations.
int pickStop(fuzz::FuzzInput& in) {
  const uint8_t b = in.byte();
  return b < 64 ? 0 : 1 + (b - 64) % 96;
}

std::string bytesOr(MemoryStorage& files, std::string_view name) {
  return files.hasFile(name) ? files.bytesOf(name) : std::string();
}

// The whole records of ZKRDB.DAT.
std::string databaseRecords(MemoryStorage& files) {
  std::string bytes = bytesOr(files, kDatabaseName);
  bytes.resize(bytes.size() - bytes.size() % kIndexRecordLength);
  return bytes;
}

void checkNothingTemporary(MemoryStorage& files) {
  for (std::string_view name :
       {kNewDatabaseName, kNewDatabaseNumbersName, kNewBackupName, kNewBackupNumbersName})
    ZEPH_CHECK(!files.hasFile(name));
  ZEPH_CHECK(files.openFiles() == 0);
}

// What a start that ran to its end leaves: the database and its numbers as
// the model has them, the holding file with the entries not yet in it.
void checkAfterAStart(MemoryStorage& files, const Entries& database, const Entries& held) {
  checkNothingTemporary(files);
  ZEPH_CHECK(databaseRecords(files) == recordsOf(database));
  if (files.hasFile(kDatabaseName))
    ZEPH_CHECK(databaseNumbers(files, kDatabaseName) == numbersOf(database));
  std::string holding = bytesOr(files, kHoldingFileName);
  holding.resize(holding.size() - holding.size() % kIndexRecordLength);
  ZEPH_CHECK(holding == recordsOf(held));
  if (!held.empty())
    ZEPH_CHECK(readIssueNumbers(files, kHoldingFileName, StoredNumbers::Prefix) == numbersOf(held));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  MemoryStorage memory;
  const uint8_t flags = in.byte();
  const bool hasDatabase = flags & 1;
  const bool databaseNumbersStored = flags & 2;
  const bool hasOlderBackup = flags & 4;
  const bool hasHolding = flags & 8;

  // The first database, and the program's reading of its numbers.
  Entries first = hasDatabase ? readEntries(in, 6) : Entries{};
  if (hasDatabase) {
    memory.setFile(kDatabaseName, recordsOf(first));
    if (databaseNumbersStored)
      memory.setFile(issueNumberFileName(kDatabaseName), encodeIssueNumbers(numbersOf(first)));
    deriveNumbers(first, databaseNumbersStored ? first.size() : 0);
  }
  // An older backup, which must count for nothing.
  if (hasOlderBackup) {
    const Entries older = readEntries(in, 4);
    memory.setFile(kBackupName, recordsOf(older));
    memory.setFile(kBackupNumbersName, encodeIssueNumbers(numbersOf(older)));
  }
  // Every entry typed or imported, in the order it came, with the number
  // the program reads for it; the first `combined` are in the database.
  Entries typed;
  if (hasHolding) {
    typed = readEntries(in, 4);
    const size_t stored = in.byte() % (typed.size() + 1);
    memory.setFile(kHoldingFileName, recordsOf(typed));
    memory.setFile(issueNumberFileName(kHoldingFileName),
                   encodeIssueNumbers(numbersOf(Entries(
                       typed.begin(), typed.begin() + static_cast<std::ptrdiff_t>(stored)))));
    deriveNumbers(typed, stored);
  }
  Entries database = first;
  size_t combined = 0;
  const auto held = [&] {
    return Entries(typed.begin() + static_cast<std::ptrdiff_t>(combined), typed.end());
  };

  for (int round = 0; round < 8 && !in.empty(); ++round) {
    const uint8_t what = in.byte();
    // Imported from the command line, before the program starts: the import
    // finishes a combine stopped after its switch first.
    if (what & 1) {
      const Entries imported = readEntries(in, 3);
      if (!imported.empty()) {
        std::vector<std::optional<int16_t>> numbers;
        for (const Entry& e : imported) numbers.emplace_back(e.number);
        HoldingFileBatch batch(memory);
        batch.lookAtEntries();
        batch.append(recordsOf(imported), numbers, [] {});
        memory.closeAll();
        typed.insert(typed.end(), imported.begin(), imported.end());
      }
    }
    // A start of the program, perhaps stopped on its way.
    if (runStopped(memory, pickStop(in),
                   [](Storage& files) { finishStoppedCombine(files, kDatabaseName); }))
      continue;
    checkAfterAStart(memory, database, held());
    // Typed at data entry.
    if (what & 2) {
      const Entries entries = readEntries(in, 3);
      if (!entries.empty()) {
        HoldingFile holding(memory);
        for (const Entry& e : entries) holding.append(textsOf(e.kind), e.number);
        holding.close();
        typed.insert(typed.end(), entries.begin(), entries.end());
      }
    }
    // The combine, perhaps stopped.
    if (!(what & 4)) continue;
    const Entries before = database;
    const Entries after = modelMerge(database, held());
    runStopped(memory, pickStop(in), [](Storage& files) {
      const CombinePlan plan = planCombine(files, kDatabaseName);
      CombineProgress quiet;
      if (plan.check == CombineCheck::Ready) runCombine(files, kDatabaseName, plan, quiet);
    });
    const std::string now = databaseRecords(memory);
    if (now == recordsOf(after) && combined < typed.size()) {
      database = after;
      combined = typed.size();
    } else {
      ZEPH_CHECK(now == recordsOf(before));
    }
  }

  // A start and a combine, both to their end.
  runStopped(memory, 0, [](Storage& files) { finishStoppedCombine(files, kDatabaseName); });
  checkAfterAStart(memory, database, held());
  runStopped(memory, 0, [](Storage& files) {
    const CombinePlan plan = planCombine(files, kDatabaseName);
    CombineProgress quiet;
    if (plan.check == CombineCheck::Ready) runCombine(files, kDatabaseName, plan, quiet);
  });
  const Entries expected = modelMerge(first, typed);
  checkNothingTemporary(memory);
  ZEPH_CHECK(databaseRecords(memory) == recordsOf(expected));
  // (A holding file without entries is no new data: it stays, as it was.)
  ZEPH_CHECK(entryCountOf(memory, kHoldingFileName) == 0);
  if (!typed.empty()) {
    ZEPH_CHECK(bytesOr(memory, issueNumberFileName(kDatabaseName)) ==
               encodeIssueNumbers(numbersOf(expected)));
    ZEPH_CHECK(!memory.hasFile(kHoldingFileName));
    ZEPH_CHECK(!memory.hasFile(issueNumberFileName(kHoldingFileName)));
  }
  return 0;
}
