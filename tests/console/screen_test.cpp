// The screen model: the cursor past the end of a row, line ends and
// scrolling of rows 1 to 24, colours and the change counter.

#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"

namespace zeph {
namespace {

std::string fill(char c, int n) {
  return std::string(static_cast<size_t>(n), c);
}

void put(Screen& s, const std::string& text) {
  for (char c : text) s.putChar(static_cast<uint8_t>(c));
}

TEST(ScreenTest, ACharacterInColumn80LeavesTheCursorPastTheEndUntilTheNext) {
  Screen s;
  s.setCursor(3, 79);
  put(s, "ab");
  EXPECT_EQ(s.row(), 3);
  EXPECT_EQ(s.col(), 80);
  EXPECT_TRUE(s.pastEnd());
  EXPECT_EQ(s.room(), 0);
  put(s, "c");
  EXPECT_EQ(s.rowText(3), fill(' ', 78) + "ab");
  EXPECT_EQ(s.rowText(4), "c");
  EXPECT_EQ(s.col(), 2);
  EXPECT_FALSE(s.pastEnd());

  // A line end from past the end goes down one row only.
  s.setCursor(6, 1);
  put(s, fill('x', 80));
  s.lineEnd();
  EXPECT_EQ(s.row(), 7);
  EXPECT_EQ(s.col(), 1);
}

TEST(ScreenTest, LineEndsOnRows24And25ScrollRows1To24Only) {
  struct Case {
    int row;
    bool pastEnd;
  };
  for (const Case c : {Case{24, false}, Case{24, true}, Case{25, false}, Case{25, true}}) {
    Screen s;
    for (int row = 1; row <= 25; ++row) {
      s.setCursor(row, 1);
      put(s, "row" + std::to_string(row));
    }
    s.setColour(7, 1);
    s.setCursor(c.row, c.pastEnd ? 80 : 5);
    if (c.pastEnd) put(s, "z");
    s.lineEnd();
    const std::string name = "row " + std::to_string(c.row) + (c.pastEnd ? " past end" : "");
    EXPECT_EQ(s.row(), 24) << name;
    EXPECT_EQ(s.col(), 1) << name;
    EXPECT_EQ(s.rowText(1), "row2") << name;
    EXPECT_EQ(s.rowText(23), c.row == 24 && c.pastEnd ? "row24" + fill(' ', 74) + "z" : "row24")
        << name;
    EXPECT_EQ(s.rowText(24), "") << name;
    EXPECT_EQ(s.at(24, 1).attr, Attr::make(7, 1)) << name;   // blank in the current colours
    EXPECT_EQ(s.rowText(25).substr(0, 5), "row25") << name;  // row 25 never moves
  }
}

TEST(ScreenTest, BackgroundsShowTheirLowThreeBitsButAreKeptAsSet) {
  Screen s;
  EXPECT_EQ(s.colours(), Attr::make(7, 0));
  s.setColour(1, 15);
  EXPECT_EQ(s.colours().fg(), 1);
  EXPECT_EQ(s.colours().bg(), 7);
  EXPECT_EQ(s.background(), 15);
  s.setColour(14);
  EXPECT_EQ(s.colours(), Attr::make(14, 7));
  EXPECT_EQ(s.background(), 15);
  s.clear();
  EXPECT_EQ(s.at(25, 80), (Cell{' ', Attr::make(14, 7)}));
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.col(), 1);
}

TEST(ScreenTest, TheVersionMovesWithEveryCellAndCursorChange) {
  Screen s;
  uint64_t v = s.version();
  auto changed = [&] {
    const bool moved = s.version() != v;
    v = s.version();
    return moved;
  };
  s.putChar('a');
  EXPECT_TRUE(changed());
  s.setCursor(5, 5);
  EXPECT_TRUE(changed());
  s.setCursor(5, 5);
  EXPECT_FALSE(changed());
  s.setColour(3, 4);  // colours alone change nothing shown
  EXPECT_FALSE(changed());
  s.lineEnd();
  EXPECT_TRUE(changed());
  s.scrollUp();
  EXPECT_TRUE(changed());
  s.clear();
  EXPECT_TRUE(changed());
}

TEST(ScreenTest, SetCellChangesThatCellAloneAndStepsTheVersion) {
  Screen s;
  s.setColour(14, 1);
  s.setCursor(3, 4);
  const Screen before = s;
  const Cell cell{'X', Attr::make(15, 4)};
  s.setCell(25, 80, cell);
  EXPECT_EQ(s.at(25, 80), cell);
  EXPECT_NE(s.version(), before.version());
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      if (row != 25 || col != 80) {
        EXPECT_EQ(s.at(row, col), before.at(row, col)) << row << "," << col;
      }
    }
  }
  EXPECT_EQ(s.row(), 3);
  EXPECT_EQ(s.col(), 4);
  EXPECT_EQ(s.colours(), Attr::make(14, 1));

  // The same cell again changes nothing shown.
  const uint64_t v = s.version();
  s.setCell(25, 80, cell);
  EXPECT_EQ(s.version(), v);
}

TEST(ScreenTest, SetCursorClampsToTheScreen) {
  Screen s;
  s.setCursor(0, 99);
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.col(), 80);
  s.setCursor(40, -3);
  EXPECT_EQ(s.row(), 25);
  EXPECT_EQ(s.col(), 1);
}

}  // namespace
}  // namespace zeph
