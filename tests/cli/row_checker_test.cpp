// The row checker of `zephsearch import`: what each row becomes (its record
// and issue number), what is said of a bad one with its line, and where the
// holding file's room ends the reading.
#include "cli/row_checker.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "index/index_record.h"

namespace zeph::cli {
namespace {

// Feeds hand-made CSV rows to a RowChecker and looks at what it gathers: record bytes, issue
// numbers, messages and counts. A checker takes the header first and then the rows in order, and
// its state grows with each take(), so each test builds its own. Most go through checked(), which
// expects take() to return true each time; the test of the full holding file calls take() itself,
// because there the false return matters.
CsvRecord record(int64_t line, std::vector<std::string> fields) {
  return {line, std::move(fields)};
}

const CsvRecord kHeader = record(1, {"issue_code", "title", "author", "line1", "line2"});

// The checker after the header and `rows` (each on the line after the one
// before).
RowChecker checked(const CsvRecord& header, const std::vector<std::vector<std::string>>& rows,
                   int64_t held = 0) {
  RowChecker checker("in.csv", held);
  EXPECT_TRUE(checker.take(header));
  int64_t line = header.line;
  for (const auto& row : rows) EXPECT_TRUE(checker.take(record(++line, row)));
  return checker;
}

// An empty issue_number is worked out from the code: 94OctZK gives 94 * 100 + 10 = 9410. In the
// last row the number given goes before the code, which alone would give 9502.
TEST(RowCheckerTest, AGoodRowBecomesTheRecordAndNumberDataEntryWouldStore) {
  // The columns in any order and letter case, the issue number last.
  const RowChecker checker =
      checked(record(1, {"Title", "LINE2", "issue_code", "author", "line1", "issue_number"}),
              {{"Bridges", "Two", "94OctZK", "A. Writer", "One", ""},
               {"Signals", "", "", "B. Writer", "", ""},
               {"Towers", "", "95FebZK", "", "", "-12"}});
  EXPECT_FALSE(checker.faulty());
  EXPECT_EQ(checker.rows(), 3);
  // The records lie end to end with nothing between them, so the first is simply the first
  // kIndexRecordLength bytes.
  ASSERT_EQ(checker.records().size(), 3u * kIndexRecordLength);
  const std::string first = checker.records().substr(0, kIndexRecordLength);
  const auto fieldOf = [&](const std::string& bytes, int f) {
    return bytes.substr(static_cast<size_t>(kIndexFieldOffsets[static_cast<size_t>(f)]),
                        static_cast<size_t>(kIndexFieldWidths[static_cast<size_t>(f)]));
  };
  EXPECT_EQ(fieldOf(first, kIssueCode).substr(0, 8), "94OctZK ");
  EXPECT_EQ(fieldOf(first, 1).substr(0, 8), "Bridges ");
  // From its code; none (the entry before's) for an empty code; as given.
  EXPECT_EQ(checker.numbers(), (std::vector<std::optional<int16_t>>{9410, std::nullopt, -12}));
}

TEST(RowCheckerTest, EachFaultIsSaidWithItsLineAndTheRowAddsNothing) {
  const std::string tooLongTitle(200, 'x');
  const struct {
    std::vector<std::string> row;
    std::string said;
  } cases[] = {
      {{"94OctZK", "T", "A"}, "in.csv:2: too few fields: 3, where the header has 5"},
      {{"94OctZK", tooLongTitle, "A", "", ""}, "in.csv:2: title is 200 characters long"},
      {{"94OctZK", "caf\xC3", "A", "", ""}, "in.csv:2: title is not valid UTF-8"},
      {{"94OctZK", "T", "\xE2\x82\xAC", "", ""},
       "in.csv:2: author holds \"\xE2\x82\xAC\" (U+20AC)"},
      {{"94OctZK", "T", "A", "a\tb", ""}, "in.csv:2: line1 holds the control character U+0009"},
      {{"Spring", "T", "A", "", ""}, "in.csv:2: the issue code \"Spring\" names no year"},
  };
  for (const auto& c : cases) {
    const RowChecker checker = checked(kHeader, {c.row});
    ASSERT_EQ(checker.messages().size(), 1u) << c.said;
    // Only the start of the message is compared. The faulty row still counts in rows(), though it
    // leaves no record.
    EXPECT_TRUE(checker.messages()[0].starts_with(c.said)) << checker.messages()[0];
    EXPECT_TRUE(checker.records().empty()) << c.said;
    EXPECT_EQ(checker.rows(), 1) << c.said;
  }
}

TEST(RowCheckerTest, ABadHeaderIsSaidAndNoRowAfterItIsChecked) {
  // The second title stands where author should, so one slip gives two messages. Faults of the
  // columns present come first, in their order, and the missing column last; take() still returns
  // true for the row, which is not counted.
  const RowChecker checker =
      checked(record(1, {"issue_code", "title", "title", "line1", "line2", "pages"}),
              {{"94OctZK", "T", "A", "", "", "3"}});
  EXPECT_EQ(checker.messages(),
            (std::vector<std::string>{
                "in.csv:1: column \"title\" is named twice",
                "in.csv:1: unknown column \"pages\" (the columns are issue_code, title, author, "
                "line1, line2 and, if wanted, issue_number)",
                "in.csv:1: the header names no column \"author\""}));
  EXPECT_EQ(checker.rows(), 0);
}

TEST(RowCheckerTest, PastTheShownProblemsOnlyTheirNumberIsKept) {
  std::vector<std::vector<std::string>> rows(kShownProblems + 5, {"too", "few"});
  const RowChecker checker = checked(kHeader, rows);
  EXPECT_EQ(checker.problems(), kShownProblems + 5);
  EXPECT_EQ(checker.messages().size(), static_cast<size_t>(kShownProblems));
}

TEST(RowCheckerTest, TheRowOneMoreThanTheHoldingFileTakesEndsTheReading) {
  // Room is left for one entry: 32767 - 32766 = 1. The message names the count held before the
  // import, without the row just accepted, and that row's record is kept.
  RowChecker checker("in.csv", kMaxEntries - 1);
  ASSERT_TRUE(checker.take(kHeader));
  EXPECT_TRUE(checker.take(record(2, {"94OctZK", "T", "A", "", ""})));
  EXPECT_FALSE(checker.take(record(3, {"94OctZK", "T", "A", "", ""})));
  ASSERT_EQ(checker.messages().size(), 1u);
  EXPECT_EQ(checker.messages()[0],
            "in.csv:3: one row more than TEMPZK.DAT can take: it holds 32766 entries, and 32767 "
            "at most; combine it into the database first, or import fewer; the file is not read "
            "further");
  EXPECT_EQ(checker.records().size(), size_t{kIndexRecordLength});
}

}  // namespace
}  // namespace zeph::cli
