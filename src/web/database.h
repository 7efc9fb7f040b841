// The main database as the web front end's answers see it: one version of
// ZKRDB.DAT, read whole into memory and never changed, which an answer
// holds until it is sent, so that a combine that puts a new database in its
// place (by rename) while an answer is made changes nothing of that answer.
// The server keeps the version it read last (DatabaseVersions) and reads
// the file again only when the one a request opens is another file, or the
// same one changed; meanwhile it builds that version's index of the fields
// (index/entry_index.h) in the background, and searches go through it once
// it is there.  Nothing is created, written or locked.  What the file is (a
// regular file, not a FIFO or a device) is told by what was opened, never
// by the name beforehand, so that nothing put in its place can hold a
// request.  A database cut shorter or changed in place while it is read
// fails the answer that reads it instead of giving a part as the whole.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "files/record_file.h"
#include "files/storage.h"
#include "index/entry_index.h"
#include "index/entry_output.h"
#include "index/search_strings.h"

namespace zeph::web {

// The strings of a search, in code page 437: the first one alone, or both
// (the second may be empty: no second string).
struct SearchStrings {
  std::string first;
  std::string second;
  SearchMode mode() const { return second.empty() ? SearchMode::Single : SearchMode::Double; }
};

// Why a request cannot be answered from the database: the HTTP status and
// a short reason.  The web front end's one kind of Failure of its own: it
// ends the answer being made, whose handler makes it the refusal.
class DatabaseUnavailable : public Failure {
 public:
  DatabaseUnavailable(int status, const std::string& reason) : Failure(reason), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// What a search found: the number of entries, and the bytes of those from
// `offset` (from 0) on, at most `limit` of them, in file order.
struct Found {
  int64_t count = 0;
  std::vector<std::string> entries;
};

// A body of an answer made once of a version and kept with it
// (DatabaseVersion::keptBody), and its gzip, made once too, by the first
// answer sent in gzip.  Neither changes once made.
class KeptBody {
 public:
  explicit KeptBody(std::string bytes) : bytes_(std::move(bytes)) {}
  KeptBody(const KeptBody&) = delete;
  KeptBody& operator=(const KeptBody&) = delete;
  const std::string& bytes() const { return bytes_; }
  // The bytes coded by `code` (the gzip), made the first time it is asked
  // for; those asking meanwhile wait for it.
  const std::string& coded(const std::function<std::string(std::string_view)>& code) const;

 private:
  std::string bytes_;
  mutable std::mutex coding_;
  mutable std::optional<std::string> coded_;  // set once, under coding_
};

// The bodies a version keeps (DatabaseVersion::keptBody): one for each
// answer that is made of the whole version and of nothing else.
inline constexpr size_t kKeptBodies = 3;

// One version of the database in memory: its identity when it was read,
// the layout of its fields and the bytes of its whole entries, and, once
// it has been built, its index.  Nothing of it changes after it is made but
// the index coming.
class DatabaseVersion {
 public:
  DatabaseVersion(const FileIdentity& identity, const FieldLayout& fields, std::string entries);
  DatabaseVersion(const DatabaseVersion&) = delete;
  DatabaseVersion& operator=(const DatabaseVersion&) = delete;

  const FileIdentity& identity() const { return identity_; }
  const FieldLayout& fields() const { return fields_; }
  int64_t count() const { return static_cast<int64_t>(entries_.size() / kIndexRecordLength); }
  // Entry n (from 0): its kIndexRecordLength bytes.
  std::string_view entry(int64_t n) const {
    return std::string_view(entries_).substr(static_cast<size_t>(n) * kIndexRecordLength,
                                             kIndexRecordLength);
  }
  // The entries (from 0) a search finds, in file order: through the index
  // once it is there, by the scan until then; the same either way.
  std::vector<int> find(const SearchStrings& strings) const;
  // The index, or none while it is not built.
  const EntryIndex* index() const;
  // Builds the index, asking `keepGoing` now and then whether to go on;
  // true once it is there.  Called by one thread at a time.
  bool buildIndex(const std::function<bool()>& keepGoing);
  // The body kept in `slot` (below kKeptBodies) for an answer that is a
  // function of this version alone: made by `make` for the first request
  // that asks for it, and kept until the version goes.  Others asking for
  // it meanwhile wait for that one; a `make` that fails keeps nothing.
  std::shared_ptr<const KeptBody> keptBody(size_t slot,
                                           const std::function<std::string()>& make) const;

  // The CSV row of every entry, made once per version: what a CSV of a
  // search copies, in runs, instead of making its rows again.
  struct CsvRows {
    std::string bytes;           // the rows of every entry, in file order
    std::vector<size_t> starts;  // where row n starts; starts[count] = bytes.size()
    // The bytes of the rows of entries first to last - 1, which follow
    // one another.
    std::string_view rows(size_t first, size_t last) const {
      return std::string_view(bytes).substr(starts[first], starts[last] - starts[first]);
    }
  };
  // The rows, or none while they are not made.
  const CsvRows* csvRows() const;
  // Makes the rows, asking `keepGoing` now and then whether to go on; true
  // once they are there.  Called by one thread at a time.
  bool buildCsvRows(const std::function<bool()>& keepGoing);

 private:
  FileIdentity identity_;
  FieldLayout fields_;
  std::string entries_;
  std::optional<EntryIndex> index_;  // written once, before indexed_ is set
  std::atomic<bool> indexed_{false};
  // The kept bodies, each made under its own lock.
  mutable std::array<std::mutex, kKeptBodies> making_;
  mutable std::array<std::shared_ptr<const KeptBody>, kKeptBodies> keptBodies_;
  std::optional<CsvRows> csvRows_;  // written once, before rowsMade_ is set
  std::atomic<bool> rowsMade_{false};
};

// The versions of the database a running server has read: the last one,
// kept while the file is not replaced or changed, and the thread that
// builds its index.  One request at a time reads a new version; others
// that need it wait for it, and those that opened the version kept go on
// with it meanwhile.  At most two versions are held here: the one kept and
// the one being read (an answer being sent holds its own until it ends).
class DatabaseVersions {
 public:
  DatabaseVersions() = default;
  ~DatabaseVersions();
  DatabaseVersions(const DatabaseVersions&) = delete;
  DatabaseVersions& operator=(const DatabaseVersions&) = delete;

  // The version of the file open in `file` (whose layout is `fields` and
  // whose identity, read on its descriptor, is `identity`): the one kept
  // when it is that, else read now from `file` and kept in its place.
  // Throws DatabaseUnavailable when the read fails or the file changes
  // while it is read.
  std::shared_ptr<const DatabaseVersion> versionOf(RecordFile& file, const FieldLayout& fields,
                                                   const FileIdentity& identity);
  // Versions read so far.
  int reads() const { return reads_; }
  // Waits until the version kept has its index (or none is kept).
  void settle();

 private:
  void buildIndexes();
  // Set under mutex_.
  std::shared_ptr<DatabaseVersion> kept_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Held by the one request that reads a new version.
  std::mutex reading_;
  std::atomic<int> reads_{0};
  std::thread builder_;  // started with the first version
  bool ending_ = false;  // under mutex_
};

// Reads the whole database open in `file` into a version of its own,
// identity `identity`: what a request with no server's versions answers
// from.  Fails as DatabaseVersions::versionOf does.
std::shared_ptr<DatabaseVersion> readVersion(RecordFile& file, const FieldLayout& fields,
                                             const FileIdentity& identity);

class OpenDatabase {
 public:
  // Opens ZKRDB.DAT of `storage`'s directory, without waiting (through
  // Storage::openRegularRead); throws DatabaseUnavailable when it is
  // missing, no regular file, too long to search or cannot be opened.
  // Its version is then the one `versions` keeps, when that is the file
  // opened, or else read now (and kept there when there are `versions`).
  // A read that fails or meets a database cut shorter or changed in place
  // throws DatabaseUnavailable (kStatusReadFailed).
  explicit OpenDatabase(std::unique_ptr<Storage> storage, DatabaseVersions* versions = nullptr);
  OpenDatabase(const OpenDatabase&) = delete;
  OpenDatabase& operator=(const OpenDatabase&) = delete;

  // The count and the entries of the window of a search of the version.
  Found search(const SearchStrings& strings, int64_t offset, int64_t limit);

  // Gives every entry of the version to `visit`, in file order, each as
  // its kIndexRecordLength bytes (valid while the OpenDatabase is).
  void forEachEntry(const std::function<void(std::string_view entry)>& visit);

  // The identity of the file opened (device, inode, length, time of its
  // last change), read on its descriptor when it was opened: what tells
  // this version of the database from the next.
  const FileIdentity& identity() const { return version_->identity(); }

  const FieldLayout& fields() const { return version_->fields(); }
  const DatabaseVersion& version() const { return *version_; }
  // The version, to be held beyond this OpenDatabase.
  std::shared_ptr<const DatabaseVersion> shared() const { return version_; }

 private:
  std::shared_ptr<const DatabaseVersion> version_;
};

// The result of a search as `zephsearch search --csv` writes it, made a
// piece at a time as it is sent: the header row, then one row per entry
// found.
class CsvStream {
 public:
  CsvStream(std::unique_ptr<OpenDatabase> database, const SearchStrings& strings);
  // Copies up to `room` bytes of the CSV into `out`; 0 once it has all been
  // given.  The CSV is made of the one version `database` holds, whatever
  // happens to the file meanwhile.
  size_t read(char* out, size_t room);
  // The bytes of the CSV not yet given, counted to its end as read() would
  // give them, each run of rows let go once counted (for the head of an
  // answer that has no body: HEAD); read() gives nothing more after it.
  uint64_t length();
  // The bytes of the CSV not yet given, in order, when they are known
  // without making them (the version's rows are kept) and are no more than
  // `most` pieces: pieces that stay valid while this stream is, read()
  // giving nothing more after them; none otherwise, and nothing given.
  std::optional<std::vector<std::string_view>> pieces(size_t most);
  // The length of the CSV not yet given, when it is known without making
  // it (the version's rows are kept).
  std::optional<uint64_t> knownLength() const;

 private:
  // Makes the next rows once those made have all been given; false at the
  // end of the CSV.
  bool more();
  // The version's rows, when they were kept as this stream was made: the
  // CSV is then the header and runs_ of those bytes.
  const DatabaseVersion::CsvRows* rows_ = nullptr;
  std::vector<std::string_view> runs_;  // the rows of consecutive entries found
  size_t run_ = 0;                      // the first of runs_ not wholly given
  size_t runGiven_ = 0;                 // bytes of runs_[run_] already given
  std::unique_ptr<OpenDatabase> database_;
  std::vector<int> found_;  // the entries of the CSV
  size_t next_ = 0;         // the first of found_ not yet made a row
  EntryOutput output_;
  std::string pending_;
  size_t given_ = 0;  // bytes of pending_ already copied out
};

// The status for a failure of the database: 503 while it is missing or
// unusable (no regular file among them), 500 for a read that failed or a
// database cut shorter while it was read.
inline constexpr int kStatusUnavailable = 503;
inline constexpr int kStatusReadFailed = 500;

}  // namespace zeph::web
