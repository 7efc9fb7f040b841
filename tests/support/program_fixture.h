// A whole program on a scripted terminal and a temporary directory, its
// files going through a FaultyStorage that fails only where a test asks it
// to: the one fixture of the screen tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/scripted_terminal.h"
#include "console/text_console.h"
#include "files/storage.h"
#include "shell/hub.h"
#include "support/faulty_storage.h"
#include "support/index_fixture.h"
#include "support/temp_dir.h"
#include "ui/program.h"

namespace zeph {

// The named states as their numbers (and the list modes as their letters) in
// the messages of failed checks.
inline void PrintTo(Context context, std::ostream* os) {
  *os << static_cast<int>(context);
}
inline void PrintTo(ListMode mode, std::ostream* os) {
  *os << (mode == ListMode::Print ? "Print" : "View");
}

}  // namespace zeph

namespace zeph::test {

inline std::string letterOf(ListMode mode) {
  return mode == ListMode::Print ? "P" : "V";
}

// A scripted terminal that keeps every presented screen with its moment and
// the number of files open as it was shown.
class FilmingTerminal : public ScriptedTerminal {
 public:
  struct Shot {
    int64_t atMs;
    Screen screen;
    int openFiles;
  };
  void present(const Screen& screen) override {
    ScriptedTerminal::present(screen);
    if (filming) shots.push_back({nowMs(), screen, openFiles ? openFiles() : -1});
  }
  bool filming = false;
  std::vector<Shot> shots;
  std::function<int()> openFiles;
};

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() : storage(dir.path().string()), faulty(storage), console(term, printer) {
    term.openFiles = [this] { return faulty.openFiles(); };
  }

  // Runs the whole program until it ends (returns its exit status) or the
  // script runs out of keys (returns -1).
  int runProgramScript() {
    try {
      return runProgram(console, faulty);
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
  // Runs one screen: the screen it hands over to, or nothing when the
  // script ran out of keys first.
  std::optional<ScreenId> run(ScreenId (*screenFunction)(Program&)) {
    try {
      return screenFunction(program);
    } catch (const ScriptEnded&) {
      return std::nullopt;
    }
  }

  // Queues each byte of `text` as a key arriving at `atMs` on the virtual
  // clock (the clock stands at 0 while a test queues its keys).
  void typeAt(int64_t atMs, std::string_view text) {
    for (char c : text) term.keyAfter(atMs - term.nowMs(), Key(1, c));
  }
  // The screen as it was shown last before `atMs` (filming on).
  const Screen& shownBefore(int64_t atMs) const {
    const Screen* found = nullptr;
    for (const auto& shot : term.shots)
      if (shot.atMs < atMs) found = &shot.screen;
    if (found == nullptr) throw std::logic_error("nothing was shown before that moment");
    return *found;
  }
  // The files open as the last screen was shown (filming on), that is while
  // the screen waited for the key the script did not have.
  int openFilesAtTheLastPicture() const {
    return term.shots.empty() ? -1 : term.shots.back().openFiles;
  }

  const Screen& screen() const { return console.screen(); }
  // `length` bytes of a row from a column, as code page 437 bytes.
  std::string text(int row, int col, int length) const {
    return screen().rowBytes(row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(length));
  }
  Attr attr(int row, int col) const { return screen().at(row, col).attr; }
  std::string cursor() const {
    return std::to_string(screen().row()) + "," + std::to_string(screen().col());
  }

  TempDir dir;
  FilmingTerminal term;
  RecordingPrinter printer;
  PosixStorage storage;
  FaultyStorage faulty;
  TextConsole console;
  Program program{console, faulty, {}};
};

// A whole program on a scripted terminal, with the names start-up gives the
// database and the catalogue, for running the search screens directly.
class SearchTest : public ProgramTest {
 protected:
  SearchTest() {
    program.state.databaseName = "ZKRDB.DAT";
    program.state.catalogueName = "Infotxt.DAT";
  }
  void writeDatabase(const std::vector<TestEntry>& entries) {
    writeEntries(dir, "ZKRDB.DAT", entries);
  }
  void writeCatalogue(const std::string& bytes) { dir.write("Infotxt.DAT", bytes); }
  std::string catalogue() const { return dir.read("Infotxt.DAT"); }
  std::string catalogueRecordOf(int slot) const { return recordOf(catalogue(), slot, 66); }

  // Queues each byte of `text` as a key arriving `delayMs` from now.
  void typeAfter(int64_t delayMs, std::string_view text) {
    for (char c : text) term.keyAfter(delayMs, Key(1, c));
  }
  // The last screen presented whose row shows `text` from `col`; null when
  // there was none.
  const Screen* lastShotWith(int row, int col, std::string_view text) const {
    const Screen* found = nullptr;
    for (const auto& shot : term.shots)
      if (shot.screen.rowBytes(row).substr(static_cast<size_t>(col - 1), text.size()) == text)
        found = &shot.screen;
    return found;
  }
};

}  // namespace zeph::test
