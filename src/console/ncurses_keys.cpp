#include "console/ncurses_keys.h"

#include <utility>

#include "console/ncurses_include.h"

#include "console/cp437.h"

namespace zeph {

namespace {

TerminalKey deliver(Key key) {
  return TerminalKey{TerminalKey::Action::Deliver, std::move(key)};
}
TerminalKey deliverScan(uint8_t code) {
  return deliver(keys::scan(code));
}
TerminalKey drop() {
  return TerminalKey{};
}

}  // namespace

TerminalKey mapTerminalChar(char32_t ch, bool utf8) {
  switch (ch) {
    case U'\r':
    case U'\n':
      return deliver(keys::kEnter);
    case 8:
    case 127:
      return deliver(keys::kBackspace);
    case 26:
      return TerminalKey{TerminalKey::Action::Suspend, {}};
    default:
      break;
  }
  // Tab, Escape and Ctrl with a letter arrive as themselves.
  if ((ch >= 1 && ch <= 26) || ch == 27) return deliver(Key(1, static_cast<char>(ch)));
  if (ch < 32) return drop();  // Ctrl-@, Ctrl-\ and the like mean nothing here
  if (ch < 127) return deliver(Key(1, static_cast<char>(ch)));
  const int byte = utf8 ? unicodeToCp437(ch) : -1;
  // The graphic characters of bytes 1..31 are refused too: delivered as
  // their byte they would be Ctrl keys (a typed heart Ctrl-C, a note Enter).
  if (byte < 32) return TerminalKey{TerminalKey::Action::Refuse, {}};
  return deliver(Key(1, static_cast<char>(byte)));
}

TerminalKey mapTerminalKeyCode(int code, const std::map<int, uint8_t>& extra) {
  if (const auto it = extra.find(code); it != extra.end()) return deliverScan(it->second);
  if (code >= KEY_F(1) && code <= KEY_F(10))
    return deliverScan(static_cast<uint8_t>(keys::kF1 + (code - KEY_F(1))));
  switch (code) {
    case KEY_RESIZE:
      return TerminalKey{TerminalKey::Action::Resize, {}};
    case KEY_ENTER:
      return deliver(keys::kEnter);
    case KEY_BACKSPACE:
      return deliver(keys::kBackspace);
    case KEY_F(11):
      return deliverScan(keys::kF11);
    case KEY_F(12):
      return deliverScan(keys::kF12);
    case KEY_HOME:
    case KEY_A1:    // keypad 7 with Num Lock off
    case KEY_FIND:  // the Home key of VT220-style keyboards
      return deliverScan(keys::kHome);
    case KEY_UP:
      return deliverScan(keys::kUp);
    case KEY_PPAGE:
    case KEY_A3:
      return deliverScan(keys::kPageUp);
    case KEY_LEFT:
      return deliverScan(keys::kLeft);
    case KEY_RIGHT:
      return deliverScan(keys::kRight);
    case KEY_END:
    case KEY_C1:
    case KEY_SELECT:  // the End key of VT220-style keyboards
      return deliverScan(keys::kEnd);
    case KEY_DOWN:
      return deliverScan(keys::kDown);
    case KEY_NPAGE:
    case KEY_C3:
      return deliverScan(keys::kPageDown);
    case KEY_IC:
      return deliverScan(keys::kInsert);
    case KEY_DC:
      return deliverScan(keys::kDelete);
    case KEY_BTAB:
      return deliverScan(keys::kShiftTab);
    default:
      return drop();  // mouse events, keys this program has no use for
  }
}

}  // namespace zeph
