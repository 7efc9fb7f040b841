// zephsearch import of any CSV file beside a holding file in one of a few
// states (none, numbered entries, entries without numbers and a broken
// record, nearly full).  A plain model of the CSV and of the rules for a
// row says whether the file is good: it is imported exactly when every row
// is (status 0), and then the new records decode back to the fields and
// carry the numbers the rows give or imply; otherwise (status 2) both files
// are byte for byte what they were.

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.h"
#include "base/text.h"
#include "cli/cli.h"
#include "files/memory_storage.h"
#include "files/record_file.h"
#include "index/entry_text.h"
#include "index/index_record.h"
#include "index/issue_numbers.h"
#include "support/fuzz_check.h"
#include "support/typed_text.h"

namespace {

using namespace zeph;

constexpr std::string_view kCsvName = "IN.CSV";
constexpr std::string_view kHolding = "TEMPZK.DAT";
constexpr std::string_view kNumbers = "TEMPZK.NUM";
constexpr std::string_view kNumberColumn = "issue_number";

// The holding file before the import: its whole entries and the number of
// the last one (what a row without code and number takes).
struct Holding {
  int64_t held = 0;
  int16_t lastNumber = 0;
};

std::string entry(std::string_view code, std::string_view title) {
  std::string record(kIndexRecordLength, ' ');
  record.replace(0, code.size(), code);
  record.replace(10, title.size(), title);
  return record;
}

Holding setUp(MemoryStorage& files, uint8_t state) {
  switch (state % 4) {
    case 1:
      files.setFile(kHolding, entry("95FebZK", "Held") + entry("", "Blank code"));
      files.setFile(kNumbers, encodeInt(9502) + encodeInt(9413));
      return {2, 9413};
    case 2:
      files.setFile(kHolding, entry("95MarZK", "No number") + std::string(50, '#'));
      return {1, 9503};
    case 3:  // zero bytes, whose codes name no issue: room for 7 more
      files.setFile(kHolding, "", uint64_t{32760} * kIndexRecordLength);
      return {32760, 0};
    default:
      return {};
  }
}

bool isLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// RFC 4180 as the reader takes it; false for a file it refuses (a stray
// quote, a quoted field left open, a row longer than import reads).
bool parse(std::string_view in, std::vector<std::vector<std::string>>& records) {
  if (in.starts_with("\xEF\xBB\xBF")) in.remove_prefix(3);
  size_t i = 0;
  while (true) {
    while (i < in.size() && isLineEnd(in[i])) ++i;
    if (i == in.size()) return true;
    const size_t start = i;
    std::vector<std::string> fields;
    bool recordEnds = false;
    while (!recordEnds) {
      std::string field;
      if (i < in.size() && in[i] == '"') {
        for (++i;; ++i) {
          if (i == in.size()) return false;
          if (in[i] != '"') {
            field += in[i];
          } else if (i + 1 < in.size() && in[i + 1] == '"') {
            field += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        }
        if (i < in.size() && in[i] != ',' && !isLineEnd(in[i])) return false;
      } else {
        for (; i < in.size() && in[i] != ',' && !isLineEnd(in[i]); ++i) {
          if (in[i] == '"') return false;
          field += in[i];
        }
      }
      fields.push_back(field);
      if (i == in.size()) {
        recordEnds = true;
      } else {
        recordEnds = isLineEnd(in[i]);
        ++i;
      }
    }
    if (i - start > cli::kLongestImportRow) return false;
    records.push_back(fields);
  }
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The text as code page 437, when every character is one it has and none
// is a control character.
std::optional<std::string> cp437(std::string_view text) {
  return fuzz::typedCp437(text);
}

std::optional<int16_t> number(std::string_view text) {
  const bool sign = !text.empty() && (text[0] == '+' || text[0] == '-');
  const std::string_view digits = text.substr(sign ? 1 : 0);
  if (digits.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min<int64_t>(value * 10 + (c - '0'), 1000000);
  }
  if (sign && text[0] == '-') value = -value;
  if (value < INT16_MIN || value > INT16_MAX) return std::nullopt;
  return static_cast<int16_t>(value);
}

struct Row {
  std::vector<std::string> fields;  // the five, as the file has them
  std::string record;
  int16_t number = 0;
};

// The rows of a good file, or nothing when the import must refuse it.
std::optional<std::vector<Row>> model(std::string_view csv, const Holding& holding) {
  std::vector<std::vector<std::string>> records;
  if (!parse(csv, records) || records.empty()) return std::nullopt;
  int columnOf[6] = {-1, -1, -1, -1, -1, -1};
  for (size_t i = 0; i < records[0].size(); ++i) {
    int known = -1;
    for (int c = 0; c < kIndexFieldCount; ++c)
      if (sameName(records[0][i], kIndexFieldNames[static_cast<size_t>(c)])) known = c;
    if (sameName(records[0][i], kNumberColumn)) known = kIndexFieldCount;
    if (known < 0 || columnOf[known] >= 0) return std::nullopt;
    columnOf[known] = static_cast<int>(i);
  }
  for (int c = 0; c < 5; ++c)
    if (columnOf[c] < 0) return std::nullopt;
  if (holding.held + static_cast<int64_t>(records.size()) - 1 > kMaxEntries) return std::nullopt;

  std::vector<Row> rows;
  int16_t before = holding.lastNumber;
  for (size_t r = 1; r < records.size(); ++r) {
    const std::vector<std::string>& fields = records[r];
    if (fields.size() != records[0].size()) return std::nullopt;
    Row row;
    row.record.assign(kIndexRecordLength, ' ');
    for (size_t f = 0; f < kIndexFieldCount; ++f) {
      row.fields.push_back(fields[static_cast<size_t>(columnOf[f])]);
      const std::optional<std::string> bytes = cp437(row.fields.back());
      if (!bytes || bytes->size() > static_cast<size_t>(kIndexFieldWidths[f])) return std::nullopt;
      row.record.replace(static_cast<size_t>(kIndexFieldOffsets[f]), bytes->size(), *bytes);
    }
    const std::string numberText =
        columnOf[5] < 0 ? std::string() : fields[static_cast<size_t>(columnOf[5])];
    std::optional<int16_t> n;
    if (!numberText.empty())
      n = number(numberText);
    else if (row.fields[0].empty())
      n = before;
    else
      n = issueNumberFromCode(row.record.substr(0, 10));
    if (!n) return std::nullopt;
    row.number = before = *n;
    rows.push_back(row);
  }
  return rows;
}

std::string trimmed(const std::string& text) {
  return std::string(trimTrailingBlanks(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput input(data, size);
  MemoryStorage files;
  const Holding holding = setUp(files, input.byte());
  const std::string csv(input.rest());
  files.setFile(kCsvName, csv);
  const bool holdingBefore = files.hasFile(kHolding);
  const bool numbersBefore = files.hasFile(kNumbers);
  const uint64_t holdingSize = holdingBefore ? files.sizeOf(kHolding) : 0;
  const std::string holdingStart = holdingBefore ? files.bytesOf(kHolding, 1000) : "";
  const std::string numbersBytes = numbersBefore ? files.bytesOf(kNumbers) : "";

  std::ostringstream out;
  std::ostringstream err;
  cli::CommandContext context{files, "/nonexistent/zeph-fuzz", out, err};
  const int status = cli::runCommand(context, std::vector<std::string>{"import", "IN.CSV"});
  const std::optional<std::vector<Row>> rows = model(csv, holding);
  ZEPH_CHECK(files.openFiles() == 0);

  if (!rows || rows->empty()) {
    ZEPH_CHECK(status == (rows ? cli::kFound : cli::kError));
    ZEPH_CHECK(files.hasFile(kHolding) == holdingBefore);
    ZEPH_CHECK(files.hasFile(kNumbers) == numbersBefore);
    if (holdingBefore) {
      ZEPH_CHECK(files.sizeOf(kHolding) == holdingSize);
      ZEPH_CHECK(files.bytesOf(kHolding, 1000) == holdingStart);
    }
    if (numbersBefore) ZEPH_CHECK(files.bytesOf(kNumbers) == numbersBytes);
    return 0;
  }

  ZEPH_CHECK(status == cli::kFound);
  const uint64_t first = static_cast<uint64_t>(holding.held) * kIndexRecordLength;
  ZEPH_CHECK(files.sizeOf(kHolding) == first + rows->size() * kIndexRecordLength);
  ZEPH_CHECK(files.bytesOf(kHolding, std::min<uint64_t>(first, 1000)) ==
             holdingStart.substr(0, static_cast<size_t>(std::min<uint64_t>(first, 1000))));
  const std::string all = files.bytesOf(kHolding, files.sizeOf(kHolding));
  const std::string numbers = files.bytesOf(kNumbers);
  ZEPH_CHECK(numbers.size() == (static_cast<size_t>(holding.held) + rows->size()) * 2);
  for (size_t r = 0; r < rows->size(); ++r) {
    const Row& row = (*rows)[r];
    const std::string_view record = std::string_view(all).substr(
        static_cast<size_t>(first) + r * kIndexRecordLength, kIndexRecordLength);
    ZEPH_CHECK(record == row.record);
    for (size_t f = 0; f < kIndexFieldCount; ++f) {
      std::string decoded;
      appendEntryFieldAsUtf8(decoded, record.substr(static_cast<size_t>(kIndexFieldOffsets[f]),
                                                    static_cast<size_t>(kIndexFieldWidths[f])));
      ZEPH_CHECK(decoded == trimmed(row.fields[f]));
    }
    const size_t at = (static_cast<size_t>(holding.held) + r) * 2;
    ZEPH_CHECK(decodeInt(std::string_view(numbers).substr(at, 2)) == row.number);
  }
  return 0;
}
