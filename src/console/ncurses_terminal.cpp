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
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/posix_compat.h"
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

// ---------------------------------------------------------------------------
// Signals.  Everything a handler needs is prepared beforehand in plain
// storage: the terminal's descriptors, its modes from before we started and
// one string that resets what the terminal was told.  The handlers only call
// async-signal-safe functions.

struct termios gSavedModes;
volatile sig_atomic_t gHaveSavedModes = 0;
volatile sig_atomic_t gTerminalIn = STDIN_FILENO;
volatile sig_atomic_t gTerminalOut = STDOUT_FILENO;
char gResetString[512];
volatile sig_atomic_t gResetLength = 0;

// Taken by the handler of an ending signal (setEndingSignalAction).
std::atomic<void (*)()> gEndingAction{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free);

// Set by the handlers of SIGCONT and SIGTSTP, taken when the program waits.
volatile sig_atomic_t gContinued = 0;
volatile sig_atomic_t gStopAsked = 0;

// Faults of the program itself: handled even when they were ignored before.
constexpr std::array<int, 7> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                                              SIGTRAP, SIGSYS, SIGABRT};

// Every signal whose default action ends the process.
std::vector<int> endingSignals() {
  std::vector<int> list(kCrashSignals.begin(), kCrashSignals.end());
  for (const int sig :
       {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU})
    list.push_back(sig);
#ifdef SIGPOLL
  list.push_back(SIGPOLL);
#endif
#ifdef SIGSTKFLT
  list.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
  list.push_back(SIGPWR);
#endif
#ifdef SIGEMT
  list.push_back(SIGEMT);
#endif
#ifdef SIGLOST
  list.push_back(SIGLOST);
#endif
#if ZEPH_HAVE_RT_SIGNALS
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) list.push_back(sig);
#endif
  return list;
}

bool isCrashSignal(int sig) {
  return std::find(kCrashSignals.begin(), kCrashSignals.end(), sig) != kCrashSignals.end();
}

// The actions from before we started, by signal number, for the handlers to
// put back and for the end of the run.
struct sigaction gPrevious[NSIG];
volatile sig_atomic_t gHavePrevious[NSIG];
std::vector<int> gTakenSignals;  // in the order they were taken over
sigset_t gOriginalMask;          // the signal mask from before we started
bool gHandlersInstalled = false;

// Gives the terminal back, puts the action from before back, and lets the
// signal end the process the way it would have.
extern "C" void restoreTerminalAndDie(int sig, siginfo_t* info, void* /*context*/) {
  const int savedErrno = errno;
  if (gHaveSavedModes) tcsetattr(gTerminalIn, TCSANOW, &gSavedModes);
  writeAll(gTerminalOut, gResetString, static_cast<size_t>(gResetLength));
  if (void (*action)() = gEndingAction.load()) action();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  const bool known = sig > 0 && sig < NSIG && gHavePrevious[sig];
  sigaction(sig, known ? &gPrevious[sig] : &dfl, nullptr);
  errno = savedErrno;
  // A fault of the program itself happens again as soon as the handler
  // returns, with its own context (for a core dump or a sanitizer's report);
  // any other signal is sent again, delivered once the handler returns.
  const bool fault = info != nullptr && info->si_code > 0 &&
                     (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL);
  if (!fault) raise(sig);
}

extern "C" void noteStopOrContinue(int sig) {
  if (sig == SIGCONT)
    gContinued = 1;
  else
    gStopAsked = 1;
  signalWakeUp();
}

void takeSignal(int sig, const struct sigaction& action) {
  if (sig <= 0 || sig >= NSIG) return;
  if (sigaction(sig, nullptr, &gPrevious[sig]) != 0) return;
  gHavePrevious[sig] = 1;
  if (sigaction(sig, &action, nullptr) == 0)
    gTakenSignals.push_back(sig);
  else
    gHavePrevious[sig] = 0;
}

void setAction(int sig, void (*handler)(int), const sigset_t& mask) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  takeSignal(sig, action);
}

// Where the wait for keys needs the self-pipe (base/posix_compat.h), a
// resize must write to it too: ncurses' own SIGWINCH handler, which notes
// the new size for wgetch, is run from one that then wakes the wait up.
extern "C" void wakeUpOnWindowChange(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const struct sigaction& before = gPrevious[sig];
  if ((before.sa_flags & SA_SIGINFO) != 0) {
    if (before.sa_sigaction != nullptr) before.sa_sigaction(sig, info, context);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(sig);
  }
  errno = savedErrno;
  signalWakeUp();
}

void relayWindowChanges() {
  struct sigaction current {};
  if (sigaction(SIGWINCH, nullptr, &current) != 0) return;
  struct sigaction relay {};
  relay.sa_sigaction = wakeUpOnWindowChange;
  relay.sa_flags = SA_SIGINFO;
  relay.sa_mask = current.sa_mask;
  takeSignal(SIGWINCH, relay);
}

bool isIgnored(int sig) {
  struct sigaction current {};
  return sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Installs every handler.  A signal that was ignored when the program started
// (as nohup does with SIGHUP) stays ignored, except for the crash signals.
// SIGCONT, SIGTSTP and SIGWINCH are blocked except while the program waits
// for keys, so that their news is never missed between a check and a wait.
void installSignalHandlers() {
  sigset_t all;
  sigemptyset(&all);
  const std::vector<int> ending = endingSignals();
  for (const int sig : ending) sigaddset(&all, sig);
  struct sigaction dying {};
  dying.sa_sigaction = restoreTerminalAndDie;
  dying.sa_flags = SA_SIGINFO;
  dying.sa_mask = all;
  for (const int sig : ending)
    if (isCrashSignal(sig) || !isIgnored(sig)) takeSignal(sig, dying);

  sigset_t none;
  sigemptyset(&none);
  setAction(SIGPIPE, SIG_IGN, none);  // a failed write is reported as a failure instead
  setAction(SIGXFSZ, SIG_IGN, none);
  setAction(SIGCONT, noteStopOrContinue, none);
  if (!isIgnored(SIGTSTP)) setAction(SIGTSTP, noteStopOrContinue, none);

  sigset_t held;
  sigemptyset(&held);
  for (const int sig : {SIGCONT, SIGTSTP, SIGWINCH}) sigaddset(&held, sig);
  sigprocmask(SIG_BLOCK, &held, &gOriginalMask);
  gContinued = 0;
  gStopAsked = 0;
  gHandlersInstalled = true;
}

void removeSignalHandlers() {
  if (!gHandlersInstalled) return;
  for (auto it = gTakenSignals.rbegin(); it != gTakenSignals.rend(); ++it) {
    sigaction(*it, &gPrevious[*it], nullptr);
    gHavePrevious[*it] = 0;
  }
  gTakenSignals.clear();
  sigprocmask(SIG_SETMASK, &gOriginalMask, nullptr);
  closeSignalWakeUp();
  gHandlersInstalled = false;
  gHaveSavedModes = 0;
  gResetLength = 0;
}

// Takes a pending SIGCONT without running its handler.
void discardPendingContinue() {
  discardPendingSignal(SIGCONT);
  gContinued = 0;
}

// A stream of its own on a copy of `fd`, or nullptr.
FILE* openStream(int fd, const char* mode) {
  const int copy = dup(fd);
  if (copy < 0) return nullptr;
  FILE* stream = fdopen(copy, mode);
  if (stream == nullptr) close(copy);
  return stream;
}

}  // namespace

void setEndingSignalAction(void (*action)()) {
  gEndingAction.store(action);
}

const sigset_t& tty::maskFromBefore() {
  return gOriginalMask;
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
  if (gHandlersInstalled) throw std::logic_error("the terminal is already taken over");
  if (!isatty(device.inFd) || !isatty(device.outFd))
    throw std::runtime_error("standard input and output must be a terminal");
  checkTerminalType();

  if (device.inFd == STDIN_FILENO && device.outFd == STDOUT_FILENO) {
    inFile = stdin;
    outFile = stdout;
  } else {
    inFile = openStream(device.inFd, "r");
    outFile = openStream(device.outFd, "w");
    if (inFile == nullptr || outFile == nullptr) {
      closeStreams();
      throw std::runtime_error("cannot open the terminal");
    }
  }
  gTerminalIn = device.inFd;
  gTerminalOut = device.outFd;
  gHaveSavedModes = tcgetattr(device.inFd, &gSavedModes) == 0 ? 1 : 0;
  stopIgnored = isIgnored(SIGTSTP);
  if (!openSignalWakeUp()) {
    closeStreams();
    throw std::runtime_error(std::string("cannot wait for the terminal: ") + std::strerror(errno));
  }
  // Our handlers go in first, so ncurses leaves these signals to us.
  installSignalHandlers();

  term = newterm(chosenType.c_str(), outFile, inFile);
  if (term == nullptr) {
    removeSignalHandlers();
    closeStreams();
    throw std::runtime_error("cannot use the terminal");
  }
  set_term(term);
  if (kSignalWakeUpNeeded) relayWindowChanges();
  active = true;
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

  struct sigaction dfl {};
  struct sigaction previous {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &previous);
  sigset_t tstp;
  sigset_t oldMask;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, &oldMask);
  if (wholeJob)
    kill(0, SIGTSTP);
  else
    raise(SIGTSTP);
  // ... stopped here until SIGCONT ...
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGTSTP, &previous, nullptr);
  discardPendingContinue();  // what it asks for follows here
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
  if (gStopAsked) {
    gStopAsked = 0;
    suspend(false);
  }
  if (gContinued) {
    gContinued = 0;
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
  if (!active) return;
  sigset_t pending;
  if (sigpending(&pending) != 0 || sigismember(&pending, SIGWINCH) != 1) return;
  discardPendingSignal(SIGWINCH);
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
  removeSignalHandlers();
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
