/*
 * Turns the records of a CSV reader into fixed-width code page 437 entries and their issue
 * numbers, collecting messages about what is wrong instead of stopping at the first fault. The
 * first record is taken as the header and fixes which position holds which column; the later ones
 * are read through that map. A row is kept only when it raised no problem, and its entry and
 * number are added together, so the two lists stay in step. Nothing is written to a file here: the
 * caller looks at the problems first.
 */
#include "cli/row_checker.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "base/cp437.h"
#include "index/holding_file.h"
#include "index/issue_numbers.h"

namespace zeph::cli {
namespace {

constexpr int kNumberColumn = kIndexFieldCount;
// The entry's fields come first, in index order, so one index serves for a column's name, width
// and offset; issue_number follows them.
constexpr std::array<std::string_view, kImportColumns> kColumnNames = [] {
  std::array<std::string_view, kImportColumns> names{};
  for (size_t f = 0; f < kIndexFieldNames.size(); ++f) names[f] = kIndexFieldNames[f];
  names[kNumberColumn] = "issue_number";
  return names;
}();

std::string inQuotes(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

std::string codePoint(char32_t ch) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
  return text;
}

bool isControl(char32_t ch) {
  return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F);
}

// The UTF-8 text as code page 437 bytes; on a fault, `why` says what is
// wrong (after the column's name).
std::optional<std::string> toCp437(std::string_view text, std::string& why) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    // nextUtf8 moves `at` past the character, so `from` to `at` spans the bytes quoted in a
    // message.
    const size_t from = at;
    const std::optional<char32_t> ch = nextUtf8(text, at);
    if (!ch) {
      why = "is not valid UTF-8";
      return std::nullopt;
    }
    // Tested before isControl, which would otherwise report a line break, possible in a quoted
    // field, as U+000A or U+000D.
    if (*ch == '\n' || *ch == '\r') {
      why = "holds a line break";
      return std::nullopt;
    }
    if (isControl(*ch)) {
      why = "holds the control character " + codePoint(*ch);
      return std::nullopt;
    }
    const int byte = unicodeToCp437(*ch);
    if (byte < 0) {
      why = "holds " + inQuotes(text.substr(from, at - from)) + " (" + codePoint(*ch) +
            "), which code page 437 does not have";
      return std::nullopt;
    }
    // One byte for each character, so the size of the result is the length to hold against a
    // field's width.
    bytes += static_cast<char>(byte);
  }
  return bytes;
}

// An issue number as written: decimal digits with an optional sign, within
// the 16 bits the numbers file keeps (the range data entry takes).
std::optional<int16_t> toIssueNumber(std::string_view text, std::string& why) {
  // Empty text and a lone sign both leave `at` at the end and are refused below.
  size_t at = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  const bool negative = at == 1 && text[0] == '-';
  if (at == text.size()) {
    why = inQuotes(text) + " is not a whole number";
    return std::nullopt;
  }
  int64_t value = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') {
      why = inQuotes(text) + " is not a whole number";
      return std::nullopt;
    }
    // Capped at 100000, beyond the 16 bits either way, so that a long run of digits cannot
    // overflow: 999999 becomes 100000 and is out of range. The loop still goes on, to find a later
    // character that is no digit.
    value = std::min<int64_t>(value * 10 + (text[at] - '0'), 100000);
  }
  if (negative) value = -value;
  if (value < INT16_MIN || value > INT16_MAX) {
    why = inQuotes(text) + " is out of range (-32768 to 32767)";
    return std::nullopt;
  }
  return static_cast<int16_t>(value);
}

}  // namespace

RowChecker::RowChecker(std::string fileName, int64_t held)
    : fileName_(std::move(fileName)), held_(held) {
  // -1 stands for a column the header has not named.
  columnOf_.fill(-1);
}

// False only when the holding file has no room for the row. After a bad header the rows are passed
// over unchecked, since their columns are not known.
bool RowChecker::take(const CsvRecord& record) {
  if (!headerRead_) {
    headerRead_ = true;
    readHeader(record);
    return true;
  }
  return headerBad_ || checkRow(record);
}

void RowChecker::problem(int64_t line, const std::string& what) {
  // Problems past the limit are still counted, so the caller can say how many were not shown.
  if (problems_ < kShownProblems)
    messages_.push_back(fileName_ + ":" + std::to_string(line) + ": " + what);
  ++problems_;
}

void RowChecker::readHeader(const CsvRecord& header) {
  fieldCount_ = header.fields.size();
  for (size_t i = 0; i < header.fields.size(); ++i) {
    const std::string& name = header.fields[i];
    const auto known =
        std::find_if(kColumnNames.begin(), kColumnNames.end(),
                     [&](std::string_view n) { return upperAscii(n) == upperAscii(name); });
    if (known == kColumnNames.end()) {
      headerProblem(header.line, "unknown column " + inQuotes(name) +
                                     " (the columns are issue_code, title, author, line1, "
                                     "line2 and, if wanted, issue_number)");
      continue;
    }
    // The first position stays when a name comes twice. For the header "title,issue_code", title
    // gets 0 and issue_code 1.
    int& column = columnOf_[static_cast<size_t>(known - kColumnNames.begin())];
    if (column >= 0)
      headerProblem(header.line, "column " + inQuotes(*known) + " is named twice");
    else
      column = static_cast<int>(i);
  }
  // Stops short of issue_number, which may be left out.
  for (int c = 0; c < kIndexFieldCount; ++c)
    if (columnOf_[static_cast<size_t>(c)] < 0)
      headerProblem(header.line,
                    "the header names no column " + inQuotes(kColumnNames[static_cast<size_t>(c)]));
}

void RowChecker::headerProblem(int64_t line, const std::string& what) {
  headerBad_ = true;
  problem(line, what);
}

// A faulty row still gives true, so that one run reports the problems of later rows too.
bool RowChecker::checkRow(const CsvRecord& row) {
  ++rows_;
  // Faulty rows count as well: with room for three, the fourth row ends the reading even if the
  // second was bad.
  if (held_ + rows_ > kMaxEntries) {
    problem(row.line, "one row more than " + std::string(kHoldingFileName) +
                          " can take: it holds " + std::to_string(held_) +
                          (held_ == 1 ? " entry" : " entries") + ", and " +
                          std::to_string(kMaxEntries) +
                          " at most; combine it into the database first, or import fewer; "
                          "the file is not read further");
    return false;
  }
  const int64_t before = problems_;
  // Fields are found by their position in the header, which could lie past the end of a shorter
  // row.
  if (row.fields.size() != fieldCount_) {
    problem(row.line, std::string(row.fields.size() < fieldCount_ ? "too few" : "too many") +
                          " fields: " + std::to_string(row.fields.size()) +
                          ", where the header has " + std::to_string(fieldCount_));
    return true;
  }
  std::string code;
  const std::string record = recordOf(row, code);
  bool numbered = true;
  const std::optional<int16_t> number = numberOf(row, code, numbered);
  // No number is accepted only when numberOf has cleared `numbered`; the entry is then kept with
  // an empty number.
  if (problems_ == before && (number || !numbered)) {
    records_ += record;
    numbers_.push_back(number);
  }
  return true;
}

// Starts from all blanks and lays each field over its place, so shorter fields end in blanks.
// `code` is set only when the issue code converts and fits, and otherwise stays empty.
std::string RowChecker::recordOf(const CsvRecord& row, std::string& code) {
  std::string record(kIndexRecordLength, ' ');
  for (int f = 0; f < kIndexFieldCount; ++f) {
    const auto at = static_cast<size_t>(f);
    const std::string_view name = kColumnNames[at];
    std::string why;
    const std::optional<std::string> bytes = toCp437(field(row, f), why);
    if (!bytes) {
      problem(row.line, std::string(name) + " " + why);
    } else if (bytes->size() > static_cast<size_t>(kIndexFieldWidths[at])) {
      problem(row.line, std::string(name) + " is " + std::to_string(bytes->size()) +
                            " characters long, more than the " +
                            std::to_string(kIndexFieldWidths[at]) + " its field holds");
    } else {
      record.replace(static_cast<size_t>(kIndexFieldOffsets[at]), bytes->size(), *bytes);
      if (f == kIssueCode) code = *bytes;
    }
  }
  return record;
}

// A written issue_number comes before one worked out from the code. When recordOf refused the
// issue code, `code` is empty though the field is not: no branch applies, and the row gets no
// second message for the same fault.
std::optional<int16_t> RowChecker::numberOf(const CsvRecord& row, const std::string& code,
                                            bool& numbered) {
  // An empty issue code is stored blank, as data entry stores one left
  // blank; without an issue_number it takes the number of the entry
  // before, as a stored entry whose code names no issue does.
  const std::string& issueCode = field(row, kIssueCode);
  // A missing column and an empty field are treated alike.
  const std::string numberText =
      columnOf_[kNumberColumn] < 0 ? std::string() : field(row, kNumberColumn);
  std::optional<int16_t> number;
  if (!numberText.empty()) {
    std::string why;
    number = toIssueNumber(numberText, why);
    if (!number) problem(row.line, "issue_number " + why);
  } else if (issueCode.empty()) {
    numbered = false;
  } else if (!code.empty()) {
    number = issueNumberFromCode(code);
    if (!number)
      problem(row.line, "the issue code " + inQuotes(issueCode) +
                            " names no year and month (such as 95Feb), and no issue_number "
                            "is given");
  }
  return number;
}

}  // namespace zeph::cli
