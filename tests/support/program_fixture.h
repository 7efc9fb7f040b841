// A whole program on a scripted terminal and a temporary directory: the
// fixture of the screen tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/scripted_terminal.h"
#include "console/text_console.h"
#include "files/storage.h"
#include "shell/hub.h"
#include "ui/program.h"
#include "support/temp_dir.h"

namespace zeph::test {

// A scripted terminal that keeps every presented screen with its moment.
class FilmingTerminal : public ScriptedTerminal {
 public:
  struct Shot {
    int64_t atMs;
    Screen screen;
  };
  void present(const Screen& screen) override {
    ScriptedTerminal::present(screen);
    if (filming) shots.push_back({nowMs(), screen});
  }
  bool filming = false;
  std::vector<Shot> shots;
};

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() : storage(dir.path().string()), console(term, printer) {}

  // Runs the whole program until it ends (returns its exit status) or the
  // script runs out of keys (returns -1).
  int runProgramScript() {
    try {
      return runProgram(console, storage);
    } catch (const ScriptEnded&) {
      return -1;
    }
  }
  // Runs screens from `first` until the script runs out of keys; returns
  // true if the program ended instead.
  bool runFrom(ScreenId first) {
    try {
      runScreens(program, first);
      return true;
    } catch (const ScriptEnded&) {
      return false;
    }
  }

  const Screen& screen() const { return console.screen(); }
  // `length` bytes of a row from a column, as code page 437 bytes.
  std::string text(int row, int col, int length) const {
    return screen().rowBytes(row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(length));
  }
  Attr attr(int row, int col) const { return screen().at(row, col).attr; }

  TempDir dir;
  FilmingTerminal term;
  RecordingPrinter printer;
  PosixStorage storage;
  TextConsole console;
  Program program{console, storage, {}};
};

}  // namespace zeph::test
