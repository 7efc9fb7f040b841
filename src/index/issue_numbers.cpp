#include "index/issue_numbers.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

#include "files/scoped_handle.h"
#include "index/index_record.h"

namespace zeph {

namespace {

// Records read at a time when issue codes are looked at.
constexpr int kRunRecords = 512;

char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int64_t wholeRecords(Storage& storage, FileHandle h) {
  return static_cast<int64_t>(storage.size(h) / kIndexRecordLength);
}

// How many numbers of a numbers file holding `stored` whole numbers belong
// to the first records of an index file of `records` records.
int64_t usableNumbers(StoredNumbers use, uint64_t fileBytes, int64_t records) {
  const auto stored = static_cast<int64_t>(fileBytes / kIssueNumberBytes);
  if (use == StoredNumbers::Whole)
    return fileBytes == static_cast<uint64_t>(records) * kIssueNumberBytes ? records : 0;
  return std::min(stored, records);
}

int16_t takeNumber(const std::string& bytes, size_t at) {
  const auto low = static_cast<unsigned char>(bytes[at]);
  const auto high = static_cast<unsigned char>(bytes[at + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
}

}  // namespace

std::string encodeIssueNumbers(std::span<const int16_t> numbers) {
  std::string bytes;
  bytes.reserve(numbers.size() * kIssueNumberBytes);
  for (const int16_t n : numbers) bytes += encodeInt(n);
  return bytes;
}

std::string issueNumberFileName(std::string_view dataFile) {
  const size_t dot = dataFile.rfind('.');
  return std::string(dataFile.substr(0, dot)) + ".NUM";
}

std::optional<int16_t> issueNumberFromCode(std::string_view issueCode) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  if (issueCode.size() < 5 || !isDigit(issueCode[0]) || !isDigit(issueCode[1])) return std::nullopt;
  const std::array<char, 3> month = {lowerAscii(issueCode[2]), lowerAscii(issueCode[3]),
                                     lowerAscii(issueCode[4])};
  for (size_t m = 0; m < kMonths.size(); ++m) {
    if (std::equal(month.begin(), month.end(), kMonths[m].begin())) {
      const int year = (issueCode[0] - '0') * 10 + (issueCode[1] - '0');
      return static_cast<int16_t>(year * 100 + static_cast<int>(m) + 1);
    }
  }
  return std::nullopt;
}

std::vector<int16_t> readIssueNumbers(Storage& storage, std::string_view dataFile,
                                      StoredNumbers use) {
  // Reading never creates a file: a missing index file has no entries, a
  // missing numbers file no numbers.  Neither opening waits: a FIFO or a
  // device under either name throws NotRegularFile.
  if (!storage.exists(dataFile)) return {};
  const std::string numberFile = issueNumberFileName(dataFile);
  ScopedHandle data(storage, storage.openRegularRead(dataFile));
  const int64_t records = wholeRecords(storage, data.get());
  std::vector<int16_t> numbers;
  numbers.reserve(static_cast<size_t>(records));

  if (records > 0 && storage.exists(numberFile)) {
    ScopedHandle stored(storage, storage.openRegularRead(numberFile));
    const int64_t usable = usableNumbers(use, storage.size(stored.get()), records);
    std::string bytes(static_cast<size_t>(usable) * kIssueNumberBytes, '\0');
    bytes.resize(storage.read(stored.get(), 0, bytes.data(), bytes.size()));
    for (size_t at = 0; at + kIssueNumberBytes <= bytes.size(); at += kIssueNumberBytes)
      numbers.push_back(takeNumber(bytes, at));
    stored.close();
  }

  // The rest take the number of their issue code, or of the entry before.
  std::string run;
  while (static_cast<int64_t>(numbers.size()) < records) {
    const int64_t first = static_cast<int64_t>(numbers.size());
    const int64_t count = std::min<int64_t>(kRunRecords, records - first);
    run.resize(static_cast<size_t>(count) * kIndexRecordLength);
    run.resize(storage.read(data.get(), static_cast<uint64_t>(first) * kIndexRecordLength,
                            run.data(), run.size()));
    const int64_t got = static_cast<int64_t>(run.size()) / kIndexRecordLength;
    if (got == 0) break;  // the file grew shorter while it was read
    for (int64_t i = 0; i < got; ++i) {
      const std::string_view code(run.data() + i * kIndexRecordLength, 10);
      const int16_t before = numbers.empty() ? int16_t{0} : numbers.back();
      numbers.push_back(issueNumberFromCode(code).value_or(before));
    }
  }
  data.close();
  return numbers;
}

int16_t readIssueNumber(Storage& storage, std::string_view dataFile, StoredNumbers use,
                        int64_t record) {
  if (record < 1 || !storage.exists(dataFile)) return 0;
  ScopedHandle data(storage, storage.openRead(dataFile));
  const int64_t records = wholeRecords(storage, data.get());
  if (record > records) return 0;

  int64_t usable = 0;
  std::optional<int16_t> number;
  const std::string numberFile = issueNumberFileName(dataFile);
  if (storage.exists(numberFile)) {
    ScopedHandle stored(storage, storage.openRead(numberFile));
    usable = usableNumbers(use, storage.size(stored.get()), records);
    // Looking back from `record`, the nearest record with a stored number
    // ends the walk through the issue codes.
    const int64_t at = std::min(record, usable);
    if (at > 0) {
      std::string bytes(kIssueNumberBytes, '\0');
      if (storage.read(stored.get(), static_cast<uint64_t>(at - 1) * kIssueNumberBytes,
                       bytes.data(), bytes.size()) == kIssueNumberBytes)
        number = takeNumber(bytes, 0);
      else
        usable = at - 1;  // the numbers file grew shorter while it was read
    }
    stored.close();
  }

  // The records after the last stored number, from `record` back, until one
  // whose code can be read.
  std::string run;
  for (int64_t last = record; last > usable;) {
    const int64_t first = std::max(usable + 1, last - kRunRecords + 1);
    run.resize(static_cast<size_t>(last - first + 1) * kIndexRecordLength);
    run.resize(storage.read(data.get(), static_cast<uint64_t>(first - 1) * kIndexRecordLength,
                            run.data(), run.size()));
    for (int64_t r = last; r >= first; --r) {
      const size_t at = static_cast<size_t>(r - first) * kIndexRecordLength;
      if (at + 10 > run.size()) continue;  // the file grew shorter while it was read
      if (auto code = issueNumberFromCode(std::string_view(run.data() + at, 10))) {
        data.close();
        return *code;
      }
    }
    last = first - 1;
  }
  data.close();
  return number.value_or(0);
}

void writeIssueNumber(Storage& storage, std::string_view dataFile, StoredNumbers use,
                      int64_t record, int16_t number) {
  int64_t records = 0;
  if (storage.exists(dataFile)) {
    ScopedHandle data(storage, storage.openRead(dataFile));
    records = wholeRecords(storage, data.get());
    data.close();
  }
  if (record < 1 || record > records)
    throw std::logic_error("issue number for a record that is not in " + std::string(dataFile));

  // A new numbers file is made with createEmpty, which never goes through a
  // symbolic link; an existing one is changed in place.
  const std::string numberFile = issueNumberFileName(dataFile);
  if (!storage.exists(numberFile)) storage.createEmpty(numberFile);
  ScopedHandle numbers(storage, storage.open(numberFile));
  const uint64_t fileBytes = storage.size(numbers.get());
  const int64_t usable = usableNumbers(use, fileBytes, records);

  if (record <= usable) {
    const std::string bytes = encodeInt(number);
    storage.write(numbers.get(), static_cast<uint64_t>(record - 1) * kIssueNumberBytes,
                  bytes.data(), bytes.size());
  } else {
    // The records from the first without a usable number up to this one get
    // their derived numbers, so every stored number stands beside its record.
    std::vector<int16_t> all = readIssueNumbers(storage, dataFile, use);
    all.resize(static_cast<size_t>(records));
    all[static_cast<size_t>(record - 1)] = number;
    const int64_t through = use == StoredNumbers::Whole ? records : record;
    const std::string bytes = encodeIssueNumbers(std::span<const int16_t>(all).subspan(
        static_cast<size_t>(usable), static_cast<size_t>(through - usable)));
    storage.write(numbers.get(), static_cast<uint64_t>(usable) * kIssueNumberBytes, bytes.data(),
                  bytes.size());
  }

  // What lies past the numbers of the records that exist (numbers of
  // records that are gone, half a number, or a numbers file that belonged
  // to another version of the index file) is cut off only now: until the
  // write above has gone through, a whole-file numbers file keeps a length
  // that does not match its index file and so is not used.
  const uint64_t keep =
      static_cast<uint64_t>(std::max(usable, use == StoredNumbers::Whole ? records : record)) *
      kIssueNumberBytes;
  if (storage.size(numbers.get()) > keep) storage.truncate(numbers.get(), keep);
  numbers.close();
}

}  // namespace zeph
