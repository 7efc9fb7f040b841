// The index of the fields narrows a search down and never changes what it
// finds: on the generated database of 32,767 entries, thousands of strings
// (pieces of the entries in mixed case, pieces across two fields, strings
// with bytes the folding must leave alone, strings found nowhere, double
// searches) find through the index exactly the entries the one-entry match
// test finds, in file order; and on small fixtures the rules the index
// must keep: a to z folded only, never across two fields, an entry that
// holds a key twice found once.
#include "index/entry_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "index/entry_scan.h"
#include "index/index_record.h"
#include "sample_index.h"
#include "support/index_fixture.h"

namespace zeph {
namespace {

using test::TestEntry;

const FieldLayout kFields = indexFieldLayout();

// What the scan finds: every entry the one-entry match test takes.
std::vector<int> scanned(std::string_view entries, SearchMode mode, std::string_view string1,
                         std::string_view string2) {
  const EntryMatch match(mode, string1, string2);
  std::vector<int> found;
  const size_t count = std::min<size_t>(entries.size() / kIndexRecordLength, kMaxEntries);
  for (size_t e = 0; e < count; ++e)
    if (match.matches(entries.substr(e * kIndexRecordLength, kIndexRecordLength)))
      found.push_back(static_cast<int>(e));
  return found;
}

// A fixed generator, so that a failure can be replayed.
struct Random {
  std::mt19937_64 engine;
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(engine); }
};

const std::string& sampleDatabase() {
  static const std::string bytes = sample::indexBytesOfCount(7, 1950, kMaxEntries);
  return bytes;
}

const EntryIndex& sampleIndex() {
  static const EntryIndex index = *EntryIndex::build(sampleDatabase(), kFields);
  return index;
}

// A piece of some entry, `length` bytes from anywhere in it (across a field
// end at times), its letters' case changed at random.
std::string pieceOf(const std::string& database, Random& random, size_t length) {
  const size_t entry = random.below(database.size() / kIndexRecordLength);
  const size_t at = random.below(kIndexRecordLength - length + 1);
  std::string piece = database.substr(entry * kIndexRecordLength + at, length);
  for (char& c : piece)
    if (random.below(2) == 0 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
      c = static_cast<char>(c ^ 0x20);
  return piece;
}

TEST(EntryIndexTest, FindsWhatTheScanFindsOnTheGeneratedDatabase) {
  const std::string& database = sampleDatabase();
  ASSERT_EQ(database.size(), static_cast<size_t>(kMaxEntries) * kIndexRecordLength);
  const EntryIndex& index = sampleIndex();
  std::vector<std::string> strings = {
      "colo",
      "COLO",
      "layout",
      "ZK",
      "e",
      "qxzqxz",
      "QXZQXZ",
      "   ",
      "  ",
      "86",
      "ZK  ",
      "\x81",
      "\x81ller",
      "@",
      "`",
      "[",
      "{",
      "a&b",
      "Colorado in the Basement",
      std::string(80, ' '),
  };
  Random random{std::mt19937_64(0x2545f4914f6cdd1dULL)};
  for (int i = 0; i < 3000; ++i) strings.push_back(pieceOf(database, random, 1 + random.below(16)));
  for (int i = 0; i < 200; ++i) {
    // Nowhere: a piece with one byte changed to one the entries seldom hold.
    std::string s = pieceOf(database, random, 3 + random.below(8));
    s[random.below(s.size())] = static_cast<char>(0x80 + random.below(0x80));
    strings.push_back(s);
  }
  size_t narrowed = 0;
  for (const std::string& s : strings) {
    const std::vector<int> expected = scanned(database, SearchMode::Single, s, "");
    EXPECT_EQ(findEntries(database, kFields, SearchMode::Single, s, "", &index), expected)
        << "'" << s << "'";
    if (index.candidates(s)) ++narrowed;
  }
  EXPECT_GT(narrowed, strings.size() / 2) << "most strings go through the index";
  for (int i = 0; i < 1000; ++i) {
    const std::string& a = strings[random.below(strings.size())];
    const std::string& b = strings[random.below(strings.size())];
    EXPECT_EQ(findEntries(database, kFields, SearchMode::Double, a, b, &index),
              scanned(database, SearchMode::Double, a, b))
        << "'" << a << "' and '" << b << "'";
  }
  // Without an index, the same by the scan of every entry.
  for (const char* s : {"colo", "e", "qxzqxz"})
    EXPECT_EQ(findEntries(database, kFields, SearchMode::Single, s, "", nullptr),
              scanned(database, SearchMode::Single, s, ""));
}

TEST(EntryIndexTest, KeepsTheMatchTestsRules) {
  const std::string database =
      test::entryBytes({
          {"86JanZK", "Colorado", "Ann Colonna", "colo colo colo", ""},  // a key held many times
          {"86FebZK", "a title that ends right at, co", "lo begins the next", "", ""},  // across
          {"86MarZK", "@@@ [[[", "", "", ""},  // not letters: not folded
          {"86AprZK", "```", "{{{", "", "Z\x81rich"},
      }) +
      std::string(100, 'c');  // a partial record: no entry
  const auto index = EntryIndex::build(database, kFields);
  ASSERT_TRUE(index);
  const struct {
    const char* string;
    std::vector<int> found;
  } cases[] = {
      {"COLO", {0}},   {"cOlOnNa", {0}}, {"colo", {0}}, {"colo lo", {}},
      {"at, co", {1}}, {"o c", {0}},     {"cool", {}},  {"@@@", {2}},
      {"```", {3}},    {"[[[", {2}},     {"{{{", {3}},  {"z\x81r", {3}},
      {"Z\x81R", {3}}, {"z\x9ar", {}},   {"ccc", {}},   {"86", {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findEntries(database, kFields, SearchMode::Single, c.string, "", &*index), c.found)
        << c.string;
    EXPECT_EQ(scanned(database, SearchMode::Single, c.string, ""), c.found) << c.string;
  }
  // Too short for the index: none, and the scan finds them.
  EXPECT_FALSE(index->candidates("co"));
  EXPECT_EQ(findEntries(database, kFields, SearchMode::Single, "co", "", &*index),
            (std::vector<int>{0, 1}));
  // One string long enough narrows a double search whose other is short.
  EXPECT_EQ(findEntries(database, kFields, SearchMode::Double, "lo", "next", &*index),
            std::vector<int>{1});
  EXPECT_EQ(findEntries(database, kFields, SearchMode::Double, "86", "@", &*index),
            std::vector<int>{2});
}

TEST(EntryIndexTest, BuildStopsWhenToldAndAnEmptyDatabaseFindsNothing) {
  int asked = 0;
  EXPECT_FALSE(EntryIndex::build(sampleDatabase(), kFields, [&] { return ++asked < 3; }));
  EXPECT_EQ(asked, 3);
  const auto empty = EntryIndex::build("", kFields);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->candidates("colo"), std::vector<int>{});
  EXPECT_TRUE(findEntries("", kFields, SearchMode::Single, "colo", "", &*empty).empty());
}

}  // namespace
}  // namespace zeph
