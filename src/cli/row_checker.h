// The rows `zephsearch import` reads, checked and made into the records and
// issue numbers data entry would have stored: the header row names the
// columns (issue_code, title, author, line1, line2 and, when it is there,
// issue_number, in any order and letter case), and each row after it gives
// one entry.  What is wrong with a row (a field too long for its width, a
// character code page 437 lacks, a missing number, ...) is kept with its
// line, to be told; a row with a fault adds no record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/csv_reader.h"
#include "index/index_record.h"

namespace zeph::cli {

// Problems told one by one; past this many only their number is.
inline constexpr int64_t kShownProblems = 20;

// The columns of the file: the entry's fields in their order, then the
// issue number.
inline constexpr int kImportColumns = kIndexFieldCount + 1;

class RowChecker {
 public:
  // `fileName` starts each message ("FILE.csv:LINE: ..."); `held`: the
  // entries the holding file holds already.
  RowChecker(std::string fileName, int64_t held);

  // Takes the next record of the file, the header row first.  False for
  // the row one more than the holding file can take, which has been said as
  // its problem: the file is not read further.
  bool take(const CsvRecord& record);

  // Keeps `what` as the problem of line `line`.
  void problem(int64_t line, const std::string& what);

  bool headerRead() const { return headerRead_; }
  bool faulty() const { return problems_ > 0; }
  // The rows after the header taken so far, good or bad.
  int64_t rows() const { return rows_; }
  int64_t problems() const { return problems_; }
  // The first kShownProblems problems, "FILE.csv:LINE: what".
  const std::vector<std::string>& messages() const { return messages_; }
  // The good rows' records, one after the other.
  const std::string& records() const { return records_; }
  // Each good row's number; none for a row that takes the number of the
  // entry before it (an empty issue code and no issue_number).
  const std::vector<std::optional<int16_t>>& numbers() const { return numbers_; }

 private:
  void readHeader(const CsvRecord& header);
  void headerProblem(int64_t line, const std::string& what);
  bool checkRow(const CsvRecord& row);
  // The row's fields as a record; `code` its issue code in code page 437.
  std::string recordOf(const CsvRecord& row, std::string& code);
  // The row's issue number (none: it has none, `numbered` false, or it has
  // a fault, which has been said).
  std::optional<int16_t> numberOf(const CsvRecord& row, const std::string& code, bool& numbered);
  const std::string& field(const CsvRecord& row, int column) const {
    return row.fields[static_cast<size_t>(columnOf_[static_cast<size_t>(column)])];
  }

  std::string fileName_;
  int64_t held_;
  bool headerRead_ = false;
  bool headerBad_ = false;
  size_t fieldCount_ = 0;
  std::array<int, kImportColumns> columnOf_{};  // the field of each column
  int64_t rows_ = 0;
  int64_t problems_ = 0;
  std::vector<std::string> messages_;
  std::string records_;
  std::vector<std::optional<int16_t>> numbers_;
};

}  // namespace zeph::cli
