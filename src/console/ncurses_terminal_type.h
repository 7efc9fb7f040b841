// Whether a terminal type can show the program's screen, asked of the
// terminal description before anything is written to the terminal.
#pragma once

#include <string>

namespace zeph {

// Empty when the terminal type `type` (nullptr: $TERM) on `fd` can place the
// cursor anywhere on the screen; otherwise why it cannot be used.
std::string unusableTerminalReason(const char* type, int fd);

}  // namespace zeph
