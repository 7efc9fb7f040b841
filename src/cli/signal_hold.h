// The signals that ask a command to stop (Ctrl-C, SIGTERM, SIGHUP), held
// off while a command changes files: while a SignalHold is alive they are
// only noted, so that the command can put its files back as they were and
// then end as that signal asks.
#pragma once

#include <array>
#include <csignal>
#include <string>

#include "base/os_signals.h"

namespace zeph::cli {

class SignalHold {
 public:
  // Catches the signals; one that was ignored when this began stays so.
  SignalHold();
  // Gives the signals back their earlier actions (when it goes).
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

  // The first signal caught since this began, 0 while there is none.
  int caught() const;

  // The signals held, each with its name for messages: a table of our
  // own, since the C library's names (sigabbrev_np) are glibc's alone.
  struct Held {
    int number;
    const char* name;
  };
  static constexpr std::array<Held, 3> kSignals{{
      {SIGINT, "SIGINT"},
      {SIGTERM, "SIGTERM"},
      {SIGHUP, "SIGHUP"},
  }};

 private:
  SignalActions actions_;
};

// The name of `signal` in messages: "SIGTERM" for one of those held,
// "signal N" for any other.
std::string signalName(int signal);

// The exit status of a command stopped by `signal`, as shells give it.
inline int statusOfSignal(int signal) {
  return 128 + signal;
}

// The signal that stopped the last command run here, 0 when none did: the
// program ends by it, with its default action, once what was written has
// been put back.
int stoppingSignal();
void setStoppingSignal(int signal);

}  // namespace zeph::cli
