// How input read from the terminal becomes the program's key texts: the
// bytes and ncurses key codes wgetch reports, put together into characters
// (UTF-8 in a UTF-8 locale, one byte a character otherwise) and mapped to
// keys.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "console/terminal_port.h"

namespace zeph {

struct TerminalKey {
  enum class Action {
    Deliver,  // hand `key` to the program
    Refuse,   // a character code page 437 has not, or bytes that are no
              // character at all: sound the bell, drop it
    Suspend,  // Ctrl-Z: stop the program like a shell job
    Resize,   // the terminal changed size
    Drop,     // nothing the program knows (mouse, unknown keys)
  };
  Action action = Action::Drop;
  Key key;
};

// A whole character.  In a UTF-8 locale any character with a code page 437
// byte is delivered as that byte; otherwise only 32..126.  Ctrl-J (10) is
// the character 10, not Enter.
TerminalKey mapTerminalChar(char32_t ch, bool utf8);

// A key code (wgetch returned KEY_MIN or above).  `extra` holds key codes
// found at start-up for keys without a fixed ncurses code (Ctrl-Left and the
// like), each with the scan code it stands for.
TerminalKey mapTerminalKeyCode(int code, const std::map<int, uint8_t>& extra);

// Puts the terminal's bytes together into characters.  Every input is used
// up at once: a byte that cannot start or continue a character is refused on
// the spot, and a character cut short by another byte or key is refused
// before that byte or key is taken as it is, so that one bad byte never
// holds up the keys after it.
class KeyDecoder {
 public:
  explicit KeyDecoder(bool utf8, std::map<int, uint8_t> extra = {});

  // One input as wgetch reports it: a byte (0 to 255) or a key code (any
  // other value).  Appends what it makes of it: nothing while a character is
  // still unfinished, otherwise its key (after the refusal of a character it
  // cut short).
  void feed(int input, std::vector<TerminalKey>& out);
  // No more input is coming for now: an unfinished character is refused.
  void flush(std::vector<TerminalKey>& out);
  // A character has begun and waits for more bytes.
  bool unfinished() const { return needed_ > 0; }

 private:
  void startCharacter(uint8_t byte, std::vector<TerminalKey>& out);

  bool utf8_;
  std::map<int, uint8_t> extra_;
  char32_t partial_ = 0;  // the bits gathered so far
  int needed_ = 0;        // continuation bytes still to come
  uint8_t low_ = 0x80;    // the range the next continuation byte must be in
  uint8_t high_ = 0xBF;
};

}  // namespace zeph
