// The combine without its screen: what planCombine finds out before
// anything changes, and what runCombine tells its watcher, in order.
#include "index/combine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/failure.h"
#include "files/memory_storage.h"
#include "support/failure_of.h"
#include "support/faulty_storage.h"
#include "support/index_fixture.h"

namespace zeph::test {
namespace {

using Op = FaultyStorage::Op;

// The number goes into the title alone, so entries of one issue can still be told apart when their
// bytes are compared.
TestEntry entry(const std::string& issue, int n) {
  return {issue, "Title " + std::to_string(n), "Author", "Line", "Two"};
}

// Every entry gets the same issue code, with titles counting from "Title 0"; a count of 0 gives an
// empty list.
std::vector<TestEntry> entriesOf(const std::string& issue, int count) {
  std::vector<TestEntry> out;
  for (int i = 0; i < count; ++i) out.push_back(entry(issue, i));
  return out;
}

// What a combine told, one word a step.
class Recorder : public CombineProgress {
 public:
  void merging() override { told.push_back("merging"); }
  // The number is kept as text so that both kinds of call stand in one list and their order can be
  // compared. Nothing empties the list, so each run needs a Recorder of its own.
  void afterMainRecord(int64_t merged) override { told.push_back(std::to_string(merged)); }
  void written() override { told.push_back("written"); }
  void replacing() override { told.push_back("replacing"); }
  std::vector<std::string> told;
};

// One storage is carried through all the steps, each setting up files for the next look, so their
// order matters.
TEST(CombineRulesTest, PlanFindsOutWhatKeepsACombineFromRunning) {
  MemoryStorage files;
  EXPECT_EQ(planCombine(files, "ZKRDB.DAT").check, CombineCheck::NoNewData);
  // Numbers without their holding file go with the look.
  files.setFile("TEMPZK.NUM", numberBytes({9502}));
  EXPECT_EQ(planCombine(files, "ZKRDB.DAT").check, CombineCheck::NoNewData);
  EXPECT_FALSE(files.hasFile("TEMPZK.NUM"));

  // 32767 entries and one new one would make 32768, one more than a signed 16-bit number can hold,
  // and the plan refuses it before any merging.
  files.setFile("ZKRDB.DAT", entryBytes(entriesOf("94JanZK", 32767)));
  files.setFile("TEMPZK.DAT", entryBytes({entry("95FebZK", 1)}));
  EXPECT_EQ(planCombine(files, "ZKRDB.DAT").check, CombineCheck::TooLarge);

  files.setFile("ZKRDB.DAT", entryBytes({entry("94JanZK", 1), entry("96JanZK", 2)}));
  files.setFile("TEMPZK.DAT", entryBytes({entry("97MarZK", 3), entry("95FebZK", 4)}));
  const CombinePlan plan = planCombine(files, "ZKRDB.DAT");
  EXPECT_EQ(plan.check, CombineCheck::Ready);
  // The order holds positions in the holding file, sorted by issue: 95Feb at position 1 goes
  // before 97Mar at position 0.
  EXPECT_EQ(plan.order, (std::vector<size_t>{1, 0}));
  EXPECT_TRUE(files.hasFile("TEMPZK.DAT")) << "looking changes nothing";
}

TEST(CombineRulesTest, RunTellsEachStepAndAFailureBeforeTheSwitchLeavesNothing) {
  MemoryStorage memory;
  // Faults strike only calls made through the wrapper; the checks below read the memory storage
  // directly.
  FaultyStorage files(memory);
  const std::string old = entryBytes({entry("94JanZK", 1), entry("96JanZK", 2)});
  memory.setFile("ZKRDB.DAT", old);
  memory.setFile("TEMPZK.DAT", entryBytes({entry("95FebZK", 3)}));

  Recorder failing;
  files.failAt(Op::Rename, 3, EIO);  // the new database's rename over the old
  const CombinePlan plan = planCombine(files, "ZKRDB.DAT");
  EXPECT_EQ(failureOf([&] { runCombine(files, "ZKRDB.DAT", plan, failing); }), "Device I/O error");
  files.clearFaults();
  // Two old records give "1" and "2" although three entries come out, so the new entry is not
  // counted. "replacing" is told before the rename that fails.
  EXPECT_EQ(failing.told, (std::vector<std::string>{"merging", "1", "2", "written", "replacing"}));
  EXPECT_TRUE(memory.bytesOf("ZKRDB.DAT") == old);
  EXPECT_TRUE(memory.hasFile("TEMPZK.DAT"));
  for (const char* name : {"TEMPZKDB.DAT", "TEMPZKDB.NUM", "TEMPZKDB.BAK", "TEMPZKBK.NUM"})
    EXPECT_FALSE(memory.hasFile(name)) << name;

  Recorder watcher;
  // The plan is made again from the files the failed run left, which shows they can still be
  // combined. The result counts the whole new database: two old entries and one added.
  EXPECT_EQ(runCombine(files, "ZKRDB.DAT", planCombine(files, "ZKRDB.DAT"), watcher), 3);
  EXPECT_EQ(watcher.told, failing.told);
  EXPECT_TRUE(memory.bytesOf("ZKRDB.DAT") ==
              entryBytes({entry("94JanZK", 1), entry("95FebZK", 3), entry("96JanZK", 2)}));
  // No number file was set up, so these numbers come from the issue codes, year then month: 95Feb
  // gives 9502.
  EXPECT_EQ(memory.bytesOf("ZKRDB.NUM"), numberBytes({9401, 9502, 9601}));
  EXPECT_FALSE(memory.hasFile("TEMPZK.DAT"));
  EXPECT_EQ(memory.bytesOf("ZKRDB.BAK"), old);
}

}  // namespace
}  // namespace zeph::test
