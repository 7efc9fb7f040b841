/*
 * Drives RecordFile against real files in a temporary directory and compares the bytes that end up
 * on disk. The usual path is open, then get or put by record number counted from one, with the
 * record passing through one shared buffer that field and setField view by way of a FieldLayout.
 * Expected run-time failures are caught by failureOf and compared as message text, while misuse by
 * the program is expected as std::logic_error. Where calls have to be counted or made to fail, a
 * FaultyStorage is laid over the plain storage and handed to the RecordFile in its place.
 */
#include "files/record_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/failure.h"
#include "support/failure_of.h"
#include "support/faulty_storage.h"
#include "support/temp_dir.h"

namespace zeph {
namespace {

using test::failureOf;
using test::FaultyStorage;
using test::TempDir;

// The sum of the field widths 10 + 30 + 30 + 80 + 40 used by the layouts below. entryBytes has to
// build exactly this many bytes, or the records after the first would be shifted.
constexpr int kEntryLength = 190;

// 190 bytes of one index entry, each field filled with its own letter.
std::string entryBytes(char mark) {
  // Each entry uses five letters in a row, so 'a' gives a to e and 'f' gives f to j. Entries whose
  // marks are five apart share no letter, and a record read at a wrong offset shows up at once.
  return std::string(10, mark) + std::string(30, static_cast<char>(mark + 1)) +
         std::string(30, static_cast<char>(mark + 2)) +
         std::string(80, static_cast<char>(mark + 3)) +
         std::string(40, static_cast<char>(mark + 4));
}

class RecordFileTest : public ::testing::Test {
 protected:
  // Declared before storage, which is initialised from its path; members are built in the order of
  // declaration and destroyed in reverse.
  TempDir dir;
  PosixStorage storage{dir.path().string()};
};

TEST_F(RecordFileTest, OpenCreatesAMissingFileWhoseFirstGetIsAZeroRecordAtEnd) {
  RecordFile file(storage);
  file.open("ZKRDB.DAT", kEntryLength);
  EXPECT_TRUE(dir.exists("ZKRDB.DAT"));
  EXPECT_EQ(dir.read("ZKRDB.DAT"), "");
  // An empty file is not at its end right after open: atEnd is the outcome of a get, so a loop
  // that tests it first still makes one get.
  EXPECT_FALSE(file.atEnd());

  file.buffer().assign(kEntryLength, 'x');  // left over from an earlier record
  // Reading past the end is no failure. It sets atEnd and clears the whole buffer, so nothing of
  // an earlier record can be taken for data.
  file.get(1);
  EXPECT_TRUE(file.atEnd());
  EXPECT_EQ(file.buffer(), std::string(kEntryLength, '\0'));
  EXPECT_EQ(file.recordCount(), 0);
}

TEST_F(RecordFileTest, OpenReadNeverCreatesAFileAndNeverWrites) {
  RecordFile file(storage);
  EXPECT_EQ(failureOf([&] { file.openRead("ZKRDB.DAT", kEntryLength); }), "Path/File access error");
  EXPECT_FALSE(dir.exists("ZKRDB.DAT"));

  dir.write("zkrdb.dat", entryBytes('a'));  // found whatever its letter case
  // The same object is opened again after the failed openRead, so a failure must leave it usable.
  file.openRead("ZKRDB.DAT", kEntryLength);
  file.get(1);
  EXPECT_EQ(file.buffer(), entryBytes('a'));
  // Any failure will do here; only its absence, which failureOf reports as "(no failure)", would
  // be wrong.
  EXPECT_NE(failureOf([&] { file.put(2); }), "(no failure)");
  file.close();
  EXPECT_EQ(dir.read("zkrdb.dat"), entryBytes('a'));
}

TEST_F(RecordFileTest, ReadsEveryEntryThenOneZeroRecordAtEnd) {
  dir.write("ZKRDB.DAT", entryBytes('a') + entryBytes('f') + entryBytes('k'));
  RecordFile file(storage);
  file.open("ZKRDB.DAT", kEntryLength);
  EXPECT_EQ(file.recordCount(), 3);

  // The readers' loop: test atEnd before each get, count what is not atEnd.
  std::vector<std::string> entries;
  int n = 0;
  while (!file.atEnd()) {
    file.get(++n);
    if (!file.atEnd()) entries.push_back(file.buffer());
  }
  // Three gets find records and the fourth finds the end, so n finishes one above the number of
  // entries. This is why the loop tests atEnd again after the get.
  EXPECT_EQ(n, 4);
  EXPECT_EQ(entries, (std::vector<std::string>{entryBytes('a'), entryBytes('f'), entryBytes('k')}));
  EXPECT_EQ(file.buffer(), std::string(kEntryLength, '\0'));

  file.get(2);  // a whole record read again clears atEnd
  EXPECT_FALSE(file.atEnd());
  EXPECT_EQ(file.buffer(), entryBytes('f'));
}

TEST_F(RecordFileTest, PartialLastRecordIsKeptAndFilledWithZeros) {
  dir.write("TEMPZK.DAT", entryBytes('a') + std::string(50, 'p'));
  RecordFile file(storage);
  file.open("TEMPZK.DAT", kEntryLength);
  // The file has 240 bytes, and 240 / 190 counts one whole record. The 50 bytes left over are not
  // counted, though get(2) still delivers them.
  EXPECT_EQ(file.recordCount(), 1);
  file.get(2);
  // atEnd is set although the buffer holds data, so a loop that drops records read at the end also
  // drops a partial one.
  EXPECT_TRUE(file.atEnd());
  EXPECT_EQ(file.buffer(), std::string(50, 'p') + std::string(140, '\0'));
}

TEST_F(RecordFileTest, PutWritesInPlaceAndPastTheEndExtendsTheFile) {
  dir.write("TEMPZK.DAT", entryBytes('a') + entryBytes('f'));
  RecordFile file(storage);
  file.open("TEMPZK.DAT", kEntryLength);

  file.buffer() = entryBytes('k');
  file.put(1);
  EXPECT_EQ(dir.read("TEMPZK.DAT"), entryBytes('k') + entryBytes('f'));

  file.buffer() = entryBytes('p');
  // Record 4 starts at byte 3 * 190 = 570 while the file has only 380 bytes. The skipped record 3
  // must read as zeros, and it counts as a record from then on.
  file.put(4);
  EXPECT_EQ(dir.read("TEMPZK.DAT"),
            entryBytes('k') + entryBytes('f') + std::string(kEntryLength, '\0') + entryBytes('p'));
  EXPECT_EQ(file.recordCount(), 4);
}

TEST_F(RecordFileTest, RecordNumbersBelowOneFail) {
  dir.write("ZKRDB.DAT", entryBytes('a'));
  RecordFile file(storage);
  file.open("ZKRDB.DAT", kEntryLength);
  // Record numbers start at one, so zero is the nearest bad value; -32768 is the lowest 16-bit
  // integer. A number let through would give a negative byte offset.
  for (int n : {0, -1, -32768}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(failureOf([&] { file.get(n); }), "Bad record number");
    EXPECT_EQ(failureOf([&] { file.put(n); }), "Bad record number");
  }
  EXPECT_EQ(dir.read("ZKRDB.DAT"), entryBytes('a'));
}

// Records far out in a file with long records: the byte offset is past what
// 32 bits hold.
TEST_F(RecordFileTest, OffsetsAreComputedInSixtyFourBits) {
  // Notes the offset of each read before passing it on, so the test sees the computed position
  // without needing a file of that size.
  struct OffsetRecorder : FaultyStorage {
    using FaultyStorage::FaultyStorage;
    size_t read(FileHandle h, uint64_t offset, void* data, size_t size) override {
      offsets.push_back(offset);
      return FaultyStorage::read(h, offset, data, size);
    }
    std::vector<uint64_t> offsets;
  } recorder(storage);
  RecordFile file(recorder);
  file.open("BIG.DAT", 100000);
  file.get(30000);
  EXPECT_TRUE(file.atEnd());
  // Record 30000 starts at 29999 * 100000 = 2,999,900,000, above the signed 32-bit limit of
  // 2,147,483,647. The single element also shows that a get past the end makes exactly one read.
  EXPECT_EQ(recorder.offsets, std::vector<uint64_t>{29999ull * 100000ull});
}

struct SetFieldCase {
  // Index into the layout, counted from zero.
  int field;
  std::string text;
  // What field() returns afterwards: always the full width of the field, padding included.
  std::string stored;
};

TEST_F(RecordFileTest, SetFieldPadsWithSpacesOrCutsToTheWidth) {
  // Exactly 30 characters, the width of field 1, so this text is stored without padding and
  // anything added to it is cut off.
  const std::string title30 = "The Fine Art of Tuning Valve S";
  const SetFieldCase cases[] = {
      {0, "95FebZK", "95FebZK   "},
      {1, title30 + "ets", title30},  // 35-character title
      {1, title30, title30},
      {1, title30 + "!", title30},
      {4, "", std::string(40, ' ')},
      {3, "\xC9\xCD\xBB", "\xC9\xCD\xBB" + std::string(77, ' ')},  // bytes kept as they are
  };
  RecordFile file(storage);
  file.open("TEMPZK.DAT", kEntryLength);
  // The fields start at bytes 0, 10, 40, 70 and 150.
  FieldLayout entry = file.fields({10, 30, 30, 80, 40});
  for (const SetFieldCase& c : cases) {
    SCOPED_TRACE(c.text);
    // A filler that occurs in none of the texts, so a byte written outside the field, or one left
    // unpadded inside it, is noticed.
    file.buffer().assign(kEntryLength, '#');
    file.setField(entry, c.field, c.text);
    EXPECT_EQ(file.field(entry, c.field), c.stored);
    // The neighbours keep their bytes.
    const auto offset = static_cast<size_t>(entry.offset(c.field));
    // For field 3 the offset is 70 and the width 80, which leaves 70 filler bytes before it and
    // 190 - 70 - 80 = 40 after it.
    const auto width = static_cast<size_t>(entry.width(c.field));
    EXPECT_EQ(file.buffer().substr(0, offset), std::string(offset, '#'));
    EXPECT_EQ(file.buffer().substr(offset + width),
              std::string(kEntryLength - offset - width, '#'));
  }
}

TEST_F(RecordFileTest, FieldsAreReadInFullWidthAfterAGet) {
  dir.write("ZKRDB.DAT", "95FebZK   " + std::string(180, 'x'));
  RecordFile file(storage);
  file.open("ZKRDB.DAT", kEntryLength);
  FieldLayout entry = file.fields({10, 30, 30, 80, 40});
  file.get(1);
  // The padding comes back with the text; field() does not trim, so callers that compare codes
  // must allow for the spaces.
  EXPECT_EQ(file.field(entry, 0), "95FebZK   ");
  EXPECT_EQ(file.field(entry, 4), std::string(40, 'x'));
}

TEST_F(RecordFileTest, TwoLayoutsAreViewsOfTheSameBytes) {
  RecordFile file(storage);
  file.open("Infotxt.DAT", 66);
  FieldLayout slot = file.fields({2, 12, 25, 25, 2});
  // Covers only 14 of the 66 bytes: a layout may be shorter than the record. It splits the first
  // integer into its two bytes.
  FieldLayout head = file.fields({1, 1, 12});
  FieldLayout whole = file.fields({66});
  file.buffer().assign(66, '\0');

  // 9502 is 0x251E and is stored low byte first, as 1E 25. Replacing byte 1 with 26 below makes it
  // 0x261E.
  file.setField(slot, 0, encodeInt(9502));
  file.setField(slot, 1, "INFOZK01.DAT");
  file.setField(head, 1, "\x26");  // the high byte of the integer, through the other layout
  EXPECT_EQ(decodeInt(file.field(slot, 0)), 0x261E);
  EXPECT_EQ(file.field(head, 2), "INFOZK01.DAT");
  EXPECT_EQ(file.field(whole, 0).substr(0, 14), "\x1E\x26INFOZK01.DAT");

  file.put(1);
  EXPECT_EQ(dir.read("Infotxt.DAT"), file.buffer());
}

TEST_F(RecordFileTest, LayoutFaultsAreProgramBugs) {
  RecordFile file(storage);
  file.open("TEMPZK.DAT", kEntryLength);
  // These widths add up to 191, one byte more than the record. The layout is refused when it is
  // made, before any field is used; the next line fits exactly.
  EXPECT_THROW(file.fields({10, 30, 30, 80, 41}), std::logic_error);
  EXPECT_NO_THROW(file.fields({10, 30, 30, 80, 40}));

  FieldLayout entry = file.fields({10, 30});
  // The two fields have indexes 0 and 1, so these are the nearest values outside on either side.
  for (int index : {-1, 2}) {
    SCOPED_TRACE(index);
    EXPECT_THROW(file.field(entry, index), std::logic_error);
    EXPECT_THROW(file.setField(entry, index, "x"), std::logic_error);
  }
  // A layout of a file with longer records does not fit this buffer.
  RecordFile wide(storage);
  wide.open("WIDE.DAT", 300);
  // Field 1 covers bytes 100 to 299, valid for the wide file but past the 190-byte buffer of the
  // other. The bounds must therefore be checked against the buffer at each use, not only when the
  // layout is made.
  FieldLayout longLayout = wide.fields({100, 200});
  EXPECT_THROW(file.field(longLayout, 1), std::logic_error);
  EXPECT_THROW(file.setField(longLayout, 1, "x"), std::logic_error);
}

TEST_F(RecordFileTest, GetAndPutOnAClosedFileAreProgramBugs) {
  RecordFile never(storage);
  EXPECT_FALSE(never.isOpen());
  EXPECT_THROW(never.get(1), std::logic_error);
  EXPECT_THROW(never.put(1), std::logic_error);

  RecordFile closed(storage);
  closed.open("ZKRDB.DAT", kEntryLength);
  EXPECT_TRUE(closed.isOpen());
  closed.close();
  EXPECT_FALSE(closed.isOpen());
  EXPECT_THROW(closed.get(1), std::logic_error);
  EXPECT_THROW(closed.put(1), std::logic_error);
  // Closing twice is harmless, so cleanup code need not ask isOpen first.
  EXPECT_NO_THROW(closed.close());
}

TEST_F(RecordFileTest, FilesAreClosedByCloseAllReopenAndTheDestructor) {
  // Declared outside the block so that it outlives the record files, whose destructors close their
  // handles through it.
  FaultyStorage counting(storage);
  {
    RecordFile database(counting);
    RecordFile holding(counting);
    database.open("ZKRDB.DAT", kEntryLength);
    holding.open("TEMPZK.DAT", kEntryLength);
    holding.open("TEMPZK.DAT", kEntryLength);  // opening again closes the first one
    // Three opens but two files: the second open of holding gave back its first handle.
    EXPECT_EQ(counting.openFiles(), 2);

    counting.closeAll();
    // The record files were not told of closeAll, yet isOpen must reflect what the storage knows.
    EXPECT_FALSE(database.isOpen());
    EXPECT_FALSE(holding.isOpen());
    EXPECT_THROW(database.get(1), std::logic_error);

    // Handles are never reused, so a file opened now is not mistaken for
    // one that closeAll took away.
    RecordFile later(counting);
    later.open("ZKRDB.DAT", kEntryLength);
    EXPECT_FALSE(database.isOpen());
    EXPECT_TRUE(later.isOpen());
    database.open("ZKRDB.DAT", kEntryLength);
    EXPECT_EQ(counting.openFiles(), 2);
  }
  EXPECT_EQ(counting.openFiles(), 0);
}

TEST_F(RecordFileTest, ReadOnlyFileCanBeReadButNotWritten) {
  // File permissions do not stop root, so the put below would succeed and the test would mean
  // nothing.
  if (geteuid() == 0) GTEST_SKIP() << "root writes to any file";
  dir.write("ZKRDB.DAT", entryBytes('a'));
  ASSERT_EQ(chmod(dir.file("ZKRDB.DAT").c_str(), 0444), 0);
  RecordFile file(storage);
  // Opening succeeds without write permission; the refusal comes only with the first put.
  file.open("ZKRDB.DAT", kEntryLength);
  file.get(1);
  EXPECT_EQ(file.buffer(), entryBytes('a'));
  EXPECT_EQ(failureOf([&] { file.put(2); }), "Permission denied");
  EXPECT_EQ(dir.read("ZKRDB.DAT"), entryBytes('a'));
}

TEST_F(RecordFileTest, DiskFullKeepsTheRecordsWrittenBefore) {
  FaultyStorage faulty(storage);
  // Without write-behind each put is one write, so the third write is the put of record 3.
  faulty.failWriteAt(3, ENOSPC);
  RecordFile file(faulty);
  file.open("INFOZK01.DAT", kEntryLength);
  file.buffer() = entryBytes('a');
  file.put(1);
  file.buffer() = entryBytes('f');
  file.put(2);
  file.buffer() = entryBytes('k');
  EXPECT_EQ(failureOf([&] { file.put(3); }), "Disk full");
  file.close();
  EXPECT_EQ(dir.read("INFOZK01.DAT"), entryBytes('a') + entryBytes('f'));
}

TEST_F(RecordFileTest, AFailingCloseIsAnOrdinaryFailureAndTheFileIsClosedAllTheSame) {
  using Op = FaultyStorage::Op;
  struct Case {
    const char* name;
    int failingWriteError;  // 0: the last write goes through
    const char* message;    // the first failure
  };
  const Case cases[] = {
      {"CloseAlone", 0, "Device I/O error"},
      {"LastWriteThenClose", ENOSPC, "Disk full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyStorage faulty(storage);
    RecordFile file(faulty);
    file.open("INFOZK01.DAT", kEntryLength);
    // Keeps the put in memory, so the first write happens inside close. That lets one close meet
    // two failures, and the earlier one must be reported.
    file.enableWriteBehind(4 * kEntryLength);
    file.buffer() = entryBytes('a');
    file.put(1);
    if (c.failingWriteError != 0) faulty.failWriteAt(1, c.failingWriteError);
    faulty.failAt(Op::Close, 1, EIO);
    EXPECT_EQ(failureOf([&] { file.close(); }), c.message);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(faulty.openFiles(), 0);
    EXPECT_NO_THROW(file.close()) << "closed once";
  }

  // Dropped without close on the way out of a failure: the close that fails
  // in the destructor is not thrown out of it.
  FaultyStorage faulty(storage);
  {
    RecordFile file(faulty);
    file.open("INFOZK01.DAT", kEntryLength);
    faulty.failAt(Op::Close, 1, EIO);
  }
  // The destructor did try to close, once. Had the failure escaped from it, the program would have
  // been terminated.
  EXPECT_EQ(faulty.count(Op::Close), 1);
  EXPECT_EQ(faulty.openFiles(), 0);
}

TEST_F(RecordFileTest, CutToWholeRecordsDropsAPartialRecordAtTheEnd) {
  using Op = FaultyStorage::Op;
  FaultyStorage faulty(storage);
  RecordFile file(faulty);

  dir.write("INFOZK01.DAT", entryBytes('a') + entryBytes('f'));
  file.open("INFOZK01.DAT", kEntryLength);
  EXPECT_EQ(file.cutToWholeRecords(), 2);
  EXPECT_EQ(faulty.count(Op::Truncate), 0) << "a file of whole records is left alone";

  // What write-behind holds is written first, the part of a record after it
  // is cut off.
  dir.write("INFOZK01.DAT", entryBytes('a') + entryBytes('f') + std::string(50, 'p'));
  file.enableWriteBehind(4 * kEntryLength);
  file.buffer() = entryBytes('k');
  file.put(1);
  // The held record replaces record 1, then the length of 430 bytes is cut to 380.
  EXPECT_EQ(file.cutToWholeRecords(), 2);
  EXPECT_EQ(dir.read("INFOZK01.DAT"), entryBytes('k') + entryBytes('f'));

  dir.write("INFOZK01.DAT", entryBytes('a') + "partial");
  faulty.failAt(Op::Truncate, 1, EIO);
  EXPECT_EQ(failureOf([&] { file.cutToWholeRecords(); }), "Device I/O error");
  EXPECT_EQ(dir.read("INFOZK01.DAT"), entryBytes('a') + "partial");
  // The injected failure applies to one call only. The failed cut left the file and its handle as
  // they were, so the same call now works.
  EXPECT_EQ(file.cutToWholeRecords(), 1);
  EXPECT_EQ(dir.read("INFOZK01.DAT"), entryBytes('a'));
}

TEST_F(RecordFileTest, OpenFailureIsTheFailureOfTheFile) {
  FaultyStorage faulty(storage);
  faulty.failOpenOf("ZKRDB.DAT", EMFILE);
  RecordFile file(faulty);
  // Opened in lower case although the fault is set for the upper-case name; the error must arrive
  // all the same.
  EXPECT_EQ(failureOf([&] { file.open("zkrdb.dat", kEntryLength); }), "Too many files");
  EXPECT_FALSE(file.isOpen());
}

TEST_F(RecordFileTest, CreateEmptyMakesOrCutsTheFile) {
  dir.write("TEMPZK.DAT", entryBytes('a'));
  createEmpty(storage, "TEMPZK.DAT");
  createEmpty(storage, "INFOZK02.DAT");
  EXPECT_EQ(dir.read("TEMPZK.DAT"), "");
  EXPECT_TRUE(dir.exists("INFOZK02.DAT"));
  EXPECT_EQ(dir.read("INFOZK02.DAT"), "");
}

struct IntCase {
  int16_t value;
  std::string bytes;
};

TEST(EncodeIntTest, LowByteFirstTwosComplement) {
  // The lengths are given explicitly because a zero byte would otherwise end the literal. For
  // example -2 is 0xFFFE, stored as FE FF, and -32768 is 0x8000, stored as 00 80.
  const IntCase cases[] = {
      {9502, std::string("\x1E\x25", 2)},  {0, std::string("\0\0", 2)},
      {1, std::string("\x01\0", 2)},       {256, std::string("\0\x01", 2)},
      {-1, std::string("\xFF\xFF", 2)},    {-2, std::string("\xFE\xFF", 2)},
      {32767, std::string("\xFF\x7F", 2)}, {-32768, std::string("\0\x80", 2)},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(encodeInt(c.value), c.bytes);
    EXPECT_EQ(decodeInt(c.bytes), c.value);
    // Only the first two bytes count, so a longer string decodes to the same value.
    EXPECT_EQ(decodeInt(c.bytes + "rest of the field"), c.value);
  }
}

TEST(EncodeIntTest, DecodeOfFewerThanTwoBytesFails) {
  for (std::string text : {std::string(), std::string("\x1E")}) {
    SCOPED_TRACE(text.size());
    EXPECT_EQ(failureOf([&] { decodeInt(text); }), "Illegal function call");
  }
}

}  // namespace
}  // namespace zeph
