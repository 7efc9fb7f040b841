// Entries as text for the commands and the web front end: each field
// trimmed of its trailing blanks and turned from code page 437 into UTF-8,
// then either joined into one line or written as a CSV row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/record_file.h"

namespace zeph {

class EntryOutput {
 public:
  // `fields` is the entry layout of the file the entries come from.
  // `issueNumbers`: the CSV has a sixth column, the entry's issue number
  // (the holding file's entries carry one).
  explicit EntryOutput(const FieldLayout& fields, bool issueNumbers = false);

  // The entry (its record bytes) as one line: the five fields joined by
  // " | ", then a line end.
  void appendLine(std::string& out, std::string_view entry) const;

  // CSV as RFC 4180 has it: rows end in CR LF, and a field is quoted (its
  // quotes doubled) when it holds a comma, a quote or a line break, or
  // starts with a blank that a reader could take for padding.
  void appendCsvHeader(std::string& out) const;
  // One entry as a row; with issue numbers, `issueNumber` fills the sixth
  // column (left empty when there is none).
  void appendCsvRow(std::string& out, std::string_view entry,
                    std::optional<int16_t> issueNumber = std::nullopt) const;

 private:
  struct FieldSpan {
    size_t offset;
    size_t width;
  };
  std::string_view field(std::string_view entry, int index) const;
  std::vector<FieldSpan> fields_;  // the layout's, read once
  bool issueNumbers_;
};

}  // namespace zeph
