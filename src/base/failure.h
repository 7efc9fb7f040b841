// The program's one failure path: any file or device failure ends the program
// with a message such as "Disk full".  Failures travel as exceptions up to the
// hub, which shows the message and ends the program.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zeph {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

// The failure of a printer that takes nothing for too long: told apart from
// the other printer failures, which are all "Device fault".
inline constexpr std::string_view kDeviceTimeout = "Device timeout";

// Ctrl-C during a typed line (or while the terminal is too small to show the
// screen): the console has written "*Break*" and the program ends.
class ProgramBreak : public std::exception {
 public:
  const char* what() const noexcept override { return "*Break*"; }
};

// The terminal went away (its end of input, an input error, a hang-up): there
// is no screen left to show a message on or a key to wait for, so the
// program closes its files and ends.
class TerminalGone : public std::runtime_error {
 public:
  explicit TerminalGone(const std::string& reason)
      : std::runtime_error("the terminal is gone: " + reason) {}
};

}  // namespace zeph
