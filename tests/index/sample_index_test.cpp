// The generator of the invented sample index, and the sample data shipped
// in data/sample/ that it made.
#include "sample_index.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/result_catalogue.h"
#include "index/index_record.h"

namespace zeph {
namespace {

// The arguments tools/make_sample.cpp writes data/sample/ZKRDB.DAT with.
constexpr uint64_t kSampleSeed = 1;
constexpr int kSampleFirstYear = 1986;
constexpr int kSampleYears = 10;

constexpr size_t kRecord = kIndexRecordLength;

// A file that can't be opened reads as an empty string, not as an error, so the caller must check
// for that itself.
std::string readShipped(const std::string& name) {
  // Binary mode keeps bytes such as CR, LF and 0x1A as they are on Windows, where text mode would
  // alter them.
  std::ifstream in(std::string(ZEPH_SOURCE_DIR) + "/data/sample/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first offset at which the two differ, or npos.
size_t firstDifference(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return i;
  // When one string is the start of the other, they differ where the shorter one ends: "ab" and
  // "abc" give 2.
  return a.size() == b.size() ? std::string::npos : n;
}

// The issue codes of the entries in file order, each with the number of
// consecutive entries that carry it.
std::vector<std::pair<std::string, int>> issuesOf(const std::string& bytes) {
  std::vector<std::pair<std::string, int>> issues;
  // The bound leaves out a partial record at the end, so bytes that don't fill a record are never
  // counted.
  for (size_t at = 0; at + kRecord <= bytes.size(); at += kRecord) {
    const std::string code = bytes.substr(at, 10);
    // A code is compared only with the one just before it. A code that returns after another
    // starts a new pair, so entries out of order show up as extra issues, and the same two-digit
    // year a century later isn't merged with the first.
    if (issues.empty() || issues.back().first != code)
      issues.emplace_back(code, 1);
    else
      ++issues.back().second;
  }
  return issues;
}

// The issue codes of `count` monthly issues from January of `firstYear`.
std::vector<std::string> expectedCodes(int firstYear, int count) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::vector<std::string> codes;
  for (int i = 0; i < count; ++i) {
    // Only two digits of the year are kept: from 1990, month 119 gives 99 and month 120 gives 00.
    const int year = (firstYear + i / 12) % 100;
    const std::string yy = {static_cast<char>('0' + year / 10), static_cast<char>('0' + year % 10)};
    // Two digits, three letters, "ZK" and three spaces make 10 characters, the same padded width
    // that issuesOf cuts, so the two compare directly.
    codes.push_back(yy + kMonths[i % 12] + "ZK   ");
  }
  return codes;
}

TEST(SampleIndexTest, ShippedSampleDataIsWhatTheGeneratorMakes) {
  const std::string index = sample::indexBytes(kSampleSeed, kSampleFirstYear, kSampleYears);
  const std::string shipped = readShipped("ZKRDB.DAT");
  ASSERT_FALSE(shipped.empty()) << "data/sample/ZKRDB.DAT is missing";
  EXPECT_EQ(shipped.size(), index.size());
  // Comparing the offset rather than the strings makes a failure print one number instead of two
  // whole databases.
  EXPECT_EQ(firstDifference(shipped, index), std::string::npos)
      << "data/sample/ZKRDB.DAT is stale: rebuild it with the sample-data target";

  const std::string catalogue = readShipped("Infotxt.DAT");
  EXPECT_EQ(catalogue, sample::initialCatalogueBytes());
  // The size must hold before the loop runs, because substr throws when its start lies past the
  // end.
  ASSERT_EQ(catalogue.size(), static_cast<size_t>(kSlotCount * kCatalogueRecordLength));
  // Slots count from 1, so slot 1 starts at byte 0 and slot 2 one record length later.
  for (int slot = 1; slot <= kSlotCount; ++slot)
    EXPECT_EQ(catalogue.substr(static_cast<size_t>((slot - 1) * kCatalogueRecordLength),
                               kCatalogueRecordLength),
              initialCatalogueRecord(slot))
        << "slot " << slot;
}

TEST(SampleIndexTest, SameArgumentsGiveTheSameBytesAndEveryCountIsAPrefix) {
  const std::string tenYears = sample::indexBytes(5, 1990, 10);
  EXPECT_EQ(sample::indexBytes(5, 1990, 10), tenYears);
  EXPECT_NE(sample::indexBytes(6, 1990, 10), tenYears) << "the seed is used";

  // Counted databases run on the same stream: each is the start of a longer one.
  const int entries = static_cast<int>(tenYears.size() / kRecord);
  EXPECT_EQ(sample::indexBytesOfCount(5, 1990, entries), tenYears);
  EXPECT_EQ(sample::indexBytesOfCount(5, 1990, 100), tenYears.substr(0, 100 * kRecord));
}

TEST(SampleIndexTest, EntriesAreWellFormedIssueByIssue) {
  for (uint64_t seed : {kSampleSeed, uint64_t{42}}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string bytes = sample::indexBytes(seed, kSampleFirstYear, kSampleYears);
    // Whole records only: the loop further down steps by kRecord with no check for a short last
    // record.
    ASSERT_EQ(bytes.size() % kRecord, 0u);

    const auto issues = issuesOf(bytes);
    const auto codes = expectedCodes(kSampleFirstYear, kSampleYears * 12);
    // This has to stop the test on a mismatch, as the loop below indexes codes by the position of
    // the issue.
    ASSERT_EQ(issues.size(), codes.size());
    for (size_t i = 0; i < issues.size(); ++i) {
      EXPECT_EQ(issues[i].first, codes[i]);
      EXPECT_GE(issues[i].second, 15) << codes[i];
      EXPECT_LE(issues[i].second, 30) << codes[i];
    }

    int accented = 0, colo = 0, mixedCase = 0;
    const std::set<unsigned char> cp437Letters = {0x81, 0x82, 0x84, 0x87, 0x89,
                                                  0x94, 0xA0, 0xA1, 0xA4};
    for (size_t at = 0; at < bytes.size(); at += kRecord) {
      const std::string record = bytes.substr(at, kRecord);
      EXPECT_EQ(record.substr(148, 2), "  ") << "line 1 holds at most 78 characters, at " << at;
      bool hasAccent = false;
      // Unsigned, because where plain char is signed the accented bytes would be negative and fail
      // the test for control bytes.
      for (unsigned char c : record) {
        EXPECT_GE(c, 32) << "control byte at " << at;
        if (c >= 0x80) {
          EXPECT_TRUE(cp437Letters.count(c)) << "not a code page 437 letter: " << int(c);
          hasAccent = true;
        }
      }
      accented += hasAccent;
      std::string title = record.substr(10, 30);
      bool lower = false, upper = false;
      for (char& c : title) {
        // Both flags are read before the letter is folded; after the folding no lower case letter
        // would be left to see.
        lower |= c >= 'a' && c <= 'z';
        upper |= c >= 'A' && c <= 'Z';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      colo += title.find("COLO") != std::string::npos;
      mixedCase += lower && upper;
      EXPECT_NE(record.substr(40, 30), std::string(30, ' ')) << "every entry has an author";
    }
    const int entries = static_cast<int>(bytes.size() / kRecord);
    // Integer bounds on both sides of the expected share: 2400 entries would allow 24 to 160
    // around an expected 60.
    EXPECT_GE(accented, entries / 100) << "about one entry in forty has accented letters";
    EXPECT_LE(accented, entries / 15);
    EXPECT_GE(colo, 20) << "titles with Colorado, Color, Colorful";
    EXPECT_GE(mixedCase, entries / 2);
  }
}

TEST(SampleIndexTest, CountedDatabaseHasExactlyTheCountAndTheYearWraps) {
  for (int count : {1, 29, kMaxEntries}) {
    SCOPED_TRACE(count);
    const std::string bytes = sample::indexBytesOfCount(3, 1990, count);
    ASSERT_EQ(bytes.size(), static_cast<size_t>(count) * kRecord);
    const auto issues = issuesOf(bytes);
    // The number of codes is taken from the issues found, so this checks their order and names,
    // not how many there are.
    const auto codes = expectedCodes(1990, static_cast<int>(issues.size()));
    for (size_t i = 0; i < issues.size(); ++i) {
      EXPECT_EQ(issues[i].first, codes[i]);
      if (i + 1 < issues.size()) {
        EXPECT_GE(issues[i].second, 15) << codes[i] << ": only the last issue may be cut short";
      }
      EXPECT_LE(issues[i].second, 30) << codes[i];
    }
    if (count == kMaxEntries) {
      // Over a hundred years of issues: 1999 is followed by 2000.
      ASSERT_GT(issues.size(), 12u * 11);
      // Index 119 is the twelfth month of the tenth year, December 1999, and index 120 the month
      // after it.
      EXPECT_EQ(issues[12 * 9 + 11].first, "99DecZK   ");
      EXPECT_EQ(issues[12 * 10].first, "00JanZK   ");
    }
  }
  EXPECT_EQ(sample::indexBytesOfCount(3, 1990, 0), "");
  EXPECT_EQ(sample::indexBytes(3, 1990, 0), "");
}

}  // namespace
}  // namespace zeph
