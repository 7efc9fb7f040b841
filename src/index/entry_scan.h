// The scan of a file of entries for one or two search strings, shared by
// the search screens and the command-line search.  The file is read in runs
// of whole records and each run is tested at once; the scan only reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/record_file.h"
#include "index/index_record.h"
#include "index/record_scan.h"
#include "index/search_strings.h"

namespace zeph {

class EntryScan {
 public:
  // `file` is open with the entry layout `fields`.  SearchMode::Single looks
  // for `string1` alone, SearchMode::Double for both strings, each in some
  // field; neither string may be empty.  Letter case of a to z is ignored, and a string
  // never matches across two fields.
  EntryScan(RecordFile& file, const FieldLayout& fields, SearchMode mode, std::string_view string1,
            std::string_view string2);

  // Reads and tests the next run of entries, from record 1 on and never past
  // record kMaxEntries (see tooLargeToSearch); false once no entry is left.  The zero record past
  // the end of the file and a partial record at its end are no entries.
  bool nextRun();

  // The run read last: its number of entries, whether entry r (from 0)
  // matched, its bytes and its five fields.
  int size() const { return size_; }
  bool matched(int r) const {
    const auto at = static_cast<size_t>(r);
    return hits1_[at] != 0 && (!scan2_ || hits2_[at] != 0);
  }
  std::string_view entry(int r) const {
    return std::string_view(run_).substr(static_cast<size_t>(r) * kIndexRecordLength,
                                         kIndexRecordLength);
  }
  void entryTexts(int r, EntryTexts& texts) const;
  // The record number (from 1) of entry r of the run.
  int recordNumber(int r) const { return first_ + r; }

 private:
  RecordFile& file_;
  FieldLayout fields_;
  RecordScanner scan1_;
  std::optional<RecordScanner> scan2_;
  std::string run_;
  std::vector<uint8_t> hits1_;
  std::vector<uint8_t> hits2_;
  int first_ = 1;  // record number of the run's first entry
  int size_ = 0;
  bool ended_ = false;
};

// Whether `file` holds more entries than record numbers reach
// (kMaxEntries): such a database is refused by every search, never searched
// in part.
bool tooLargeToSearch(RecordFile& file);

// The match test of a search on entries taken one at a time: the answer
// EntryScan gives for the same entry.  `mode` and the strings as there.
class EntryMatch {
 public:
  EntryMatch(SearchMode mode, std::string_view string1, std::string_view string2);
  // `record` is the entry's bytes (kIndexRecordLength of them).
  bool matches(std::string_view record) const;

 private:
  RecordScanner scan1_;
  std::optional<RecordScanner> scan2_;
};

}  // namespace zeph
