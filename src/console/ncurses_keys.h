// How a key read from the terminal (a character or an ncurses key code, as
// wget_wch reports them) becomes one of the program's key texts.
#pragma once

#include <cstdint>
#include <map>

#include "console/terminal_port.h"

namespace zeph {

struct TerminalKey {
  enum class Action {
    Deliver,  // hand `key` to the program
    Refuse,   // a character code page 437 has not: sound the bell, drop it
    Suspend,  // Ctrl-Z: stop the program like a shell job
    Resize,   // the terminal changed size
    Drop,     // nothing the program knows (mouse, unknown keys)
  };
  Action action = Action::Drop;
  Key key;
};

// A character (wget_wch returned OK).  In a UTF-8 locale any character with a
// code page 437 byte is delivered as that byte; otherwise only 32..126.
TerminalKey mapTerminalChar(char32_t ch, bool utf8);

// A key code (wget_wch returned KEY_CODE_YES).  `extra` holds key codes found
// at start-up for keys without a fixed ncurses code (Ctrl-Left and the like),
// each with the scan code it stands for.
TerminalKey mapTerminalKeyCode(int code, const std::map<int, uint8_t>& extra);

}  // namespace zeph
