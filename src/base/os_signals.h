// Every signal handler of the program and what it does with the signal
// mask, in one place:
// - the handler of the signals that end the program: it runs the actions
//   added for that (the terminal is given back), ends the process groups of
//   the children that run (base/child_process.h), puts the action from
//   before back and lets the signal take its course;
// - the handler that only notes a signal, for the program to look at when
//   it is ready, and wakes a wait for input up;
// - blocking signals in a thread, taking a pending one, and stopping like a
//   shell job.
// Handlers make only async-signal-safe calls.  No terminal library here:
// any folder may use it.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <initializer_list>
#include <vector>

namespace zeph {

// Every signal whose default action ends the process.
std::vector<int> endingSignals();
// Whether `sig` is ignored now.
bool isIgnored(int sig);

// For the rest of the run: `sig` ignored, or with its default action.
void ignoreSignal(int sig);
void useDefaultAction(int sig);
// Ends the process by `sig` with its default action; returns only when
// that does not end the process.
void endBySignal(int sig);

// What the handler of an ending signal does before anything else: each
// action added here, in the order added.  An action may only make
// async-signal-safe calls.  Adding one that is there already does nothing.
void addEndingAction(void (*action)());
void removeEndingAction(void (*action)());

// The process groups the handler of an ending signal ends once the actions
// have run: SIGTERM, then SIGKILL for what is left a second later (the
// children among them are waited for).  A handful at a time at the most.
void noteChildGroup(pid_t group);
void forgetChildGroup(pid_t group);

// The signal actions one owner took over: each is given back as it was
// before (in the reverse order taken) by giveBack() or when the owner goes.
// A signal is taken by one owner at a time (taking one another owner holds
// is a std::logic_error).
class SignalActions {
 public:
  SignalActions() = default;
  ~SignalActions() { giveBack(); }
  SignalActions(const SignalActions&) = delete;
  SignalActions& operator=(const SignalActions&) = delete;

  // The handler of ending signals for every signal whose default action
  // ends the process; one ignored now (as nohup leaves SIGHUP) stays
  // ignored, unless it is a fault of the program.
  void takeEndingSignals();
  void ignore(int sig);
  // The signal is only noted (takeNote, firstNote) and wakes a wait for
  // input up; a call it interrupts goes on (SA_RESTART: the waits it must
  // end, poll and select, are never restarted).
  void note(int sig);
  // The handler from before runs as it would have, then the wait for input
  // is woken up.
  void relayWithWakeUp(int sig);
  void giveBack();

 private:
  void take(int sig, const struct sigaction& action);
  std::vector<int> taken_;
};

// Whether `sig` was noted since it was taken or last asked about; asking
// forgets it.
bool takeNote(int sig);
// The first signal noted since clearNotes(), 0 while there is none.
int firstNote();
void clearNotes();

// Blocks `signals` in the calling thread for its lifetime (threads started
// meanwhile start with them blocked); the mask from before is put back at
// the end.
class BlockedSignals {
 public:
  explicit BlockedSignals(std::initializer_list<int> signals);
  ~BlockedSignals();
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

  // Waits for one of them to come; the one that came.
  int wait() const;
  // The mask from before.
  const sigset_t& before() const { return before_; }

 private:
  sigset_t signals_;
  sigset_t before_;
};

// SIGPIPE held back while the program writes to a pipe, so that a reader
// that has gone is a failed write (EPIPE) and never ends the program,
// whatever SIGPIPE's action is; a SIGPIPE the writes raised is taken before
// the mask is put back.
class BlockedSigpipe {
 public:
  BlockedSigpipe();
  ~BlockedSigpipe();

 private:
  bool wasPending_;
  BlockedSignals blocked_{SIGPIPE};
};

// Takes `sig` if it is pending (so blocked) without running its handler;
// whether it was pending.
bool takePending(int sig);

// Stops like a shell job: the process (or, with `wholeGroup`, its whole
// process group, as the terminal's own Ctrl-Z would) stops by SIGTSTP's
// default action, let in for that moment alone.  Returns once SIGCONT lets
// it go on, with that SIGCONT taken and its note forgotten.
void stopLikeAJob(bool wholeGroup);

// The self-pipe a wait for input watches (base/posix_compat.h), written by
// the handlers of the signals that must end the wait.  Made before those
// handlers are installed, closed after they are removed; without the
// fallback wait it is never made.  openSignalWakeUp() returns false (errno
// set) when the pipe cannot be made.
bool openSignalWakeUp();
void closeSignalWakeUp();
// Async-signal-safe; does nothing while the pipe is closed.
void signalWakeUp();
// The pipe's read end, -1 while closed; and reading it empty, true when
// anything was in it.
int signalWakeUpFd();
bool takeSignalWakeUp();

}  // namespace zeph
