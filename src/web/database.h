// The main database as one request of the web front end sees it: ZKRDB.DAT
// opened once, read only, and every entry of the answer read through that
// one descriptor, so that a combine that puts a new database in its place
// (by rename) while a search runs changes nothing of that search, and the
// next request opens the new one.  Nothing is created, written or locked.
// What it is (a regular file, not a FIFO or a device) is told by what was
// opened, never by the name beforehand, so that nothing put in its place
// can hold a request.  A database cut shorter in place while an answer is
// made fails that answer instead of giving a part of it as the whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "files/record_file.h"
#include "files/storage.h"
#include "index/entry_output.h"
#include "index/entry_scan.h"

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

class OpenDatabase {
 public:
  // Opens ZKRDB.DAT of `storage`'s directory, without waiting (through
  // Storage::openRegularRead); throws DatabaseUnavailable when it is
  // missing, no regular file, too long to search or cannot be opened.
  explicit OpenDatabase(std::unique_ptr<Storage> storage);
  OpenDatabase(const OpenDatabase&) = delete;
  OpenDatabase& operator=(const OpenDatabase&) = delete;

  // Scans the whole database: the count and the entries of the window.
  // A read that fails, or a scan that ends short of the entries seen at
  // the opening, throws DatabaseUnavailable.
  Found search(const SearchStrings& strings, int64_t offset, int64_t limit);

  // Gives every entry of the database to `visit`, in file order, each as
  // its kIndexRecordLength bytes (valid during the call only).  Fails as
  // search() does.
  void forEachEntry(const std::function<void(std::string_view entry)>& visit);

  // The identity of the file opened (device, inode, length, time of its
  // last change), read on its descriptor when it was opened: what tells
  // this version of the database from the next.
  const FileIdentity& identity() const { return identity_; }

  RecordFile& file() { return file_; }
  const FieldLayout& fields() const { return fields_; }
  // For a scan that has come to its end after `scanned` entries: throws
  // DatabaseUnavailable (kStatusReadFailed) when that is fewer than the
  // database held at the opening, which means it was cut shorter in place
  // meanwhile and what was read is not the whole of it.
  void checkScannedWhole(int64_t scanned) const;

 private:
  std::unique_ptr<Storage> storage_;
  RecordFile file_;
  FieldLayout fields_;
  int64_t entries_ = 0;  // the whole entries it held when it was opened
  FileIdentity identity_;
};

// The result of a search as `zephsearch search --csv` writes it, made a
// piece at a time while the scan goes on: the header row, then one row per
// entry found.
class CsvStream {
 public:
  CsvStream(std::unique_ptr<OpenDatabase> database, const SearchStrings& strings);
  // Copies up to `room` bytes of the CSV into `out`; 0 once it has all been
  // given.  A read that fails, or a database found cut shorter at the end of
  // the scan, throws DatabaseUnavailable: the CSV given so far is not whole.
  size_t read(char* out, size_t room);
  // The bytes of the CSV not yet given, counted to its end as read() would
  // give them, each run of rows let go once counted (for the head of an
  // answer that has no body: HEAD).  Fails as read() does; read() gives
  // nothing more after it.
  uint64_t length();

 private:
  // Makes the next rows once those made have all been given; false at the
  // end of the CSV.
  bool more();
  // Reads the next run of entries into pending_; false at the end.
  bool nextRows();
  std::unique_ptr<OpenDatabase> database_;
  EntryScan scan_;
  EntryOutput output_;
  std::string pending_;
  size_t given_ = 0;     // bytes of pending_ already copied out
  int64_t scanned_ = 0;  // entries read so far
  bool ended_ = false;
};

// The status for a failure of the database: 503 while it is missing or
// unusable (no regular file among them), 500 for a read that failed or a
// database cut shorter while it was read.
inline constexpr int kStatusUnavailable = 503;
inline constexpr int kStatusReadFailed = 500;

}  // namespace zeph::web
