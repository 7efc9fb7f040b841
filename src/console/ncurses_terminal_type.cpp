#include "console/ncurses_terminal_type.h"

#include <cstdlib>

// term.h names every capability as a macro, so it stays in this file alone.
#include <term.h>
#include "console/ncurses_include.h"

namespace zeph {

std::string unusableTerminalReason(const char* type, int fd) {
  const char* name = type != nullptr ? type : std::getenv("TERM");
  const std::string shownName = name != nullptr ? name : "";
  int status = 0;
  if (setupterm(type, fd, &status) != OK)
    return "cannot use the terminal type \"" + shownName + "\"";
  const char* cup = tigetstr("cup");
  const bool canPlaceCursor = cup != nullptr && cup != reinterpret_cast<const char*>(-1) && *cup;
  del_curterm(cur_term);
  if (canPlaceCursor) return {};
  return "the terminal type \"" + shownName +
         "\" cannot move the cursor; ZEPH SEARCH needs a full-screen terminal such as xterm";
}

}  // namespace zeph
