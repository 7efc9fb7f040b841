// zephsearch: searches the article index of the Velmarrow magazine in the
// current directory.

#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>

#include "console/ncurses_terminal.h"
#include "console/text_console.h"
#include "files/directory_lock.h"
#include "files/printer_file.h"
#include "files/storage.h"
#include "shell/hub.h"

namespace {

constexpr const char* kUsage =
    "usage: zephsearch\n"
    "Run it in the directory that holds the data files (ZKRDB.DAT, Infotxt.DAT, ...).\n"
    "It takes no arguments; printed listings are appended to LPT1.PRN there.\n";

constexpr const char* kInUse =
    "zephsearch: the data in this directory is in use by another copy of zephsearch.\n"
    "End that copy first, or run this one in another directory.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
    std::fputs(kUsage, help ? stdout : stderr);
    return help ? 0 : 2;
  }
  std::setlocale(LC_ALL, "");
  // One copy at a time owns the data directory; a second one says so and
  // ends before it touches the terminal or any file.
  const zeph::DirectoryLock lock;
  if (lock.state() == zeph::DirectoryLock::State::InUse) {
    std::fputs(kInUse, stderr);
    return 1;
  }
  try {
    zeph::NcursesTerminal terminal;
    zeph::PosixStorage storage;
    zeph::PrinterFile printer(storage);
    zeph::TextConsole console(terminal, printer);
    const int status = zeph::runProgram(console, storage);
    terminal.end(console.screen());
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zephsearch: %s\n", e.what());
    return 1;
  }
}
