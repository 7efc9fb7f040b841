#include "console/screen.h"

#include <algorithm>

#include "base/text.h"

namespace zeph {

Screen::Screen() {
  for (Cell& cell : cells_) cell = Cell{' ', colours_};
}

void Screen::setCursor(int row, int col) {
  row = std::clamp(row, 1, kRows);
  col = std::clamp(col, 1, kCols);
  if (row == row_ && col == col_ && !pastEnd_) return;
  row_ = row;
  col_ = col;
  pastEnd_ = false;
  ++version_;
}

void Screen::setCell(int row, int col, Cell cell) {
  Cell& target = cells_[index(row, col)];
  if (target == cell) return;
  target = cell;
  ++version_;
}

void Screen::setColour(int fg, int bg) {
  fg_ = fg;
  bg_ = bg;
  colours_ = Attr::make(fg, bg);
}

void Screen::setColour(int fg) {
  setColour(fg, bg_);
}

void Screen::clear() {
  for (Cell& cell : cells_) cell = Cell{' ', colours_};
  row_ = 1;
  col_ = 1;
  pastEnd_ = false;
  ++version_;
}

void Screen::putChar(uint8_t ch) {
  if (pastEnd_) lineEnd();
  cells_[index(row_, col_)] = Cell{ch, colours_};
  if (col_ == kCols)
    pastEnd_ = true;
  else
    ++col_;
  ++version_;
}

void Screen::lineEnd() {
  // From past the end of a full row this is the same single step down: the
  // cursor is still on the row it filled.
  pastEnd_ = false;
  col_ = 1;
  if (row_ < kScrollRows) {
    ++row_;
  } else {
    row_ = kScrollRows;
    scrollUp();
  }
  ++version_;
}

void Screen::scrollUp() {
  std::copy(cells_.begin() + kCols, cells_.begin() + kScrollRows * kCols, cells_.begin());
  std::fill(cells_.begin() + (kScrollRows - 1) * kCols, cells_.begin() + kScrollRows * kCols,
            Cell{' ', colours_});
  ++version_;
}

std::string Screen::rowBytes(int row) const {
  std::string bytes(kCols, ' ');
  for (int col = 1; col <= kCols; ++col)
    bytes[static_cast<size_t>(col - 1)] = static_cast<char>(at(row, col).ch);
  return bytes;
}

std::string Screen::rowText(int row) const {
  return std::string(trimTrailingBlanks(rowBytes(row)));
}

}  // namespace zeph
