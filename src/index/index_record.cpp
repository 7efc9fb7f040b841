#include "index/index_record.h"

namespace zeph {

// The widths fit the record length (the static_assert of the header).
FieldLayout indexFieldLayout() {
  return FieldLayout{kIndexFieldWidths[kIssueCode], kIndexFieldWidths[kTitle],
                     kIndexFieldWidths[kAuthor], kIndexFieldWidths[kLine1],
                     kIndexFieldWidths[kLine2]};
}

FieldLayout openIndexFile(RecordFile& file, std::string_view name) {
  file.open(name, kIndexRecordLength);
  return indexFieldLayout();
}

FieldLayout openIndexFileToRead(RecordFile& file, std::string_view name) {
  file.openRegularRead(name, kIndexRecordLength);
  return indexFieldLayout();
}

void readEntry(const RecordFile& file, const FieldLayout& fields, EntryTexts& entry) {
  for (int i = 0; i < kIndexFieldCount; ++i)
    entry[static_cast<size_t>(i)].assign(file.fieldView(fields, i));
}

void writeEntry(RecordFile& file, const FieldLayout& fields, const EntryTexts& entry) {
  for (int i = 0; i < kIndexFieldCount; ++i)
    file.setField(fields, i, entry[static_cast<size_t>(i)]);
}

int64_t entryCountOf(Storage& files, std::string_view name) {
  if (!files.exists(name)) return 0;
  const FileHandle handle = files.openRead(name);
  uint64_t size = 0;
  try {
    size = files.size(handle);
  } catch (...) {
    files.close(handle);
    throw;
  }
  files.close(handle);
  return static_cast<int64_t>(size / kIndexRecordLength);
}

std::string makeIssueCode(std::string_view typed) {
  return std::string(typed.substr(0, 5)) + "ZK";
}

}  // namespace zeph
