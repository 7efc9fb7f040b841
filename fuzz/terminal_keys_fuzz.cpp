// The terminal key decoder fed with a stream of what the terminal library
// reports: characters (any 32-bit value, in a UTF-8 locale or not), key
// codes, and the key codes found at start-up for keys without a fixed code.
// Each report is decided on its own, the same way every time, and whatever
// is delivered is one of the program's key texts: a control key only for a
// control character typed, a printable byte only for the character it shows,
// a scan code only of a key the program knows.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>

#include "console/cp437.h"
#include "console/ncurses_keys.h"
#include "support/fuzz_check.h"

namespace {

using namespace zeph;
using Action = TerminalKey::Action;

// Every scan code the program's keys have.
constexpr std::array<uint8_t, 29> kScanCodes = {
    keys::kF1,      keys::kF1 + 1,   keys::kF1 + 2,     keys::kF1 + 3,      keys::kF1 + 4,
    keys::kF1 + 5,  keys::kF1 + 6,   keys::kF1 + 7,     keys::kF1 + 8,      keys::kF1 + 9,
    keys::kF11,     keys::kF12,      keys::kHome,       keys::kUp,          keys::kPageUp,
    keys::kLeft,    keys::kRight,    keys::kEnd,        keys::kDown,        keys::kPageDown,
    keys::kInsert,  keys::kDelete,   keys::kShiftTab,   keys::kCtrlLeft,    keys::kCtrlRight,
    keys::kCtrlEnd, keys::kCtrlHome, keys::kCtrlPageUp, keys::kCtrlPageDown};

bool knownScanCode(uint8_t code) {
  return std::find(kScanCodes.begin(), kScanCodes.end(), code) != kScanCodes.end();
}

bool sameDecision(const TerminalKey& a, const TerminalKey& b) {
  return a.action == b.action && a.key == b.key;
}

void checkChar(char32_t ch, bool utf8) {
  const TerminalKey got = mapTerminalChar(ch, utf8);
  ZEPH_CHECK(sameDecision(got, mapTerminalChar(ch, utf8)));
  if (got.action != Action::Deliver) {
    ZEPH_CHECK(got.key.empty());
    // Ctrl-C must reach the program: it is how a typed line is broken off.
    ZEPH_CHECK(ch != 3);
    return;
  }
  ZEPH_CHECK(got.key.size() == 1);
  const auto byte = static_cast<uint8_t>(got.key[0]);
  ZEPH_CHECK(byte != 0);
  if (ch >= 32 && ch < 127) ZEPH_CHECK(byte == ch);
  if (byte < 32) {
    // A control key (Enter, Tab, Escape, Backspace, Ctrl with a letter) comes
    // only from a control character, never from a character that shows.
    ZEPH_CHECK(ch < 32 || ch == 127);
  } else if (byte >= 127) {
    ZEPH_CHECK(ch >= 127);
    // A single-byte terminal sends the byte itself; in UTF-8 a character
    // that has a byte of its own gives that byte (other spellings, such as
    // the Greek beta for the sharp s, give the byte they look like).
    if (utf8) {
      ZEPH_CHECK(unicodeToCp437(ch) == byte);
      for (int b = 0; b < 256; ++b)
        if (cp437ToUnicode(static_cast<uint8_t>(b)) == ch) ZEPH_CHECK(b == byte);
    } else {
      ZEPH_CHECK(ch == byte);
    }
  } else {
    ZEPH_CHECK(byte == ch);
  }
}

void checkKeyCode(int code, const std::map<int, uint8_t>& extra) {
  const TerminalKey got = mapTerminalKeyCode(code, extra);
  ZEPH_CHECK(sameDecision(got, mapTerminalKeyCode(code, extra)));
  if (const auto it = extra.find(code); it != extra.end()) {
    ZEPH_CHECK(got.action == Action::Deliver && got.key == keys::scan(it->second));
    return;
  }
  if (got.action != Action::Deliver) {
    ZEPH_CHECK(got.key.empty());
    return;
  }
  if (got.key.size() == 1) {
    ZEPH_CHECK(got.key == keys::kEnter || got.key == keys::kBackspace);
  } else {
    ZEPH_CHECK(got.key.size() == 2 && got.key[0] == '\0');
    ZEPH_CHECK(knownScanCode(static_cast<uint8_t>(got.key[1])));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  std::map<int, uint8_t> extra;
  while (!in.empty()) {
    const uint8_t op = in.byte();
    const bool utf8 = (op & 0x08) != 0;
    switch (op & 0x03) {
      case 0:  // a character of any value
        checkChar(static_cast<char32_t>(in.u32()), utf8);
        break;
      case 1:  // a character below 65536, where nearly all of code page 437 lies
        checkChar(static_cast<char32_t>(in.u16()), utf8);
        break;
      case 2:  // a key code
        checkKeyCode(in.u16(), extra);
        break;
      case 3:  // a key code found at start-up (they lie above the library's own)
        extra[1024 + in.byte()] = kScanCodes[in.byte() % kScanCodes.size()];
        break;
    }
  }
  return 0;
}
