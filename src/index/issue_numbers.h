// The issue numbers of the entries of an index file.  An entry's issue
// number (9502 for February 1995) orders the main database but is no field
// of the 190-byte record, so it is kept in a file of its own beside the
// index file: the same name with the extension .NUM (TEMPZK.DAT has
// TEMPZK.NUM), one 16-bit little-endian number per record, in record order.
//
// An entry without a stored number takes the one derived from its issue
// code ("95Feb" gives 9502); an entry whose code cannot be read takes the
// number of the entry before it, so the existing order is kept.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/storage.h"

namespace zeph {

// How a numbers file stands to its index file.
enum class StoredNumbers {
  // Written number by number as entries are added (the holding file): the
  // numbers file may be shorter than the index file (the last numbers
  // missing) or longer (numbers of records that are gone); each number
  // belongs to the record at its position.
  Prefix,
  // Written whole together with its index file (the main database, which a
  // combine replaces): used only when it holds exactly one number for every
  // whole record, since a numbers file of another length belongs to another
  // version of the index file.
  Whole,
};

// "TEMPZK.DAT" -> "TEMPZK.NUM".
std::string issueNumberFileName(std::string_view dataFile);

// The bytes of one stored issue number.
inline constexpr uint64_t kIssueNumberBytes = 2;

// Numbers as a numbers file stores them, one after another.
std::string encodeIssueNumbers(std::span<const int16_t> numbers);

// The number of an issue code: two-digit year and three-letter English
// month, in any letter case ("95Feb", "95FEBZK" give 9502); none when the
// code does not start that way.
std::optional<int16_t> issueNumberFromCode(std::string_view issueCode);

// The issue numbers of every whole record of the index file `dataFile`, in
// record order: stored ones where the numbers file has them, derived ones
// for the rest.  Either file found to be no regular file when it is opened
// throws NotRegularFile (Storage::openRegularRead), without waiting.
std::vector<int16_t> readIssueNumbers(Storage& storage, std::string_view dataFile,
                                      StoredNumbers use);

// The issue number of record `record` (from 1) of `dataFile`, as
// readIssueNumbers gives it, reading only what it needs: the stored number,
// or the issue codes from that record back to the first one that can be
// read (0 when none can).  0 for a record the file does not hold.
int16_t readIssueNumber(Storage& storage, std::string_view dataFile, StoredNumbers use,
                        int64_t record);

// Stores the issue number of record `record` (from 1) of `dataFile`.
// Records that have no usable stored number yet get their derived numbers
// stored first, so every stored number stays beside its record.
void writeIssueNumber(Storage& storage, std::string_view dataFile, StoredNumbers use,
                      int64_t record, int16_t number);

}  // namespace zeph
