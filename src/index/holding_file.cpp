#include "index/holding_file.h"

#include <algorithm>
#include <vector>

#include "base/failure.h"
#include "files/scoped_handle.h"
#include "index/combine.h"
#include "index/issue_numbers.h"

namespace zeph {
namespace {

// The holding file is written in pieces of this many records (about 64 KB).
constexpr size_t kWritePiece = size_t{kIndexRunRecords} * kIndexRecordLength;

std::string holdingNumbersName() {
  return issueNumberFileName(kHoldingFileName);
}

// Drops the numbers past the first `entries` of the holding file.  An
// emptied numbers file is made anew with createEmpty, which never goes
// through a symbolic link.
void dropLeftoverNumbers(Storage& files, int64_t entries) {
  const std::string numberFile = holdingNumbersName();
  if (!files.exists(numberFile)) return;
  if (entries == 0) {
    files.createEmpty(numberFile);
    return;
  }
  const uint64_t keep = static_cast<uint64_t>(entries) * kIssueNumberBytes;
  ScopedHandle look(files, files.openRead(numberFile));
  const uint64_t size = files.size(look.get());
  look.close();
  if (size <= keep) return;
  ScopedHandle numbers(files, files.open(numberFile));
  files.truncate(numbers.get(), keep);
  numbers.close();
}

// `from` is told the size of the file (0 when it is missing).
HoldingFileBatch::FileBefore lookAt(Storage& files, std::string name,
                                    const std::function<uint64_t(uint64_t size)>& from) {
  HoldingFileBatch::FileBefore before;
  before.name = std::move(name);
  before.existed = files.exists(before.name);
  if (before.existed) {
    ScopedHandle file(files, files.openRead(before.name));
    before.size = files.size(file.get());
    before.from = std::min(from(before.size), before.size);
    before.tail.resize(static_cast<size_t>(before.size - before.from));
    before.tail.resize(files.read(file.get(), before.from, before.tail.data(), before.tail.size()));
    file.close();
  }
  return before;
}

// Puts a file back as it was before the append.
void putBackFile(Storage& files, const HoldingFileBatch::FileBefore& before) {
  if (before.name.empty()) return;  // never looked at: nothing was written
  if (!before.existed) {
    if (files.exists(before.name)) files.remove(before.name);
    return;
  }
  ScopedHandle file(files, files.open(before.name));
  std::string now(before.tail.size(), '\0');
  if (files.size(file.get()) == before.size &&
      files.read(file.get(), before.from, now.data(), now.size()) == now.size() &&
      now == before.tail) {
    file.close();  // never changed: a file that may only be read stays untouched
    return;
  }
  if (!before.tail.empty())
    files.write(file.get(), before.from, before.tail.data(), before.tail.size());
  files.truncate(file.get(), before.size);
  files.sync(file.get());
  file.close();
}

}  // namespace

int64_t numbersOfEntries(uint64_t numberBytes, int64_t entries) {
  return std::min<int64_t>(static_cast<int64_t>(numberBytes / kIssueNumberBytes), entries);
}

int64_t HoldingFile::entries() const {
  return entryCountOf(files_, kHoldingFileName);
}

int64_t HoldingFile::append(const EntryTexts& entry, int16_t number) {
  if (!file_.isOpen()) {
    finishSwitchedCombine(files_, kDatabaseName);
    fields_ = openIndexFile(file_, kHoldingFileName);
  }
  const int64_t record = file_.recordCount() + 1;
  if (record > kMaxEntries) throw Failure("Overflow");
  dropLeftoverNumbers(files_, record - 1);
  writeEntry(file_, fields_, entry);
  file_.put(static_cast<int>(record));
  writeIssueNumber(files_, kHoldingFileName, StoredNumbers::Prefix, record, number);
  return record;
}

int64_t HoldingFileBatch::lookAtEntries() {
  stage_ = "reading " + std::string(kHoldingFileName);
  finishSwitchedCombine(files_, kDatabaseName);
  data_ = lookAt(files_, std::string(kHoldingFileName),
                 [](uint64_t size) { return size - size % kIndexRecordLength; });
  return static_cast<int64_t>(data_.from / kIndexRecordLength);
}

void HoldingFileBatch::append(std::string_view records,
                              std::span<const std::optional<int16_t>> numbers,
                              const std::function<void()>& step) {
  const auto held = static_cast<int64_t>(data_.from / kIndexRecordLength);
  std::vector<int16_t> allNumbers =
      readIssueNumbers(files_, kHoldingFileName, StoredNumbers::Prefix);
  allNumbers.resize(static_cast<size_t>(held));
  stage_ = "reading " + holdingNumbersName();
  // Writing starts after the stored numbers of the entries: numbers left
  // over are written over, and what is left of them cut off.
  numbers_ = lookAt(files_, holdingNumbersName(), [&](uint64_t size) {
    return static_cast<uint64_t>(numbersOfEntries(size, held)) * kIssueNumberBytes;
  });
  const auto firstWritten = static_cast<size_t>(numbers_.from / kIssueNumberBytes);
  for (const std::optional<int16_t>& number : numbers)
    allNumbers.push_back(number.value_or(allNumbers.empty() ? int16_t{0} : allNumbers.back()));
  const std::string newNumbers = encodeIssueNumbers(
      std::span<const int16_t>(allNumbers).subspan(std::min(firstWritten, allNumbers.size())));

  stage_ = "writing " + numbers_.name;
  writing_ = true;
  step();
  if (!numbers_.existed) files_.createEmpty(numbers_.name);  // never through a link
  ScopedHandle numberFile(files_, files_.open(numbers_.name));
  files_.write(numberFile.get(), numbers_.from, newNumbers.data(), newNumbers.size());
  step();
  const uint64_t numbersEnd = numbers_.from + newNumbers.size();
  if (files_.size(numberFile.get()) > numbersEnd) files_.truncate(numberFile.get(), numbersEnd);
  files_.sync(numberFile.get());
  numberFile.close();
  step();

  stage_ = "writing " + data_.name;
  ScopedHandle dataFile(files_, files_.open(data_.name));
  for (size_t at = 0; at < records.size(); at += kWritePiece) {
    const size_t size = std::min(kWritePiece, records.size() - at);
    files_.write(dataFile.get(), data_.from + at, records.data() + at, size);
    step();
  }
  files_.sync(dataFile.get());
  dataFile.close();
  step();
}

void HoldingFileBatch::putBack() {
  stage_ = std::string(kHoldingFileName);
  putBackFile(files_, data_);
  stage_ = holdingNumbersName();
  putBackFile(files_, numbers_);
}

void removeHoldingFile(Storage& files) {
  const std::string holdingNumbers = holdingNumbersName();
  files.remove(kHoldingFileName);
  if (files.isThere(holdingNumbers)) files.remove(holdingNumbers);
  files.syncDirectory();
}

void removeNumbersWithoutHoldingFile(Storage& files) {
  const std::string holdingNumbers = holdingNumbersName();
  if (!files.isThere(kHoldingFileName) && files.exists(holdingNumbers)) {
    files.remove(holdingNumbers);
    files.syncDirectory();
  }
}

}  // namespace zeph
