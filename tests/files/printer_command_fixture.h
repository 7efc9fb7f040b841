// What the print command's tests share: a folder for what the commands
// write, one printout printed as a job, and whether a child is left.
#pragma once

#include <sys/wait.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "files/printer_command.h"
#include "support/failure_of.h"
#include "support/temp_dir.h"

namespace zeph::test {

inline std::string quoted(const std::string& path) {
  return "'" + path + "'";
}

// True when this process has no child left, running or unwaited.
inline bool noChildLeft() {
  errno = 0;
  return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// A printout of `size` bytes going through every byte value.
inline std::string everyByte(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 256);
  return bytes;
}

class PrinterCommandTest : public ::testing::Test {
 protected:
  std::string out(const std::string& name) const { return quoted(dir.file(name)); }
  // Prints `printout` as one job; the failure it ends with, if any.
  static std::string printJob(PrinterCommand& printer, const std::string& printout) {
    return failureOf([&] {
      for (size_t at = 0; at < printout.size(); at += 1000)
        printer.write(printout.substr(at, 1000));
      printer.endJob();
    });
  }
  TempDir dir;
};

}  // namespace zeph::test
