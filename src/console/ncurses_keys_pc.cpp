// The PC keyboard's side of the key decoder: the code page 437 byte or
// control key of a character, and the BIOS scan codes of the named keys
// with Shift, Ctrl and Alt and of Alt with a character.
#include <array>
#include <string_view>

#include "base/cp437.h"
#include "console/ncurses_keys.h"
#include "console/ncurses_keys_detail.h"

namespace zeph {

using key_decoding::deliver;
using key_decoding::deliverScan;
using key_decoding::drop;
using key_decoding::refuse;

namespace {

// The PC keyboard's scan codes for a key alone, with Shift, with Ctrl and
// with Alt (0: it gives none).  Shift with a cursor or editing key gives the
// key itself.
struct PcCodes {
  uint8_t plain, shift, ctrl, alt;
};
constexpr std::array<PcCodes, 24> kPcCodes = {{
    {keys::kUp, keys::kUp, 141, 152},
    {keys::kDown, keys::kDown, 145, 160},
    {keys::kRight, keys::kRight, keys::kCtrlRight, 157},
    {keys::kLeft, keys::kLeft, keys::kCtrlLeft, 155},
    {keys::kHome, keys::kHome, keys::kCtrlHome, 151},
    {keys::kEnd, keys::kEnd, keys::kCtrlEnd, 159},
    {keys::kInsert, keys::kInsert, 146, 162},
    {keys::kDelete, keys::kDelete, 147, 163},
    {keys::kPageUp, keys::kPageUp, keys::kCtrlPageUp, 153},
    {keys::kPageDown, keys::kPageDown, keys::kCtrlPageDown, 161},
    {59, 84, 94, 104},  // F1
    {60, 85, 95, 105},
    {61, 86, 96, 106},
    {62, 87, 97, 107},
    {63, 88, 98, 108},
    {64, 89, 99, 109},
    {65, 90, 100, 110},
    {66, 91, 101, 111},
    {67, 92, 102, 112},
    {68, 93, 103, 113},  // F10
    {keys::kF11, 135, 137, 139},
    {keys::kF12, 136, 138, 140},
    {keys::kShiftTab, keys::kShiftTab, 148, 165},  // Ctrl-Tab, Alt-Tab
    {0, 0, 0, 166},                                // keypad Enter (Alt: 0xA6)
}};

// Alt with the keys of the PC's main block, by the character the key gives
// unshifted; shifted characters count as their key (Alt+! is Alt+1).
constexpr std::string_view kUnshifted = "1234567890-=qwertyuiop[]asdfghjkl;'`\\zxcvbnm,./ ";
constexpr std::string_view kShifted = "!@#$%^&*()_+QWERTYUIOP{}ASDFGHJKL:\"~|ZXCVBNM<>?";
constexpr std::array<uint8_t, 48> kAltScan = {
    0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83,  // 1..=
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B,  // q..]
    0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29,  // a..`
    0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,        // \../
    0x39,                                                                    // space
};
static_assert(kUnshifted.size() == kAltScan.size());
static_assert(kShifted.size() + 1 == kAltScan.size());

constexpr uint8_t kAltBackspace = 0x0E;
constexpr uint8_t kAltEnter = 0x1C;
constexpr uint8_t kAltTab = 0xA5;

}  // namespace

TerminalKey mapTerminalChar(char32_t ch, bool unicode) {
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
  const int byte = unicode ? unicodeToCp437(ch) : -1;
  // The graphic characters of bytes 1..31 are refused too: delivered as
  // their byte they would be Ctrl keys (a typed heart Ctrl-C, a note Enter).
  if (byte < 32) return refuse();
  return deliver(Key(1, static_cast<char>(byte)));
}

TerminalKey pcKey(NamedKey key, uint8_t modifiers) {
  const PcCodes& codes = kPcCodes[static_cast<size_t>(key)];
  uint8_t code = codes.plain;
  if ((modifiers & (modifier::kAlt | modifier::kMeta)) != 0)
    code = codes.alt;
  else if ((modifiers & modifier::kCtrl) != 0)
    code = codes.ctrl;
  else if ((modifiers & modifier::kShift) != 0)
    code = codes.shift;
  if (key == NamedKey::KeypadEnter && code == 0 && modifiers == 0) return deliver(keys::kEnter);
  if (code == 0) return drop();
  return deliverScan(code);
}

TerminalKey altKey(uint8_t ascii) {
  switch (ascii) {
    case '\r':
      return deliverScan(kAltEnter);
    case '\t':
      return deliverScan(kAltTab);
    case 8:
    case 127:
      return deliverScan(kAltBackspace);
    default:
      break;
  }
  const char c = static_cast<char>(ascii);
  if (size_t at = kUnshifted.find(c); at != std::string_view::npos)
    return deliverScan(kAltScan[at]);
  if (size_t at = kShifted.find(c); at != std::string_view::npos) return deliverScan(kAltScan[at]);
  return drop();
}

}  // namespace zeph
