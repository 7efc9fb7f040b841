// The title screen, the standard frame, the main menu and the program's ends,
// driven through the scripted terminal.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "base/failure.h"
#include "support/faulty_storage.h"
#include "support/program_fixture.h"
#include "ui/standard_frame.h"

namespace zeph::test {
namespace {

const Attr kFrame = Attr::make(14, 1);
const Attr kBackdrop = Attr::make(1, 7);
const Attr kHeading = Attr::make(14, 4);

std::string repeat(char c, int n) {
  return std::string(static_cast<size_t>(n), c);
}

class ShellTest : public ProgramTest {};

TEST_F(ShellTest, StandardFrameIsDrawnCellForCell) {
  console.locate(10, 10);
  console.printText("old text");
  drawStandardFrame(console);

  struct Row {
    int row;
    int col;
    std::string text;
  };
  const std::string side = "\xB3";
  const std::string body = side + repeat(' ', 53) + side;
  const Row rows[] = {
      {2, 34, "\xD5" + repeat('\xCD', 13) + "\xB8"},
      {3, 34, side + " ZEPH SEARCH " + side},
      {4, 14,
       "\xD5" + repeat('\xCD', 19) + "\xCF" + repeat('\xCD', 13) + "\xCF" + repeat('\xCD', 19) +
           "\xB8"},
      {5, 14, body},
      {6, 14, "\xC6" + repeat('\xCD', 53) + "\xB5"},
      {7, 14, body},
      {19, 14, body},
      {20, 14, "\xD4" + repeat('\xCD', 53) + "\xBE"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(text(r.row, r.col, static_cast<int>(r.text.size())), r.text) << "row " << r.row;
    for (int c = r.col; c < r.col + static_cast<int>(r.text.size()); ++c)
      EXPECT_EQ(attr(r.row, c), kFrame) << "row " << r.row << " col " << c;
  }
  // Around the frame the screen is cleared to blue on light grey.
  EXPECT_EQ(screen().rowBytes(1), repeat(' ', 80));
  EXPECT_EQ(attr(1, 1), kBackdrop);
  EXPECT_EQ(attr(10, 13), kBackdrop);
  EXPECT_EQ(attr(10, 69), kBackdrop);
  EXPECT_EQ(text(10, 1, 13), repeat(' ', 13));
  EXPECT_EQ(attr(25, 80), kBackdrop);
  EXPECT_EQ(screen().row(), 21);
  EXPECT_EQ(screen().col(), 1);
  EXPECT_EQ(screen().colours(), kFrame);
}

TEST_F(ShellTest, TitleCounterStepsOnceASecondThenThePromptWaits) {
  term.filming = true;
  EXPECT_FALSE(runFrom(ScreenId::Title));

  EXPECT_EQ(program.state.databaseName, "ZKRDB.DAT");
  EXPECT_EQ(program.state.catalogueName, "Infotxt.DAT");
  EXPECT_EQ(text(5, 15, 46), " A program to Search Velmarrow Magazine Index ");
  EXPECT_EQ(text(13, 17, 43), "    pages of Velmarrow Magazine.           ");
  EXPECT_EQ(text(19, 20, 38), "  Press Enter to Continue (Q) to Quit ");
  EXPECT_EQ(text(19, 58, 11), repeat(' ', 10) + "\xB3");  // nothing written after the prompt
  EXPECT_EQ(term.nowMs(), 5000);

  // At the start of each one-second step the counter shows its digit one
  // column further right, in light red on blue, the digit before it erased.
  for (int step = 1; step <= 5; ++step) {
    const Screen* shot = nullptr;  // the last one shown at the start of the step
    for (const auto& s : term.shots)
      if (s.atMs == (step - 1) * 1000) shot = &s.screen;
    ASSERT_NE(shot, nullptr) << "step " << step;
    const std::string row = shot->rowBytes(19);
    EXPECT_EQ(row.substr(29, 16), "  Wait 5 Seconds") << "step " << step;
    EXPECT_EQ(row.substr(static_cast<size_t>(46 + step), 3), " " + std::to_string(step) + " ");
    EXPECT_EQ(shot->at(19, 48 + step).attr, Attr::make(12, 1));
  }
}

TEST_F(ShellTest, EnterDuringTheCounterLetsItFinishThenOpensTheMenu) {
  term.keyAfter(1500, keys::kEnter);
  EXPECT_EQ(runProgramScript(), -1);
  // Step 2 ends early, steps 3 to 5 pause their full second.
  EXPECT_EQ(term.nowMs(), 4500);
  EXPECT_EQ(text(5, 30, 23), " ZEPH SEARCH MAIN MENU ");
}

TEST_F(ShellTest, TitlePromptEchoesOtherKeysAndQuitsOnQ) {
  struct Case {
    const char* name;
    std::string keys;
  };
  for (const Case& c : {Case{"Q", "xQ"}, Case{"q", "xq"}}) {
    ScriptedTerminal fresh;
    RecordingPrinter paper;
    TextConsole con(fresh, paper);
    fresh.type(c.keys);
    EXPECT_EQ(runProgram(con, storage), 0) << c.name;
    EXPECT_EQ(con.screen().rowBytes(20), repeat(' ', 80)) << c.name;
    EXPECT_EQ(con.screen().at(20, 1).attr, Attr::make(7, 0)) << c.name;
  }

  term.type("x");
  EXPECT_EQ(runProgramScript(), -1);
  EXPECT_EQ(text(20, 1, 1), "x");
  EXPECT_EQ(attr(20, 1), kFrame);
  EXPECT_EQ(text(19, 20, 38), "  Press Enter to Continue (Q) to Quit ");
}

TEST_F(ShellTest, MainMenuTextsAndColours) {
  EXPECT_FALSE(runFrom(ScreenId::MainMenu));
  struct Line {
    int row;
    int col;
    std::string text;
    Attr colours;
  };
  const Line lines[] = {
      {5, 30, " ZEPH SEARCH MAIN MENU ", kHeading},
      {8, 14, "\xC6" + repeat('\xCD', 53) + "\xB5", kFrame},
      {9, 16, " 1- Single String Search (All Occurences of String)", kFrame},
      {10, 16, " 2- Double String Search (String 1 AND String 2)   ", kFrame},
      {11, 16, " 3- View INFOZK##.DAT File ", kFrame},
      {12, 16, " 4- Print INFOZK##.DAT File ", kFrame},
      {13, 16, " 5- Enter New Magazine Data ", kFrame},
      {14, 16, " 6- Edit Magazine Database  ", kFrame},
      {15, 16, " 7- Combine Databases       ", kFrame},
      {16, 16, " H- Help with Data Entry/Edit and Search ", kFrame},
      {19, 28, " Choose Number or (Q) to Quit ", kHeading},
  };
  for (const Line& l : lines) {
    EXPECT_EQ(text(l.row, l.col, static_cast<int>(l.text.size())), l.text) << "row " << l.row;
    EXPECT_EQ(attr(l.row, l.col), l.colours) << "row " << l.row;
    EXPECT_EQ(attr(l.row, l.col + static_cast<int>(l.text.size()) - 1), l.colours);
  }
  for (int row : {7, 17, 18}) EXPECT_EQ(text(row, 15, 53), repeat(' ', 53)) << "row " << row;
  EXPECT_EQ(program.state.contextCode, Context{0});
}

TEST_F(ShellTest, MainMenuEchoesAKeyItDoesNotTakeOverTheEOfNumber) {
  term.type("x");
  EXPECT_FALSE(runFrom(ScreenId::MainMenu));
  EXPECT_EQ(text(19, 28, 30), " Choose Numbxr or (Q) to Quit ");
  EXPECT_EQ(attr(19, 40), kBackdrop);
  EXPECT_EQ(attr(19, 39), kHeading);

  // A cursor key matches nothing and is only echoed: its two characters.
  term.key(keys::scan(keys::kUp));
  EXPECT_FALSE(runFrom(ScreenId::MainMenu));
  EXPECT_EQ(text(19, 40, 2), std::string("\0H", 2));
  EXPECT_EQ(text(5, 30, 23), " ZEPH SEARCH MAIN MENU ");
}

TEST_F(ShellTest, MainMenuEndsOnQLowerQAndEnterWithTheScreenCleared) {
  for (const std::string k : {"Q", "q", "\r"}) {
    ScriptedTerminal fresh;
    RecordingPrinter paper;
    TextConsole con(fresh, paper);
    Program p{con, storage, {}};
    fresh.type(k);
    runScreens(p, ScreenId::MainMenu);  // returns: the program ended
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(con.screen().rowBytes(row), repeat(' ', 80));
    EXPECT_EQ(con.screen().at(12, 40).attr, Attr::make(7, 0));
    EXPECT_EQ(con.screen().row(), 1);
    EXPECT_EQ(con.screen().col(), 1);
  }
}

TEST_F(ShellTest, MenuChoicesSetTheListModeAndComeBackToAFreshMenu) {
  program.state.catalogueName = "Infotxt.DAT";
  program.state.justSearched = true;
  program.state.searchString1 = "COLO";
  term.type("3");
  EXPECT_FALSE(runFrom(ScreenId::MainMenu));
  EXPECT_EQ(program.state.listMode, ListMode::View);
  EXPECT_FALSE(program.state.justSearched);
  EXPECT_EQ(program.state.searchString1, "");
  EXPECT_EQ(text(5, 27, 28), " VIEW PREVIOUS SEARCH FILES ");

  // No search has been made in this run, so there is no newest result to
  // open at once: the list is drawn, in print mode.
  program.state.justSearched = true;
  term.type("4");
  EXPECT_FALSE(runFrom(ScreenId::MainMenu));
  EXPECT_EQ(program.state.listMode, ListMode::Print);
  EXPECT_TRUE(program.state.justSearched);
  EXPECT_EQ(text(5, 26, 31), " Print Previous Searched Files ");

  // Choices 5 and 6 open data entry and the edit screen.
  term.type("5");
  EXPECT_FALSE(runFrom(ScreenId::MainMenu));
  EXPECT_EQ(text(5, 29, 24), " ZEPH SEARCH DATA ENTRY ");
  term.type("6");
  EXPECT_FALSE(runFrom(ScreenId::MainMenu));
  EXPECT_EQ(text(5, 29, 23), " ZEPH SEARCH EDIT DATA ");

  // H opens the help menu, and its Q leads back to a fresh main menu.
  term.type("h");
  EXPECT_FALSE(runFrom(ScreenId::MainMenu));
  EXPECT_EQ(program.state.contextCode, Context{100});
  EXPECT_EQ(text(5, 30, 23), " ZEPH SEARCH HELP MENU ");
  term.type("q");
  EXPECT_FALSE(runFrom(ScreenId::Help));
  EXPECT_EQ(program.state.contextCode, Context{0});
  EXPECT_EQ(text(5, 30, 23), " ZEPH SEARCH MAIN MENU ");
  EXPECT_EQ(text(19, 40, 1), "e");  // accepted keys are not echoed
}

TEST_F(ShellTest, TheFailurePathShowsTheMessageAndWaitsForAKey) {
  console.locate(10, 5);
  console.printText("half a line");
  term.type("k");
  showFailure(console, "Disk full");
  EXPECT_EQ(text(11, 1, 9), "Disk full");
  EXPECT_EQ(text(12, 1, 31), "Hit any key to return to system");
  EXPECT_EQ(term.pending(), 0u);
}

// A terminal whose first wait fails the way a device does.
class FailingTerminal : public ScriptedTerminal {
 public:
  void waitForKeys(int timeoutMs, WaitKind kind, std::deque<Key>& keys) override {
    if (!failed_) {
      failed_ = true;
      throw Failure("Device fault");
    }
    ScriptedTerminal::waitForKeys(timeoutMs, kind, keys);
  }

 private:
  bool failed_ = false;
};

TEST_F(ShellTest, AFailureEndsWithStatus1) {
  FailingTerminal failing;
  RecordingPrinter paper;
  TextConsole con(failing, paper);
  failing.type("k");
  EXPECT_EQ(runProgram(con, storage), 1);
  // The cursor stood at the start of row 20 when the device failed.
  EXPECT_EQ(con.screen().rowText(20).substr(0, 12), "Device fault");
  EXPECT_EQ(con.screen().rowText(21), "Hit any key to return to system");
  EXPECT_EQ(failing.pending(), 0u);
}

TEST_F(ShellTest, CtrlCIsAKeyAtTheTitleAndTheMenuAndEndsWith130OnlyInATypedLine) {
  // During the counter it ends a step's pause like any key; the prompt then
  // echoes it; Enter leads on.
  term.keyAfter(1500, keys::kCtrlC);
  term.keyAfter(5000, keys::kEnter);
  EXPECT_FALSE(runFrom(ScreenId::Title));
  EXPECT_EQ(term.nowMs(), 5000);
  EXPECT_EQ(text(5, 30, 23), " ZEPH SEARCH MAIN MENU ");

  term.key(keys::kCtrlC);
  EXPECT_FALSE(runFrom(ScreenId::MainMenu));
  EXPECT_EQ(text(19, 40, 1), "\x03");  // echoed over the e of Number
  EXPECT_EQ(attr(19, 40), kBackdrop);

  // At the search string prompt it breaks.
  term.type("\r1");
  term.key(keys::kCtrlC);
  EXPECT_EQ(runProgramScript(), 130);
  bool broken = false;
  for (int row = 1; row <= kRows; ++row)
    broken = broken || screen().rowText(row).find("*Break*") != std::string::npos;
  EXPECT_TRUE(broken);
}

// Closing every file on the way out fails: after a failure the first
// failure's message is still the one shown; after Ctrl-C in a typed line the
// failed close is told like any failure.
TEST_F(ShellTest, TheClosingOfEveryFileOnTheWayOutNeverHidesAFailure) {
  using Op = FaultyStorage::Op;
  struct Outcome {
    int status = -1;
    int closes = 0;
    std::vector<std::string> rows;
    bool shows(const std::string& message) const {
      for (size_t r = 0; r + 1 < rows.size(); ++r)
        if (rows[r].starts_with(message) && rows[r + 1].starts_with("Hit any key to return"))
          return true;
      return false;
    }
  };
  // The whole program with the `failingClose`-th close failing (0: none),
  // on a terminal that fails at once or that breaks the search string.
  auto run = [&](bool deviceFails, int failingClose) {
    FaultyStorage faulty(storage);
    if (failingClose > 0) faulty.failAt(Op::Close, failingClose, EIO);
    FailingTerminal failing;
    ScriptedTerminal plain;
    ScriptedTerminal& t = deviceFails ? failing : plain;
    RecordingPrinter paper;
    TextConsole con(t, paper);
    if (deviceFails) {
      t.type("k");
    } else {
      // Ctrl-C while the search string is typed, well after the title.
      t.type("\r1Col");
      t.keyAfter(60000, keys::kCtrlC);
      t.keyAfter(61000, "k");
    }
    Outcome out;
    try {
      out.status = runProgram(con, faulty);
    } catch (const ScriptEnded&) {
    }
    out.closes = faulty.count(Op::Close);
    for (int row = 1; row <= kRows; ++row) out.rows.push_back(con.screen().rowText(row));
    if (out.status == 1) {
      EXPECT_EQ(t.pending(), 0u) << "the message waited for its key";
    }
    EXPECT_EQ(faulty.openFiles(), 0);
    return out;
  };

  // No file is open when the terminal fails: the close that fails is the
  // failure path's own.
  const Outcome failure = run(true, 1);
  EXPECT_EQ(failure.status, 1);
  EXPECT_TRUE(failure.shows("Device fault"));
  EXPECT_FALSE(failure.shows("Device I/O error"));

  const Outcome broken = run(false, 0);
  ASSERT_EQ(broken.status, 130);
  EXPECT_FALSE(broken.shows("Device I/O error"));
  // The last close is that of every file, after the break.
  const Outcome brokenClose = run(false, broken.closes);
  EXPECT_EQ(brokenClose.status, 1);
  EXPECT_TRUE(brokenClose.shows("Device I/O error"));
}

TEST_F(ShellTest, TheTitlePromptEchoesCtrlC) {
  term.type("x");
  term.key(keys::kCtrlC);
  EXPECT_EQ(runProgramScript(), -1);
  EXPECT_EQ(text(20, 1, 1), "\x03");
  EXPECT_EQ(attr(20, 1), kFrame);
}

}  // namespace
}  // namespace zeph::test
