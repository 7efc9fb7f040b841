// The seam between the text console and whatever shows the screen and
// delivers keys: a real terminal (ncursesw) or a scripted one for tests.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace zeph {

// A key as the program reads it: one character for an ordinary key (Enter 13,
// Escape 27, Backspace 8, Tab 9, Ctrl with a letter 1..26, code page 437
// characters as their byte), or a zero byte and the scan code for function,
// cursor and editing keys.
using Key = std::string;

namespace keys {
inline const Key kEnter = "\r";
inline const Key kEscape = "\x1b";
inline const Key kBackspace = "\b";
inline const Key kTab = "\t";
inline const Key kCtrlC = "\x03";
inline Key scan(uint8_t code) {
  return Key{'\0', static_cast<char>(code)};
}
inline constexpr uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr uint8_t kHome = 71;
inline constexpr uint8_t kUp = 72;
inline constexpr uint8_t kPageUp = 73;
inline constexpr uint8_t kLeft = 75;
inline constexpr uint8_t kRight = 77;
inline constexpr uint8_t kEnd = 79;
inline constexpr uint8_t kDown = 80;
inline constexpr uint8_t kPageDown = 81;
inline constexpr uint8_t kInsert = 82;
inline constexpr uint8_t kDelete = 83;
inline constexpr uint8_t kShiftTab = 15;
inline constexpr uint8_t kCtrlLeft = 115;
inline constexpr uint8_t kCtrlRight = 116;
inline constexpr uint8_t kCtrlEnd = 117;
inline constexpr uint8_t kCtrlPageDown = 118;
inline constexpr uint8_t kCtrlHome = 119;
inline constexpr uint8_t kCtrlPageUp = 132;
inline constexpr uint8_t kF11 = 133;
inline constexpr uint8_t kF12 = 134;
}  // namespace keys

struct Date {
  int year = 1995;
  int month = 1;
  int day = 1;
};

// What kind of wait the program is in, so a scripted port can tell a program
// idling for a user (which ends a script that has no keys left) from a timed
// pause (which simply lets virtual time pass).
enum class WaitKind { Idle, Pause };

class TerminalPort {
 public:
  virtual ~TerminalPort() = default;

  // Brings what the user sees up to date with the screen model: only cells
  // that changed since the last call are written.  Called only when the
  // program waits for a key, reads a line or pauses.
  virtual void present(const Screen& screen) = 0;

  // Waits at most `timeoutMs` milliseconds (negative: without limit) for
  // keys and appends every key that arrived to `keys`.  Returns as soon as at
  // least one key arrived, or when the time is up.  Throws TerminalGone when
  // the terminal has gone away, and ProgramBreak when the user ends the
  // program where no key can be read (Ctrl-C while the screen cannot be
  // shown).
  virtual void waitForKeys(int timeoutMs, WaitKind kind, std::deque<Key>& keys) = 0;

  // A monotonic clock in milliseconds.
  virtual int64_t nowMs() = 0;

  // The console bell.
  virtual void bell() = 0;

  // Today's date.
  virtual Date today() = 0;
};

}  // namespace zeph
