// The rules the reader's pages gather and mark entries by: where a search
// string occurs in a field (held against the one match test), an issue's
// code and year, an author's key.
#include "index/entry_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/index_record.h"
#include "index/record_scan.h"
#include "support/index_fixture.h"

namespace zeph {
namespace {

using Spans = std::vector<std::pair<size_t, size_t>>;

Spans spans(std::string_view field, std::initializer_list<std::string_view> needles) {
  Spans out;
  for (const Occurrence& o : occurrencesInField(field, needles)) out.emplace_back(o.begin, o.end);
  return out;
}

TEST(OccurrencesTest, TableOfStringsInOneField) {
  struct Case {
    std::string field, first, second;
    Spans expected;
  };
  const std::vector<Case> cases = {
      {"Colorado", "colo", "", {{0, 4}}},                      // case of a to z ignored
      {"colocolo and COLOR", "colo", "", {{0, 8}, {13, 17}}},  // touching: one
      {"colocolo", "oloc", "colo", {{0, 8}}},                  // overlapping, both strings
      {"aaaa", "aa", "", {{0, 4}}},                            // overlapping, one string
      {"Signals, block", "signals", "BLOCK", {{0, 7}, {9, 14}}},
      {"Signals, block", "block", "signals", {{0, 7}, {9, 14}}},  // in place order
      {"nothing here", "colo", "xyz", {}},
      {"\x82t\x82 \x90T\x90", "\x82T", "", {{0, 2}}},  // accented letters keep their case
      {"short", "longer than it", "", {}},
      {"any", "", "", {}},  // an empty string occurs nowhere
  };
  for (const Case& c : cases)
    EXPECT_EQ(spans(c.field, {c.first, c.second}), c.expected) << c.field << " / " << c.first;
}

// Whatever the entry, the match test finds a string in it exactly when
// some field has an occurrence, and each occurrence is the string.
TEST(OccurrencesTest, AgreeWithTheMatchTestAndNeverCrossAField) {
  const std::string alphabet = "aAbB \x82\x90";
  uint64_t state = 0x2545F4914F6CDD1DULL;
  const auto below = [&](size_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<size_t>(state % n);
  };
  const FieldLayout fields = indexFieldLayout();
  for (int round = 0; round < 2000; ++round) {
    std::string record(kIndexRecordLength, ' ');
    for (char& c : record) c = alphabet[below(alphabet.size())];
    std::string needle;
    for (size_t n = 1 + below(4); n > 0; --n) needle += alphabet[below(alphabet.size())];
    const RecordScanner scanner(fields, kIndexRecordLength, needle);
    bool any = false;
    for (int f = 0; f < kIndexFieldCount; ++f) {
      const std::string_view field = std::string_view(record).substr(
          static_cast<size_t>(fields.offset(f)), static_cast<size_t>(fields.width(f)));
      for (const Occurrence& o : occurrencesInField(field, {needle})) {
        ASSERT_LE(o.end, field.size());
        ASSERT_GE(o.end - o.begin, needle.size());
        any = true;
      }
    }
    EXPECT_EQ(any, scanner.matches(record)) << needle;
  }
}

TEST(EntryKeysTest, IssueCodeAuthorKeyAndYear) {
  const std::string entry = test::TestEntry{"86JanZK", "Title", "Ann Colonna", "", ""}.bytes();
  EXPECT_EQ(issueCodeOf(entry), "86JanZK");
  EXPECT_EQ(authorOf(entry), "Ann Colonna");
  EXPECT_EQ(authorKey("ann colonna   "), "ANN COLONNA");
  const auto by = [](std::string author, std::string_view name) {
    return isByAuthor(test::TestEntry{"86JanZK", "", author, "", ""}.bytes(), authorKey(name));
  };
  EXPECT_TRUE(by("ann colonna", "Ann Colonna  "));
  EXPECT_TRUE(by(std::string("Ann Colonna\0\0", 13), "ANN COLONNA"));
  EXPECT_FALSE(by("Ann Colonn", "Ann Colonna"));
  EXPECT_FALSE(by("Ann Colonnade", "Ann Colonna"));
  EXPECT_FALSE(by("Ann Colonna Jr", "Ann Colonna"));
  EXPECT_TRUE(by(test::repeat('x', 30), test::repeat('X', 30)));
  // Only a to z fold: e acute (0x82) and E acute (0x90) differ.
  EXPECT_FALSE(by("\x82", "\x90"));
  EXPECT_EQ(issueYear("86JanZK"), 1986);
  EXPECT_EQ(issueYear("00decZK"), 1900);
  EXPECT_EQ(issueYear("99Dec"), 1999);
  EXPECT_EQ(issueMonth("95FEB"), 2);
  EXPECT_EQ(issueYear("Special"), std::nullopt);
  EXPECT_EQ(issueMonth("86Foo"), std::nullopt);
}

}  // namespace
}  // namespace zeph
