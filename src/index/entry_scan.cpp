#include "index/entry_scan.h"

#include <algorithm>

namespace zeph {

EntryScan::EntryScan(RecordFile& file, const FieldLayout& fields, SearchMode mode,
                     std::string_view string1, std::string_view string2)
    : file_(file), fields_(fields), scan1_(fields, kIndexRecordLength, string1) {
  if (mode == SearchMode::Double) scan2_.emplace(fields, kIndexRecordLength, string2);
}

bool tooLargeToSearch(RecordFile& file) {
  return file.recordCount() > kMaxEntries;
}

bool EntryScan::nextRun() {
  first_ += size_;
  size_ = 0;
  if (ended_ || first_ > kMaxEntries) return false;
  const int wanted = std::min(kIndexRunRecords, kMaxEntries - first_ + 1);
  size_ = file_.getRun(first_, wanted, run_);
  ended_ = file_.atEnd();
  const auto count = static_cast<size_t>(size_);
  hits1_.assign(count, 0);
  scan1_.mark(run_, hits1_);
  if (scan2_) {
    hits2_.assign(count, 0);
    scan2_->markAmong(run_, hits1_, hits2_);
  }
  return size_ > 0;
}

void EntryScan::entryTexts(int r, EntryTexts& texts) const {
  const std::string_view record = entry(r);
  for (int f = 0; f < kIndexFieldCount; ++f)
    texts[static_cast<size_t>(f)].assign(record.substr(static_cast<size_t>(fields_.offset(f)),
                                                       static_cast<size_t>(fields_.width(f))));
}

EntryMatch::EntryMatch(SearchMode mode, std::string_view string1, std::string_view string2)
    : scan1_(indexFieldLayout(), kIndexRecordLength, string1) {
  if (mode == SearchMode::Double) scan2_.emplace(indexFieldLayout(), kIndexRecordLength, string2);
}

bool EntryMatch::matches(std::string_view record) const {
  return scan1_.matches(record) && (!scan2_ || scan2_->matches(record));
}

}  // namespace zeph
