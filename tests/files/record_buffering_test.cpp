// Reading in runs and write-behind of record files: the same bytes as plain
// gets and puts, fewer calls into the storage, and nothing written after a
// failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "files/record_file.h"
#include "support/failure_of.h"
#include "support/faulty_storage.h"
#include "support/temp_dir.h"

namespace zeph {
namespace {

using test::failureOf;
using test::FaultyStorage;
using test::TempDir;

constexpr int kLength = 10;

std::string record(char mark) {
  return std::string(kLength, mark);
}

class RecordBufferingTest : public ::testing::Test {
 protected:
  TempDir dir;
  PosixStorage disk{dir.path().string()};
  FaultyStorage storage{disk};
};

TEST_F(RecordBufferingTest, RunsGiveTheSameRecordsAndTheSameEndAsGets) {
  // Seven records and a partial eighth, read in runs of three.
  dir.write("DATA.DAT", record('a') + record('b') + record('c') + record('d') + record('e') +
                            record('f') + record('g') + "xyz");
  RecordFile file(storage);
  file.open("DATA.DAT", kLength);
  std::string run;
  std::string seen;
  std::vector<int> counts;
  for (int first = 1; !file.atEnd();) {
    const int count = file.getRun(first, 3, run);
    counts.push_back(count);
    EXPECT_EQ(run.size(), static_cast<size_t>(count * kLength));
    seen += run;
    first += count;
  }
  EXPECT_EQ(counts, (std::vector<int>{3, 3, 1})) << "the partial record is none of them";
  EXPECT_EQ(seen, dir.read("DATA.DAT").substr(0, 70));

  // A file ending exactly with a run: the next run is empty and ends it.
  file.getRun(4, 3, run);
  EXPECT_FALSE(file.atEnd());
  EXPECT_EQ(file.getRun(8, 3, run), 0);
  EXPECT_TRUE(file.atEnd());

  // Going back, and reading records just put (held back or not), give the
  // file's bytes.
  EXPECT_EQ(file.getRun(2, 1, run), 1);
  EXPECT_EQ(run, record('b'));
  file.enableWriteBehind(3 * kLength);
  file.buffer() = record('Z');
  file.put(3);
  EXPECT_EQ(file.getRun(3, 2, run), 2);
  EXPECT_EQ(run, record('Z') + record('d'));
}

TEST_F(RecordBufferingTest, WriteBehindWritesRunsAndTheLastRewriteOfARecord) {
  RecordFile file(storage);
  file.open("OUT.DAT", kLength);
  file.enableWriteBehind(3 * kLength);
  for (char mark : std::string("abcde")) {
    file.buffer() = record(mark);
    file.put(mark - 'a' + 1);
  }
  // A record rewritten in place stays one write: only its last bytes count.
  for (char mark : std::string("pqr")) {
    file.buffer() = record(mark);
    file.put(5);
  }
  EXPECT_EQ(storage.writeCount(), 1) << "the first full run of three records";
  EXPECT_EQ(dir.read("OUT.DAT"), record('a') + record('b') + record('c'));
  file.flush();
  EXPECT_EQ(dir.read("OUT.DAT"),
            record('a') + record('b') + record('c') + record('d') + record('r'));
  EXPECT_EQ(storage.writeCount(), 2);

  // A put elsewhere, then reading and counting, see every record put.
  file.buffer() = record('s');
  file.put(2);
  EXPECT_EQ(file.recordCount(), 5);
  file.get(2);
  EXPECT_EQ(file.buffer(), record('s'));
  file.buffer() = record('t');
  file.put(6);
  file.close();
  EXPECT_EQ(dir.read("OUT.DAT"),
            record('a') + record('s') + record('c') + record('d') + record('r') + record('t'));
}

TEST_F(RecordBufferingTest, AfterAFailedWriteNothingHeldBackIsWrittenLater) {
  {
    RecordFile file(storage);
    file.open("OUT.DAT", kLength);
    file.enableWriteBehind(100 * kLength);
    file.buffer() = record('a');
    file.put(1);
    file.flush();
    file.buffer() = record('b');
    file.put(2);
    storage.failWriteAt(1);
    EXPECT_EQ(failureOf([&] { file.flush(); }), "Disk full");
    // The storage would take writes again, but what failed is gone.
    file.buffer() = record('c');
    file.put(3);
    // Dropped without close, as on the way out after a failure.
  }
  EXPECT_EQ(dir.read("OUT.DAT"), record('a'));
  EXPECT_EQ(storage.openFiles(), 0);
}

TEST_F(RecordBufferingTest, CloseWritesWhatIsHeldBackAndClosesEvenWhenThatFails) {
  RecordFile file(storage);
  file.open("OUT.DAT", kLength);
  file.enableWriteBehind(100 * kLength);
  file.buffer() = record('a');
  file.put(1);
  storage.failWriteAt(1, EIO);
  EXPECT_EQ(failureOf([&] { file.close(); }), "Device I/O error");
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(storage.openFiles(), 0);
  EXPECT_EQ(dir.read("OUT.DAT"), "");
}

}  // namespace
}  // namespace zeph
