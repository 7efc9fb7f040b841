// The calls of base/posix_compat.h, as the system gives them and as their
// fallbacks do (the portable build, ZEPH_PORTABLE_FALLBACKS=ON, runs these
// same tests on the fallbacks).

#include "base/posix_compat.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_signals.h"

namespace zeph {
namespace {

volatile sig_atomic_t gCaught = 0;

extern "C" void catchAndWakeUp(int /*sig*/) {
  gCaught = gCaught + 1;
  signalWakeUp();
}

// SIGUSR1 blocked and caught by a handler that wakes the wait up, for the
// length of a test; everything as before afterwards.
class CaughtSignal {
 public:
  CaughtSignal() {
    gCaught = 0;
    struct sigaction action {};
    action.sa_handler = catchAndWakeUp;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &previous_);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, SIGUSR1);
    sigprocmask(SIG_BLOCK, &one, &maskBefore_);
    EXPECT_TRUE(openSignalWakeUp());
  }
  ~CaughtSignal() {
    closeSignalWakeUp();
    sigprocmask(SIG_SETMASK, &maskBefore_, nullptr);
    sigaction(SIGUSR1, &previous_, nullptr);
  }
  CaughtSignal(const CaughtSignal&) = delete;
  CaughtSignal& operator=(const CaughtSignal&) = delete;

  // The mask of a wait that lets SIGUSR1 in, or keeps it out.
  static sigset_t waitMask(bool letIn) {
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    if (letIn)
      sigdelset(&mask, SIGUSR1);
    else
      sigaddset(&mask, SIGUSR1);
    return mask;
  }
  static bool blocked() {
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, SIGUSR1) == 1;
  }

 private:
  struct sigaction previous_ {};
  sigset_t maskBefore_{};
};

class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipeWithFlags(fds_, O_CLOEXEC), 0); }
  ~Pipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int readEnd() const { return fds_[0]; }
  void put() { ASSERT_EQ(write(fds_[1], "x", 1), 1); }

 private:
  int fds_[2] = {-1, -1};
};

TEST(PipeWithFlags, SetsExactlyTheFlagsAskedForOnBothEnds) {
  for (const int flags : {0, O_CLOEXEC, O_NONBLOCK, O_CLOEXEC | O_NONBLOCK}) {
    int fds[2] = {-1, -1};
    ASSERT_EQ(pipeWithFlags(fds, flags), 0) << flags;
    for (const int fd : fds) {
      EXPECT_EQ((fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0, (flags & O_CLOEXEC) != 0) << flags;
      EXPECT_EQ((fcntl(fd, F_GETFL) & O_NONBLOCK) != 0, (flags & O_NONBLOCK) != 0) << flags;
    }
    char byte = 0;
    EXPECT_EQ(write(fds[1], "z", 1), 1);
    EXPECT_EQ(read(fds[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'z');
    close(fds[0]);
    close(fds[1]);
  }
}

// A signal that came before the wait and that the wait lets in ends it at
// once, as one during the wait would; the limit here only keeps a wait that
// lost the signal from hanging the test.
TEST(PollWithSignalMask, ASignalPendingWhenTheWaitBeginsEndsItAndStaysBlockedAfter) {
  CaughtSignal caught;
  Pipe quiet;
  raise(SIGUSR1);
  ASSERT_EQ(gCaught, 0) << "SIGUSR1 is not blocked";
  struct pollfd fd {};
  fd.fd = quiet.readEnd();
  fd.events = POLLIN;
  errno = 0;
  EXPECT_EQ(pollWithSignalMask(&fd, 1, 20'000, CaughtSignal::waitMask(true)), -1);
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(gCaught, 1);
  EXPECT_TRUE(CaughtSignal::blocked());

  // The wake-up was used up: the next wait only sees what is there.
  fd.revents = 0;
  EXPECT_EQ(pollWithSignalMask(&fd, 1, 0, CaughtSignal::waitMask(true)), 0);
}

TEST(PollWithSignalMask, ReportsReadyDescriptorsAndTimeUpAndLeavesKeptOutSignalsPending) {
  CaughtSignal caught;
  Pipe ready;
  Pipe quiet;
  ready.put();
  raise(SIGUSR1);
  struct pollfd fds[2] = {};
  fds[0].fd = quiet.readEnd();
  fds[0].events = POLLIN;
  fds[1].fd = ready.readEnd();
  fds[1].events = POLLIN;
  EXPECT_EQ(pollWithSignalMask(fds, 2, 20'000, CaughtSignal::waitMask(false)), 1);
  EXPECT_EQ(fds[0].revents, 0);
  EXPECT_EQ(fds[1].revents & POLLIN, POLLIN);

  fds[1].fd = -1;  // left out, as poll() leaves it
  EXPECT_EQ(pollWithSignalMask(fds, 2, 1, CaughtSignal::waitMask(false)), 0);
  EXPECT_EQ(gCaught, 0);

  discardPendingSignal(SIGUSR1);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGUSR1), 0);
  EXPECT_EQ(gCaught, 0) << "the handler ran";
}

}  // namespace
}  // namespace zeph
