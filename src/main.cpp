// zephsearch: searches the article index of the Velmarrow magazine in the
// current directory, full screen, or runs one of the command-line commands.
// The full-screen program and the web server of `serve` are programs of
// their own (screens_main.cpp, serve_main.cpp), run in this process's place,
// so that the commands start without loading the terminal library or the
// HTTP one.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "base/own_programs.h"
#include "cli/cli.h"
#include "cli/command_support.h"

namespace {

// The helper programs, in ZEPH_HELPER_DIR relative to this program's own
// directory (ZEPH_INSTALLED_HELPER_DIR where that cannot be found).
constexpr const char* kServeProgram = "zephsearch-serve";
constexpr const char* kScreensProgram = "zephsearch-screens";

// The name this program was run as, which the helpers are run as too.
std::string runAs = "zephsearch";

// Runs the helper `name` with `args` in this process; returns `failed` once
// it has said why it could not.
int runOwnProgram(const char* name, const std::vector<std::string>& args, int failed) {
  const std::string path = zeph::ownProgramPath(ZEPH_HELPER_DIR, ZEPH_INSTALLED_HELPER_DIR, name);
  zeph::runInPlace(path, args);
  std::fprintf(stderr, "zephsearch: cannot run %s: %s\n", path.c_str(), std::strerror(errno));
  return failed;
}

int runServeProgram(zeph::cli::CommandContext&, std::span<const std::string> args) {
  std::vector<std::string> all{runAs, "serve"};
  all.insert(all.end(), args.begin(), args.end());
  return runOwnProgram(kServeProgram, all, zeph::cli::kError);
}

// Writes `text` on the standard output: the status to end with, kError
// (with the reason on the standard error) when it cannot be written, as a
// command's output.
int writeOut(const std::string& text) {
  errno = 0;
  const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  if (written) return 0;
  std::fprintf(stderr, "zephsearch: cannot write the output: %s\n",
               std::strerror(errno != 0 ? errno : EIO));
  return zeph::cli::kError;
}

}  // namespace

int main(int argc, char** argv) {
  zeph::cli::ProgramOptions options;
  if (!zeph::cli::readProgramOptions(argc, argv, options, std::cerr)) return zeph::cli::kError;
  // --help and --version take no operand: a command after them (or any
  // other word) is a mistake, not something to run or to ignore.
  if ((options.help || options.version) && !options.rest.empty()) {
    zeph::cli::CommandLine("", {}).usageError(
        std::cerr, "unexpected argument '" + options.rest[0] + "' after " +
                       (options.help ? "--help" : "--version"));
    return zeph::cli::kError;
  }
  if (options.help) return writeOut(zeph::cli::kUsage);
  if (options.version) return writeOut(zeph::cli::versionText());
  if (argc > 0) runAs = argv[0];
  // The full-screen program reads the same options again.
  if (options.rest.empty())
    return runOwnProgram(kScreensProgram, std::vector<std::string>(argv, argv + argc), 1);

  const std::vector<std::string>& args = options.rest;
  if (!zeph::cli::isCommand(args[0])) {
    zeph::cli::CommandLine("", {}).usageError(std::cerr, "unknown command '" + args[0] + "'");
    return zeph::cli::kError;
  }
  return zeph::cli::runCommandProgram(args, runServeProgram);
}
