// The 80x25 text screen model: cells of a code page 437 byte and a colour
// pair, the cursor (with its "past the end of the row" state) and scrolling of
// rows 1 to 24.  Row 25 never scrolls.  Rows and columns count from 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zeph {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr int kScrollRows = 24;  // rows 1..24 scroll, row 25 does not

// A colour attribute: foreground 0..15 in the low nibble, background 0..7 in
// bits 4..6 (only the low three bits of a background number count).
struct Attr {
  uint8_t value = 0x07;
  static constexpr Attr make(int fg, int bg) {
    return Attr{static_cast<uint8_t>((fg & 0x0F) | ((bg & 0x07) << 4))};
  }
  constexpr int fg() const { return value & 0x0F; }
  constexpr int bg() const { return (value >> 4) & 0x07; }
  friend constexpr bool operator==(Attr, Attr) = default;
};

struct Cell {
  uint8_t ch = ' ';  // code page 437 byte
  Attr attr;
  friend constexpr bool operator==(Cell, Cell) = default;
};

class Screen {
 public:
  Screen();

  const Cell& at(int row, int col) const { return cells_[index(row, col)]; }
  // Sets one cell as it is (the cursor and the colours stay).
  void setCell(int row, int col, Cell cell);

  // The cursor.  When `pastEnd()` is true a character was just written in
  // column 80: the cursor shows on column 80 and the next character written
  // first ends the line.
  int row() const { return row_; }
  int col() const { return col_; }
  bool pastEnd() const { return pastEnd_; }
  void setCursor(int row, int col);  // clamps to the screen; clears pastEnd

  Attr colours() const { return colours_; }
  void setColours(Attr a) { colours_ = a; }
  int foreground() const { return fg_; }
  int background() const { return bg_; }  // as set (0..15), shown as bg & 7
  void setColour(int fg, int bg);
  void setColour(int fg);

  // Every cell becomes a space in the current colours; cursor to 1,1.
  void clear();
  // Writes one character at the cursor in the current colours, ending the
  // line first when the cursor stands past the end of the row.
  void putChar(uint8_t ch);
  // A line end: column 1 of the next row, scrolling rows 1..24 on row 24;
  // on row 25 the cursor goes to row 24 and rows 1..24 scroll.
  void lineEnd();
  // Scrolls rows 1..24 up by one; the new row 24 is blank in current colours.
  void scrollUp();

  // Room left on the cursor's row for an item (0 when past the end).
  int room() const { return pastEnd_ ? 0 : kCols - (col_ - 1); }

  // Helpers for tests and for painting: the 80 bytes of a row, and the row
  // with trailing spaces cut.
  std::string rowBytes(int row) const;
  std::string rowText(int row) const;
  // Steps on every change of a cell or of the cursor (never for the colours
  // alone, which show nothing until written): a copy of the screen with the
  // same version shows the same.
  uint64_t version() const { return version_; }

 private:
  static int index(int row, int col) { return (row - 1) * kCols + (col - 1); }
  std::array<Cell, kRows * kCols> cells_{};
  int row_ = 1;
  int col_ = 1;
  bool pastEnd_ = false;
  int fg_ = 7;
  int bg_ = 0;
  Attr colours_ = Attr::make(7, 0);
  uint64_t version_ = 0;
};

}  // namespace zeph
