// The screen model as a code page 437 ANSI art file, the kind ansilove and
// the PC's ANSI viewers draw in the VGA font: every cell of the screen, its
// character byte and its colours, and a SAUCE record that gives the size.
//
// The layout is the one ansilove draws without a gap or a shift:
// - the cells follow one another row by row with no line ends: the viewer
//   wraps after column 80 by itself (a line end after a full row would
//   leave an empty row below it);
// - an SGR sequence stands before the first cell and before every cell whose
//   colours differ from the cell before it; each gives the whole pair
//   ("ESC[0;1;33;44m"): a reset, bold for a bright foreground (8..15), the
//   foreground 30..37 and the background 40..47.  The background is the
//   low three bits the screen model keeps, as a terminal shows it, so no
//   "iCE colours" (bright backgrounds) are needed;
// - after the last cell "ESC[0m" puts the viewer back to light grey on
//   black, then the end-of-file byte 26 and the 128-byte SAUCE record.
//
// Five bytes that the screen shows as glyphs are control codes to the
// viewer (9 tab, 10 line feed, 13 carriage return, 26 end of file, 27 the
// start of an escape sequence); ansiGlyph writes each as the nearest glyph
// the viewer does draw.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen.h"
#include "console/terminal_port.h"

namespace zeph {

// What the SAUCE record says about the picture.  Texts longer than their
// field (35, 20 and 20 characters) are cut.
struct SauceInfo {
  std::string title;
  std::string author;
  std::string group;
  Date date;
};

// The byte written for a cell's character: the byte itself, except the five
// the viewer takes as control codes: 9 (circle) as 111 "o", 10 (inverse
// circle) as 8 (inverse bullet), 13 (note) as 14 (double note), 26 (arrow
// right) as 16 (pointer right) and 27 (arrow left) as 17 (pointer left).
uint8_t ansiGlyph(uint8_t ch);

// The SGR sequence that sets a cell's colours, "ESC[0;1;33;44m" for 14 on 1.
std::string ansiColours(Attr attr);

// The cells of rows 1 to `rows` in the layout told above, the closing
// "ESC[0m" included (no end-of-file byte, no SAUCE record).
std::string ansiArtCells(const Screen& screen, int rows = kRows);

// The 128-byte SAUCE record of an ANSI picture of `fileSize` bytes (the
// bytes before the end-of-file byte), 80 columns by `rows` rows, in the
// "IBM VGA" font with 9-pixel character cells.
std::string sauceRecord(const SauceInfo& info, uint32_t fileSize, int rows = kRows);

// The whole file: the cells of every row, the end-of-file byte and the
// SAUCE record.
std::string ansiArt(const Screen& screen, const SauceInfo& info);

}  // namespace zeph
