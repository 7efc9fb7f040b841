#include "console/line_editor.h"

#include <algorithm>
#include <utility>

namespace zeph {
namespace {

bool isWordChar(char c) {
  const auto b = static_cast<uint8_t>(c);
  if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) return true;
  // The accented letters of code page 437.
  return (b >= 128 && b <= 154) || (b >= 160 && b <= 165);
}

}  // namespace

LineEditor::LineEditor(Screen& screen, std::function<Key()> nextKey, std::function<void()> bell)
    : screen_(screen), nextKey_(std::move(nextKey)), bell_(std::move(bell)) {}

LineEditor::Place LineEditor::place(int index) const {
  const int offset = startCol_ - 1 + index;
  return {startRow_ + offset / kCols, offset % kCols + 1};
}

int LineEditor::capacity() const {
  // Row 25 does not scroll: a line there keeps to the rest of its row,
  // leaving a cell for the cursor.
  if (startRow_ > kScrollRows) return std::min(kMaxLength, kCols - startCol_);
  return kMaxLength;
}

std::optional<std::string> LineEditor::run() {
  if (screen_.pastEnd()) screen_.lineEnd();
  startRow_ = screen_.row();
  startCol_ = screen_.col();
  for (;;) {
    const Key key = nextKey_();
    if (!handle(key)) break;
    show();
  }
  leaveCursorAtEnd();
  if (broken_) return std::nullopt;
  return text_;
}

bool LineEditor::handle(const Key& key) {
  const int length = static_cast<int>(text_.size());
  if (key.size() == 1) {
    const char c = key[0];
    switch (static_cast<uint8_t>(c)) {
      case '\r':
        return false;
      case 3:  // Ctrl-C
        broken_ = true;
        return false;
      case '\b':
        if (pos_ > 0) text_.erase(static_cast<size_t>(--pos_), 1);
        return true;
      case '\t':
        insertTab();
        return true;
      case 27:  // Escape
        text_.clear();
        pos_ = 0;
        return true;
      default:
        if (static_cast<uint8_t>(c) >= 32)
          type(c);
        else
          bell_();
        return true;
    }
  }
  if (key.size() == 2 && key[0] == '\0') {
    switch (static_cast<uint8_t>(key[1])) {
      case keys::kLeft:
        if (pos_ > 0) --pos_;
        return true;
      case keys::kRight:
        if (pos_ < length) ++pos_;
        return true;
      case keys::kHome:
        pos_ = 0;
        return true;
      case keys::kEnd:
        pos_ = length;
        return true;
      case keys::kCtrlLeft:
        wordLeft();
        return true;
      case keys::kCtrlRight:
        wordRight();
        return true;
      case keys::kCtrlEnd:
        text_.erase(static_cast<size_t>(pos_));
        return true;
      case keys::kInsert:
        insert_ = !insert_;
        return true;
      case keys::kDelete:
        if (pos_ < length) text_.erase(static_cast<size_t>(pos_), 1);
        return true;
      default:
        break;
    }
  }
  bell_();
  return true;
}

void LineEditor::type(char c) {
  if (!insert_ && pos_ < static_cast<int>(text_.size())) {
    text_[static_cast<size_t>(pos_++)] = c;
  } else if (static_cast<int>(text_.size()) < capacity()) {
    text_.insert(static_cast<size_t>(pos_++), 1, c);
  } else {
    bell_();
  }
}

// Spaces up to the next tab stop, all of them or, when they would make the
// line too long, none.
void LineEditor::insertTab() {
  const int col = place(pos_).col;
  const int spaces = 8 - (col - 1) % 8;
  // A tab that does not fit as a whole is refused, as any key that would
  // make the line too long.
  if (spaces > capacity() - static_cast<int>(text_.size())) {
    bell_();
    return;
  }
  text_.insert(static_cast<size_t>(pos_), static_cast<size_t>(spaces), ' ');
  pos_ += spaces;
}

void LineEditor::wordLeft() {
  while (pos_ > 0 && !isWordChar(text_[static_cast<size_t>(pos_ - 1)])) --pos_;
  while (pos_ > 0 && isWordChar(text_[static_cast<size_t>(pos_ - 1)])) --pos_;
}

void LineEditor::wordRight() {
  const int length = static_cast<int>(text_.size());
  while (pos_ < length && isWordChar(text_[static_cast<size_t>(pos_)])) ++pos_;
  while (pos_ < length && !isWordChar(text_[static_cast<size_t>(pos_)])) ++pos_;
}

void LineEditor::putCell(Place at, Cell cell) {
  if (screen_.at(at.row, at.col) == cell) return;
  const Attr keep = screen_.colours();
  screen_.setColours(cell.attr);
  screen_.setCursor(at.row, at.col);
  screen_.putChar(cell.ch);
  screen_.setColours(keep);
}

void LineEditor::show() {
  const int length = static_cast<int>(text_.size());
  // The rows down to the last character and the cursor must be on the
  // screen: at the bottom of the scrolling area the screen scrolls.
  const int last = pos_ == length ? length : length - 1;
  if (startRow_ <= kScrollRows) {
    while (place(last).row > kScrollRows) {
      screen_.scrollUp();
      --startRow_;
    }
  }
  while (static_cast<int>(saved_.size()) < length) {
    const Place at = place(static_cast<int>(saved_.size()));
    saved_.push_back(screen_.at(at.row, at.col));
  }
  for (int i = 0; i < length; ++i)
    putCell(place(i), Cell{static_cast<uint8_t>(text_[static_cast<size_t>(i)]), screen_.colours()});
  for (int i = length; i < covered_; ++i) putCell(place(i), saved_[static_cast<size_t>(i)]);
  covered_ = length;
  const Place cursor = place(pos_);
  screen_.setCursor(cursor.row, cursor.col);
}

void LineEditor::leaveCursorAtEnd() {
  const int length = static_cast<int>(text_.size());
  if (length == 0) {
    screen_.setCursor(startRow_, startCol_);
    return;
  }
  const Place lastChar = place(length - 1);
  if (lastChar.col == kCols) {
    // Writing the last character again leaves the cursor past the end of its
    // row, as after any character written in column 80.
    screen_.setCursor(lastChar.row, lastChar.col);
    const Cell cell = screen_.at(lastChar.row, lastChar.col);
    const Attr keep = screen_.colours();
    screen_.setColours(cell.attr);
    screen_.putChar(cell.ch);
    screen_.setColours(keep);
  } else {
    const Place end = place(length);
    screen_.setCursor(end.row, end.col);
  }
}

}  // namespace zeph
