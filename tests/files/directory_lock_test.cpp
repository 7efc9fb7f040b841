// One copy of the program at a time owns a data directory.
#include "files/directory_lock.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace zeph {
namespace {

using State = DirectoryLock::State;
using test::TempDir;

TEST(DirectoryLockTest, OneOwnerAtATimeForEachDirectory) {
  TempDir dir;
  TempDir other;
  auto first = std::make_unique<DirectoryLock>(dir.path().string());
  EXPECT_EQ(first->state(), State::Owned);
  // Named another way, it is still the same directory.
  EXPECT_EQ(DirectoryLock(dir.path().string() + "/.").state(), State::InUse);
  EXPECT_EQ(DirectoryLock(other.path().string()).state(), State::Owned);

  // Let go when the owner ends; one that was refused holds nothing.
  first.reset();
  {
    DirectoryLock second(dir.path().string());
    EXPECT_EQ(second.state(), State::Owned);
  }
  EXPECT_EQ(DirectoryLock(dir.path().string()).state(), State::Owned);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no lock file is made";
}

TEST(DirectoryLockTest, AReadOnlyDirectoryCanBeOwned) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  EXPECT_EQ(DirectoryLock(dir.path().string()).state(), State::Owned);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
}

TEST(DirectoryLockTest, ADirectoryThatCannotBeOpenedIsUnavailable) {
  TempDir dir;
  dir.write("ZKRDB.DAT", "");
  EXPECT_EQ(DirectoryLock(dir.file("missing")).state(), State::Unavailable);
  EXPECT_EQ(DirectoryLock(dir.file("ZKRDB.DAT")).state(), State::Unavailable);
}

// Another process owns the directory until it dies; its lock never keeps
// the next copy out.
TEST(DirectoryLockTest, TheLockOfACopyThatDiedIsGone) {
  TempDir dir;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DirectoryLock lock(dir.path().string());
    const char owned = lock.state() == State::Owned ? 'y' : 'n';
    if (write(ready[1], &owned, 1) != 1) _exit(2);
    for (;;) pause();  // until it is killed
  }
  close(ready[1]);
  char owned = 0;
  ASSERT_EQ(read(ready[0], &owned, 1), 1);
  close(ready[0]);
  EXPECT_EQ(owned, 'y');
  EXPECT_EQ(DirectoryLock(dir.path().string()).state(), State::InUse);

  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(DirectoryLock(dir.path().string()).state(), State::Owned);
}

}  // namespace
}  // namespace zeph
