// The holding file: entries appended one at a time (data entry) or many at
// once (import), their numbers beside them, numbers left over never given
// to a new entry, and a batch that fails cut back byte for byte.
#include "index/holding_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "files/memory_storage.h"
#include "index/issue_numbers.h"
#include "support/failure_of.h"
#include "support/faulty_storage.h"
#include "support/index_fixture.h"

namespace zeph::test {
namespace {

using Op = FaultyStorage::Op;

const TestEntry kOct94{"94OctZK", "Autumn Layouts", "Edwin Tarrow", "Leaves", "Part one"};
const TestEntry kFeb95{"95FebZK", "Snow Plows", "Ann Lee", "Blades and wedges", "Part two"};

EntryTexts textsOf(const TestEntry& e) {
  return {e.issue, e.title, e.author, e.line1, e.line2};
}

class HoldingFileTest : public ::testing::Test {
 protected:
  void put(const std::string& records, const std::optional<std::string>& numbers) {
    memory.setFile("TEMPZK.DAT", records);
    if (numbers) memory.setFile("TEMPZK.NUM", *numbers);
  }
  std::vector<int16_t> numbers() {
    return readIssueNumbers(memory, "TEMPZK.DAT", StoredNumbers::Prefix);
  }
  MemoryStorage memory;
  FaultyStorage faulty{memory};
};

// Numbers past the last whole entry belong to entries that are gone:
// whether the new entry's own number is written or fails, it never has one
// of them, with or without entries before it.
TEST_F(HoldingFileTest, AnEntryNeverTakesANumberLeftOver) {
  struct Case {
    const char* name;
    std::string records;
    std::string numbers;
    std::vector<int16_t> written;  // the numbers after the append
    std::vector<int16_t> failed;   // after an append whose number failed
  };
  const Case cases[] = {
      {"no entries", "", numberBytes({8801, 8802}), {9999}, {9502}},
      {"more numbers than entries",
       kOct94.bytes(),
       numberBytes({9410, 8801, 8802}),
       {9410, 9999},
       {9410, 9502}},
      {"and a broken record",
       kOct94.bytes() + std::string(50, '#'),
       numberBytes({9410, 8801}),
       {9410, 9999},
       {9410, 9502}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool fails : {false, true}) {
      put(c.records, c.numbers);
      HoldingFile holding(faulty);
      if (fails) {
        faulty.failAt(Op::Write, 2, ENOSPC);  // the record goes, its number fails
        EXPECT_EQ(failureOf([&] { holding.append(textsOf(kFeb95), 9999); }), "Disk full");
        faulty.clearFaults();
      } else {
        EXPECT_EQ(holding.append(textsOf(kFeb95), 9999), 2 - (c.records.empty() ? 1 : 0));
      }
      holding.close();
      EXPECT_TRUE(memory.bytesOf("TEMPZK.DAT") ==
                  (c.records.empty() ? std::string() : kOct94.bytes()) + kFeb95.bytes());
      EXPECT_EQ(numbers(), fails ? c.failed : c.written);
      EXPECT_EQ(memory.openFiles(), 0);
    }
  }
}

// The batch leaves the numbers as appending one at a time would have left
// them; stopped at any step, both files are as they were, byte for byte.
TEST_F(HoldingFileTest, ABatchIsAllOrNothing) {
  const std::string records = kOct94.bytes() + std::string(50, '#');
  const std::string stored = numberBytes({9410, 8801, 8802});
  const std::string added = entryBytes({kFeb95, kFeb95});
  const std::vector<std::optional<int16_t>> addedNumbers{int16_t{9502}, std::nullopt};

  put(records, stored);
  HoldingFileBatch whole(faulty);
  EXPECT_EQ(whole.lookAtEntries(), 1);
  whole.append(added, addedNumbers, [] {});
  EXPECT_TRUE(memory.bytesOf("TEMPZK.DAT") == kOct94.bytes() + added);
  EXPECT_EQ(memory.bytesOf("TEMPZK.NUM"), numberBytes({9410, 9502, 9502}));

  struct Stop {};
  for (int stopAt = 1; stopAt <= 5; ++stopAt) {
    SCOPED_TRACE("stopped at step " + std::to_string(stopAt));
    put(records, stored);
    HoldingFileBatch batch(faulty);
    batch.lookAtEntries();
    int steps = 0;
    EXPECT_THROW(batch.append(added, addedNumbers,
                              [&] {
                                if (++steps == stopAt) throw Stop{};
                              }),
                 Stop);
    EXPECT_TRUE(batch.writing());
    EXPECT_EQ(batch.stage(), stopAt <= 3 ? "writing TEMPZK.NUM" : "writing TEMPZK.DAT");
    batch.putBack();
    EXPECT_TRUE(memory.bytesOf("TEMPZK.DAT") == records);
    EXPECT_EQ(memory.bytesOf("TEMPZK.NUM"), stored);
    EXPECT_EQ(memory.openFiles(), 0);
  }
}

}  // namespace
}  // namespace zeph::test
