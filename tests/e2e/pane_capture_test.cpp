// The reading of tmux's coloured pane text, on which every end-to-end
// assertion about colours rests.
#include <gtest/gtest.h>

#include "e2e/tmux_session.h"

namespace zeph::e2e {
namespace {

TEST(PaneCapture, ReadsColoursAsTmuxWritesThem) {
  struct Case {
    const char* text;
    int col;  // the cell looked at, on row 1
    char32_t ch;
    int fg;
    int bg;
    bool bold;
  };
  const Case cases[] = {
      {"ab", 2, U'b', -1, -1, false},
      {"\x1b[33m\x1b[44mX", 1, U'X', 3, 4, false},
      {"\x1b[93m\x1b[101mX", 1, U'X', 11, 9, false},
      {"\x1b[38;5;11m\x1b[48;5;4mX", 1, U'X', 11, 4, false},
      {"\x1b[1;34;47mX\x1b[22mY", 2, U'Y', 4, 7, false},
      {"\x1b[1;34;47mX", 1, U'X', 4, 7, true},
      {"\x1b[34;47mX\x1b[39mY", 2, U'Y', -1, 7, false},
      {"\x1b[34;47mX\x1b[49mY", 2, U'Y', 4, -1, false},
      {"\x1b[34;47mX\x1b[0mY", 2, U'Y', -1, -1, false},
      {"\x1b[34;47mX\x1b[mY", 2, U'Y', -1, -1, false},
      {"\x1b[4:3m\x1b[35mX", 1, U'X', 5, -1, false},
      {"\xe2\x95\x92\xe2\x95\x90", 2, U'═', -1, -1, false},
  };
  for (const Case& c : cases) {
    PaneCapture cap = PaneCapture::parse(c.text, 80, 25);
    const TermCell& cell = cap.at(1, c.col);
    EXPECT_EQ(cell.ch, c.ch) << c.text;
    EXPECT_EQ(cell.fg, c.fg) << c.text;
    EXPECT_EQ(cell.bg, c.bg) << c.text;
    EXPECT_EQ(cell.bold, c.bold) << c.text;
  }
}

TEST(PaneCapture, ReadsDirectColoursAndReverseVideo) {
  const struct {
    const char* text;
    int col;
    int fgRgb;
    int bgRgb;
    bool reverse;
  } cases[] = {
      {"\x1b[38;2;255;255;85m\x1b[48;2;0;0;170mX", 1, 0xFFFF55, 0x0000AA, false},
      {"\x1b[38;2;255;255;85mX\x1b[93mY", 2, -1, -1, false},
      {"\x1b[48;2;0;0;170mX\x1b[49mY", 2, -1, -1, false},
      {"\x1b[1;7mX", 1, -1, -1, true},
      {"\x1b[7mX\x1b[27mY", 2, -1, -1, false},
      {"\x1b[7;48;2;170;170;170mX\x1b[0mY", 1, -1, 0xAAAAAA, true},
      {"\x1b[7;48;2;170;170;170mX\x1b[0mY", 2, -1, -1, false},
  };
  for (const auto& c : cases) {
    const PaneCapture cap = PaneCapture::parse(c.text, 80, 25);
    const TermCell& cell = cap.at(1, c.col);
    EXPECT_EQ(cell.fgRgb, c.fgRgb) << c.text;
    EXPECT_EQ(cell.bgRgb, c.bgRgb) << c.text;
    EXPECT_EQ(cell.reverse, c.reverse) << c.text;
    if (c.fgRgb >= 0) {
      EXPECT_EQ(cell.fg, kDirectColour) << c.text;
    }
  }
}

TEST(PaneCapture, ColoursCarryOverLineEndsAndShortLinesAreBlank) {
  PaneCapture cap = PaneCapture::parse("\x1b[34m\x1b[47mab\ncd\n\nxyz", 80, 25);
  EXPECT_EQ(cap.at(2, 1).fg, 4);
  EXPECT_EQ(cap.at(2, 2).bg, 7);
  EXPECT_EQ(cap.rowText(2).substr(0, 3), "cd ");
  EXPECT_EQ(cap.at(2, 3).bg, kUnreported);  // past the row's last character
  EXPECT_TRUE(cap.rowText(3) == std::string(80, ' '));
  EXPECT_EQ(cap.textAt(4, 1, 3), "xyz");
  EXPECT_EQ(cap.at(4, 1).bg, 7);
}

}  // namespace
}  // namespace zeph::e2e
