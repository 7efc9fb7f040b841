// One index entry: 190 bytes in five space-padded code page 437 text fields.
// Every file of entries (the main database, the holding file, the result
// files) has this layout and nothing else: no header, no count.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/record_file.h"

namespace zeph {

inline constexpr int kIndexRecordLength = 190;
// Record numbers are 16-bit: a file of entries holds at most this many.
inline constexpr int kMaxEntries = 32767;

// The main database.
inline constexpr std::string_view kDatabaseName = "ZKRDB.DAT";
// The holding file, where typed entries wait to be combined into the main
// database.
inline constexpr std::string_view kHoldingFileName = "TEMPZK.DAT";

// The fields, in record order, with their widths and the names the
// commands give them (the CSV columns of export and import).
enum IndexField : int { kIssueCode = 0, kTitle, kAuthor, kLine1, kLine2 };
inline constexpr int kIndexFieldCount = 5;
inline constexpr std::array<int, kIndexFieldCount> kIndexFieldWidths{10, 30, 30, 80, 40};
inline constexpr std::array<std::string_view, kIndexFieldCount> kIndexFieldNames{
    "issue_code", "title", "author", "line1", "line2"};
// Where each field starts in the record.
inline constexpr std::array<int, kIndexFieldCount> kIndexFieldOffsets = [] {
  std::array<int, kIndexFieldCount> offsets{};
  for (int f = 1; f < kIndexFieldCount; ++f)
    offsets[static_cast<size_t>(f)] =
        offsets[static_cast<size_t>(f - 1)] + kIndexFieldWidths[static_cast<size_t>(f - 1)];
  return offsets;
}();
static_assert(kIndexFieldOffsets[kLine2] + kIndexFieldWidths[kLine2] == kIndexRecordLength);

// Files of entries are read and written in runs of this many records (about
// 64 KB), where a reader or writer goes through many at once.
inline constexpr int kIndexRunRecords = 344;

// The field layout of an entry, for a record held outside a RecordFile.
FieldLayout indexFieldLayout();

// The five field texts of an entry, each in its full padded width.
using EntryTexts = std::array<std::string, kIndexFieldCount>;

// Opens a file of entries (creating a missing one empty) and returns the
// layout of its fields.
FieldLayout openIndexFile(RecordFile& file, std::string_view name);
// Opens an existing file of entries for reading only (a missing one fails
// and is not created) and returns the layout of its fields.  What the name
// leads to is told by what was opened, without waiting: anything but a
// regular file (a FIFO, a device) throws NotRegularFile.
FieldLayout openIndexFileToRead(RecordFile& file, std::string_view name);

// The five fields of the record in the buffer, and the other way round
// (each text padded or cut to its width).
void readEntry(const RecordFile& file, const FieldLayout& fields, EntryTexts& entry);
void writeEntry(RecordFile& file, const FieldLayout& fields, const EntryTexts& entry);

// The number of whole entries in a file of entries; a missing file holds
// none and is not created.
int64_t entryCountOf(Storage& files, std::string_view name);

// The issue code stored for a typed year-and-month code: its first five
// characters followed by "ZK" (the field pads it to ten).
std::string makeIssueCode(std::string_view typed);

}  // namespace zeph
