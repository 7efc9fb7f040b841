// A text console on a scripted terminal and a recording printer: the fixture
// of the console tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/scripted_terminal.h"
#include "console/text_console.h"

namespace zeph::test {

class ConsoleTest : public ::testing::Test {
 protected:
  const Screen& screen() const { return con.screen(); }
  // `length` bytes of a row from a column, as code page 437 bytes.
  std::string text(int row, int col, int length) const {
    return screen().rowBytes(row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(length));
  }
  Attr attr(int row, int col) const { return screen().at(row, col).attr; }
  // Where the cursor stands, as "row,col" (with "+" when past the end).
  std::string cursor() const {
    return std::to_string(screen().row()) + "," + std::to_string(screen().col()) +
           (screen().pastEnd() ? "+" : "");
  }
  static std::string fill(char c, int n) { return std::string(static_cast<size_t>(n), c); }
  // Reads one line with `keys` typed; the script must end the line.
  std::string typeLine(const std::string& keys) {
    term.type(keys);
    return con.readLine();
  }

  ScriptedTerminal term;
  RecordingPrinter printer;
  TextConsole con{term, printer};
};

}  // namespace zeph::test
