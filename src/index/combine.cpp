#include "index/combine.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <numeric>

#include "base/failure.h"
#include "files/record_file.h"
#include "files/scoped_handle.h"
#include "index/holding_file.h"
#include "index/index_record.h"
#include "index/issue_numbers.h"

namespace zeph {
namespace {

// Told with the failure of a step after the new database took over: the
// database is the new one, and what is left is finished by the next start
// and the next combine.
constexpr std::string_view kSwitchedNote =
    ": the New Database is in place; Combine again to finish";

// The whole records of a file of entries, one after another, read in runs
// through a handle that may only read.
class RecordStream {
 public:
  RecordStream(Storage& storage, std::string_view name)
      : storage_(storage), file_(storage, storage.openRead(name)) {
    records_ = static_cast<int64_t>(storage.size(file_.get()) / kIndexRecordLength);
  }
  int64_t records() const { return records_; }
  // The next record, valid until the next call; empty once all have been
  // read.
  std::string_view next() {
    if (at_ >= run_.size() && !readRun()) return {};
    const std::string_view record = std::string_view(run_).substr(at_, kIndexRecordLength);
    at_ += kIndexRecordLength;
    return record;
  }
  void close() { file_.close(); }

 private:
  bool readRun() {
    const int64_t count = std::min<int64_t>(kIndexRunRecords, records_ - read_);
    if (count <= 0) return false;
    run_.resize(static_cast<size_t>(count) * kIndexRecordLength);
    const size_t got = storage_.read(file_.get(), static_cast<uint64_t>(read_) * kIndexRecordLength,
                                     run_.data(), run_.size());
    // A file that has grown shorter meanwhile ends where its whole records
    // end.
    run_.resize(got - got % kIndexRecordLength);
    read_ += static_cast<int64_t>(run_.size() / kIndexRecordLength);
    if (run_.size() < static_cast<size_t>(count) * kIndexRecordLength) records_ = read_;
    at_ = 0;
    return !run_.empty();
  }
  Storage& storage_;
  ScopedHandle file_;
  int64_t records_ = 0;
  int64_t read_ = 0;
  std::string run_;
  size_t at_ = 0;
};

// A new file written from its start in large pieces, then forced to disk.
// It is made with createEmpty, which never goes through a symbolic link, and
// given the permissions of the file `like` (when there is one) before any
// byte is written into it.
class NewFileWriter {
 public:
  NewFileWriter(Storage& storage, std::string_view name, std::string_view like)
      : storage_(storage), file_(storage, (storage.createEmpty(name), storage.open(name))) {
    if (!like.empty()) storage_.matchAccess(file_.get(), like);
  }
  void append(std::string_view bytes) {
    pending_.append(bytes);
    if (pending_.size() >= kPiece) writePending();
  }
  // Writes what is left.
  void complete() { writePending(); }
  // Forces the file to disk and closes it.
  void syncAndClose() {
    storage_.sync(file_.get());
    file_.close();
  }

 private:
  static constexpr size_t kPiece = static_cast<size_t>(kIndexRunRecords) * kIndexRecordLength;
  void writePending() {
    if (pending_.empty()) return;
    storage_.write(file_.get(), offset_, pending_.data(), pending_.size());
    offset_ += pending_.size();
    pending_.clear();
  }
  Storage& storage_;
  ScopedHandle file_;
  uint64_t offset_ = 0;
  std::string pending_;
};

// The file whose permissions a new numbers file of `database` takes: the
// numbers file it replaces, or else the database itself; none without
// either.
std::string numbersAccessOf(Storage& files, std::string_view database) {
  const std::string numbers = issueNumberFileName(database);
  if (files.exists(numbers)) return numbers;
  return files.exists(database) ? std::string(database) : std::string();
}

int64_t wholeRecordsOf(Storage& files, std::string_view name) {
  ScopedHandle file(files, files.openRead(name));
  const auto records = static_cast<int64_t>(files.size(file.get()) / kIndexRecordLength);
  file.close();
  return records;
}

}  // namespace

std::string_view HeldEntries::record(size_t i) const {
  return std::string_view(records).substr(i * kIndexRecordLength, kIndexRecordLength);
}

HeldEntries readHeldEntries(Storage& storage) {
  HeldEntries held;
  RecordStream stream(storage, kHoldingFileName);
  held.records.reserve(static_cast<size_t>(stream.records()) * kIndexRecordLength);
  for (std::string_view record = stream.next(); !record.empty(); record = stream.next())
    held.records.append(record);
  stream.close();
  held.numbers = readIssueNumbers(storage, kHoldingFileName, StoredNumbers::Prefix);
  // The numbers of the records read, should the file have changed between.
  held.numbers.resize(held.records.size() / kIndexRecordLength);
  return held;
}

std::vector<size_t> issueOrder(const HeldEntries& held) {
  std::vector<size_t> order(held.count());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return held.numbers[a] < held.numbers[b]; });
  return order;
}

void mergeEntries(const std::function<std::string_view()>& nextMain,
                  std::span<const int16_t> mainNumbers, const HeldEntries& held,
                  std::span<const size_t> order, const MergeSink& take,
                  const std::function<void(int64_t)>& afterMain) {
  size_t next = 0;  // the next held entry in order
  int64_t merged = 0;
  for (std::string_view record = nextMain(); !record.empty(); record = nextMain()) {
    const auto at = static_cast<size_t>(merged);
    const int16_t number = at < mainNumbers.size() ? mainNumbers[at] : int16_t{0};
    for (; next < order.size() && held.numbers[order[next]] < number; ++next)
      take(held.record(order[next]), held.numbers[order[next]]);
    take(record, number);
    ++merged;
    if (afterMain) afterMain(merged);
  }
  for (; next < order.size(); ++next) take(held.record(order[next]), held.numbers[order[next]]);
}

std::vector<int16_t> databaseNumbers(Storage& files, std::string_view database) {
  return readIssueNumbers(files, database, StoredNumbers::Whole);
}

void makeBackup(Storage& files, std::string_view database, std::span<const int16_t> numbers) {
  // The copy keeps the database's permissions and is on disk when copy
  // returns.
  files.copy(database, kNewBackupName);
  NewFileWriter numberFile(files, kNewBackupNumbersName, numbersAccessOf(files, database));
  numberFile.append(encodeIssueNumbers(numbers));
  numberFile.complete();
  numberFile.syncAndClose();
  files.syncDirectory();
  // Only complete files take the backup's names.
  files.rename(kNewBackupName, kBackupName);
  files.rename(kNewBackupNumbersName, kBackupNumbersName);
}

int64_t writeNewDatabase(Storage& files, std::string_view database,
                         std::span<const int16_t> numbers, const HeldEntries& held,
                         std::span<const size_t> order,
                         const std::function<void(int64_t)>& afterMain) {
  const bool hasDatabase = files.exists(database);
  std::vector<int16_t> newNumbers;  // of the new database, in its order
  NewFileWriter out(files, kNewDatabaseName, hasDatabase ? database : std::string_view());
  const auto write = [&](std::string_view record, int16_t number) {
    out.append(record);
    newNumbers.push_back(number);
  };
  if (hasDatabase) {
    RecordStream stream(files, database);
    mergeEntries([&] { return stream.next(); }, numbers, held, order, write, afterMain);
    stream.close();
  } else {
    mergeEntries([] { return std::string_view(); }, {}, held, order, write, afterMain);
  }
  out.complete();

  NewFileWriter numberFile(files, kNewDatabaseNumbersName, numbersAccessOf(files, database));
  numberFile.append(encodeIssueNumbers(newNumbers));
  numberFile.complete();
  // Both are written before either is forced to disk, so that the disk
  // takes them in one go.
  out.syncAndClose();
  numberFile.syncAndClose();
  return static_cast<int64_t>(newNumbers.size());
}

void removeCombineFiles(Storage& files) noexcept {
  // The numbers before the new database, so that numbers are never left
  // without the database they were written with.
  for (std::string_view name :
       {kNewDatabaseNumbersName, kNewDatabaseName, kNewBackupNumbersName, kNewBackupName}) {
    try {
      if (files.isThere(name)) files.remove(name);
    } catch (const Failure&) {
      // What cannot be removed now goes at the next start.
    }
  }
  try {
    files.syncDirectory();
  } catch (const Failure&) {
  }
}

void replaceDatabase(Storage& files, std::string_view database) {
  try {
    // The backup and the new files are in the directory on disk before the
    // rename that makes the new database the database.
    files.syncDirectory();
    files.rename(kNewDatabaseName, database);
  } catch (const Failure& failure) {
    if (files.isThere(kNewDatabaseName)) {
      removeCombineFiles(files);
      throw;
    }
    throw Failure(failure.what() + std::string(kSwitchedNote));
  }
  try {
    // From here on, TEMPZKDB.NUM beside the database without TEMPZKDB.DAT
    // says that the holding file is in it: should the program stop before
    // the numbers are in place, the next start, or whatever adds to the
    // holding file first, removes the holding file and puts the numbers in
    // place (finishSwitchedCombine).  So the new database is on disk before
    // the holding file goes, and the holding file is gone, on disk, before
    // the numbers take their place.
    files.syncDirectory();
    removeHoldingFile(files);
    files.rename(kNewDatabaseNumbersName, issueNumberFileName(database));
    files.syncDirectory();
  } catch (const Failure& failure) {
    throw Failure(failure.what() + std::string(kSwitchedNote));
  }
}

bool finishSwitchedCombine(Storage& files, std::string_view database) {
  if (files.isThere(kNewDatabaseName) || !files.exists(kNewDatabaseNumbersName) ||
      files.isSymlink(kNewDatabaseNumbersName) || !files.exists(database))
    return false;
  ScopedHandle numbers(files, files.openRead(kNewDatabaseNumbersName));
  const uint64_t numberBytes = files.size(numbers.get());
  numbers.close();
  const auto records = static_cast<uint64_t>(wholeRecordsOf(files, database));
  // Numbers of another count were not written with this database: they are
  // no sign of a switched combine, and go with the other leftovers.
  if (numberBytes != records * kIssueNumberBytes) return false;
  // The holding file first, so that the numbers, the sign, go last.
  const bool held = files.isThere(kHoldingFileName);
  if (held)
    removeHoldingFile(files);
  else
    removeNumbersWithoutHoldingFile(files);
  files.rename(kNewDatabaseNumbersName, issueNumberFileName(database));
  files.syncDirectory();
  return held;
}

void finishStoppedCombine(Storage& files, std::string_view database) {
  finishSwitchedCombine(files, database);
  for (std::string_view name :
       {kNewDatabaseNumbersName, kNewDatabaseName, kNewBackupNumbersName, kNewBackupName}) {
    if (files.isThere(name)) {
      removeCombineFiles(files);
      break;
    }
  }
}

CombinePlan planCombine(Storage& files, std::string_view database) {
  CombinePlan plan;
  if (files.isSymlink(database)) {
    plan.check = CombineCheck::DatabaseIsLink;
    return plan;
  }
  if (finishSwitchedCombine(files, database)) {
    plan.check = CombineCheck::AlreadyCombined;
    return plan;
  }
  const int64_t heldCount = entryCountOf(files, kHoldingFileName);
  if (heldCount == 0) {
    removeNumbersWithoutHoldingFile(files);
    plan.check = CombineCheck::NoNewData;
    return plan;
  }
  if (heldCount > kMaxEntries) {
    plan.check = CombineCheck::TooLarge;
    return plan;
  }
  if (files.exists(database) && !files.mayWrite(database)) throw Failure(failureMessage(EACCES));

  plan.held = readHeldEntries(files);
  plan.order = issueOrder(plan.held);
  if (entryCountOf(files, database) + static_cast<int64_t>(plan.order.size()) > kMaxEntries)
    plan.check = CombineCheck::TooLarge;
  return plan;
}

int64_t runCombine(Storage& files, std::string_view database, const CombinePlan& plan,
                   CombineProgress& progress) {
  int64_t total = 0;
  try {
    const std::vector<int16_t> numbers = databaseNumbers(files, database);
    if (files.exists(database)) makeBackup(files, database, numbers);
    progress.merging();
    total = writeNewDatabase(files, database, numbers, plan.held, plan.order,
                             [&](int64_t merged) { progress.afterMainRecord(merged); });
    files.closeAll();
    progress.written();
  } catch (...) {
    // Nothing has changed yet: what the combine wrote goes, so that a full
    // disk is given its room back.
    removeCombineFiles(files);
    throw;
  }
  progress.replacing();
  replaceDatabase(files, database);
  return total;
}

}  // namespace zeph
