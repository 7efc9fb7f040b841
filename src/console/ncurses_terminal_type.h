// Which terminal description the program runs with, chosen from the
// terminal type and the environment's word on colours before anything is
// written to the terminal.
#pragma once

#include <string>

#include "console/terminfo.h"

namespace zeph {

// What the environment tells about the terminal.
struct TerminalEnvironment {
  const char* term = nullptr;       // TERM: the terminal type
  const char* colorTerm = nullptr;  // COLORTERM: "truecolor" or "24bit" announce direct colour
  const char* noColor = nullptr;    // NO_COLOR: set and not empty, no colours at all
  // The process's own, with `type` in place of $TERM unless it is nullptr.
  static TerminalEnvironment ofProcess(const char* type = nullptr);
};

// The description the program takes for a terminal type, or why there is
// none it can use.
struct TerminalChoice {
  std::string type;     // the description to run with; empty when refused
  std::string notice;   // what the user is told about the choice (may be empty)
  std::string refusal;  // why the terminal cannot be used; empty when it can
  // How the screens' colours are shown with `type` (as far as the terminal
  // then starts its colours).
  tty::ColourMode colours = tty::ColourMode::None;
};

// The description for the terminal type env.term on `fd`:
// - NO_COLOR set and not empty: the type's own description, without
//   colours (reverse video and bold, as on a vt100), whatever COLORTERM and
//   the type say;
// - COLORTERM "truecolor" or "24bit", on a type with fewer colours than
//   direct colour: the type's direct-colour description where the system
//   has one with the same cursor addressing ("xterm-direct" for
//   "xterm-256color", "alacritty-direct" for "alacritty", "kitty-direct" for
//   "xterm-kitty"), else "xterm-direct" for a type that speaks xterm's
//   sequences (see below); the VGA colours then go out as RGB values.  A
//   type with neither keeps its palette colours, as without COLORTERM;
// - a type with 8 colours whose own 16-colour description is on the system
//   ("xterm-16color" beside "xterm", or else "-256color"; such a description
//   differs from the type's only in its colours) runs with that, so that the
//   bright colours go out as the terminal's bright colours instead of bold;
// - a type the system does not know runs with "xterm-256color" (or with
//   COLORTERM, its direct-colour description as above, or "xterm-direct")
//   when it names xterm or a terminal that speaks xterm's sequences
//   (alacritty, kitty, foot, wezterm, ghostty), after a notice; any other is
//   refused, saying where more terminal descriptions are to be had;
// - a type that cannot move the cursor (TERM=dumb) is refused, and so is an
//   unset or empty TERM.
TerminalChoice chooseTerminalType(const TerminalEnvironment& env, int fd);
// The same in the process's environment, for the type `type` (nullptr:
// $TERM).
TerminalChoice chooseTerminalType(const char* type, int fd);

}  // namespace zeph
