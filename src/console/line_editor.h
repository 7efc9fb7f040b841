// The editor of typed lines: echo at the cursor, overwrite and insert,
// cursor and word moves, erasing, tabs, the 255-character limit, wrapping onto
// the rows below (scrolling at the bottom), and giving back the cells the
// line no longer covers.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/screen.h"
#include "console/terminal_port.h"

namespace zeph {

class LineEditor {
 public:
  static constexpr int kMaxLength = 255;

  // `nextKey` waits for and returns the next key; `bell` sounds the bell.
  LineEditor(Screen& screen, std::function<Key()> nextKey, std::function<void()> bell);

  // Edits a line at the cursor until Enter and returns it, the cursor left
  // right after the typed text (past the end of the row when the text ends in
  // column 80).  Ctrl-C returns nothing, the cursor in the same place.
  std::optional<std::string> run();

 private:
  struct Place {
    int row;
    int col;
  };
  Place place(int index) const;
  int capacity() const;
  bool handle(const Key& key);  // false when the key ends the line
  void type(char c);
  void insertTab();
  void wordLeft();
  void wordRight();
  void show();
  void putCell(Place at, Cell cell);
  void leaveCursorAtEnd();

  Screen& screen_;
  std::function<Key()> nextKey_;
  std::function<void()> bell_;
  int startRow_ = 1;
  int startCol_ = 1;
  std::string text_;
  int pos_ = 0;
  bool insert_ = false;
  std::vector<Cell> saved_;  // what the screen held under each index before
  int covered_ = 0;          // indices the line shows on the screen
  bool broken_ = false;
};

}  // namespace zeph
