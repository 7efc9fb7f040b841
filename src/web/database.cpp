#include "web/database.h"

#include <algorithm>
#include <cstring>

#include "base/failure.h"
#include "index/index_record.h"

namespace zeph::web {
namespace {

std::string databaseName() {
  return std::string(kDatabaseName);
}

// A read of the database that failed while an answer was made.
DatabaseUnavailable readFailure(const Failure& failure) {
  return DatabaseUnavailable(kStatusReadFailed,
                             databaseName() + " cannot be read: " + failure.what());
}

}  // namespace

OpenDatabase::OpenDatabase(std::unique_ptr<Storage> storage)
    : storage_(std::move(storage)), file_(*storage_) {
  const std::string name = databaseName();
  // Opened first and looked at afterwards: a FIFO or a device found under
  // the name is refused by what was opened, without waiting, whatever was
  // there a moment before.
  bool tooLarge = false;
  try {
    fields_ = openIndexFileToRead(file_, name);
    entries_ = file_.recordCount();
    identity_ = file_.identity();
    tooLarge = tooLargeToSearch(file_);
  } catch (const NotRegularFile&) {
    throw DatabaseUnavailable(kStatusUnavailable, name + " is not a regular file");
  } catch (const Failure& failure) {
    // The name is looked at only to say why the opening failed.
    if (!storage_->exists(name))
      throw DatabaseUnavailable(kStatusUnavailable,
                                "there is no database (" + name + ") to search");
    throw DatabaseUnavailable(kStatusUnavailable, name + " cannot be opened: " + failure.what());
  }
  // As the screens and the search command: a database longer than record
  // numbers reach is not searched.
  if (tooLarge)
    throw DatabaseUnavailable(
        kStatusUnavailable,
        name + " holds more than " + std::to_string(kMaxEntries) + " entries; it is not searched");
}

void OpenDatabase::checkScannedWhole(int64_t scanned) const {
  if (scanned < entries_)
    throw DatabaseUnavailable(
        kStatusReadFailed, databaseName() + " cannot be read: it grew shorter while it was read");
}

Found OpenDatabase::search(const SearchStrings& strings, int64_t offset, int64_t limit) {
  Found found;
  int64_t scanned = 0;
  try {
    EntryScan scan(file_, fields_, strings.mode(), strings.first, strings.second);
    while (scan.nextRun()) {
      scanned += scan.size();
      for (int r = 0; r < scan.size(); ++r) {
        if (!scan.matched(r)) continue;
        if (found.count >= offset && found.count - offset < limit)
          found.entries.emplace_back(scan.entry(r));
        ++found.count;
      }
    }
  } catch (const Failure& failure) {
    throw readFailure(failure);
  }
  checkScannedWhole(scanned);
  return found;
}

void OpenDatabase::forEachEntry(const std::function<void(std::string_view entry)>& visit) {
  int64_t scanned = 0;
  std::string run;
  try {
    for (int first = 1; first <= kMaxEntries;) {
      const int wanted = std::min(kIndexRunRecords, kMaxEntries - first + 1);
      const int got = file_.getRun(first, wanted, run);
      for (int r = 0; r < got; ++r)
        visit(std::string_view(run).substr(static_cast<size_t>(r) * kIndexRecordLength,
                                           kIndexRecordLength));
      scanned += got;
      first += got;
      if (file_.atEnd() || got == 0) break;
    }
  } catch (const DatabaseUnavailable&) {
    throw;
  } catch (const Failure& failure) {
    throw readFailure(failure);
  }
  checkScannedWhole(scanned);
}

CsvStream::CsvStream(std::unique_ptr<OpenDatabase> database, const SearchStrings& strings)
    : database_(std::move(database)),
      scan_(database_->file(), database_->fields(), strings.mode(), strings.first, strings.second),
      output_(database_->fields()) {
  output_.appendCsvHeader(pending_);
}

bool CsvStream::more() {
  while (given_ == pending_.size()) {
    if (ended_) return false;
    pending_.clear();
    given_ = 0;
    if (!nextRows()) {
      ended_ = true;
      database_->checkScannedWhole(scanned_);
      return false;
    }
  }
  return true;
}

bool CsvStream::nextRows() {
  try {
    if (!scan_.nextRun()) return false;
    scanned_ += scan_.size();
    for (int r = 0; r < scan_.size(); ++r)
      if (scan_.matched(r)) output_.appendCsvRow(pending_, scan_.entry(r));
    return true;
  } catch (const Failure& failure) {
    throw readFailure(failure);
  }
}

size_t CsvStream::read(char* out, size_t room) {
  if (!more()) return 0;
  const size_t n = std::min(room, pending_.size() - given_);
  std::memcpy(out, pending_.data() + given_, n);
  given_ += n;
  return n;
}

uint64_t CsvStream::length() {
  uint64_t bytes = 0;
  while (more()) {
    bytes += pending_.size() - given_;
    given_ = pending_.size();
  }
  return bytes;
}

}  // namespace zeph::web
