#include "web/database.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "base/failure.h"
#include "index/entry_scan.h"
#include "index/index_record.h"

namespace zeph::web {
namespace {

std::string databaseName() {
  return std::string(kDatabaseName);
}

// A read of the database that failed while an answer was made.
DatabaseUnavailable readFailure(const std::string& reason) {
  return DatabaseUnavailable(kStatusReadFailed, databaseName() + " cannot be read: " + reason);
}

}  // namespace

DatabaseVersion::DatabaseVersion(const FileIdentity& identity, const FieldLayout& fields,
                                 std::string entries)
    : identity_(identity), fields_(fields), entries_(std::move(entries)) {}

const EntryIndex* DatabaseVersion::index() const {
  return indexed_.load(std::memory_order_acquire) ? &*index_ : nullptr;
}

std::vector<int> DatabaseVersion::find(const SearchStrings& strings) const {
  return findEntries(entries_, fields_, strings.mode(), strings.first, strings.second, index());
}

bool DatabaseVersion::buildIndex(const std::function<bool()>& keepGoing) {
  if (indexed_.load(std::memory_order_acquire)) return true;
  std::optional<EntryIndex> built = EntryIndex::build(entries_, fields_, keepGoing);
  if (!built) return false;
  index_ = std::move(built);
  indexed_.store(true, std::memory_order_release);
  return true;
}

const std::string& KeptBody::coded(const std::function<std::string(std::string_view)>& code) const {
  const std::lock_guard<std::mutex> lock(coding_);
  if (!coded_) coded_ = code(bytes_);
  return *coded_;
}

std::shared_ptr<const KeptBody> DatabaseVersion::keptBody(
    size_t slot, const std::function<std::string()>& make) const {
  const std::lock_guard<std::mutex> lock(making_.at(slot));
  std::shared_ptr<const KeptBody>& kept = keptBodies_.at(slot);
  if (!kept) kept = std::make_shared<const KeptBody>(make());
  return kept;
}

const DatabaseVersion::CsvRows* DatabaseVersion::csvRows() const {
  return rowsMade_.load(std::memory_order_acquire) ? &*csvRows_ : nullptr;
}

bool DatabaseVersion::buildCsvRows(const std::function<bool()>& keepGoing) {
  if (rowsMade_.load(std::memory_order_acquire)) return true;
  const EntryOutput output(fields_);
  CsvRows rows;
  const auto entries = static_cast<size_t>(count());
  rows.starts.reserve(entries + 1);
  // A row is seldom longer than its entry (the fields lose their trailing
  // blanks): room for that, of which only what the rows fill is ever
  // touched, so that the rows are made without moving them, and kept where
  // they were made.
  rows.bytes.reserve(entries_.size());
  for (size_t n = 0; n < entries; ++n) {
    if (n % static_cast<size_t>(kIndexRunRecords) == 0 && !keepGoing()) return false;
    rows.starts.push_back(rows.bytes.size());
    output.appendCsvRow(rows.bytes, entry(static_cast<int64_t>(n)));
  }
  rows.starts.push_back(rows.bytes.size());
  csvRows_ = std::move(rows);
  rowsMade_.store(true, std::memory_order_release);
  return true;
}

std::shared_ptr<DatabaseVersion> readVersion(RecordFile& file, const FieldLayout& fields,
                                             const FileIdentity& identity) {
  const auto count = static_cast<int>(
      std::min<uint64_t>(identity.size / kIndexRecordLength, static_cast<uint64_t>(kMaxEntries)));
  std::string entries;
  entries.reserve(static_cast<size_t>(count) * kIndexRecordLength);
  std::string run;
  try {
    for (int first = 1; first <= count;) {
      const int got = file.getRun(first, std::min(kIndexRunRecords, count - first + 1), run);
      if (got == 0)
        throw DatabaseUnavailable(
            kStatusReadFailed,
            databaseName() + " cannot be read: it grew shorter while it was read");
      entries += run;
      first += got;
    }
    // Changed in place while it was read (written over, or cut and grown
    // again): what was read may be part old and part new.
    if (!(file.identity() == identity))
      throw readFailure(file.identity().size < identity.size ? "it grew shorter while it was read"
                                                             : "it changed while it was read");
  } catch (const DatabaseUnavailable&) {
    throw;
  } catch (const Failure& failure) {
    throw readFailure(failure.what());
  }
  return std::make_shared<DatabaseVersion>(identity, fields, std::move(entries));
}

DatabaseVersions::~DatabaseVersions() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (builder_.joinable()) builder_.join();
}

std::shared_ptr<const DatabaseVersion> DatabaseVersions::versionOf(RecordFile& file,
                                                                   const FieldLayout& fields,
                                                                   const FileIdentity& identity) {
  const auto keptIfSame = [&]() -> std::shared_ptr<const DatabaseVersion> {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (kept_ && kept_->identity() == identity) return kept_;
    return nullptr;
  };
  if (auto kept = keptIfSame()) return kept;
  // One reader at a time; one that waited here finds the version read by
  // the one before it when that is the one it needs.
  const std::lock_guard<std::mutex> reading(reading_);
  if (auto kept = keptIfSame()) return kept;
  std::shared_ptr<DatabaseVersion> read = readVersion(file, fields, identity);
  ++reads_;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    kept_ = read;
    try {
      if (!builder_.joinable()) builder_ = std::thread([this] { buildIndexes(); });
    } catch (const std::system_error&) {
      // No thread to be had now: the answers scan until a later version
      // starts one.
    }
  }
  changed_.notify_all();
  return read;
}

void DatabaseVersions::buildIndexes() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!ending_) {
    std::shared_ptr<DatabaseVersion> version = kept_;
    if (!version || (version->index() && version->csvRows())) {
      changed_.wait(lock);
      continue;
    }
    lock.unlock();
    // Given up once another version is kept or the server ends: the next
    // turn takes the new one.
    const auto current = [&] {
      const std::lock_guard<std::mutex> check(mutex_);
      return !ending_ && kept_ == version;
    };
    // The index first, which every search uses; then the CSV rows.
    if (version->buildIndex(current)) version->buildCsvRows(current);
    lock.lock();
    changed_.notify_all();
  }
}

void DatabaseVersions::settle() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] {
    return ending_ || !kept_ || (kept_->index() != nullptr && kept_->csvRows() != nullptr);
  });
}

OpenDatabase::OpenDatabase(std::unique_ptr<Storage> storage, DatabaseVersions* versions) {
  const std::string name = databaseName();
  RecordFile file(*storage);
  FieldLayout fields;
  FileIdentity identity;
  // Opened first and looked at afterwards: a FIFO or a device found under
  // the name is refused by what was opened, without waiting, whatever was
  // there a moment before.
  bool tooLarge = false;
  try {
    fields = openIndexFileToRead(file, name);
    identity = file.identity();
    tooLarge = tooLargeToSearch(file);
  } catch (const NotRegularFile&) {
    throw DatabaseUnavailable(kStatusUnavailable, name + " is not a regular file");
  } catch (const Failure& failure) {
    // The name is looked at only to say why the opening failed.
    if (!storage->exists(name))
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
  version_ =
      versions ? versions->versionOf(file, fields, identity) : readVersion(file, fields, identity);
}

Found OpenDatabase::search(const SearchStrings& strings, int64_t offset, int64_t limit) {
  const std::vector<int> entries = version_->find(strings);
  Found found;
  found.count = static_cast<int64_t>(entries.size());
  for (int64_t n = std::max<int64_t>(offset, 0); n < found.count && n - offset < limit; ++n)
    found.entries.emplace_back(version_->entry(entries[static_cast<size_t>(n)]));
  return found;
}

void OpenDatabase::forEachEntry(const std::function<void(std::string_view entry)>& visit) {
  for (int64_t n = 0; n < version_->count(); ++n) visit(version_->entry(n));
}

CsvStream::CsvStream(std::unique_ptr<OpenDatabase> database, const SearchStrings& strings)
    : database_(std::move(database)),
      found_(database_->version().find(strings)),
      output_(database_->fields()) {
  output_.appendCsvHeader(pending_);
  rows_ = database_->version().csvRows();
  if (rows_ == nullptr) return;
  // The rows of entries that follow one another in the file follow one
  // another in the rows kept: one run each.
  for (size_t first = 0; first < found_.size();) {
    size_t last = first + 1;
    while (last < found_.size() && found_[last] == found_[last - 1] + 1) ++last;
    runs_.push_back(
        rows_->rows(static_cast<size_t>(found_[first]), static_cast<size_t>(found_[last - 1]) + 1));
    first = last;
  }
  next_ = found_.size();
}

std::optional<uint64_t> CsvStream::knownLength() const {
  if (rows_ == nullptr) return std::nullopt;
  uint64_t bytes = pending_.size() - given_;
  for (size_t n = run_; n < runs_.size(); ++n) bytes += runs_[n].size();
  return bytes - runGiven_;
}

std::optional<std::vector<std::string_view>> CsvStream::pieces(size_t most) {
  if (rows_ == nullptr) return std::nullopt;
  const size_t header = given_ < pending_.size() ? 1 : 0;
  if (header + runs_.size() - run_ > most) return std::nullopt;
  std::vector<std::string_view> pieces;
  if (given_ < pending_.size()) pieces.push_back(std::string_view(pending_).substr(given_));
  given_ = pending_.size();
  for (; run_ < runs_.size(); ++run_, runGiven_ = 0)
    pieces.push_back(runs_[run_].substr(runGiven_));
  return pieces;
}

bool CsvStream::more() {
  while (given_ == pending_.size()) {
    if (next_ == found_.size()) return false;
    pending_.clear();
    given_ = 0;
    const size_t end = std::min(found_.size(), next_ + static_cast<size_t>(kIndexRunRecords));
    for (; next_ < end; ++next_)
      output_.appendCsvRow(pending_, database_->version().entry(found_[next_]));
  }
  return true;
}

size_t CsvStream::read(char* out, size_t room) {
  if (rows_ != nullptr) {
    // The header, then the runs of the rows kept, as far as room goes.
    size_t n = std::min(room, pending_.size() - given_);
    std::memcpy(out, pending_.data() + given_, n);
    given_ += n;
    for (; n < room && run_ < runs_.size(); ++run_, runGiven_ = 0) {
      const size_t part = std::min(room - n, runs_[run_].size() - runGiven_);
      std::memcpy(out + n, runs_[run_].data() + runGiven_, part);
      n += part;
      runGiven_ += part;
      if (runGiven_ < runs_[run_].size()) break;
    }
    return n;
  }
  if (!more()) return 0;
  const size_t n = std::min(room, pending_.size() - given_);
  std::memcpy(out, pending_.data() + given_, n);
  given_ += n;
  return n;
}

uint64_t CsvStream::length() {
  if (const std::optional<uint64_t> known = knownLength()) {
    given_ = pending_.size();
    run_ = runs_.size();
    runGiven_ = 0;
    return *known;
  }
  uint64_t bytes = 0;
  while (more()) {
    bytes += pending_.size() - given_;
    given_ = pending_.size();
  }
  return bytes;
}

}  // namespace zeph::web
