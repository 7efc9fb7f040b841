// zephsearch: searches the article index of the Velmarrow magazine in the
// current directory, full screen, or runs one of the command-line commands.

#include <getopt.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/os_signals.h"
#include "cli/cli.h"
#include "cli/command_support.h"
#include "cli/signal_hold.h"
#include "console/ncurses_terminal.h"
#include "console/ncurses_terminal_type.h"
#include "console/text_console.h"
#include "console/visible_text.h"
#include "files/directory_lock.h"
#include "files/printer_command.h"
#include "files/printer_file.h"
#include "files/storage.h"
#include "shell/hub.h"

namespace {

constexpr const char* kInUse = zeph::kDirectoryInUse;

// What the options before the command (or of the full-screen program) ask.
struct Options {
  bool help = false;
  bool version = false;
  std::string printerCommand;     // empty: printouts go to LPT1.PRN
  std::vector<std::string> rest;  // the command's name and its arguments
};

// Reads the options up to the first argument that is not one; false on an
// unknown option or a missing value (which has been said).
bool readOptions(int argc, char** argv, Options& options) {
  static const option kLong[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {"printer", required_argument, nullptr, 'p'},
      {nullptr, 0, nullptr, 0},
  };
  if (const char* fromEnvironment = std::getenv("ZEPH_PRINTER"))
    options.printerCommand = fromEnvironment;
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  // Up to the command's name, whose options are its own.
  zeph::cli::CommandLine line("", args, zeph::cli::CommandLine::Options::BeforeOperand);
  for (int c; (c = line.next("hV", kLong, std::cerr)) != -1;) {
    switch (c) {
      case 'h':
        options.help = true;
        break;
      case 'V':
        options.version = true;
        break;
      case 'p':
        options.printerCommand = optarg;
        break;
      default:
        return false;
    }
  }
  // A command of nothing but blanks would take every printout and print
  // none: it counts as no command.
  if (options.printerCommand.find_first_not_of(" \t\n") == std::string::npos)
    options.printerCommand.clear();
  options.rest = line.operands();
  return true;
}

int runFullScreen(const Options& options) {
  // One copy at a time owns the data directory; a second one says so and
  // ends before it touches the terminal or any file.
  const zeph::DirectoryLock lock;
  if (lock.state() == zeph::DirectoryLock::State::InUse) {
    std::fputs(kInUse, stderr);
    return 1;
  }
  // Printouts go to the printer command when there is one, else to
  // LPT1.PRN.  What went wrong with a failed print job is told here, once
  // the screen is given back; the screen itself says "Device fault".
  zeph::PosixStorage storage;
  zeph::PrinterCommand* command = nullptr;
  std::unique_ptr<zeph::PrinterPort> printer;
  if (options.printerCommand.empty()) {
    printer = std::make_unique<zeph::PrinterFile>(storage);
  } else {
    // Print commands are waited for: a SIGCHLD ignored by whoever started
    // the program would leave no status to wait for.
    zeph::useDefaultAction(SIGCHLD);
    auto piped = std::make_unique<zeph::PrinterCommand>(options.printerCommand);
    command = piped.get();
    printer = std::move(piped);
  }
  // The command's own words are shown with their control characters made
  // visible: nothing it wrote can clear the terminal or change its modes.
  const auto tellPrinterProblem = [command] {
    if (command == nullptr || command->problem().empty()) return;
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    std::fprintf(stderr, "zephsearch: %s\n", zeph::visibleText(command->problem(), utf8).c_str());
  };
  // A terminal type taken in place of the one named (such as xterm-256color
  // for an unknown xterm-kitty) is said before the screen is taken over, and
  // again once it is given back, below the last picture, where it stays.
  const zeph::TerminalChoice choice = zeph::chooseTerminalType(nullptr, STDOUT_FILENO);
  const auto tellTypeNotice = [&choice] {
    if (!choice.notice.empty()) std::fprintf(stderr, "zephsearch: %s\n", choice.notice.c_str());
  };
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) tellTypeNotice();
  zeph::TerminalDevice device;
  if (!choice.type.empty()) device.type = choice.type.c_str();
  try {
    zeph::NcursesTerminal terminal(device);
    zeph::TextConsole console(terminal, *printer);
    const int status = zeph::runProgram(console, storage);
    terminal.end(console.screen());
    tellTypeNotice();
    tellPrinterProblem();
    return status;
  } catch (const std::exception& e) {
    tellPrinterProblem();
    std::fprintf(stderr, "zephsearch: %s\n", e.what());
    return 1;
  }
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
  Options options;
  if (!readOptions(argc, argv, options)) return zeph::cli::kError;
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
  if (options.rest.empty()) {
    // The screen follows the locale (UTF-8 or not); the commands always read
    // and write UTF-8 and start faster without loading it.
    std::setlocale(LC_ALL, "");
    return runFullScreen(options);
  }

  const std::vector<std::string>& args = options.rest;
  if (!zeph::cli::isCommand(args[0])) {
    zeph::cli::CommandLine("", {}).usageError(std::cerr, "unknown command '" + args[0] + "'");
    return zeph::cli::kError;
  }
  // As on the screens, a write past the file-size limit fails (and is said)
  // instead of ending the program half-way.
  zeph::ignoreSignal(SIGXFSZ);
  try {
    zeph::PosixStorage storage;
    zeph::cli::CommandContext context{storage, ".", std::cout, std::cerr, std::cin};
    const int status = zeph::cli::runCommand(context, args);
    std::cout.flush();
    std::cerr.flush();
    // A command stopped by a signal (once it has put its files back) ends
    // by that signal, so that whoever ran it sees how it ended.
    if (const int stopping = zeph::cli::stoppingSignal()) {
      zeph::endBySignal(stopping);
      return zeph::cli::statusOfSignal(stopping);
    }
    return std::cout ? status : zeph::cli::kError;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zephsearch %s: %s\n", args[0].c_str(), e.what());
    return zeph::cli::kError;
  }
}
