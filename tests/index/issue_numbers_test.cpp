#include "index/issue_numbers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/failure.h"
#include "support/failure_of.h"
#include "support/faulty_storage.h"
#include "support/index_fixture.h"
#include "support/temp_dir.h"

namespace zeph {
namespace {

using test::entryBytes;
using test::failureOf;
using test::FaultyStorage;
using test::filesOf;
using test::numberBytes;
using test::TempDir;
using test::TestEntry;

// Entries that differ only in their issue codes.
std::string entriesWithCodes(const std::vector<std::string>& codes) {
  std::vector<TestEntry> entries;
  for (const std::string& code : codes) entries.push_back({code, "Title", "Author", "Line", "Two"});
  return entryBytes(entries);
}

TEST(IssueNumberTest, CodesGiveYearAndMonth) {
  const struct {
    const char* code;
    std::optional<int16_t> number;
  } cases[] = {
      {"95Feb", 9502},          {"95FEB", 9502},         {"95feb", 9502},
      {"95fEb", 9502},          {"95February", 9502},    {"95FebZK   ", 9502},
      {"94Oct", 9410},          {"99Dec", 9912},         {"00Jan", 1},
      {"95F", std::nullopt},    {"95Fe", std::nullopt},  {"", std::nullopt},
      {" 95Feb", std::nullopt}, {"9Feb5", std::nullopt}, {"95Fbe", std::nullopt},
      {"95-Feb", std::nullopt}, {"FebZK", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(issueNumberFromCode(c.code), c.number) << c.code;
}

TEST(IssueNumberTest, NumbersFileStandsBesideItsIndexFile) {
  EXPECT_EQ(issueNumberFileName("TEMPZK.DAT"), "TEMPZK.NUM");
  EXPECT_EQ(issueNumberFileName("ZKRDB.DAT"), "ZKRDB.NUM");
  EXPECT_EQ(issueNumberFileName("TEMPZKDB.DAT"), "TEMPZKDB.NUM");
}

class IssueNumberFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  PosixStorage posix{dir.path().string()};
  FaultyStorage storage{posix};
};

// Three entries: one of 95Feb, one whose code cannot be read, one of 94Nov.
const std::vector<std::string> kCodes = {"95FebZK", "Spring", "94novZK"};

TEST_F(IssueNumberFileTest, StoredNumbersAreUsedWhereTheyBelongAndDerivedOnesElsewhere) {
  const struct {
    const char* what;
    std::vector<std::string> codes;
    std::optional<std::string> numbers;  // the numbers file, when there is one
    StoredNumbers use;
    std::vector<int16_t> expected;
  } cases[] = {
      {"no numbers file", kCodes, std::nullopt, StoredNumbers::Prefix, {9502, 9502, 9411}},
      {"first code unreadable", {"Spring", "95Mar"}, std::nullopt, StoredNumbers::Whole, {0, 9503}},
      {"prefix shorter", kCodes, numberBytes({9612}), StoredNumbers::Prefix, {9612, 9612, 9411}},
      {"prefix exact", kCodes, numberBytes({1, 2, 3}), StoredNumbers::Prefix, {1, 2, 3}},
      {"prefix longer", kCodes, numberBytes({1, 2, 3, 4, 5}), StoredNumbers::Prefix, {1, 2, 3}},
      {"prefix of odd length",
       kCodes,
       numberBytes({1, 2}) + "\x07",
       StoredNumbers::Prefix,
       {1, 2, 9411}},
      {"prefix empty", kCodes, "", StoredNumbers::Prefix, {9502, 9502, 9411}},
      {"whole exact", kCodes, numberBytes({1, 2, 3}), StoredNumbers::Whole, {1, 2, 3}},
      {"whole shorter", kCodes, numberBytes({1, 2}), StoredNumbers::Whole, {9502, 9502, 9411}},
      {"whole longer", kCodes, numberBytes({1, 2, 3, 4}), StoredNumbers::Whole, {9502, 9502, 9411}},
      {"whole of odd length",
       kCodes,
       numberBytes({1, 2, 3}) + "\x07",
       StoredNumbers::Whole,
       {9502, 9502, 9411}},
      {"no entries", {}, numberBytes({1}), StoredNumbers::Prefix, {}},
  };
  for (const auto& c : cases) {
    TempDir fresh;
    PosixStorage files(fresh.path().string());
    fresh.write("DATA.DAT", entriesWithCodes(c.codes));
    if (c.numbers) fresh.write("DATA.NUM", *c.numbers);
    const auto before = filesOf(fresh);
    EXPECT_EQ(readIssueNumbers(files, "DATA.DAT", c.use), c.expected) << c.what;
    EXPECT_EQ(filesOf(fresh), before) << c.what;
  }
}

// The number of one record is the one the whole list gives it, whatever the
// mix of stored numbers, readable and unreadable codes; runs of unreadable
// codes longer than one read of the codes are among them.
TEST_F(IssueNumberFileTest, OneRecordsNumberIsTheOneTheWholeListGivesIt) {
  std::mt19937 random(7);
  for (int round = 0; round < 60; ++round) {
    const int records = static_cast<int>(random() % (round < 50 ? 12 : 1300));
    std::vector<std::string> codes;
    const int readable = round % 3 == 0 ? 2 : 60;  // percent of readable codes
    for (int r = 0; r < records; ++r)
      codes.push_back(static_cast<int>(random() % 100) < readable
                          ? std::to_string(10 + random() % 80) + "Mar"
                          : "Spring");
    dir.write("DATA.DAT", entriesWithCodes(codes) + (round % 2 ? "partial" : ""));
    std::vector<int> stored;
    const int storedCount = static_cast<int>(random() % (records + 3));
    for (int n = 0; n < storedCount; ++n) stored.push_back(static_cast<int>(random() % 9999));
    if (round % 4 == 1) {
      std::filesystem::remove(dir.file("DATA.NUM"));
    } else {
      dir.write("DATA.NUM", numberBytes(stored) + (round % 5 == 0 ? "\x01" : ""));
    }
    for (StoredNumbers use : {StoredNumbers::Prefix, StoredNumbers::Whole}) {
      const std::vector<int16_t> all = readIssueNumbers(storage, "DATA.DAT", use);
      ASSERT_EQ(all.size(), static_cast<size_t>(records));
      for (int r = 0; r <= records + 1; ++r) {
        const int16_t expected = r >= 1 && r <= records ? all[static_cast<size_t>(r - 1)] : 0;
        ASSERT_EQ(readIssueNumber(storage, "DATA.DAT", use, r), expected)
            << "round " << round << ", record " << r;
      }
    }
  }
  EXPECT_EQ(storage.openFiles(), 0);
}

TEST_F(IssueNumberFileTest, ReadingCountsWholeRecordsOnlyAndCreatesNothing) {
  EXPECT_TRUE(readIssueNumbers(storage, "TEMPZK.DAT", StoredNumbers::Prefix).empty());
  EXPECT_TRUE(filesOf(dir).empty());

  // A record cut short at the end of the file is no entry, and its number
  // is not one either.
  dir.write("TEMPZK.DAT", entriesWithCodes({"95Jan", "95Feb"}).substr(0, 190 + 100));
  dir.write("TEMPZK.NUM", numberBytes({7, 8}));
  EXPECT_EQ(readIssueNumbers(storage, "TEMPZK.DAT", StoredNumbers::Prefix),
            std::vector<int16_t>{7});
  EXPECT_EQ(readIssueNumbers(storage, "TEMPZK.DAT", StoredNumbers::Whole),
            std::vector<int16_t>{9501});
  EXPECT_EQ(storage.openFiles(), 0);
}

TEST_F(IssueNumberFileTest, WritingKeepsEveryNumberBesideItsRecord) {
  const struct {
    const char* what;
    std::optional<std::string> numbers;  // the numbers file before
    StoredNumbers use;
    int record;
    int number;
    std::string expected;  // the numbers file after
  } cases[] = {
      {"first number of a new file fills the earlier ones", std::nullopt, StoredNumbers::Prefix, 3,
       9612, numberBytes({9502, 9502, 9612})},
      {"next number after the stored ones", numberBytes({1, 2}), StoredNumbers::Prefix, 3, 9612,
       numberBytes({1, 2, 9612})},
      {"a gap is filled (an unreadable code takes the number before)", numberBytes({1}),
       StoredNumbers::Prefix, 3, 9612, numberBytes({1, 1, 9612})},
      {"a stored number is changed in place", numberBytes({1, 2, 3}), StoredNumbers::Prefix, 2,
       9612, numberBytes({1, 9612, 3})},
      {"numbers of records that are gone are cut off", numberBytes({1, 2, 3, 4, 5}),
       StoredNumbers::Prefix, 2, 9612, numberBytes({1, 9612, 3})},
      {"half a number is replaced", numberBytes({1, 2}) + "\x07", StoredNumbers::Prefix, 3, 9612,
       numberBytes({1, 2, 9612})},
      {"half a number is cut off", numberBytes({1, 2}) + "\x07", StoredNumbers::Prefix, 1, 9612,
       numberBytes({9612, 2})},
      {"a whole file is changed in place", numberBytes({1, 2, 3}), StoredNumbers::Whole, 1, 9612,
       numberBytes({9612, 2, 3})},
      {"a new whole file holds every number", std::nullopt, StoredNumbers::Whole, 2, 9612,
       numberBytes({9502, 9612, 9411})},
      {"a whole file of another length is made anew", numberBytes({1, 2, 3, 4}),
       StoredNumbers::Whole, 2, 9612, numberBytes({9502, 9612, 9411})},
      {"a short whole file is made anew", numberBytes({1}), StoredNumbers::Whole, 3, 9612,
       numberBytes({9502, 9502, 9612})},
  };
  for (const auto& c : cases) {
    TempDir fresh;
    PosixStorage files(fresh.path().string());
    const std::string data = entriesWithCodes(kCodes);
    fresh.write("TEMPZK.DAT", data);
    if (c.numbers) fresh.write("TEMPZK.NUM", *c.numbers);
    writeIssueNumber(files, "TEMPZK.DAT", c.use, c.record, static_cast<int16_t>(c.number));
    EXPECT_EQ(fresh.read("TEMPZK.NUM"), c.expected) << c.what;
    EXPECT_EQ(fresh.read("TEMPZK.DAT"), data) << c.what;
  }
}

TEST_F(IssueNumberFileTest, OnlyRecordsThatExistGetNumbers) {
  dir.write("TEMPZK.DAT", entriesWithCodes({"95Jan"}));
  for (int record : {0, 2})
    EXPECT_THROW(writeIssueNumber(storage, "TEMPZK.DAT", StoredNumbers::Prefix, record, 1),
                 std::logic_error)
        << record;
  EXPECT_FALSE(dir.exists("TEMPZK.NUM"));
}

TEST_F(IssueNumberFileTest, ANewNumbersFileIsNeverMadeThroughASymbolicLink) {
  dir.write("TEMPZK.DAT", entriesWithCodes({"95Jan"}));
  ASSERT_EQ(::symlink("ELSEWHERE.BIN", dir.file("TEMPZK.NUM").c_str()), 0);
  EXPECT_EQ(
      failureOf([&] { writeIssueNumber(storage, "TEMPZK.DAT", StoredNumbers::Prefix, 1, 1); }),
      "Path/File access error");
  EXPECT_FALSE(dir.exists("ELSEWHERE.BIN"));
  EXPECT_EQ(storage.openFiles(), 0);
}

TEST_F(IssueNumberFileTest, AWholeFileLeftHalfMadeIsNotUsed) {
  // The numbers are written first and the file cut to its length last, so
  // when the cut fails the file still has the wrong length and the derived
  // numbers stand.
  dir.write("ZKRDB.DAT", entriesWithCodes(kCodes));
  dir.write("ZKRDB.NUM", numberBytes({1, 2, 3, 4}));
  storage.failAt(FaultyStorage::Op::Truncate, 1, EIO);
  EXPECT_EQ(failureOf([&] { writeIssueNumber(storage, "ZKRDB.DAT", StoredNumbers::Whole, 1, 5); }),
            "Device I/O error");
  EXPECT_EQ(readIssueNumbers(storage, "ZKRDB.DAT", StoredNumbers::Whole),
            (std::vector<int16_t>{9502, 9502, 9411}));
  EXPECT_EQ(storage.openFiles(), 0);

  // A failed write of a stored number leaves the others as they were.
  dir.write("ZKRDB.NUM", numberBytes({1, 2, 3}));
  storage.failWriteAt(1);
  EXPECT_EQ(failureOf([&] { writeIssueNumber(storage, "ZKRDB.DAT", StoredNumbers::Whole, 2, 5); }),
            "Disk full");
  EXPECT_EQ(dir.read("ZKRDB.NUM"), numberBytes({1, 2, 3}));
}

}  // namespace
}  // namespace zeph
