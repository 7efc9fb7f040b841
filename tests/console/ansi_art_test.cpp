// The ANSI art writer: the bytes of the cells and their colours, the glyphs
// written for the bytes an ANSI viewer takes as control codes, and the SAUCE
// record that gives the picture its size.

#include <gtest/gtest.h>

#include <string>

#include "console/ansi_art.h"
#include "console/screen.h"

namespace zeph {
namespace {

using namespace std::string_literals;

std::string fill(char c, int n) {
  return std::string(static_cast<size_t>(n), c);
}

void put(Screen& s, const std::string& text) {
  for (char c : text) s.putChar(static_cast<uint8_t>(c));
}

TEST(AnsiArtTest, CellsFollowRowByRowWithColoursOnlyWhereTheyChange) {
  Screen s;
  s.setColour(1, 15);  // blue on light grey: 15 as a background shows 7
  s.clear();
  s.setCursor(1, 3);
  s.setColour(14, 12);  // yellow on red
  put(s, "\xCD\xCD");
  s.setCursor(2, 79);
  s.setColour(15, 1);
  put(s, "Q");
  s.setColour(1, 15);
  put(s, "!");

  const std::string blueOnGrey = "\x1b[0;34;47m";
  const std::string yellowOnRed = "\x1b[0;1;33;41m";
  const std::string whiteOnBlue = "\x1b[0;1;37;44m";
  // Row 2 goes on in the colours row 1 ended with: no line end, no new SGR.
  EXPECT_EQ(ansiArtCells(s, 2), blueOnGrey + "  " + yellowOnRed + "\xCD\xCD" + blueOnGrey +
                                    fill(' ', 76) + fill(' ', 78) + whiteOnBlue + "Q" + blueOnGrey +
                                    "!" + "\x1b[0m");
}

TEST(AnsiArtTest, EveryTextColourAndTheLowThreeBitsOfTheBackground) {
  struct Case {
    int fg;
    int bg;
    const char* sgr;
  };
  const Case cases[] = {
      {0, 0, "\x1b[0;30;40m"},     {1, 1, "\x1b[0;34;44m"},     {2, 2, "\x1b[0;32;42m"},
      {3, 3, "\x1b[0;36;46m"},     {4, 4, "\x1b[0;31;41m"},     {5, 5, "\x1b[0;35;45m"},
      {6, 6, "\x1b[0;33;43m"},     {7, 7, "\x1b[0;37;47m"},     {8, 0, "\x1b[0;1;30;40m"},
      {9, 8, "\x1b[0;1;34;40m"},   {10, 9, "\x1b[0;1;32;44m"},  {11, 11, "\x1b[0;1;36;46m"},
      {12, 12, "\x1b[0;1;31;41m"}, {13, 13, "\x1b[0;1;35;45m"}, {14, 14, "\x1b[0;1;33;43m"},
      {15, 15, "\x1b[0;1;37;47m"},
  };
  for (const Case& c : cases) {
    Screen s;
    s.setColour(c.fg, c.bg);
    s.clear();
    EXPECT_EQ(ansiArtCells(s, 1), c.sgr + fill(' ', 80) + "\x1b[0m") << c.fg << " on " << c.bg;
  }
}

TEST(AnsiArtTest, ControlCodeBytesAreWrittenAsGlyphsTheViewerDraws) {
  // Row 1 holds the bytes 0..79, row 2 the bytes 80..159 and so on: every
  // byte but 9, 10, 13, 26 and 27 is written as it is.
  Screen s;
  for (int i = 0; i < 256; ++i)
    s.setCell(1 + i / 80, 1 + i % 80, Cell{static_cast<uint8_t>(i), s.colours()});
  std::string expected;
  for (int i = 0; i < 256; ++i) expected += static_cast<char>(i);
  expected[9] = 'o';      // circle
  expected[10] = '\x08';  // inverse circle as inverse bullet
  expected[13] = '\x0E';  // note as double note
  expected[26] = '\x10';  // arrow right as pointer right
  expected[27] = '\x11';  // arrow left as pointer left
  expected += fill(' ', 4 * 80 - 256);
  EXPECT_EQ(ansiArtCells(s, 4), "\x1b[0;37;40m" + expected + "\x1b[0m");
}

TEST(AnsiArtTest, TheFileEndsWithEndOfFileAndA128ByteSauceRecordOf80By25) {
  const std::string cells = "\x1b[0;37;40m" + fill(' ', 2000) + "\x1b[0m";  // 2014 bytes
  const std::string sauce = "SAUCE00"s + "ZEPH SEARCH: the main menu" + fill(' ', 9) +
                            fill(' ', 20) + "Lead" + fill(' ', 16) + "19950307" +
                            "\xDE\x07\x00\x00"s    // file size 2014
                            + "\x01\x01"s          // character, ANSi
                            + "\x50\x00\x19\x00"s  // 80 columns, 25 rows
                            + "\x00\x00\x00\x00"s  // unused
                            + "\x00\x04"s          // no comments; 9-pixel letters
                            + "IBM VGA" + fill('\0', 15);
  ASSERT_EQ(sauce.size(), 128u);
  EXPECT_EQ(ansiArt(Screen{}, SauceInfo{"ZEPH SEARCH: the main menu", "", "Lead", {1995, 3, 7}}),
            cells + "\x1a" + sauce);

  // Texts longer than their field are cut.
  const std::string cut =
      sauceRecord(SauceInfo{fill('t', 40), fill('a', 25), fill('g', 21), {2026, 12, 24}}, 1);
  EXPECT_EQ(cut.substr(0, 90),
            "SAUCE00" + fill('t', 35) + fill('a', 20) + fill('g', 20) + "20261224");
  EXPECT_EQ(cut.size(), 128u);
}

}  // namespace
}  // namespace zeph
