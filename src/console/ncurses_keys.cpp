#include "console/ncurses_keys.h"

#include <utility>

#include "console/ncurses_include.h"

#include "base/cp437.h"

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
TerminalKey refuse() {
  return TerminalKey{TerminalKey::Action::Refuse, {}};
}

}  // namespace

TerminalKey mapTerminalChar(char32_t ch, bool utf8) {
  switch (ch) {
    case U'\r':
      return deliver(keys::kEnter);
    case 8:
    case 127:
      return deliver(keys::kBackspace);
    case 26:
      return TerminalKey{TerminalKey::Action::Suspend, {}};
    default:
      break;
  }
  // Tab, Escape and Ctrl with a letter (Ctrl-J included) arrive as themselves.
  if ((ch >= 1 && ch <= 26) || ch == 27) return deliver(Key(1, static_cast<char>(ch)));
  if (ch < 32) return drop();  // Ctrl-@, Ctrl-\ and the like mean nothing here
  if (ch < 127) return deliver(Key(1, static_cast<char>(ch)));
  const int byte = utf8 ? unicodeToCp437(ch) : -1;
  // The graphic characters of bytes 1..31 are refused too: delivered as
  // their byte they would be Ctrl keys (a typed heart Ctrl-C, a note Enter).
  if (byte < 32) return refuse();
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

KeyDecoder::KeyDecoder(bool utf8, std::map<int, uint8_t> extra)
    : utf8_(utf8), extra_(std::move(extra)) {}

void KeyDecoder::feed(int input, std::vector<TerminalKey>& out) {
  if (input < 0 || input > 0xFF) {
    flush(out);
    out.push_back(mapTerminalKeyCode(input, extra_));
    return;
  }
  const auto byte = static_cast<uint8_t>(input);
  if (needed_ > 0) {
    if (byte >= low_ && byte <= high_) {
      partial_ = (partial_ << 6) | (byte & 0x3Fu);
      low_ = 0x80;
      high_ = 0xBF;
      if (--needed_ == 0) out.push_back(mapTerminalChar(partial_, true));
      return;
    }
    flush(out);  // cut short: this byte starts afresh
  }
  startCharacter(byte, out);
}

void KeyDecoder::flush(std::vector<TerminalKey>& out) {
  if (needed_ == 0) return;
  needed_ = 0;
  low_ = 0x80;
  high_ = 0xBF;
  out.push_back(refuse());
}

// The lead bytes of UTF-8 and the range of the byte after each, so that
// over-long forms, surrogates and values past U+10FFFF are refused.
void KeyDecoder::startCharacter(uint8_t byte, std::vector<TerminalKey>& out) {
  if (byte < 0x80 || !utf8_) {
    out.push_back(mapTerminalChar(byte, utf8_));
    return;
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    needed_ = 1;
    partial_ = byte & 0x1Fu;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    needed_ = 2;
    partial_ = byte & 0x0Fu;
    if (byte == 0xE0) low_ = 0xA0;
    if (byte == 0xED) high_ = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    needed_ = 3;
    partial_ = byte & 0x07u;
    if (byte == 0xF0) low_ = 0x90;
    if (byte == 0xF4) high_ = 0x8F;
  } else {
    out.push_back(refuse());  // a continuation byte alone, C0, C1, F5 to FF
  }
}

}  // namespace zeph
