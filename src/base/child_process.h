// A child process run apart from the program.  It starts with the default
// action for every signal and no signal blocked, in a session of its own
// (so a process group of its own, without the terminal): it cannot write on
// the program's screen, read its keys or change the terminal's modes.  Its
// standard input is a pipe from the program, its standard output /dev/null
// and its standard error a pipe to the program; no other descriptor of the
// program reaches it.  While it runs, the handler of a signal that ends the
// program ends its process group (base/os_signals.h).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "base/unique_fd.h"

namespace zeph {

class ChildProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Keeps the first `errorTextKept` bytes of what the child writes on its
  // standard error.
  explicit ChildProcess(size_t errorTextKept) : errorTextKept_(errorTextKept) {}
  // Closes the pipes and forgets the child (it is not waited for here).
  ~ChildProcess() { forget(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` with the arguments `argv` (argv[0] first); 0, or the
  // errno of why it could not be started, with nothing left running or open.
  int start(const std::string& program, std::vector<std::string> argv);
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The child's standard input, non-blocking; closed to end its input.
  UniqueFd& input() { return input_; }

  // The start of what the child wrote on its standard error, as far as it
  // has been read, and whether more came than is kept.
  const std::string& errorText() const { return errorText_; }
  bool errorTextCut() const { return errorTextCut_; }
  // Reads what the child wrote on its standard error since the last look;
  // at its end the pipe is closed.
  void readErrors();

  // Waits until the child's standard input takes more, at most until
  // `deadline`, reading its standard error meanwhile.
  void waitToWrite(Clock::time_point deadline);
  // Waits until the child has ended, at most until `deadline`, reading its
  // standard error meanwhile; whether it ended.  It is not waited for yet.
  bool waitForEnd(Clock::time_point deadline);
  // True once the child has ended; it is not waited for yet.  True too when
  // its end cannot be told because it was waited for elsewhere (lost()).
  bool ended();
  bool lost() const { return lost_; }
  // Waits for a child that has ended, once what it left running in its
  // process group was asked to end (SIGTERM, and SIGKILL for what is left
  // after `grace`).  Its wait status; -1 when it was lost.
  int reap(std::chrono::milliseconds grace);
  // Stops the child and everything it started (SIGTERM, SIGKILL after
  // `grace`) and waits for it.  Its wait status; -1 when it was lost.
  int stop(std::chrono::milliseconds grace);
  // Closes the pipes and forgets the child.
  void forget();

 private:
  // Sends `sig` to the child's process group, or to the child alone when
  // the group is gone.
  void signalGroup(int sig) const;
  // Waits for the child itself: its wait status, or -1 when it cannot be had.
  int waitStatus() const;
  // Waits, until `deadline` at the most, for every process of the child's
  // group to end (waiting for those that are the program's children); true
  // when none is left.
  bool groupEnded(Clock::time_point deadline);

  size_t errorTextKept_;
  pid_t pid_ = -1;
  bool lost_ = false;
  UniqueFd input_;
  UniqueFd errors_;
  std::string errorText_;
  bool errorTextCut_ = false;
};

// Whether a child with the wait status `status` exited with status 0.
bool endedWell(int status);
// How it ended, in words: "exited with status 2", "was ended by signal 9
// (Killed)".
std::string howItEnded(int status);

}  // namespace zeph
