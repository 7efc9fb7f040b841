// The program's one failure path: any file or device failure ends the program
// with a message such as "Disk full".  Failures travel as exceptions up to the
// hub, which shows the message and ends the program.
#pragma once

#include <stdexcept>
#include <string>

namespace zeph {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

// Ctrl-C: the console has written "*Break*" and the program ends.
class ProgramBreak : public std::exception {
 public:
  const char* what() const noexcept override { return "*Break*"; }
};

}  // namespace zeph
