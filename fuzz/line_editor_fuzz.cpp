// The line editor fed with any keys, from any place on a screen full of
// text.  The line, how it ends (Enter, Ctrl-C, or keys running out) and the
// number of bells are what a model of the editing rules says; an ended line
// holds at most 255 characters, none of them a control character; and the
// screen then shows the text as it was, scrolled up some rows, with the line
// written over it and nothing else changed.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "console/scripted_terminal.h"
#include "console/text_console.h"
#include "support/fuzz_check.h"

namespace {

using namespace zeph;

// A picture whose rows all differ, so a scrolled copy is told apart.
Cell patternCell(int row, int col) {
  return Cell{static_cast<uint8_t>(33 + (row * 31 + col * 7) % 90),
              Attr::make(row % 15 + 1, row % 8)};
}

// The screen the line should leave: the pattern scrolled up `scrolled` rows
// (rows 1 to 24 scroll, row 25 never does; rows scrolled in are blank in the
// line's colours), with the line written from where it started.
Screen expectedScreen(int scrolled, int startRow, int startCol, const std::string& line,
                      Attr colours) {
  Screen s;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const int from = row == kRows ? row : row + scrolled;
      s.setCell(row, col,
                from <= kScrollRows || row == kRows ? patternCell(from, col) : Cell{' ', colours});
    }
  }
  const int top = startRow == kRows ? kRows : startRow - scrolled;
  for (size_t i = 0; i < line.size(); ++i) {
    const int offset = startCol - 1 + static_cast<int>(i);
    const int row = top + offset / kCols;
    if (row >= 1 && row <= kRows)
      s.setCell(row, offset % kCols + 1, Cell{static_cast<uint8_t>(line[i]), colours});
  }
  return s;
}

bool sameCells(const Screen& a, const Screen& b) {
  for (int row = 1; row <= kRows; ++row)
    for (int col = 1; col <= kCols; ++col)
      if (!(a.at(row, col) == b.at(row, col))) return false;
  return true;
}

bool showsText(const Screen& screen, std::string_view text) {
  for (int row = 1; row <= kRows; ++row)
    if (screen.rowBytes(row).find(text) != std::string::npos) return true;
  return false;
}

// The editing rules, on the text alone.  Overwriting at the start of a
// line, Insert switching to inserting; a key that would make the line longer
// than it may be (255 characters, or the rest of row 25) and a key the editor
// has no use for sound the bell and change nothing; Tab inserts spaces up to
// the next column after a multiple of 8.
struct EditorModel {
  enum Outcome { Going, Entered, Broken };
  int startCol = 1;
  int capacity = 255;
  std::string text;
  int pos = 0;
  bool insert = false;
  int bells = 0;

  static bool isWordChar(uint8_t b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
           (b >= 128 && b <= 154) || (b >= 160 && b <= 165);
  }
  bool wordCharAt(int i) const {
    return isWordChar(static_cast<uint8_t>(text[static_cast<size_t>(i)]));
  }
  int length() const { return static_cast<int>(text.size()); }

  Outcome key(const Key& k) {
    if (k.size() == 1) {
      const auto c = static_cast<uint8_t>(k[0]);
      if (c == '\r') return Entered;
      if (c == 3) return Broken;
      if (c == '\b') {
        if (pos > 0) text.erase(static_cast<size_t>(--pos), 1);
      } else if (c == '\t') {
        const int spaces = 8 - (startCol - 1 + pos) % kCols % 8;
        if (length() + spaces > capacity) {
          ++bells;
        } else {
          text.insert(static_cast<size_t>(pos), static_cast<size_t>(spaces), ' ');
          pos += spaces;
        }
      } else if (c == 27) {
        text.clear();
        pos = 0;
      } else if (c < 32) {
        ++bells;
      } else if (!insert && pos < length()) {
        text[static_cast<size_t>(pos++)] = static_cast<char>(c);
      } else if (length() < capacity) {
        text.insert(static_cast<size_t>(pos++), 1, static_cast<char>(c));
      } else {
        ++bells;
      }
      return Going;
    }
    switch (static_cast<uint8_t>(k[1])) {
      case keys::kLeft:
        pos = std::max(pos - 1, 0);
        break;
      case keys::kRight:
        pos = std::min(pos + 1, length());
        break;
      case keys::kHome:
        pos = 0;
        break;
      case keys::kEnd:
        pos = length();
        break;
      case keys::kCtrlLeft:
        while (pos > 0 && !wordCharAt(pos - 1)) --pos;
        while (pos > 0 && wordCharAt(pos - 1)) --pos;
        break;
      case keys::kCtrlRight:
        while (pos < length() && wordCharAt(pos)) ++pos;
        while (pos < length() && !wordCharAt(pos)) ++pos;
        break;
      case keys::kCtrlEnd:
        text.erase(static_cast<size_t>(pos));
        break;
      case keys::kInsert:
        insert = !insert;
        break;
      case keys::kDelete:
        if (pos < length()) text.erase(static_cast<size_t>(pos), 1);
        break;
      default:
        ++bells;
    }
    return Going;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  const int startRow = 1 + in.byte() % kRows;
  const int startCol = 1 + in.byte() % kCols;
  const uint8_t colourByte = in.byte();
  // The keys: a zero byte and the next byte make a scan code key, any other
  // byte is a key of its own.
  std::vector<Key> keys;
  while (!in.empty()) {
    const uint8_t b = in.byte();
    keys.push_back(b == 0 ? keys::scan(in.byte()) : Key(1, static_cast<char>(b)));
  }
  EditorModel model;
  model.startCol = startCol;
  // Row 25 does not scroll: a line there keeps to the rest of its row,
  // leaving a cell for the cursor.
  if (startRow == kRows) model.capacity = kCols - startCol;
  EditorModel::Outcome outcome = EditorModel::Going;
  for (size_t i = 0; i < keys.size() && outcome == EditorModel::Going; ++i)
    outcome = model.key(keys[i]);

  ScriptedTerminal term;
  RecordingPrinter printer;
  TextConsole con(term, printer);
  for (int row = 1; row <= kRows; ++row)
    for (int col = 1; col <= kCols; ++col) con.screen().setCell(row, col, patternCell(row, col));
  con.locate(startRow, startCol);
  con.setColour(colourByte & 0x0F, colourByte >> 4);
  const Attr colours = con.screen().colours();
  for (const Key& k : keys) term.key(k);

  std::optional<std::string> line;
  bool broken = false;
  try {
    line = con.readLine();
  } catch (const ProgramBreak&) {
    broken = true;
  } catch (const ScriptEnded&) {
  }

  ZEPH_CHECK(term.bells() == model.bells);
  if (outcome == EditorModel::Going) {
    ZEPH_CHECK(!line && !broken);
    return 0;
  }
  if (outcome == EditorModel::Broken) {
    ZEPH_CHECK(broken);
    ZEPH_CHECK(showsText(con.screen(), "*Break*"));
    return 0;
  }
  ZEPH_CHECK(line.has_value());
  ZEPH_CHECK(*line == model.text);
  ZEPH_CHECK(line->size() <= 255);
  for (char c : *line) ZEPH_CHECK(static_cast<uint8_t>(c) >= 32);
  if (startRow == kRows) ZEPH_CHECK(static_cast<int>(line->size()) < kCols - startCol + 1);
  ZEPH_CHECK(con.screen().col() == 1);

  bool matched = false;
  for (int scrolled = 0; scrolled <= 6 && !matched; ++scrolled)
    matched = sameCells(con.screen(), expectedScreen(scrolled, startRow, startCol, *line, colours));
  ZEPH_CHECK(matched);
  return 0;
}
