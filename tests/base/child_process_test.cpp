// Running a child process: how it ended is told (its status, or the signal
// it died of), a child that cannot be started leaves nothing open, the
// start of its standard error is kept, and a signal that ends the program
// ends the child's whole process group, even what ignores SIGTERM.

#include "base/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "base/os_signals.h"
#include "support/temp_dir.h"

namespace zeph {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test::TempDir;

constexpr milliseconds kGrace{100};

// Runs `script` through /bin/sh to its end; its wait status.
int runToTheEnd(ChildProcess& child, const std::string& script) {
  EXPECT_EQ(child.start("/bin/sh", {"sh", "-c", script}), 0);
  child.input().reset();
  EXPECT_TRUE(child.waitForEnd(ChildProcess::Clock::now() + seconds(20)));
  const int status = child.reap(kGrace);
  child.forget();
  return status;
}

int openDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

TEST(ChildProcess, HowAChildEndedIsToldTheSignalItDiedOfIncluded) {
  const struct {
    std::string script;
    std::string words;
    bool well;
  } cases[] = {
      {"exit 0", "exited with status 0", true},
      {"exit 3", "exited with status 3", false},
      {"kill -KILL $$",
       "was ended by signal " + std::to_string(SIGKILL) + " (" + strsignal(SIGKILL) + ")", false},
      {"kill -TERM $$",
       "was ended by signal " + std::to_string(SIGTERM) + " (" + strsignal(SIGTERM) + ")", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ChildProcess child(100);
    const int status = runToTheEnd(child, c.script);
    EXPECT_EQ(endedWell(status), c.well);
    EXPECT_EQ(howItEnded(status), c.words);
  }
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child is left unwaited for";
}

TEST(ChildProcess, KeepsTheStartOfTheStandardErrorAndSaysWhenMoreCame) {
  ChildProcess child(5);
  EXPECT_TRUE(endedWell(runToTheEnd(child, "printf abc >&2")));
  EXPECT_EQ(child.errorText(), "abc");
  EXPECT_FALSE(child.errorTextCut());
  EXPECT_TRUE(endedWell(runToTheEnd(child, "printf abcdefgh >&2")));
  EXPECT_EQ(child.errorText(), "abcde");
  EXPECT_TRUE(child.errorTextCut());
}

TEST(ChildProcess, OneThatCannotBeStartedLeavesNothingRunningOrOpen) {
  const int before = openDescriptors();
  ChildProcess child(100);
  EXPECT_EQ(child.start("/nonexistent/sh", {"sh", "-c", "exit 0"}), ENOENT);
  EXPECT_FALSE(child.running());
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

// Whether the process whose number `dir` holds in the file `name` is gone:
// not there, or ended (a process not yet waited for).
bool goneByFile(const TempDir& dir, const std::string& name) {
  const int pid = std::atoi(dir.read(name).c_str());
  EXPECT_GT(pid, 0) << name;
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("State:", 0) == 0) return line.find('Z') != std::string::npos;
  return true;
}

// A child waited for elsewhere (its pid may be another process's by then)
// is lost: stopping it or reaping it tells so, and nothing is taken for an
// exit status of 0.
TEST(ChildProcess, AChildWaitedForElsewhereIsToldAsLost) {
  const struct {
    const char* way;
    int (ChildProcess::*end)(std::chrono::milliseconds);
  } cases[] = {
      {"stop", &ChildProcess::stop},
      {"reap", &ChildProcess::reap},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    ChildProcess child(100);
    ASSERT_EQ(child.start("/bin/sh", {"sh", "-c", "exit 0"}), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child.pid(), &status, 0), child.pid());
    EXPECT_EQ((child.*c.end)(kGrace), -1);
    child.forget();
  }
}

// A program that runs a child, which starts one more process in its group,
// and is then ended by SIGTERM: the program ends by it, and the child and
// what it started are gone, even what ignores SIGTERM.
TEST(ChildProcess, ASignalThatEndsTheProgramEndsTheChildsWholeProcessGroup) {
  for (const std::string left : {"sleep 300", "trap '' TERM; exec sleep 300"}) {
    SCOPED_TRACE(left);
    const TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("started").c_str(), 0600), 0);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
      // What is left running in its parent's place comes to the program,
      // which can then wait for it.
      prctl(PR_SET_CHILD_SUBREAPER, 1);
      SignalActions ending;
      ending.takeEndingSignals();
      ChildProcess child(100);
      const std::string script = "cd '" + dir.path().string() + "'; (" + left +
                                 ") & echo $! > left.pid; echo $$ > child.pid; "
                                 "echo started > started; exec cat > /dev/null";
      if (child.start("/bin/sh", {"sh", "-c", script}) != 0) _exit(4);
      const int started = open(dir.file("started").c_str(), O_RDONLY);
      char word[16];
      while (started >= 0 && read(started, word, sizeof word) > 0) {
      }
      raise(SIGTERM);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(goneByFile(dir, "child.pid"));
    EXPECT_TRUE(goneByFile(dir, "left.pid"));
  }
}

}  // namespace
}  // namespace zeph
