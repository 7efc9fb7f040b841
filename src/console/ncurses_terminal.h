// The real terminal: the screen model shown through ncursesw, keys read from
// the terminal and turned into the program's key texts.
//
// - Code page 437 is shown as the matching Unicode characters in a UTF-8
//   locale, as ASCII look-alikes otherwise.
// - The 16 colours are shown through an explicit table of the terminal's
//   standard colours.
// - Only cells that changed are written, and only in present().
// - A terminal smaller than 80x25 shows a request to enlarge it; the screen
//   comes back when it is large enough.  A resize redraws the screen.
// - The terminal is restored on every way out: end(), destruction, and the
//   signals SIGINT, SIGTERM, SIGHUP, SIGQUIT and the crash signals.  Ctrl-Z
//   suspends; the screen is redrawn on resume.
#pragma once

#include <memory>

#include "console/screen.h"
#include "console/terminal_port.h"

namespace zeph {

class NcursesTerminal : public TerminalPort {
 public:
  // Takes over the terminal on standard input and output.  Throws
  // std::runtime_error when there is no terminal to take over.
  NcursesTerminal();
  ~NcursesTerminal() override;  // restores the terminal if end() was not called
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  void present(const Screen& screen) override;
  void waitForKeys(int timeoutMs, WaitKind kind, std::deque<Key>& keys) override;
  int64_t nowMs() override;
  void bell() override;
  Date today() override;

  // Gives the terminal back and leaves `finalPicture` visible on its normal
  // screen, with the cursor where the model has it.
  void end(const Screen& finalPicture);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zeph
