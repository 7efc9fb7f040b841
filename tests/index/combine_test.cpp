// The combine without its screen: what planCombine finds out before
// anything changes, and what runCombine tells its watcher, in order.
#include "index/combine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "files/memory_storage.h"
#include "index/holding_file.h"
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

// A combine run as the screen runs it, on files that end with the process
// at a chosen file operation: from that one on, no operation is done, and
// each fails instead, so that what the program does on its way out of a
// failure changes nothing either (as a process that has ended does not).
class Stops {
 public:
  explicit Stops(MemoryStorage& memory) : memory_(memory), files_(memory) {
    files_.before = [this](Op op, int n) {
      ++done_;
      if (stopAt_ > 0 && done_ == stopAt_) stopped_ = true;
      if (kindAt_ > 0 && op == kind_ && n == kindAt_) stopped_ = true;
      if (stopped_) throw Failure("stopped");
    };
  }
  Storage& files() { return files_; }
  // Stops at the n-th operation from now (from 1); 0: never.
  void stopAt(int n) {
    done_ = 0;
    stopAt_ = n;
    kindAt_ = 0;
    stopped_ = false;
  }
  // Stops at the n-th operation of a kind (from 1) since these files were
  // made.
  void stopAt(Op kind, int n) {
    kind_ = kind;
    kindAt_ = n;
  }
  int done() const { return done_; }
  bool stopped() const { return stopped_; }
  // A new start of the program: nothing is open, and what a stopped
  // combine left is finished.
  void restart() {
    stopAt(0);
    memory_.closeAll();
    finishStoppedCombine(files_, "ZKRDB.DAT");
  }

 private:
  MemoryStorage& memory_;
  FaultyStorage files_;
  int done_ = 0;
  int stopAt_ = 0;
  Op kind_ = Op::Open;
  int kindAt_ = 0;
  bool stopped_ = false;
};

struct Typed {
  TestEntry entry;
  int16_t number;
};

// Data entry's way: each entry appended with its number.
void type(Storage& files, const std::vector<Typed>& entries) {
  HoldingFile holding(files);
  for (const Typed& t : entries)
    holding.append({t.entry.issue, t.entry.title, t.entry.author, t.entry.line1, t.entry.line2},
                   t.number);
  holding.close();
}

// One combine through the screen's calls, on files that stop as `stops`
// is told; true when it was stopped.
bool combineOn(MemoryStorage& memory, Stops& stops) {
  CombineProgress quiet;
  try {
    const CombinePlan plan = planCombine(stops.files(), "ZKRDB.DAT");
    if (plan.check == CombineCheck::Ready) runCombine(stops.files(), "ZKRDB.DAT", plan, quiet);
  } catch (const Failure&) {
    if (!stops.stopped()) throw;
  }
  memory.closeAll();
  return stops.stopped();
}

// One combine stopped at operation `stop` (0: never); returns the
// operations it did.
int combineStoppedAt(MemoryStorage& memory, int stop) {
  Stops stops(memory);
  stops.stopAt(stop);
  combineOn(memory, stops);
  return stops.done();
}

// The merge as the user expects it, computed without the program: each
// typed entry, in ascending number (equal ones as typed), goes before the
// first database entry of a higher number, or at the end.
std::vector<Typed> expectedMerge(const std::vector<Typed>& database, std::vector<Typed> typed) {
  std::stable_sort(typed.begin(), typed.end(),
                   [](const Typed& a, const Typed& b) { return a.number < b.number; });
  std::vector<std::vector<Typed>> before(database.size() + 1);
  for (const Typed& t : typed) {
    size_t at = 0;
    while (at < database.size() && database[at].number <= t.number) ++at;
    before[at].push_back(t);
  }
  std::vector<Typed> out;
  for (size_t i = 0; i <= database.size(); ++i) {
    out.insert(out.end(), before[i].begin(), before[i].end());
    if (i < database.size()) out.push_back(database[i]);
  }
  return out;
}

std::string recordsOf(const std::vector<Typed>& entries) {
  std::string bytes;
  for (const Typed& t : entries) bytes += t.entry.bytes();
  return bytes;
}

std::string numbersOf(const std::vector<Typed>& entries) {
  std::vector<int> numbers;
  for (const Typed& t : entries) numbers.push_back(t.number);
  return numberBytes(numbers);
}

// Two combines in a row, each stopped at any of its file operations, with
// entries typed after each (one of them the same, byte for byte and number
// for number, as one already combined: typed twice, it is there twice), then
// a combine to its end: the database is the merge of the first one and
// every typed entry, each once.
TEST(CombineStopsTest, TwoStoppedCombinesInARowPutEachTypedEntryInOnce) {
  const Typed old1{entry("93DecZK", 1), 9312}, old2{entry("94JanZK", 2), 9401};
  const Typed newEntry{entry("94JanZK", 3), 9401};
  const Typed later3{entry("93DecZK", 4), 9312}, later4{entry("94FebZK", 5), 9402};
  const std::vector<Typed> first = {old1, old2};
  const std::vector<Typed> typedFirst = {newEntry};
  const std::vector<Typed> typedSecond = {later3, newEntry};
  const std::vector<Typed> typedLast = {later4};
  std::vector<Typed> everyTyped = typedFirst;
  everyTyped.insert(everyTyped.end(), typedSecond.begin(), typedSecond.end());
  everyTyped.insert(everyTyped.end(), typedLast.begin(), typedLast.end());
  const std::vector<Typed> expected = expectedMerge(first, everyTyped);

  MemoryStorage start;
  start.setFile("ZKRDB.DAT", recordsOf(first));
  start.setFile("ZKRDB.NUM", numbersOf(first));
  type(start, typedFirst);
  MemoryStorage whole = start;
  const int firstOps = combineStoppedAt(whole, 0);
  ASSERT_GT(firstOps, 10);

  int runs = 0;
  for (int i = 1; i <= firstOps + 1; ++i) {
    MemoryStorage afterFirst = start;
    combineStoppedAt(afterFirst, i <= firstOps ? i : 0);
    Stops(afterFirst).restart();
    type(afterFirst, typedSecond);
    MemoryStorage probe = afterFirst;
    const int secondOps = combineStoppedAt(probe, 0);
    for (int j = 1; j <= secondOps + 1; ++j) {
      SCOPED_TRACE("the first combine stopped at operation " + std::to_string(i) +
                   ", the second at " + std::to_string(j) + " (past the last: not stopped)");
      MemoryStorage files = afterFirst;
      combineStoppedAt(files, j <= secondOps ? j : 0);
      Stops(files).restart();
      type(files, typedLast);
      combineStoppedAt(files, 0);
      ASSERT_EQ(files.bytesOf("ZKRDB.DAT"), recordsOf(expected));
      ASSERT_EQ(files.bytesOf("ZKRDB.NUM"), numbersOf(expected));
      for (const char* gone : {"TEMPZK.DAT", "TEMPZK.NUM", "TEMPZKDB.DAT", "TEMPZKDB.NUM",
                               "TEMPZKDB.BAK", "TEMPZKBK.NUM"})
        ASSERT_FALSE(files.hasFile(gone)) << gone;
      ++runs;
    }
  }
  EXPECT_GT(runs, 200);
}

// Three combines in a row: the database holds Old1 (9312) and Old2
// (9401), the holding file New (9401).  The first combine stops after
// ZKRDB.DAT is replaced, before TEMPZK.DAT is removed; after a new start,
// Later3 is typed; the second combine stops while it writes TEMPZKDB.DAT;
// the third runs to its end.  New is in the database once.
TEST(CombineStopsTest, AStopAfterTheSwitchThenOneWhileWritingLeaveNewOnce) {
  const Typed old1{entry("93DecZK", 1), 9312}, old2{entry("94JanZK", 2), 9401};
  const Typed newEntry{entry("94JanZK", 3), 9401}, later3{entry("93DecZK", 4), 9312};
  MemoryStorage files;
  files.setFile("ZKRDB.DAT", recordsOf({old1, old2}));
  files.setFile("ZKRDB.NUM", numbersOf({old1, old2}));
  type(files, {newEntry});

  {
    Stops first(files);
    first.stopAt(Op::Remove, 1);  // the removal of TEMPZK.DAT
    ASSERT_TRUE(combineOn(files, first));
  }
  EXPECT_EQ(files.bytesOf("ZKRDB.DAT"), recordsOf({old1, old2, newEntry}));
  EXPECT_TRUE(files.hasFile("TEMPZK.DAT"));
  // The sign that the holding file is in the database: its numbers wait.
  ASSERT_TRUE(files.hasFile("TEMPZKDB.NUM"));
  EXPECT_EQ(files.bytesOf("TEMPZKDB.NUM"), numbersOf({old1, old2, newEntry}));
  // The new start finishes it: the holding file goes, the numbers come.
  Stops(files).restart();
  EXPECT_FALSE(files.hasFile("TEMPZK.DAT"));
  EXPECT_FALSE(files.hasFile("TEMPZK.NUM"));
  EXPECT_FALSE(files.hasFile("TEMPZKDB.NUM"));
  EXPECT_EQ(files.bytesOf("ZKRDB.NUM"), numbersOf({old1, old2, newEntry}));

  type(files, {later3});
  {
    Stops second(files);
    second.stopAt(Op::Write, 2);  // the first write of TEMPZKDB.DAT
    ASSERT_TRUE(combineOn(files, second));
  }
  EXPECT_TRUE(files.hasFile("TEMPZKDB.DAT"));
  EXPECT_EQ(files.bytesOf("ZKRDB.BAK"), recordsOf({old1, old2, newEntry}));
  EXPECT_EQ(files.bytesOf("ZKRDBBAK.NUM"), numbersOf({old1, old2, newEntry}));
  Stops(files).restart();

  combineStoppedAt(files, 0);
  EXPECT_EQ(files.bytesOf("ZKRDB.DAT"), recordsOf({old1, later3, old2, newEntry}));
  EXPECT_EQ(files.bytesOf("ZKRDB.NUM"), numbersOf({old1, later3, old2, newEntry}));
  EXPECT_FALSE(files.hasFile("TEMPZK.DAT"));
}

// Entries added before the program starts again (an import from the
// command line) or by data entry, beside a combine stopped after its
// switch: the holding file already combined goes first, and the new
// entries, even one the same as a combined one, are combined once.
TEST(CombineStopsTest, AddingToTheHoldingFileFinishesASwitchedCombineFirst) {
  const Typed old1{entry("93DecZK", 1), 9312}, newEntry{entry("94JanZK", 3), 9401};
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "an import" : "data entry");
    MemoryStorage files;
    files.setFile("ZKRDB.DAT", recordsOf({old1}));
    type(files, {newEntry});
    {
      Stops first(files);
      first.stopAt(Op::Remove, 1);
      ASSERT_TRUE(combineOn(files, first));
    }
    ASSERT_TRUE(files.hasFile("TEMPZKDB.NUM"));
    if (batch) {
      HoldingFileBatch add(files);
      EXPECT_EQ(add.lookAtEntries(), 0);
      const std::vector<std::optional<int16_t>> numbers = {int16_t{9401}};
      add.append(newEntry.entry.bytes(), numbers, [] {});
    } else {
      type(files, {newEntry});
    }
    EXPECT_EQ(files.bytesOf("TEMPZK.DAT"), recordsOf({newEntry}));
    EXPECT_EQ(files.bytesOf("TEMPZK.NUM"), numbersOf({newEntry}));
    EXPECT_FALSE(files.hasFile("TEMPZKDB.NUM"));
    EXPECT_EQ(files.bytesOf("ZKRDB.NUM"), numbersOf({old1, newEntry}));
    Stops(files).restart();
    combineStoppedAt(files, 0);
    EXPECT_EQ(files.bytesOf("ZKRDB.DAT"), recordsOf({old1, newEntry, newEntry}));
  }
}

}  // namespace
}  // namespace zeph::test
