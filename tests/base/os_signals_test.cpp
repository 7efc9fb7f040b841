// The program's signal handlers: a noted signal reaches its own note and no
// other, a relayed one still reaches the handler from before, the handler
// of an ending signal runs the ending actions in their order and lets the
// signal end the process, and blocked signals are held and put back.

#include "base/os_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "base/posix_compat.h"

namespace zeph {
namespace {

using Handler = void (*)(int);

Handler handlerOf(int sig) {
  struct sigaction action {};
  sigaction(sig, nullptr, &action);
  return action.sa_handler;
}

bool blocked(int sig) {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return sigismember(&mask, sig) == 1;
}

bool pending(int sig) {
  sigset_t set;
  sigpending(&set);
  return sigismember(&set, sig) == 1;
}

TEST(SignalActions, ANotedSignalReachesItsOwnNoteAndTheyAreGivenBackAfter) {
  {
    SignalActions actions;
    actions.note(SIGUSR1);
    actions.note(SIGUSR2);
    clearNotes();
    EXPECT_FALSE(takeNote(SIGUSR1));
    raise(SIGUSR2);
    raise(SIGUSR1);
    EXPECT_EQ(firstNote(), SIGUSR2);
    EXPECT_TRUE(takeNote(SIGUSR2));
    EXPECT_FALSE(takeNote(SIGUSR2)) << "asking forgets the note";
    EXPECT_TRUE(takeNote(SIGUSR1));
    EXPECT_EQ(firstNote(), SIGUSR2) << "the first stays until cleared";
    clearNotes();
    EXPECT_EQ(firstNote(), 0);

    // One owner at a time for a signal.
    SignalActions other;
    EXPECT_THROW(other.note(SIGUSR1), std::logic_error);
  }
  EXPECT_EQ(handlerOf(SIGUSR1), SIG_DFL);
  EXPECT_EQ(handlerOf(SIGUSR2), SIG_DFL);
}

volatile sig_atomic_t gEarlierHandlerRan = 0;

TEST(SignalActions, ARelayedSignalStillReachesTheHandlerFromBeforeAndWakesTheWaitUp) {
  struct sigaction earlier {};
  earlier.sa_handler = [](int) { gEarlierHandlerRan = 1; };
  sigemptyset(&earlier.sa_mask);
  struct sigaction before {};
  sigaction(SIGUSR1, &earlier, &before);
  ASSERT_TRUE(openSignalWakeUp());
  gEarlierHandlerRan = 0;
  {
    SignalActions actions;
    actions.relayWithWakeUp(SIGUSR1);
    raise(SIGUSR1);
    EXPECT_EQ(gEarlierHandlerRan, 1);
    EXPECT_EQ(takeSignalWakeUp(), kSignalWakeUpNeeded);
    EXPECT_FALSE(takeSignalWakeUp()) << "the wake-up was used up";
  }
  EXPECT_EQ(handlerOf(SIGUSR1), earlier.sa_handler);
  closeSignalWakeUp();
  EXPECT_EQ(signalWakeUpFd(), -1);
  sigaction(SIGUSR1, &before, nullptr);
}

// The ending actions are told apart by what they write on a pipe.
int gActionPipe = -1;
void firstAction() {
  (void)!write(gActionPipe, "1", 1);
}
void secondAction() {
  (void)!write(gActionPipe, "2", 1);
}
void removedAction() {
  (void)!write(gActionPipe, "x", 1);
}

// An ending signal runs each ending action once, in the order they were
// added and only those still there, and then ends the process by that
// signal, as it would have without the handler; one ignored before stays
// ignored.
TEST(SignalActions, AnEndingSignalRunsTheEndingActionsInOrderAndEndsTheProcessByIt) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGUSR1}) {
    SCOPED_TRACE(sig);
    int fds[2];
    ASSERT_EQ(pipeWithFlags(fds, O_CLOEXEC), 0);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
      close(fds[0]);
      gActionPipe = fds[1];
      signal(SIGQUIT, SIG_IGN);
      SignalActions actions;
      addEndingAction(firstAction);
      addEndingAction(secondAction);
      addEndingAction(firstAction);  // there already
      addEndingAction(removedAction);
      removeEndingAction(removedAction);
      actions.takeEndingSignals();
      if (handlerOf(SIGQUIT) != SIG_IGN) _exit(4);
      raise(sig);
      _exit(3);
    }
    close(fds[1]);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    std::string written;
    char buf[16];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) written.append(buf, n);
    close(fds[0]);
    EXPECT_EQ(written, "12");
  }
}

TEST(BlockedSignals, HoldsTheSignalsInTheThreadUntilWaitedForAndPutsTheMaskBack) {
  ASSERT_FALSE(blocked(SIGUSR1));
  {
    const BlockedSignals held{SIGUSR1, SIGUSR2};
    EXPECT_TRUE(blocked(SIGUSR1));
    EXPECT_TRUE(blocked(SIGUSR2));
    EXPECT_FALSE(blocked(SIGTERM));
    EXPECT_FALSE(sigismember(&held.before(), SIGUSR1));
    raise(SIGUSR2);
    EXPECT_EQ(held.wait(), SIGUSR2);
    raise(SIGUSR1);
    EXPECT_TRUE(takePending(SIGUSR1));
    EXPECT_FALSE(takePending(SIGUSR1));
  }
  EXPECT_FALSE(blocked(SIGUSR1));
  EXPECT_FALSE(blocked(SIGUSR2));
}

// A SIGPIPE the writes raise never reaches its action; one that was pending
// before is left for its owner.
TEST(BlockedSigpipe, TakesTheSigpipeRaisedMeanwhileAndLeavesOneFromBefore) {
  const BlockedSignals outer{SIGPIPE};
  {
    const BlockedSigpipe held;
    raise(SIGPIPE);
    EXPECT_TRUE(pending(SIGPIPE));
  }
  EXPECT_FALSE(pending(SIGPIPE));
  EXPECT_TRUE(blocked(SIGPIPE)) << "the mask from before is put back";

  raise(SIGPIPE);
  { const BlockedSigpipe held; }
  EXPECT_TRUE(pending(SIGPIPE));
  EXPECT_TRUE(takePending(SIGPIPE));
}

}  // namespace
}  // namespace zeph
