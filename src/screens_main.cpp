// zephsearch-screens: the full-screen program, which `zephsearch` run with
// no command starts in its place (the same process, the same arguments):
// the screens and the terminal library are loaded by this program alone.

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "base/os_signals.h"
#include "base/own_programs.h"
#include "cli/cli.h"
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
// The name it goes on under, that of the program that ran it.
constexpr const char* kProgramName = "zephsearch";

int runFullScreen(const zeph::cli::ProgramOptions& options) {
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

}  // namespace

int main(int argc, char** argv) {
  zeph::takeProcessName(kProgramName);
  zeph::cli::ProgramOptions options;
  if (!zeph::cli::readProgramOptions(argc, argv, options, std::cerr)) return zeph::cli::kError;
  if (options.help || options.version || !options.rest.empty()) {
    std::fputs("zephsearch-screens: the full-screen program of zephsearch, run by zephsearch\n",
               stderr);
    return zeph::cli::kError;
  }
  // The screen follows the locale (UTF-8 or not); the commands always read
  // and write UTF-8 and start faster without loading it.
  std::setlocale(LC_ALL, "");
  return runFullScreen(options);
}
