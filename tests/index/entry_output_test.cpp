// The CSV of the commands and the web front end, held byte for byte against
// a reference writer: the rows as the program first wrote them, one field
// at a time, kept here as the definition of the output.
#include "index/entry_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.h"
#include "index/entry_text.h"
#include "index/index_record.h"
#include "sample_index.h"
#include "support/index_fixture.h"

namespace zeph {
namespace {

using test::entriesOf;
using test::firstDifference;
using test::TestEntry;

// ---------------------------------------------------------------------------
// The reference: each field trimmed of its trailing blanks (spaces and zero
// bytes), turned from code page 437 into UTF-8, and quoted, its quotes
// doubled, when it holds a comma, a quote or a line break or starts with a
// space or a tab.  Slow and plain on purpose.

std::string referenceField(std::string_view padded) {
  const std::string text = cp437ToUtf8(entryFieldText(padded));
  const bool quoted = !text.empty() && (text.front() == ' ' || text.front() == '\t' ||
                                        text.find_first_of(",\"\r\n") != std::string::npos);
  if (!quoted) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string referenceCsv(const std::vector<std::string>& entries, bool issueNumbers,
                         const std::vector<std::optional<int16_t>>& numbers = {}) {
  std::string out = "issue_code,title,author,line1,line2";
  if (issueNumbers) out += ",issue_number";
  out += "\r\n";
  for (size_t e = 0; e < entries.size(); ++e) {
    for (int f = 0; f < kIndexFieldCount; ++f) {
      if (f > 0) out += ',';
      out += referenceField(
          std::string_view(entries[e])
              .substr(static_cast<size_t>(kIndexFieldOffsets[static_cast<size_t>(f)]),
                      static_cast<size_t>(kIndexFieldWidths[static_cast<size_t>(f)])));
    }
    if (issueNumbers) {
      out += ',';
      if (e < numbers.size() && numbers[e]) out += std::to_string(*numbers[e]);
    }
    out += "\r\n";
  }
  return out;
}

// ---------------------------------------------------------------------------

std::string csvOf(const std::vector<std::string>& entries, bool issueNumbers,
                  const std::vector<std::optional<int16_t>>& numbers = {}) {
  const EntryOutput output(indexFieldLayout(), issueNumbers);
  std::string out;
  output.appendCsvHeader(out);
  for (size_t e = 0; e < entries.size(); ++e)
    output.appendCsvRow(out, entries[e], e < numbers.size() ? numbers[e] : std::nullopt);
  return out;
}

TEST(EntryOutputCsv, GeneratedDatabaseIsTheReferenceByteForByte) {
  const std::vector<std::string> entries =
      entriesOf(sample::indexBytesOfCount(7, 1950, kMaxEntries));
  ASSERT_EQ(entries.size(), static_cast<size_t>(kMaxEntries));
  std::vector<std::optional<int16_t>> numbers;
  for (size_t e = 0; e < entries.size(); ++e)
    numbers.push_back(e % 3 == 0 ? std::nullopt
                                 : std::optional<int16_t>(static_cast<int16_t>(e % 600)));
  for (const bool issueNumbers : {false, true}) {
    const std::string got = csvOf(entries, issueNumbers, numbers);
    const std::string want = referenceCsv(entries, issueNumbers, numbers);
    EXPECT_EQ(got.size(), want.size()) << "issue numbers " << issueNumbers;
    EXPECT_TRUE(got == want) << "issue numbers " << issueNumbers << " "
                             << firstDifference(got, want);
  }
}

// Every byte a field can hold, in every field and at every place the
// writer treats apart: a field's first byte, its last, and the middle of
// a long run of plain text.
TEST(EntryOutputCsv, EveryByteAtTheStartMiddleAndEndOfEveryField) {
  std::vector<std::string> entries;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    for (int f = 0; f < kIndexFieldCount; ++f) {
      const size_t width = static_cast<size_t>(kIndexFieldWidths[static_cast<size_t>(f)]);
      for (const std::string& text :
           {std::string(1, c) + "ab", "ab" + std::string(1, c), std::string(width, c),
            "plain text" + std::string(1, c) + "more", std::string("x") + c + c + "y",
            std::string(width - 1, 'a') + c}) {
        std::string entry = TestEntry{"ZK-01/50", "A title", "An Author", "Line one", ""}.bytes();
        entry.replace(static_cast<size_t>(kIndexFieldOffsets[static_cast<size_t>(f)]), width,
                      test::padTo(text.substr(0, width), width));
        entries.push_back(entry);
      }
    }
  }
  const std::string got = csvOf(entries, false);
  const std::string want = referenceCsv(entries, false);
  EXPECT_TRUE(got == want) << firstDifference(got, want);
}

TEST(EntryOutputCsv, HandMadeEdgeEntries) {
  struct Case {
    const char* what;
    TestEntry entry;
    const char* row;  // the row, without its CR LF
  };
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"plain",
       {"ZK-07/53", "Water Tower", "H. Miller", "HO", "plans"},
       "ZK-07/53,Water Tower,H. Miller,HO,plans"},
      {"every field blank", {"", "", "", "", ""}, ",,,,"},
      {"a comma", {"ZK", "Falls, Part 2", "a", "b", "c"}, "ZK,\"Falls, Part 2\",a,b,c"},
      {"quotes doubled",
       {"ZK", "The \"Big\" One", "\"", "a\"\"b", "c"},
       "ZK,\"The \"\"Big\"\" One\",\"\"\"\",\"a\"\"\"\"b\",c"},
      {"semicolons stay bare", {"ZK", "a;b", "c", "d", "e"}, "ZK,a;b,c,d,e"},
      {"a leading blank is quoted, trailing ones cut",
       {"  ZK", " lead", "trail   ", " both  ", "in side"},
       "\"  ZK\",\" lead\",trail,\" both\",in side"},
      {"zero bytes: trailing ones cut, others are blanks",
       {"ZK" + nul + nul, nul + "x", "a" + nul + "b", nul + nul, "c" + nul + " " + nul},
       "ZK,\" x\",a b,,c"},
      {"control bytes are their code page 437 glyphs, never quoted",
       {"\t1", "a\rb", "c\nd", "\x1b", "\x7f"},
       "\xe2\x97\x8b"
       "1,a\xe2\x99\xaa"
       "b,c\xe2\x97\x99"
       "d,\xe2\x86\x90,\xe2\x8c\x82"},
      {"code page 437 letters and lines as UTF-8",
       {"\x81\x82", "M\x94ller, \x84", "\xb3\xcd\xdb", "\xe0\xff", "\xa4"},
       "\xc3\xbc\xc3\xa9,\"M\xc3\xb6ller, \xc3\xa4\",\xe2\x94\x82\xe2\x95\x90\xe2\x96\x88,"
       "\xce\xb1\xc2\xa0,\xc3\xb1"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> entries{c.entry.bytes()};
    const std::string got = csvOf(entries, false);
    EXPECT_EQ(got, referenceCsv(entries, false)) << c.what;
    EXPECT_EQ(got, "issue_code,title,author,line1,line2\r\n" + std::string(c.row) + "\r\n")
        << c.what;
  }
}

TEST(EntryOutputCsv, IssueNumberColumnFilledOrLeftEmpty) {
  const std::vector<std::string> entries{TestEntry{"ZK-01/50", "a", "b", "c", "d"}.bytes(),
                                         TestEntry{"ZK-02/50", "a", "b", "c", "d"}.bytes(),
                                         TestEntry{"ZK-03/50", "a", "b", "c", "d"}.bytes()};
  EXPECT_EQ(csvOf(entries, true, {int16_t{0}, std::nullopt, int16_t{32767}}),
            "issue_code,title,author,line1,line2,issue_number\r\n"
            "ZK-01/50,a,b,c,d,0\r\n"
            "ZK-02/50,a,b,c,d,\r\n"
            "ZK-03/50,a,b,c,d,32767\r\n");
}

// A layout other than the index's: the holding file's rows are written
// through the same writer with that file's own layout.
TEST(EntryOutputCsv, FieldsFollowTheLayoutGiven) {
  const EntryOutput output(FieldLayout{3, 4, 2, 5, 1});
  std::string out;
  output.appendCsvRow(out, "ab c,d xy\"q\"  z");
  EXPECT_EQ(out, "ab,\"c,d\",xy,\"\"\"q\"\"\",z\r\n");
}

}  // namespace
}  // namespace zeph
