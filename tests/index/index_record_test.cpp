// The layout of an index entry: five space-padded fields in 190 bytes.
#include "index/index_record.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace zeph {
namespace {

using test::TempDir;

class IndexRecordTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Members are built in the order they are declared, so dir must stay above storage, which takes
  // its path.
  PosixStorage storage{dir.path().string()};
};

// The widths 10, 30, 30, 80 and 40 add up to 190, which puts the fields at offsets 0, 10, 40, 70
// and 150.
TEST_F(IndexRecordTest, FieldsArePaddedOrCutToTheirWidthsInRecordOrder) {
  RecordFile file(storage);
  const FieldLayout fields = openIndexFile(file, "TEMPZK.DAT");
  const std::string title30 = "Thirty characters of the title";
  ASSERT_EQ(title30.size(), 30u);
  writeEntry(
      file, fields,
      {makeIssueCode("95Feb"), title30 + "!", "A. Author", std::string(80, 'd'), "Line two"});
  // Records are numbered from 1. The file is closed before its bytes are read back through the
  // directory.
  file.put(1);
  file.close();

  const std::string bytes = dir.read("TEMPZK.DAT");
  ASSERT_EQ(bytes.size(), 190u);
  EXPECT_EQ(bytes.substr(0, 10), "95FebZK   ");
  EXPECT_EQ(bytes.substr(10, 30), title30) << "a 31st character is cut";
  EXPECT_EQ(bytes.substr(40, 30), "A. Author" + std::string(21, ' '));
  EXPECT_EQ(bytes.substr(70, 80), std::string(80, 'd'));
  EXPECT_EQ(bytes.substr(150, 40), "Line two" + std::string(32, ' '));
}

TEST_F(IndexRecordTest, IssueCodeIsTheFirstFiveCharactersAndZK) {
  EXPECT_EQ(makeIssueCode("95Feb"), "95FebZK");
  EXPECT_EQ(makeIssueCode("95February"), "95FebZK");
  // A code shorter than five characters is not padded before the ZK.
  EXPECT_EQ(makeIssueCode("9"), "9ZK");
}

// The end shows only after a get past the last record, so three records take a fourth get. atEnd
// must be asked before readEntry, or that empty get would count as an entry.
TEST_F(IndexRecordTest, ThreeEntriesAreReadWithFourGetsInFullWidth) {
  std::string bytes;
  for (char mark : std::string("abc")) bytes += std::string(190, mark);
  dir.write("ZKRDB.DAT", bytes);
  RecordFile file(storage);
  const FieldLayout fields = openIndexFile(file, "ZKRDB.DAT");
  EntryTexts entry;
  int gets = 0;
  std::string marks;
  for (int n = 1;; ++n) {
    file.get(n);
    ++gets;
    if (file.atEnd()) break;
    readEntry(file, fields, entry);
    // Record n starts at byte (n - 1) * 190, so record 2 starts at byte 190, the first "b".
    EXPECT_EQ(entry[kLine1], std::string(80, bytes[static_cast<size_t>(n - 1) * 190]));
    marks += entry[kIssueCode][0];
  }
  EXPECT_EQ(marks, "abc");
  EXPECT_EQ(gets, 4);
  // The loop ends before a fourth readEntry, so entry still holds the third record, its fields at
  // full width.
  EXPECT_EQ(entry[kIssueCode].size(), 10u);
  EXPECT_EQ(entry[kLine2].size(), 40u);
}

}  // namespace
}  // namespace zeph
