// The holding file TEMPZK.DAT, where new entries wait to be combined into
// the database, and its issue numbers TEMPZK.NUM: how entries are appended
// to it, one at a time as data entry types them, or many at once as an
// import adds them.
//
// New entries go after the last whole record, over a broken one.  The
// numbers file holds the number of each entry at its position; an entry
// without a stored number takes the one of its issue code.  Numbers left
// over, past the last whole entry (beside a holding file without entries,
// or more numbers than entries, as a stopped combine or a stopped import
// leaves them), belong to entries that are gone: they are dropped before
// anything is appended, so that a new entry never takes one of them, not
// even for a moment.
//
// A holding file beside a database that a stopped combine switched (see
// finishSwitchedCombine in combine.h) holds only entries already in the
// database: both ways of adding to it remove it first, so that a new entry
// never joins entries already combined.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "files/storage.h"
#include "index/index_record.h"

namespace zeph {

// How many of the numbers in a numbers file of `numberBytes` bytes belong
// to the first of `entries` entries: those past them are numbers left over.
int64_t numbersOfEntries(uint64_t numberBytes, int64_t entries);

// Data entry's way: the holding file open from the first entry appended
// until close().
class HoldingFile {
 public:
  explicit HoldingFile(Storage& files) : files_(files), file_(files) {}
  // The whole entries the holding file holds, read without opening it for
  // writing (a missing file holds none and is not created).
  int64_t entries() const;
  // Appends `entry` after the last whole record, then stores `number`
  // beside it, and returns the entries the file then holds.  The record
  // goes first: a failure between the two leaves the record with the number
  // derived from its issue code, and every number already stored beside its
  // own record.  Past kMaxEntries it fails ("Overflow") and writes nothing.
  int64_t append(const EntryTexts& entry, int16_t number);
  void close() { file_.close(); }

 private:
  Storage& files_;
  RecordFile file_;
  FieldLayout fields_;
};

// The import's way: many entries in one go, all or nothing.  The holding
// file and its numbers are looked at first, then written, and after a
// failure or a stop cut back byte for byte to what they were.
class HoldingFileBatch {
 public:
  explicit HoldingFileBatch(Storage& files) : files_(files) {}

  // Looks at the holding file (reads only, once a combine stopped after its
  // switch is finished) and returns its whole entries.
  int64_t lookAtEntries();
  // Appends `records` (whole records) and their `numbers` (one for each;
  // none takes the number of the entry before it).  The numbers file is
  // made what appending the entries one at a time would have made of it:
  // the stored numbers of the entries kept, those without one given their
  // derived numbers, the new numbers after them, and nothing beyond.  The
  // numbers go first and are on disk before the records are written, so
  // that every whole record is beside its own number at every moment.
  // `step` is called before the first write and after each write and
  // sync: what it throws (a stop) ends the append as a failure does.
  void append(std::string_view records, std::span<const std::optional<int16_t>> numbers,
              const std::function<void()>& step);
  // After append failed or was stopped: both files as they were before
  // (one that never changed is not touched).  A failure says which file,
  // in stage().
  void putBack();

  // What is being done, for a failure's message: "reading TEMPZK.DAT",
  // "reading TEMPZK.NUM", "writing TEMPZK.NUM", "writing TEMPZK.DAT", and
  // during putBack the name of the file being put back.
  const std::string& stage() const { return stage_; }
  // Whether the append has got as far as writing.
  bool writing() const { return writing_; }

  // A file of the pair as it was before the append, which is written from
  // `from` on, over `tail`.
  struct FileBefore {
    std::string name;
    bool existed = false;
    uint64_t size = 0;
    uint64_t from = 0;
    std::string tail;
  };

 private:
  Storage& files_;
  FileBefore data_;
  FileBefore numbers_;
  std::string stage_;
  bool writing_ = false;
};

// The holding file and its numbers go, for good.
void removeHoldingFile(Storage& files);

// Numbers without their holding file are what a combine stopped between
// its last two removals leaves: that removal is finished.
void removeNumbersWithoutHoldingFile(Storage& files);

}  // namespace zeph
