// The lifetime half of the real terminal port: taking the terminal over and
// giving it back, the signals it takes over meanwhile, and suspend and
// resume.

#include "console/ncurses_terminal.h"

#include <langinfo.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/os_signals.h"
#include "base/posix_compat.h"
#include "base/scope_guard.h"
#include "base/unique_fd.h"
#include "console/ncurses_terminal_impl.h"
#include "console/ncurses_terminal_type.h"

namespace zeph {

namespace tty {

std::string capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  std::string out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close != nullptr) {
        p = close;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

void writeAll(int fd, const char* data, size_t length) {
  for (size_t done = 0; done < length;) {
    const ssize_t n = write(fd, data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

}  // namespace tty

using tty::capability;
using tty::writeAll;

namespace {

// What the handler of a signal that ends the program needs to give the
// terminal back, prepared beforehand in plain storage: the terminal's
// descriptors, its modes from before we started and one string that resets
// what the terminal was told.
struct termios gSavedModes;
volatile sig_atomic_t gHaveSavedModes = 0;
volatile sig_atomic_t gTerminalIn = STDIN_FILENO;
volatile sig_atomic_t gTerminalOut = STDOUT_FILENO;
char gResetString[512];
volatile sig_atomic_t gResetLength = 0;

// The ending action of the terminal (base/os_signals.h); async-signal-safe.
void giveTerminalBackOnEnding() {
  if (gHaveSavedModes) tcsetattr(gTerminalIn, TCSANOW, &gSavedModes);
  writeAll(gTerminalOut, gResetString, static_cast<size_t>(gResetLength));
}

bool gTakenOver = false;   // one terminal at a time
sigset_t gMaskFromBefore;  // the signal mask from before we started

// A stream of its own on a copy of `fd`, or nullptr.
FILE* openStream(int fd, const char* mode) {
  UniqueFd copy(dup(fd));
  if (!copy) return nullptr;
  FILE* stream = fdopen(copy.get(), mode);
  if (stream != nullptr) copy.release();  // the stream's now
  return stream;
}

}  // namespace

const sigset_t& tty::maskFromBefore() {
  return gMaskFromBefore;
}

// A terminal the program cannot draw on is refused before anything is
// written to it; otherwise the description to run with is chosen.
void NcursesTerminal::Impl::checkTerminalType() {
  TerminalChoice choice = chooseTerminalType(device.type, device.outFd);
  if (!choice.refusal.empty()) throw std::runtime_error(choice.refusal);
  chosenType = std::move(choice.type);
  chosenColours = choice.colours;
}

void NcursesTerminal::Impl::start() {
  if (gTakenOver) throw std::logic_error("the terminal is already taken over");
  if (!isatty(device.inFd) || !isatty(device.outFd))
    throw std::runtime_error("standard input and output must be a terminal");
  checkTerminalType();
  openStreams();
  ScopeGuard streams([this] { closeStreams(); });
  ScopeGuard handlers([this] { giveSignalsBack(); });
  takeOverSignals();
  term = newterm(chosenType.c_str(), outFile, inFile);
  if (term == nullptr) throw std::runtime_error("cannot use the terminal");
  set_term(term);
  if (kSignalWakeUpNeeded) signals.relayWithWakeUp(SIGWINCH);
  active = true;
  streams.dismiss();
  handlers.dismiss();
  ScopeGuard screen([this] { giveBack(nullptr); });
  setUpScreen();
  screen.dismiss();
}

void NcursesTerminal::Impl::openStreams() {
  if (device.inFd == STDIN_FILENO && device.outFd == STDOUT_FILENO) {
    inFile = stdin;
    outFile = stdout;
    return;
  }
  inFile = openStream(device.inFd, "r");
  outFile = openStream(device.outFd, "w");
  if (inFile == nullptr || outFile == nullptr) {
    closeStreams();
    throw std::runtime_error("cannot open the terminal");
  }
}

// Installs every handler, our own before ncurses', so that ncurses leaves
// these signals to us.  A signal that was ignored when the program started
// (as nohup does with SIGHUP) stays ignored, except for the crash signals.
// SIGCONT, SIGTSTP and SIGWINCH are blocked except while the program waits
// for keys, so that their news is never missed between a check and a wait.
void NcursesTerminal::Impl::takeOverSignals() {
  gTakenOver = true;
  gTerminalIn = device.inFd;
  gTerminalOut = device.outFd;
  gHaveSavedModes = tcgetattr(device.inFd, &gSavedModes) == 0 ? 1 : 0;
  stopIgnored = isIgnored(SIGTSTP);
  if (!openSignalWakeUp())
    throw std::runtime_error(std::string("cannot wait for the terminal: ") + std::strerror(errno));
  addEndingAction(giveTerminalBackOnEnding);
  signals.takeEndingSignals();
  signals.ignore(SIGPIPE);  // a failed write is reported as a failure instead
  signals.ignore(SIGXFSZ);
  signals.note(SIGCONT);
  if (!stopIgnored) signals.note(SIGTSTP);
  held.emplace({SIGCONT, SIGTSTP, SIGWINCH});
  gMaskFromBefore = held->before();
}

void NcursesTerminal::Impl::giveSignalsBack() {
  signals.giveBack();
  removeEndingAction(giveTerminalBackOnEnding);
  held.reset();
  closeSignalWakeUp();
  gTakenOver = false;
  gHaveSavedModes = 0;
  gResetLength = 0;
}

// The screen as the program runs it: the locale's glyphs, raw keys read by
// the program's own decoder, the colours.
void NcursesTerminal::Impl::setUpScreen() {
  prepareResetString();
  const char* codeset = nl_langinfo(CODESET);
  utf8 =
      codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
  prepareGlyphs();

  raw();
  noecho();
  nonl();
  // Key sequences are read by the program's own decoder: ncurses' keypad
  // handling would split those its description lacks into typed keys, and
  // would put the keypad into application mode.
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  wtimeout(stdscr, 0);  // the waiting is done in poll
  curs_set(1);
  // Enter is the character 13 and Ctrl-J the character 10: the terminal
  // must hand over carriage returns and line feeds as they are.
  struct termios modes {};
  if (tcgetattr(device.inFd, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    tcsetattr(device.inFd, TCSADRAIN, &modes);
    def_prog_mode();
  }

  startColours();
  decoder = KeyDecoder(utf8, terminalKeySequences());
  keyModes(true);
  checkSize();
}

void NcursesTerminal::Impl::closeStreams() {
  if (inFile != nullptr && inFile != stdin) std::fclose(inFile);
  if (outFile != nullptr && outFile != stdout) std::fclose(outFile);
  inFile = nullptr;
  outFile = nullptr;
}

// The keyboard's modes the program runs with, bracketed paste and xterm's
// "meta sends escape", switched on, or off again (meta sends escape back to
// what it was); a terminal that does not know a mode ignores it.  Written
// straight to the terminal, outside ncurses' own output.
void NcursesTerminal::Impl::keyModes(bool on) {
  const std::string modes = on ? std::string(tty::kPasteOn) + tty::kMetaEscapeOn
                               : std::string(tty::kMetaEscapeOff) + tty::kPasteOff;
  writeAll(device.outFd, modes.data(), modes.size());
}

void NcursesTerminal::Impl::prepareResetString() {
  const std::string reset = capability("sgr0") + capability("cnorm") + capability("rmkx") +
                            tty::kMetaEscapeOff + tty::kPasteOff + capability("rmcup");
  const size_t n = std::min(reset.size(), sizeof gResetString);
  std::memcpy(gResetString, reset.data(), n);
  gResetLength = static_cast<sig_atomic_t>(n);
}

// Ctrl-Z (the whole job, as the terminal's own Ctrl-Z would) or a SIGTSTP
// sent to the program: stop like a shell job; when the shell lets us go on,
// take the terminal back and draw everything again.  Without job control
// (SIGTSTP ignored) nobody could let the program go on, so it carries on.
void NcursesTerminal::Impl::suspend(bool wholeJob) {
  if (stopIgnored) return;
  endwin();
  keyModes(false);
  if (gHaveSavedModes) tcsetattr(device.inFd, TCSADRAIN, &gSavedModes);
  stopLikeAJob(wholeJob);
  // What the SIGCONT that let the program go on asks for follows here.
  resume();
}

// The terminal modes back, and the whole screen drawn again, at the size
// the terminal has now (it may have changed while the program was stopped).
void NcursesTerminal::Impl::resume() {
  reset_prog_mode();
  takeTerminalSize();
  keyModes(true);
  checkSize();
  if (haveModel || small)
    draw();
  else
    wrefresh(stdscr);
}

// A stop the program did not see coming (SIGSTOP, SIGTTIN, ...) leaves the
// terminal as the shell set it meanwhile: on SIGCONT the program gives the
// terminal back to ncurses' own start-up state and takes it over again.
// The key modes were never put back at that stop, so they are put back
// first: the mode saved again is then the user's own, not the program's.
void NcursesTerminal::Impl::takeSignals() {
  if (takeNote(SIGTSTP)) suspend(false);
  if (takeNote(SIGCONT)) {
    endwin();
    keyModes(false);
    resume();
  }
}

// A resize while the program works between waits (the combine shows its
// progress without waiting for keys): the held SIGWINCH is taken here and
// the new size read at once, so that the picture goes to its new place now
// and not at the next wait.  ncurses is told the size without a KEY_RESIZE
// of its own, and the whole screen is drawn again.
void NcursesTerminal::Impl::takeWindowChange() {
  if (!active || !takePending(SIGWINCH)) return;
  takeTerminalSize();
  checkSize();
}

void NcursesTerminal::Impl::takeTerminalSize() {
  struct winsize size {};
  if (ioctl(device.outFd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  if (size.ws_row != LINES || size.ws_col != COLS) resize_term(size.ws_row, size.ws_col);
}

void NcursesTerminal::Impl::giveBack(const Screen* finalPicture) {
  if (!active) return;
  active = false;
  endwin();
  std::fflush(outFile);
  keyModes(false);
  if (finalPicture != nullptr) {
    const std::string text = finalPictureText(*finalPicture);
    writeAll(device.outFd, text.data(), text.size());
  }
  if (gHaveSavedModes) tcsetattr(device.inFd, TCSADRAIN, &gSavedModes);
  giveSignalsBack();
  delscreen(term);
  term = nullptr;
  closeStreams();
}

// ---------------------------------------------------------------------------

NcursesTerminal::NcursesTerminal(TerminalDevice device) : impl_(std::make_unique<Impl>()) {
  impl_->device = device;
  impl_->start();
}

NcursesTerminal::~NcursesTerminal() {
  impl_->giveBack(nullptr);
}

void NcursesTerminal::end(const Screen& finalPicture) {
  impl_->giveBack(&finalPicture);
}

int64_t NcursesTerminal::nowMs() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void NcursesTerminal::bell() {
  if (impl_->active) beep();
}

Date NcursesTerminal::today() {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace zeph
