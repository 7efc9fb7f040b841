// Writing items on the screen (the fit rule, print zones, numbers, line
// ends), colours, the keyboard buffer, pauses, the date and Ctrl-C.

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "base/failure.h"
#include "support/console_fixture.h"

namespace zeph::test {
namespace {

class TextConsoleTest : public ConsoleTest {
 protected:
  // Stands the cursor past the end of row 10.
  void pastEndOfRow10() {
    con.locate(10, 80);
    con.printText("#");
  }
};

TEST_F(TextConsoleTest, AnItemThatDoesNotFitStartsOnTheNextRow) {
  struct Case {
    int col;  // 0: past the end of row 10
    int length;
    int row, startCol;  // where the first character lands
    std::string after;  // the cursor after the item
  };
  const Case cases[] = {
      {60, 30, 11, 1, "11,31"},    // longer than the 21 columns left
      {60, 21, 10, 60, "10,80+"},  // fits exactly
      {1, 100, 10, 1, "11,21"},    // longer than a row: written from column 1 on
      {80, 1, 10, 80, "10,80+"},  {80, 2, 11, 1, "11,3"},
      {0, 1, 11, 1, "11,2"},      {0, 0, 10, 80, "10,80+"},  // an empty item does not end the line
  };
  for (const Case& c : cases) {
    con.clearScreen();
    if (c.col == 0)
      pastEndOfRow10();
    else
      con.locate(10, c.col);
    const std::string item = c.length == 0 ? "" : "<" + fill('-', c.length - 1);
    con.printText(item);
    const std::string name = std::to_string(c.length) + " at column " + std::to_string(c.col);
    EXPECT_EQ(cursor(), c.after) << name;
    if (c.length > 0) {
      EXPECT_EQ(text(c.row, c.startCol, 1), "<") << name;
    }
    if (c.row == 11 && c.col > 0) {
      EXPECT_EQ(screen().rowText(10), "") << name;
    }
  }
}

TEST_F(TextConsoleTest, PrintLineEndsTheLineOnceEvenAfterAFullRow) {
  con.locate(5, 1);
  con.printLine(fill('x', 80));
  EXPECT_EQ(cursor(), "6,1");
  con.printLine("next");
  con.printLine();
  EXPECT_EQ(screen().rowText(6), "next");
  EXPECT_EQ(cursor(), "8,1");
}

TEST_F(TextConsoleTest, PrintLineAtTheBottomScrollsAndRow25StaysPut) {
  con.locate(2, 1);
  con.printText("top");
  con.locate(25, 1);
  con.printText("status");
  con.locate(24, 1);
  con.printLine("last");
  EXPECT_EQ(screen().rowText(1), "top");
  EXPECT_EQ(screen().rowText(23), "last");
  EXPECT_EQ(cursor(), "24,1");
  con.locate(25, 7);
  con.printLine(" line");
  EXPECT_EQ(screen().rowText(25), "status line");
  EXPECT_EQ(screen().rowText(22), "last");
  EXPECT_EQ(cursor(), "24,1");
}

TEST_F(TextConsoleTest, TheZoneStepFillsToTheNextZoneOnlyWhenAWholeZoneStillFits) {
  struct Case {
    int col;
    int length;
    std::string after;
  };
  const Case cases[] = {
      {1, 3, "10,15"},                     // 11 spaces
      {15, 0, "10,29"},                    // on a zone start: a full zone on
      {20, 20, "10,43"},                   // 40 -> 43
      {43, 13, "10,57"},                   // 56 -> 57, the last zone start
      {43, 14, "11,1"},                    // 57: no whole zone after it
      {1, 79, "11,1"},   {1, 80, "11,1"},  // past the end: one row down only
  };
  for (const Case& c : cases) {
    con.clearScreen();
    con.locate(10, c.col);
    con.printZone(fill('z', c.length));
    const std::string name = std::to_string(c.length) + " at column " + std::to_string(c.col);
    EXPECT_EQ(cursor(), c.after) << name;
    const std::string written = c.length == 0 ? "" : fill(' ', c.col - 1) + fill('z', c.length);
    EXPECT_EQ(screen().rowText(10), written) << name;
  }

  // The spaces are written: they erase what was there.
  con.clearScreen();
  con.locate(10, 1);
  con.printText(fill('o', 20));
  con.locate(10, 1);
  con.setColour(14, 1);
  con.printZone("abc");
  EXPECT_EQ(screen().rowText(10), "abc" + fill(' ', 11) + "oooooo");
  EXPECT_EQ(attr(10, 14), Attr::make(14, 1));
}

TEST_F(TextConsoleTest, AZoneItemEndingPastColumn57EndsTheLineAndWritesNothingMore) {
  con.setColour(14, 1);
  con.clearScreen();
  con.locate(19, 20);
  con.setColour(15, 4);
  con.printZone(fill('p', 38));
  con.printText("next");
  EXPECT_EQ(text(20, 1, 4), "next");
  EXPECT_EQ(text(19, 58, 23), fill(' ', 23));
  for (int col = 58; col <= 80; ++col) EXPECT_EQ(attr(19, col), Attr::make(14, 1)) << col;
}

TEST_F(TextConsoleTest, NumbersAreOneItemWithSignPlaceAndTrailingSpace) {
  struct Case {
    int16_t n;
    std::string text;
  };
  const Case cases[] = {
      {7, " 7 "}, {-12, "-12 "}, {0, " 0 "}, {32767, " 32767 "}, {-32768, "-32768 "}};
  for (const Case& c : cases) EXPECT_EQ(numberItem(c.n), c.text) << c.n;

  con.locate(3, 77);
  con.printNumber(-32768);  // 7 characters: moves to the next row whole
  EXPECT_EQ(text(4, 1, 7), "-32768 ");
  con.printNumberLine(7);
  EXPECT_EQ(text(4, 8, 3), " 7 ");
  EXPECT_EQ(cursor(), "5,1");
}

TEST_F(TextConsoleTest, TextIsWrittenInTheCurrentColours) {
  con.setColour(1, 15);
  con.clearScreen();
  EXPECT_EQ(attr(25, 80), Attr::make(1, 7));  // blue on light grey
  con.locate(2, 1);
  con.setColour(14);  // keeps the background
  con.printText("a");
  con.setColour(15, 11);
  con.printText("b");
  EXPECT_EQ(attr(2, 1), Attr::make(14, 7));
  EXPECT_EQ(attr(2, 2), Attr::make(15, 3));
}

TEST_F(TextConsoleTest, LocateClampsToTheScreen) {
  con.locate(0, 0);
  EXPECT_EQ(cursor(), "1,1");
  con.locate(99, 99);
  EXPECT_EQ(cursor(), "25,80");
  pastEndOfRow10();
  con.locate(10, 80);
  EXPECT_EQ(cursor(), "10,80");  // locate ends the past-the-end state
}

TEST_F(TextConsoleTest, PollKeyReturnsWaitingKeysInOrderAndShowsTheScreen) {
  con.locate(4, 4);
  con.printText("shown");
  term.type("a");
  term.key(keys::scan(keys::kUp));
  term.type("\r");
  EXPECT_EQ(con.pollKey(), "a");
  EXPECT_EQ(term.shown().rowText(4), "   shown");
  EXPECT_EQ(term.shown().col(), 9);
  EXPECT_EQ(con.pollKey(), std::string("\0H", 2));
  EXPECT_EQ(con.pollKey(), "\r");
  // Nothing waiting: an empty text after a short wait.
  term.keyAfter(500, "b");
  const int64_t before = term.nowMs();
  EXPECT_EQ(con.pollKey(), "");
  EXPECT_GT(term.nowMs(), before);
  EXPECT_LT(term.nowMs(), before + 500);
  while (con.pollKey().empty()) {
  }
  EXPECT_EQ(term.nowMs(), before + 500);
  EXPECT_EQ(term.pending(), 0u);
}

TEST_F(TextConsoleTest, AKeyDuringAPauseEndsItAndIsReadAfterwards) {
  term.keyAfter(700, "x");
  con.pause(2);
  EXPECT_EQ(term.nowMs(), 700);
  EXPECT_EQ(con.pollKey(), "x");

  // A key typed before the pause leaves it at its full length.
  term.type("y");
  con.pause(2);
  EXPECT_EQ(term.nowMs(), 2700);
  EXPECT_EQ(con.pollKey(), "y");
  EXPECT_EQ(term.shown().version(), screen().version());

  // Even one already in the console's own buffer.
  term.type("uv");
  EXPECT_EQ(con.pollKey(), "u");
  con.pause(1);
  EXPECT_EQ(term.nowMs(), 3700);
  EXPECT_EQ(con.pollKey(), "v");
}

TEST_F(TextConsoleTest, CtrlCOutsideATypedLineIsTheKey3) {
  // At a key loop: keys typed before it in the same burst come first.
  con.locate(12, 10);
  con.printText("menu");
  term.type("a");
  term.key(keys::kCtrlC);
  term.type("b");
  EXPECT_EQ(con.pollKey(), "a");
  EXPECT_EQ(con.pollKey(), "\x03");
  EXPECT_EQ(con.pollKey(), "b");
  EXPECT_EQ(screen().rowText(12), fill(' ', 9) + "menu");

  // In a pause it ends the pause like any key and is left for pollKey,
  // after the keys that were already waiting.
  term.type("x");
  term.keyAfter(300, keys::kCtrlC);
  term.keyAfter(300, "y");
  const int64_t start = term.nowMs();
  con.pause(5);
  EXPECT_EQ(term.nowMs(), start + 300);
  EXPECT_EQ(con.pollKey(), "x");
  EXPECT_EQ(con.pollKey(), "\x03");
  EXPECT_EQ(con.pollKey(), "y");
  EXPECT_EQ(screen().rowText(12), fill(' ', 9) + "menu");

  // Left over in the buffer, it breaks the next typed line.
  term.key(keys::kCtrlC);
  EXPECT_THROW(con.readLine(), ProgramBreak);
  EXPECT_EQ(term.shown().rowText(12), fill(' ', 9) + "menu*Break*");
}

// A port that reports Ctrl-C at a moment no key can be read (the real
// terminal does so while it is too small to show the screen).
class BreakingTerminal : public ScriptedTerminal {
 public:
  void waitForKeys(int, WaitKind, std::deque<Key>&) override { throw ProgramBreak(); }
};

TEST_F(TextConsoleTest, ABreakFromThePortWritesBreakAndEndsTheProgram) {
  for (const bool inPause : {false, true}) {
    BreakingTerminal t;
    RecordingPrinter p;
    TextConsole c(t, p);
    c.locate(3, 1);
    c.printText("prompt");
    if (inPause)
      EXPECT_THROW(c.pause(1), ProgramBreak);
    else
      EXPECT_THROW(c.pollKey(), ProgramBreak);
    EXPECT_EQ(t.shown().rowText(3), "prompt*Break*") << inPause;
  }
}

TEST_F(TextConsoleTest, BeepAndToday) {
  con.beep();
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(screen().rowText(1), "");
  term.setToday(Date{1995, 3, 7});
  EXPECT_EQ(con.today(), "03-07-1995");
  term.setToday(Date{2004, 12, 31});
  EXPECT_EQ(con.today(), "12-31-2004");
}

}  // namespace
}  // namespace zeph::test
