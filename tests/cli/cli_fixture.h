// Running the command-line commands in a test: on a storage, with what they
// write to standard output and standard error kept.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "files/storage.h"
#include "support/temp_dir.h"

namespace zeph::test {

struct CommandRun {
  int status;
  std::string out;
  std::string err;
};

// `args` are what follows "zephsearch" on the command line.
inline CommandRun runCli(Storage& files, const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  cli::CommandContext context{files, ".", out, err};
  const int status = cli::runCommand(context, args);
  return {status, out.str(), err.str()};
}

// A stream every write to which fails, as standard output on a full disk.
class FailingBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

inline CommandRun runCliIntoFailingOutput(Storage& files, const std::vector<std::string>& args) {
  FailingBuffer failing;
  std::ostream out(&failing);
  std::ostringstream err;
  cli::CommandContext context{files, ".", out, err};
  const int status = cli::runCommand(context, args);
  return {status, "", err.str()};
}

// A data directory of its own for each test.
class CliTest : public ::testing::Test {
 protected:
  CommandRun run(const std::vector<std::string>& args) { return runCli(storage, args); }

  TempDir dir;
  PosixStorage storage{dir.path().string()};
};

}  // namespace zeph::test
