/*
 * Exercises PosixStorage against real temporary directories and checks the messages its failures
 * carry. Tests in the StorageTest fixture act through storage and then look at the disk through
 * dir or listing(), so that a result does not rest on the storage's own word. Two kinds of failure
 * are kept apart: what the system refuses comes back as message text through failureOf, while a
 * handle that is not open throws std::logic_error. The later tests also watch symbolic links,
 * permissions, the process's descriptors and the identity of a file behind an open handle.
 */
#include "files/storage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/failure.h"
#include "support/failure_of.h"
#include "support/temp_dir.h"

namespace zeph {
namespace {

using test::failureOf;
using test::TempDir;

class StorageTest : public ::testing::Test {
 protected:
  // Sorted because directory_iterator promises no order; tests compare the result with a whole
  // expected list, which also catches a stray file left behind.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Sizes the buffer from the handle, then cuts it to the count that read returned, so a short
  // read gives a shorter string and not one padded with zero bytes.
  std::string readAll(FileHandle h) {
    std::string bytes(storage.size(h), '\0');
    bytes.resize(storage.read(h, 0, bytes.data(), bytes.size()));
    return bytes;
  }

  // Must stay declared before storage: members are initialised in declaration order and storage is
  // built from dir.path(). Destruction runs the other way, so storage goes while the directory
  // object still exists.
  TempDir dir;
  PosixStorage storage{dir.path().string()};
};

TEST(FailureMessageTest, SystemErrorsBecomeTheProgramsMessages) {
  const struct {
    int error;
    const char* message;
  } cases[] = {
      {ENOSPC, "Disk full"},
      {EDQUOT, "Disk full"},
      {EFBIG, "Disk full"},
      {EACCES, "Permission denied"},
      {EPERM, "Permission denied"},
      {EROFS, "Permission denied"},
      {ENOENT, "Path/File access error"},
      {ENOTDIR, "Path/File access error"},
      {EISDIR, "Path/File access error"},
      {ENAMETOOLONG, "Path/File access error"},
      {ELOOP, "Path/File access error"},
      {EMFILE, "Too many files"},
      {ENFILE, "Too many files"},
      {EIO, "Device I/O error"},
      {EBADF, "Device I/O error"},
      {0, "Device I/O error"},
  };
  // Several errors share one message, and 0, which is no error at all, falls to "Device I/O error"
  // along with EIO and EBADF.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(failureMessage(c.error), c.message);
  }
}

TEST_F(StorageTest, NamesThatAreNotPlainNamesAreRefused) {
  dir.write("A.DAT", "kept");
  // copy and rename appear twice, with the bad name once as target and once as source. The other
  // argument is a plain name, so the refusal can only be due to the name under test.
  const std::vector<std::function<void(const std::string&)>> operations = {
      [&](const std::string& n) { storage.open(n); },
      [&](const std::string& n) { storage.openAppend(n); },
      [&](const std::string& n) { storage.createEmpty(n); },
      [&](const std::string& n) { storage.exists(n); },
      [&](const std::string& n) { storage.resolve(n); },
      [&](const std::string& n) { storage.remove(n); },
      [&](const std::string& n) { storage.copy("A.DAT", n); },
      [&](const std::string& n) { storage.copy(n, "B.DAT"); },
      [&](const std::string& n) { storage.rename("A.DAT", n); },
      [&](const std::string& n) { storage.rename(n, "B.DAT"); },
  };
  // The last name is built with its length, 5 + 1 + 1 = 7, to keep the zero byte inside it.
  // Without the length the string would end at the zero and become the valid name A.DAT.
  const std::string names[] = {
      "", ".", "..", "SUB/A.DAT", "../A.DAT", "/etc/passwd", std::string("A.DAT\0X", 7)};
  for (const std::string& name : names) {
    for (size_t i = 0; i < operations.size(); ++i) {
      SCOPED_TRACE(name + " operation " + std::to_string(i));
      EXPECT_EQ(failureOf([&] { operations[i](name); }), "Bad file name");
    }
  }
  // After 7 names times 10 operations nothing was created, removed or emptied, so a refusal comes
  // before any effect on the disk.
  EXPECT_EQ(listing(), std::vector<std::string>{"A.DAT"});
  EXPECT_EQ(dir.read("A.DAT"), "kept");
}

TEST_F(StorageTest, NamesAreFoundWhateverTheirLetterCase) {
  dir.write("zkrdb.dat", "entries");
  // The result is the spelling found on disk, not the one asked for.
  EXPECT_EQ(storage.resolve("ZKRDB.DAT"), "zkrdb.dat");
  EXPECT_TRUE(storage.exists("ZKRDB.DAT"));
  FileHandle h = storage.open("ZKRDB.DAT");
  EXPECT_EQ(readAll(h), "entries");
  storage.close(h);

  // A missing file is created under the name the program uses.
  EXPECT_EQ(storage.resolve("TEMPZK.DAT"), "TEMPZK.DAT");
  // Resolving a missing name creates nothing; the open on the next line does.
  EXPECT_FALSE(storage.exists("TEMPZK.DAT"));
  storage.close(storage.open("TEMPZK.DAT"));
  EXPECT_EQ(listing(), (std::vector<std::string>{"TEMPZK.DAT", "zkrdb.dat"}));

  // Empties the file found under the other letter case; a second file beside it would make the
  // count below 3.
  storage.createEmpty("ZKRDB.DAT");
  EXPECT_EQ(dir.read("zkrdb.dat"), "");
  EXPECT_EQ(listing().size(), 2u);
}

TEST_F(StorageTest, ExactNameWinsThenTheFirstInSortedOrder) {
  dir.write("aBC.DAT", "second");
  dir.write("Abc.dat", "first");
  // Neither file matches exactly, so byte order decides: "Abc.dat" sorts before "aBC.DAT" because
  // 'A' is 65 and 'a' is 97.
  EXPECT_EQ(storage.resolve("ABC.DAT"), "Abc.dat");
  EXPECT_EQ(storage.resolve("abc.dat"), "Abc.dat");
  // The exact name is taken although "Abc.dat" sorts before it.
  EXPECT_EQ(storage.resolve("aBC.DAT"), "aBC.DAT");
  // Only the letters A to Z are folded.
  dir.write("\x80.DAT", "C cedilla");
  // In code page 437 bytes 0x80 and 0x87 are the capital and small C cedilla. They are not folded
  // together, so the name counts as missing and comes back as asked.
  EXPECT_EQ(storage.resolve("\x87.DAT"), "\x87.DAT");
}

TEST_F(StorageTest, ReadAndWriteAtByteOffsets) {
  FileHandle h = storage.open("DATA.DAT");
  // Writing past the end of an empty file fills the gap with zero bytes: 5 of them and 3 written
  // make the size 8.
  storage.write(h, 5, "abc", 3);
  EXPECT_EQ(storage.size(h), 8u);
  EXPECT_EQ(readAll(h), std::string("\0\0\0\0\0abc", 8));

  char bytes[10] = {};
  // Ten bytes are asked for, but only offsets 6 and 7 exist in the 8-byte file, so the count is 2.
  // A read at or past the end returns 0 and is no failure.
  EXPECT_EQ(storage.read(h, 6, bytes, sizeof bytes), 2u);
  EXPECT_EQ(std::string(bytes, 2), "bc");
  EXPECT_EQ(storage.read(h, 8, bytes, sizeof bytes), 0u);
  EXPECT_EQ(storage.read(h, 1ull << 62, bytes, sizeof bytes), 0u);

  // Overwriting two bytes at the start leaves the rest and the length of 8 as they were.
  storage.write(h, 0, "xy", 2);
  EXPECT_EQ(readAll(h), std::string("xy\0\0\0abc", 8));
  storage.close(h);
  EXPECT_EQ(dir.read("DATA.DAT"), std::string("xy\0\0\0abc", 8));
}

TEST_F(StorageTest, AppendHandleWritesAtTheEnd) {
  dir.write("LOG.DAT", "old");
  FileHandle h = storage.openAppend("log.dat");
  // The offset is ignored on an append handle. If it were honoured, "old" would become "new" and
  // then "erw".
  storage.write(h, 0, "new", 3);
  storage.write(h, 0, "er", 2);
  storage.close(h);
  EXPECT_EQ(dir.read("LOG.DAT"), "oldnewer");
}

TEST_F(StorageTest, HandlesAreNeverReusedAndClosedOnesAreProgramBugs) {
  FileHandle first = storage.open("A.DAT");
  storage.close(first);
  FileHandle second = storage.open("A.DAT");
  EXPECT_NE(first, second);
  EXPECT_FALSE(storage.isOpen(first));
  EXPECT_TRUE(storage.isOpen(second));

  char byte = 0;
  // Three sorts of bad handle: one closed earlier, zero, and a number that was not handed out.
  for (FileHandle bad : {first, FileHandle{0}, FileHandle{12345}}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(storage.read(bad, 0, &byte, 1), std::logic_error);
    EXPECT_THROW(storage.write(bad, 0, &byte, 1), std::logic_error);
    EXPECT_THROW(storage.size(bad), std::logic_error);
    EXPECT_THROW(storage.close(bad), std::logic_error);
  }

  FileHandle third = storage.openAppend("B.DAT");
  storage.closeAll();
  EXPECT_FALSE(storage.isOpen(second));
  EXPECT_FALSE(storage.isOpen(third));
  EXPECT_THROW(storage.size(second), std::logic_error);
  // Handle numbers keep rising after closeAll, so a stale handle cannot come to mean a newly
  // opened file.
  EXPECT_GT(storage.open("A.DAT"), third);
}

TEST_F(StorageTest, CopyRenameAndRemoveWorkOnWholeFiles) {
  std::string big(200000, '\0');
  // The pattern repeats every 251 bytes, which does not divide the usual block sizes: 4096 leaves
  // a remainder of 80. A block copied twice, dropped or swapped therefore shows up in the
  // comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  dir.write("ZKRDB.DAT", big);
  dir.write("zkrdb.bak", "an older and longer backup than it should be");

  storage.copy("ZKRDB.DAT", "ZKRDB.BAK");  // replaces the backup whatever its case
  EXPECT_EQ(dir.read("zkrdb.bak"), big);
  storage.copy("zkrdb.dat", "ZKRDB.DAT");  // onto itself: nothing is lost
  EXPECT_EQ(dir.read("ZKRDB.DAT"), big);

  dir.write("TEMPZKDB.DAT", "combined");
  // The rename replaces an existing target, and its source is found whatever its letter case.
  storage.rename("tempzkdb.dat", "ZKRDB.DAT");
  EXPECT_EQ(dir.read("ZKRDB.DAT"), "combined");
  EXPECT_FALSE(storage.exists("TEMPZKDB.DAT"));

  storage.remove("ZKRDB.BAK");
  EXPECT_FALSE(storage.exists("ZKRDB.BAK"));
  EXPECT_EQ(listing(), std::vector<std::string>{"ZKRDB.DAT"});
}

TEST_F(StorageTest, MissingFilesAndDirectoriesFailWithPathFileAccessError) {
  std::filesystem::create_directory(dir.path() / "LPT1.PRN");
  // Building a storage on a missing directory is not itself a failure; the operations on it are
  // what fail.
  PosixStorage nowhere((dir.path() / "missing").string());
  const std::vector<std::function<void()>> operations = {
      [&] { storage.copy("NONE.DAT", "B.DAT"); }, [&] { storage.rename("NONE.DAT", "B.DAT"); },
      [&] { storage.remove("NONE.DAT"); },        [&] { storage.open("LPT1.PRN"); },
      [&] { storage.openAppend("lpt1.prn"); },    [&] { storage.createEmpty("LPT1.PRN"); },
      [&] { nowhere.open("ZKRDB.DAT"); },         [&] { nowhere.createEmpty("ZKRDB.DAT"); },
      [&] { storage.openRead("NONE.DAT"); },
  };
  for (size_t i = 0; i < operations.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(failureOf(operations[i]), "Path/File access error");
  }
  // The failed copy and rename left no target behind.
  EXPECT_FALSE(storage.exists("B.DAT"));
  EXPECT_FALSE(storage.exists("NONE.DAT")) << "reading creates nothing";
}

TEST_F(StorageTest, AFileOpenedForReadingIsNeverWritten) {
  dir.write("ZKRDB.DAT", "entries");
  FileHandle h = storage.openRead("zkrdb.dat");
  EXPECT_EQ(readAll(h), "entries");
  EXPECT_EQ(failureOf([&] { storage.write(h, 0, "x", 1); }), "Permission denied");
  EXPECT_EQ(failureOf([&] { storage.truncate(h, 0); }), "Permission denied");
  storage.close(h);
  EXPECT_EQ(dir.read("ZKRDB.DAT"), "entries");
}

TEST_F(StorageTest, TruncateCutsOrLengthensAndSyncForcesOut) {
  FileHandle h = storage.open("INFOZK01.DAT");
  storage.write(h, 0, "abcdefghij", 10);
  storage.truncate(h, 4);
  EXPECT_EQ(readAll(h), "abcd");
  // Lengthening after the cut must give zero bytes; the old "ef" at offsets 4 and 5 must not
  // reappear.
  storage.truncate(h, 6);
  EXPECT_EQ(readAll(h), std::string("abcd\0\0", 6));
  // 2 to the power 63 does not fit a signed 64-bit file offset. It is reported with the message
  // that EFBIG has, and the file keeps its 6 bytes, as the read after closing shows.
  EXPECT_EQ(failureOf([&] { storage.truncate(h, 1ull << 63); }), "Disk full");
  storage.sync(h);
  // On POSIX systems syncing a file does not promise that its directory entry reaches the disk,
  // hence the separate call. The test can only tell that both calls succeed.
  storage.syncDirectory();
  storage.close(h);
  EXPECT_EQ(dir.read("INFOZK01.DAT"), std::string("abcd\0\0", 6));
  EXPECT_THROW(storage.truncate(h, 0), std::logic_error);
  EXPECT_THROW(storage.sync(h), std::logic_error);
  PosixStorage nowhere((dir.path() / "missing").string());
  EXPECT_EQ(failureOf([&] { nowhere.syncDirectory(); }), "Path/File access error");
}

// A file the program creates or empties is never written through a
// symbolic link, and a missing file is never created at a dangling link's
// target; a link to an existing file may be opened, read and written in
// place.
TEST_F(StorageTest, SymbolicLinksAreNeverCreatedOrEmptiedThrough) {
  // A directory of its own, so that the link targets lie outside the one the storage works in.
  TempDir outside;
  outside.write("precious", "keep me");
  dir.write("A.DAT", "source");
  namespace fs = std::filesystem;
  fs::create_symlink(outside.file("precious"), dir.file("INFOZK01.DAT"));
  fs::create_symlink(outside.file("nothing"), dir.file("INFOZK02.DAT"));   // dangling
  fs::create_symlink(outside.file("precious"), dir.file("infozk03.dat"));  // found for INFOZK03.DAT
  // Taken with the links in place; the same listing afterwards shows that no link was removed and
  // no file added.
  const std::vector<std::string> listed = listing();

  struct Case {
    const char* name;
    bool dangling;
  };
  for (const Case& c :
       {Case{"INFOZK01.DAT", false}, Case{"INFOZK02.DAT", true}, Case{"INFOZK03.DAT", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(storage.isSymlink(c.name));
    EXPECT_EQ(failureOf([&] { storage.createEmpty(c.name); }), "Path/File access error");
    EXPECT_EQ(failureOf([&] { storage.copy("A.DAT", c.name); }), "Path/File access error");
    // open and openAppend create a missing file, so a dangling link would have them create its
    // target; they must refuse it. With an existing target there is nothing to create, and opening
    // is allowed.
    if (c.dangling) {
      EXPECT_EQ(failureOf([&] { storage.open(c.name); }), "Path/File access error");
      EXPECT_EQ(failureOf([&] { storage.openAppend(c.name); }), "Path/File access error");
    } else {
      FileHandle h = storage.open(c.name);
      EXPECT_EQ(readAll(h), "keep me");
      storage.close(h);
    }
  }
  EXPECT_EQ(outside.read("precious"), "keep me");
  EXPECT_FALSE(outside.exists("nothing"));
  EXPECT_EQ(listing(), listed);
  EXPECT_FALSE(storage.isSymlink("A.DAT"));
  EXPECT_FALSE(storage.isSymlink("NONE.DAT"));

  // Rewritten in place and appended to through a link: the file it names.
  FileHandle h = storage.open("INFOZK01.DAT");
  // Through the first link "keep me" becomes "Keep me"; the append through infozk03.dat then adds
  // "!".
  storage.write(h, 0, "K", 1);
  storage.close(h);
  h = storage.openAppend("infozk03.dat");
  storage.write(h, 0, "!", 1);
  storage.close(h);
  EXPECT_EQ(outside.read("precious"), "Keep me!");
  EXPECT_TRUE(storage.isSymlink("INFOZK01.DAT"));
}

TEST_F(StorageTest, ReadOnlyFilesAndDirectories) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes to any file";
  dir.write("ZKRDB.DAT", "entries");
  ASSERT_EQ(chmod(dir.file("ZKRDB.DAT").c_str(), 0444), 0);
  // Opening a file that may not be written still gives a handle for reading, and the refusal comes
  // at the write. openAppend, of use only for writing, is refused at once.
  FileHandle h = storage.open("ZKRDB.DAT");
  EXPECT_EQ(readAll(h), "entries");
  EXPECT_EQ(failureOf([&] { storage.write(h, 7, "x", 1); }), "Permission denied");
  EXPECT_EQ(failureOf([&] { storage.openAppend("ZKRDB.DAT"); }), "Permission denied");
  storage.close(h);

  // In a directory that may not be written, a missing file cannot be made.
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  EXPECT_EQ(failureOf([&] { storage.open("TEMPZK.DAT"); }), "Permission denied");
  // Restored because removing entries needs write permission on the directory. The check before it
  // is an EXPECT, which does not leave the test on failure, so this line is still reached.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  EXPECT_EQ(dir.read("ZKRDB.DAT"), "entries");
}

// The descriptors this process has open (Linux's /proc/self/fd, less the
// one that reads it); empty where there is no such listing.
std::set<int> openDescriptors() {
  std::set<int> fds;
  std::error_code error;
  // The scan lists its own descriptor too. That one is closed when the loop ends, so F_GETFD then
  // fails on it and erase_if drops it. With the error argument an unreadable directory gives an
  // empty loop and no exception.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error))
    fds.insert(std::stoi(entry.path().filename().string()));
  std::erase_if(fds, [](int fd) { return fcntl(fd, F_GETFD) == -1; });
  return fds;
}

// The status flags of descriptor `fd` as /proc/self/fdinfo tells them.
int descriptorFlags(int fd) {
  // Read from here because F_GETFL does not report O_CLOEXEC, whereas fdinfo does. The value is
  // octal, so "0100" means 64; -1 tells that no flags were found.
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
  for (std::string word; info >> word;)
    if (word == "flags:") {
      std::string octal;
      info >> octal;
      return std::stoi(octal, nullptr, 8);
    }
  return -1;
}

TEST_F(StorageTest, OpeningToReadARegularFileNeverWaitsForWhatIsNone) {
  // A plain blocking open of a FIFO for reading waits until some process opens it for writing, and
  // here none does.
  ASSERT_EQ(mkfifo(dir.file("FIFO.DAT").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.file("DIR.DAT"));
  std::filesystem::create_symlink("/dev/null", dir.file("NULL.DAT"));
  std::filesystem::create_symlink("FIFO.DAT", dir.file("TOFIFO.DAT"));
  dir.write("ZKRDB.DAT", "entries");
  std::filesystem::create_symlink("ZKRDB.DAT", dir.file("LINK.DAT"));
  const std::set<int> before = openDescriptors();

  for (const char* name : {"FIFO.DAT", "DIR.DAT", "NULL.DAT", "TOFIFO.DAT", "fifo.dat"}) {
    SCOPED_TRACE(name);
    // Run aside with a deadline: an opening that waits for the FIFO's
    // writer fails the test, and is then let go by opening that writer.
    auto opening = std::async(std::launch::async, [&]() -> std::string {
      // Each outcome becomes a distinct string, so the comparison is made on the test's own thread
      // and a refusal cannot be mistaken for another failure. The name in the refusal is the one
      // asked for: "fifo.dat", not "FIFO.DAT".
      try {
        const FileHandle h = storage.openRegularRead(name);
        storage.close(h);
        return "(opened)";
      } catch (const NotRegularFile& refused) {
        return "refused " + refused.name() + ": " + refused.what();
      } catch (const Failure& failure) {
        return failure.what();
      }
    });
    // The future of std::async waits for its task when destroyed, so merely leaving the loop would
    // hang the test. Opening the writing end frees a reader stuck in open; O_NONBLOCK makes this
    // open fail, not wait, if no reader is there.
    if (opening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the opening waits";
      const int writer = ::open(dir.file("FIFO.DAT").c_str(), O_WRONLY | O_NONBLOCK);
      opening.wait();
      if (writer >= 0) ::close(writer);
      continue;
    }
    EXPECT_EQ(opening.get(), "refused " + std::string(name) + ": Device I/O error");
  }
  EXPECT_EQ(failureOf([&] { storage.openRegularRead("NONE.DAT"); }), "Path/File access error");
  EXPECT_FALSE(storage.exists("NONE.DAT")) << "reading creates nothing";
  // Nothing refused is left open.
  EXPECT_EQ(openDescriptors(), before);

  // A regular file, or a link to one, is opened for reading alone, its
  // descriptor an ordinary blocking one, closed on exec.
  for (const char* name : {"zkrdb.dat", "LINK.DAT"}) {
    SCOPED_TRACE(name);
    const FileHandle h = storage.openRegularRead(name);
    EXPECT_EQ(readAll(h), "entries");
    EXPECT_EQ(failureOf([&] { storage.write(h, 0, "x", 1); }), "Permission denied");
    const std::set<int> now = openDescriptors();
    std::vector<int> added;
    // The descriptors present now but not before are those the opening added, and there must be
    // exactly one. The handle is closed at the end of each round to keep that true for the next
    // name.
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                        std::back_inserter(added));
    // An empty set means the system has no such listing, so the descriptor checks are left out
    // there.
    if (!before.empty()) {
      ASSERT_EQ(added.size(), 1u);
      const int flags = descriptorFlags(added[0]);
      ASSERT_GE(flags, 0);
      EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
      EXPECT_EQ(flags & O_NONBLOCK, 0);
      EXPECT_NE(flags & O_CLOEXEC, 0);
      EXPECT_NE(fcntl(added[0], F_GETFD) & FD_CLOEXEC, 0);
    }
    storage.close(h);
  }
  EXPECT_EQ(dir.read("ZKRDB.DAT"), "entries");
}

// What the descriptor reads tells its version: a file renamed into the
// name's place, or the same file cut, has another identity; the handle
// opened before goes on telling the file it reads.
TEST_F(StorageTest, IdentityTellsOneVersionOfAFileFromAnother) {
  dir.write("ZKRDB.DAT", std::string(300, 'a'));
  // Kept open across the rename below. While a descriptor holds the old file its inode number
  // cannot be given to another, which makes the comparison of inodes reliable.
  const FileHandle first = storage.openRead("ZKRDB.DAT");
  const FileIdentity before = storage.identity(first);
  EXPECT_EQ(before.size, 300u);
  EXPECT_NE(before.inode, 0u);
  EXPECT_EQ(storage.identity(storage.openRead("zkrdb.dat")), before);

  // The same length of 300 as the file it replaces, so size alone cannot tell the two apart.
  dir.write("TEMPZKDB.DAT", std::string(300, 'b'));
  storage.rename("TEMPZKDB.DAT", "ZKRDB.DAT");
  const FileHandle renamed = storage.openRead("ZKRDB.DAT");
  EXPECT_NE(storage.identity(renamed).inode, before.inode);
  EXPECT_EQ(storage.identity(first), before) << "the old handle still reads the old file";

  const FileHandle cut = storage.open("ZKRDB.DAT");
  const FileIdentity whole = storage.identity(cut);
  // Here the inode stays and the size drops from 300 to 10, which is enough to change the identity
  // seen through the same handle.
  storage.truncate(cut, 10);
  EXPECT_NE(storage.identity(cut), whole);
  EXPECT_EQ(storage.identity(cut).size, 10u);
}

}  // namespace
}  // namespace zeph
