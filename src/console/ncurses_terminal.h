// The real terminal: the screen model shown through ncursesw, keys read from
// the terminal and turned into the program's key texts.
//
// - Code page 437 is shown as the matching characters of the locale's
//   character set (all of them in UTF-8), and as ASCII look-alikes where the
//   set has none (the frame's lines in Latin-1).  Keys are read byte by byte and
//   put together by the program itself (KeyDecoder): characters in the
//   locale's set, and key sequences read whole (ncurses' keypad handling is
//   off, so the keypad never goes into application mode); bytes that are no
//   character only sound the bell.  Bracketed paste is on while the program
//   has the terminal.
// - The 16 colours are shown through an explicit table of the terminal's
//   standard colours, as the VGA palette's RGB values on a direct-colour
//   terminal (also one that COLORTERM announces), with bold for the bright
//   ones where the terminal has only 8, and as reverse video and bold where
//   it has none or NO_COLOR is set (chooseTerminalType).
// - Only cells that changed are written, and only in present().  Waiting for
//   keys blocks in poll: the program never keeps a processor busy.
// - A terminal without cursor addressing (such as TERM=dumb) is refused
//   before anything is written to it; so is a terminal type the system does
//   not know, unless it speaks xterm's sequences (chooseTerminalType).
// - The 80x25 screen is shown on a terminal of at least 80x24: on 24 rows
//   its rows 1 to 24 (the program writes nothing on row 25), on a larger
//   terminal centred, with the cells around it blank in the terminal's own
//   colours.  A smaller terminal shows a request to enlarge it; the screen
//   comes back when it is large enough.  A resize redraws the whole screen
//   at its new place.  While it is too small only Ctrl-C is taken, and it
//   ends the program.
// - The terminal is restored on every way out: end(), destruction, and every
//   signal whose default action ends the process (each then ends the process
//   the way it would have).  SIGPIPE and SIGXFSZ are ignored, so a write
//   past a file size limit fails like a full disk.  Ctrl-Z and SIGTSTP
//   suspend; after any stop, SIGCONT puts the terminal modes back and
//   redraws the whole screen.
// - End of input or an input error on the terminal (it was closed, hung up)
//   throws TerminalGone out of waitForKeys.
#pragma once

#include <memory>

#include "console/screen.h"
#include "console/terminal_port.h"

namespace zeph {

// The terminal to take over: standard input and output and $TERM unless told
// otherwise (tests hand in a pseudo-terminal and a terminal type).
struct TerminalDevice {
  int inFd = 0;
  int outFd = 1;
  const char* type = nullptr;  // nullptr: $TERM
};

class NcursesTerminal : public TerminalPort {
 public:
  // Takes over the terminal.  Throws std::runtime_error when there is no
  // terminal to take over or it cannot show a full screen.  One at a time.
  explicit NcursesTerminal(TerminalDevice device = {});
  ~NcursesTerminal() override;  // restores the terminal if end() was not called
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  void present(const Screen& screen) override;
  void waitForKeys(int timeoutMs, WaitKind kind, std::deque<Key>& keys) override;
  int64_t nowMs() override;
  void bell() override;
  Date today() override;

  // Gives the terminal back and leaves `finalPicture` visible on its normal
  // screen where the screen was shown, with the cursor in column 1 of the
  // row below it (scrolled up one row when the picture reaches the bottom),
  // where the shell's prompt then starts; at the top left when the picture
  // is all blank.
  void end(const Screen& finalPicture);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zeph
