#include "console/ncurses_terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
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
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/failure.h"
#include "console/ncurses_keys.h"
#include "console/ncurses_terminal_type.h"

#include "console/ncurses_include.h"

namespace zeph {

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
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) list.push_back(sig);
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

void writeAll(int fd, const char* data, size_t length) {
  for (size_t done = 0; done < length;) {
    const ssize_t n = write(fd, data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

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
  gHandlersInstalled = false;
  gHaveSavedModes = 0;
  gResetLength = 0;
}

// Takes a pending SIGCONT without running its handler.
void discardPendingContinue() {
  sigset_t cont;
  sigemptyset(&cont);
  sigaddset(&cont, SIGCONT);
  const struct timespec zero {};
  while (sigtimedwait(&cont, nullptr, &zero) > 0) {
  }
  gContinued = 0;
}

// A terminfo string capability, or an empty string when the terminal has
// none.  Padding ("$<5>") is dropped: nothing here needs delays.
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

std::string withParams(const std::string& cap, long a, long b = 0) {
  if (cap.empty()) return {};
  std::vector<char> copy(cap.begin(), cap.end());
  copy.push_back('\0');
  const char* s = tparm(copy.data(), a, b, 0L, 0L, 0L, 0L, 0L, 0L, 0L);
  return s != nullptr ? std::string(s) : std::string();
}

// ---------------------------------------------------------------------------
// Colours: the 16 text colours as the terminal's standard colour numbers.

constexpr std::array<short, 16> kTerminalColour = {0, 4,  2,  6,  1, 5,  3,  7,
                                                   8, 12, 10, 14, 9, 13, 11, 15};

enum class ColourMode {
  Full,   // 16 colours: every text colour has its own terminal colour
  Eight,  // 8 colours: bright foregrounds are the base colour in bold
  None,   // no colours: a background other than black shows reversed
};

bool isDefaultBlank(const Cell& cell) {
  return cell.ch == ' ' && cell.attr == Attr::make(7, 0);
}

// The notice shown while the terminal is too small, broken into lines of at
// most `width` columns.
std::vector<std::string> smallTerminalNotice(int rows, int cols) {
  const std::string text = "ZEPH SEARCH needs a terminal of at least 80 columns and 25 rows.";
  const std::string size = "This one has " + std::to_string(cols) + " x " + std::to_string(rows) +
                           ". Please enlarge it.";
  const std::string quit = "Ctrl-C ends the program.";
  std::vector<std::string> lines;
  const size_t width = static_cast<size_t>(std::max(cols, 1));
  for (const std::string& paragraph : {text, size, quit}) {
    std::string line;
    size_t pos = 0;
    while (pos < paragraph.size()) {
      size_t next = paragraph.find(' ', pos);
      if (next == std::string::npos) next = paragraph.size();
      std::string word = paragraph.substr(pos, next - pos).substr(0, width);
      pos = next + 1;
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        lines.push_back(line);
        line.clear();
      }
      if (!line.empty()) line += ' ';
      line += word;
    }
    lines.push_back(line);
  }
  return lines;
}

// How long the rest of a character that has begun may take to arrive: its
// bytes come together, so a lone lead byte is refused soon after.
constexpr int kUnfinishedCharacterMs = 25;
// Wake-ups in a row that report the terminal readable but give nothing to
// read: the terminal is at its end of input.
constexpr int kEmptyWakeUpsAtEnd = 16;

enum class Readiness { Input, Interrupted, TimeUp, Gone };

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

// ---------------------------------------------------------------------------

struct NcursesTerminal::Impl {
  TerminalDevice device;
  FILE* inFile = nullptr;  // streams of our own on the descriptors, for ncurses
  FILE* outFile = nullptr;
  SCREEN* term = nullptr;
  bool utf8 = false;
  ColourMode colourMode = ColourMode::None;
  std::map<int, short> pairs;  // attribute value -> colour pair, made when first used
  short nextPair = 1;
  std::map<int, uint8_t> extraKeys;
  KeyDecoder decoder{false};
  bool stopIgnored = false;  // SIGTSTP was ignored when we started: no job control

  Screen model;  // the screen as last presented
  bool haveModel = false;
  Screen shown;  // what the terminal shows (when not `redrawAll`)
  bool redrawAll = true;
  bool small = false;
  bool noticeShown = false;
  bool active = false;  // true from start() until the terminal is given back

  void start();
  void checkTerminalType();
  void setUpExtraKeys();
  void prepareResetString();
  attr_t attributesFor(Attr a, short& pair);
  void putCell(int row, int col, const Cell& cell);
  void draw();
  void drawNotice();
  void checkSize();
  void suspend(bool wholeJob);
  void resume();
  void takeSignals();
  Readiness waitForInput(int timeoutMs);
  int readInput(std::deque<Key>& keys, int& error);
  void handle(const TerminalKey& key, std::deque<Key>& keys, bool& ring);
  void refuseUnfinished(std::deque<Key>& keys);
  void giveBack(const Screen* finalPicture);
  void closeStreams();
  std::string finalPictureText(const Screen& picture);
  std::string glyph(uint8_t byte) const;
};

// A terminal the program cannot draw on is refused before anything is
// written to it.
void NcursesTerminal::Impl::checkTerminalType() {
  const std::string reason = unusableTerminalReason(device.type, device.outFd);
  if (!reason.empty()) throw std::runtime_error(reason);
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
  // Our handlers go in first, so ncurses leaves these signals to us.
  installSignalHandlers();

  term = newterm(device.type, outFile, inFile);
  if (term == nullptr) {
    removeSignalHandlers();
    closeStreams();
    throw std::runtime_error("cannot use the terminal");
  }
  set_term(term);
  active = true;
  prepareResetString();

  const char* codeset = nl_langinfo(CODESET);
  utf8 =
      codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);

  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(25);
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

  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16)
      colourMode = ColourMode::Full;
    else if (COLORS >= 8)
      colourMode = ColourMode::Eight;
  }
  setUpExtraKeys();
  decoder = KeyDecoder(utf8, extraKeys);
  checkSize();
}

void NcursesTerminal::Impl::closeStreams() {
  if (inFile != nullptr && inFile != stdin) std::fclose(inFile);
  if (outFile != nullptr && outFile != stdout) std::fclose(outFile);
  inFile = nullptr;
  outFile = nullptr;
}

void NcursesTerminal::Impl::prepareResetString() {
  const std::string reset =
      capability("sgr0") + capability("cnorm") + capability("rmkx") + capability("rmcup");
  const size_t n = std::min(reset.size(), sizeof gResetString);
  std::memcpy(gResetString, reset.data(), n);
  gResetLength = static_cast<sig_atomic_t>(n);
}

// Keys with Ctrl held have no fixed ncurses codes.  Use the terminal's own
// description where it has one, and teach ncurses the common xterm and rxvt
// sequences too.
void NcursesTerminal::Impl::setUpExtraKeys() {
  struct Extra {
    const char* capability;
    std::array<const char*, 2> sequences;
    uint8_t scan;
  };
  static constexpr Extra kExtras[] = {
      {"kLFT5", {"\033[1;5D", "\033Od"}, keys::kCtrlLeft},
      {"kRIT5", {"\033[1;5C", "\033Oc"}, keys::kCtrlRight},
      {"kEND5", {"\033[1;5F", "\033[8^"}, keys::kCtrlEnd},
      {"kNXT5", {"\033[6;5~", "\033[6^"}, keys::kCtrlPageDown},
      {"kHOM5", {"\033[1;5H", "\033[7^"}, keys::kCtrlHome},
      {"kPRV5", {"\033[5;5~", "\033[5^"}, keys::kCtrlPageUp},
  };
  int freeCode = 1024;  // well above the codes ncurses hands out itself
  auto bind = [&](const std::string& sequence, uint8_t scan) {
    if (sequence.empty()) return;
    const int code = key_defined(sequence.c_str());
    if (code > 0) {
      extraKeys.emplace(code, scan);
      return;
    }
    if (code < 0) return;  // a prefix of another key: leave it alone
    for (;; ++freeCode) {
      char* bound = keybound(freeCode, 0);
      if (bound == nullptr) break;
      std::free(bound);
    }
    if (define_key(sequence.c_str(), freeCode) == OK) extraKeys.emplace(freeCode++, scan);
  };
  for (const Extra& extra : kExtras) {
    bind(capability(extra.capability), extra.scan);
    for (const char* sequence : extra.sequences) bind(sequence, extra.scan);
  }
}

std::string NcursesTerminal::Impl::glyph(uint8_t byte) const {
  if (byte == 0 || byte == 255) return " ";
  if (utf8) {
    const char c = static_cast<char>(byte);
    return cp437ToUtf8(std::string_view(&c, 1));
  }
  return std::string(1, cp437ToAscii(byte));
}

attr_t NcursesTerminal::Impl::attributesFor(Attr a, short& pair) {
  pair = 0;
  attr_t attrs = A_NORMAL;
  int fg = kTerminalColour[static_cast<size_t>(a.fg())];
  const int bg = kTerminalColour[static_cast<size_t>(a.bg())];
  switch (colourMode) {
    case ColourMode::None:
      return a.bg() != 0 ? A_REVERSE : A_NORMAL;
    case ColourMode::Eight:
      if (fg >= 8) {
        fg -= 8;
        attrs |= A_BOLD;
      }
      break;
    case ColourMode::Full:
      break;
  }
  const int key = fg * 16 + bg;
  if (const auto it = pairs.find(key); it != pairs.end()) {
    pair = it->second;
  } else if (nextPair < COLOR_PAIRS) {
    if (init_pair(nextPair, static_cast<short>(fg), static_cast<short>(bg)) == OK) {
      pair = nextPair++;
      pairs.emplace(key, pair);
    }
  }
  return attrs;
}

void NcursesTerminal::Impl::putCell(int row, int col, const Cell& cell) {
  wchar_t text[2] = {L' ', L'\0'};
  if (cell.ch != 0 && cell.ch != 255)
    text[0] = utf8 ? static_cast<wchar_t>(cp437ToUnicode(cell.ch))
                   : static_cast<wchar_t>(cp437ToAscii(cell.ch));
  short pair = 0;
  const attr_t attrs = attributesFor(cell.attr, pair);
  cchar_t cc;
  setcchar(&cc, text, attrs, pair, nullptr);
  mvwadd_wch(stdscr, row - 1, col - 1, &cc);
}

void NcursesTerminal::Impl::checkSize() {
  const bool nowSmall = LINES < kRows || COLS < kCols;
  // A change either way, or a new size while small, means a fresh picture.
  small = nowSmall;
  noticeShown = false;
  redrawAll = true;
}

void NcursesTerminal::Impl::drawNotice() {
  werase(stdscr);
  const std::vector<std::string> lines = smallTerminalNotice(LINES, COLS);
  const int count = static_cast<int>(lines.size());
  const int top = std::max(0, (LINES - count) / 2);
  int lastRow = 0;
  int lastCol = 0;
  for (int i = 0; i < count && top + i < LINES; ++i) {
    const int len = static_cast<int>(lines[static_cast<size_t>(i)].size());
    const int left = std::max(0, (COLS - len) / 2);
    mvwaddnstr(stdscr, top + i, left, lines[static_cast<size_t>(i)].c_str(), COLS - left);
    lastRow = top + i;
    lastCol = std::min(left + len, COLS - 1);
  }
  wmove(stdscr, lastRow, lastCol);
  clearok(curscr, TRUE);
  wrefresh(stdscr);
  noticeShown = true;
}

void NcursesTerminal::Impl::draw() {
  if (!active) return;
  if (small) {
    if (!noticeShown) drawNotice();
    return;
  }
  if (!haveModel) return;
  bool changed = false;
  if (redrawAll) {
    werase(stdscr);  // cells outside 80x25 stay blank
    clearok(curscr, TRUE);
    changed = true;
  }
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const Cell& cell = model.at(row, col);
      if (!redrawAll && cell == shown.at(row, col)) continue;
      putCell(row, col, cell);
      changed = true;
    }
  }
  if (redrawAll || model.row() != shown.row() || model.col() != shown.col()) changed = true;
  redrawAll = false;
  shown = model;
  if (!changed) return;
  wmove(stdscr, model.row() - 1, model.col() - 1);
  wrefresh(stdscr);
}

// Ctrl-Z (the whole job, as the terminal's own Ctrl-Z would) or a SIGTSTP
// sent to the program: stop like a shell job; when the shell lets us go on,
// take the terminal back and draw everything again.  Without job control
// (SIGTSTP ignored) nobody could let the program go on, so it carries on.
void NcursesTerminal::Impl::suspend(bool wholeJob) {
  if (stopIgnored) return;
  endwin();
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

// The terminal modes back, and the whole screen drawn again.
void NcursesTerminal::Impl::resume() {
  reset_prog_mode();
  checkSize();
  if (haveModel || small)
    draw();
  else
    wrefresh(stdscr);
}

// A stop the program did not see coming (SIGSTOP, SIGTTIN, ...) leaves the
// terminal as the shell set it meanwhile: on SIGCONT the program gives the
// terminal back to ncurses' own start-up state and takes it over again.
void NcursesTerminal::Impl::takeSignals() {
  if (gStopAsked) {
    gStopAsked = 0;
    suspend(false);
  }
  if (gContinued) {
    gContinued = 0;
    endwin();
    resume();
  }
}

Readiness NcursesTerminal::Impl::waitForInput(int timeoutMs) {
  struct pollfd terminal {};
  terminal.fd = device.inFd;
  terminal.events = POLLIN;
  struct timespec limit {};
  limit.tv_sec = timeoutMs / 1000;
  limit.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
  // The held signals (SIGCONT, SIGTSTP, SIGWINCH) come in only here.
  const int n = ppoll(&terminal, 1, timeoutMs < 0 ? nullptr : &limit, &gOriginalMask);
  if (n < 0) return errno == EINTR || errno == EAGAIN ? Readiness::Interrupted : Readiness::Gone;
  if (n == 0) return Readiness::TimeUp;
  if ((terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return Readiness::Gone;
  return Readiness::Input;
}

// Reads everything ncurses has or can read without waiting.  Returns the
// number of inputs read; `error` is the errno of a read that failed, or 0.
int NcursesTerminal::Impl::readInput(std::deque<Key>& keys, int& error) {
  int inputs = 0;
  bool ring = false;
  std::vector<TerminalKey> decoded;
  for (;;) {
    errno = 0;
    const int input = wgetch(stdscr);
    if (input == ERR) {
      error = errno == EINTR || errno == EAGAIN ? 0 : errno;
      break;
    }
    ++inputs;
    decoded.clear();
    decoder.feed(input, decoded);
    for (const TerminalKey& key : decoded) handle(key, keys, ring);
  }
  if (ring) beep();  // once for a burst of refused bytes
  return inputs;
}

void NcursesTerminal::Impl::handle(const TerminalKey& key, std::deque<Key>& keys, bool& ring) {
  switch (key.action) {
    case TerminalKey::Action::Deliver:
      if (!small)
        keys.push_back(key.key);
      else if (key.key == keys::kCtrlC)
        throw ProgramBreak();  // nothing can be read or seen: the way out
      break;
    case TerminalKey::Action::Refuse:
      if (!small) ring = true;
      break;
    case TerminalKey::Action::Suspend:
      suspend(true);
      break;
    case TerminalKey::Action::Resize:
      checkSize();
      draw();
      break;
    case TerminalKey::Action::Drop:
      break;
  }
}

void NcursesTerminal::Impl::refuseUnfinished(std::deque<Key>& keys) {
  std::vector<TerminalKey> decoded;
  decoder.flush(decoded);
  bool ring = false;
  for (const TerminalKey& key : decoded) handle(key, keys, ring);
  if (ring) beep();
}

std::string NcursesTerminal::Impl::finalPictureText(const Screen& picture) {
  const std::string cup = capability("cup");
  if (cup.empty()) return {};
  const std::string sgr0 = capability("sgr0");
  const std::string setaf = capability("setaf");
  const std::string setab = capability("setab");
  const std::string bold = capability("bold");
  const std::string rev = capability("rev");

  auto attributeText = [&](Attr a) {
    std::string s = sgr0;
    int fg = kTerminalColour[static_cast<size_t>(a.fg())];
    const int bg = kTerminalColour[static_cast<size_t>(a.bg())];
    switch (colourMode) {
      case ColourMode::None:
        if (a.bg() != 0) s += rev;
        return s;
      case ColourMode::Eight:
        if (fg >= 8) {
          fg -= 8;
          s += bold;
        }
        break;
      case ColourMode::Full:
        break;
    }
    return s + withParams(setaf, fg) + withParams(setab, bg);
  };

  const int rows = std::min(LINES, kRows);
  const int cols = std::min(COLS, kCols);
  std::string out = capability("clear");
  out += sgr0;
  for (int row = 1; row <= rows; ++row) {
    int last = 0;
    for (int col = 1; col <= cols; ++col)
      if (!isDefaultBlank(picture.at(row, col))) last = col;
    // The terminal's bottom right cell is left alone: writing it could
    // scroll the whole screen.
    if (row == LINES && last == COLS) --last;
    if (last == 0) continue;
    out += withParams(cup, row - 1, 0);
    bool plain = true;  // the terminal's own colours are in effect
    Attr current;
    for (int col = 1; col <= last; ++col) {
      const Cell& cell = picture.at(row, col);
      if (isDefaultBlank(cell)) {
        if (!plain) out += sgr0;
        plain = true;
      } else if (plain || !(cell.attr == current)) {
        out += attributeText(cell.attr);
        current = cell.attr;
        plain = false;
      }
      out += glyph(cell.ch);
    }
    out += sgr0;
  }
  out += withParams(cup, std::min(picture.row(), LINES) - 1, std::min(picture.col(), COLS) - 1);
  out += sgr0;
  return out;
}

void NcursesTerminal::Impl::giveBack(const Screen* finalPicture) {
  if (!active) return;
  active = false;
  endwin();
  std::fflush(outFile);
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

void NcursesTerminal::present(const Screen& screen) {
  impl_->model = screen;
  impl_->haveModel = true;
  impl_->draw();
}

void NcursesTerminal::waitForKeys(int timeoutMs, WaitKind /*kind*/, std::deque<Key>& keys) {
  Impl& t = *impl_;
  if (!t.active) throw TerminalGone("it was given back");
  const int64_t deadline = timeoutMs >= 0 ? nowMs() + timeoutMs : -1;
  const size_t before = keys.size();
  bool readable = false;  // the last wait said there was something to read
  int emptyWakeUps = 0;
  for (;;) {
    t.takeSignals();
    int error = 0;
    const int inputs = t.readInput(keys, error);
    if (inputs > 0) {
      emptyWakeUps = 0;
    } else if (readable) {
      // Told there was input, and none could be read.
      if (error != 0) throw TerminalGone(std::string("input error: ") + std::strerror(error));
      if (++emptyWakeUps >= kEmptyWakeUpsAtEnd) throw TerminalGone("end of input");
    }
    if (keys.size() > before) return;

    int wait = -1;
    if (deadline >= 0) {
      const int64_t left = deadline - nowMs();
      if (left <= 0) return;
      wait = static_cast<int>(left);
    }
    if (t.decoder.unfinished() && (wait < 0 || wait > kUnfinishedCharacterMs))
      wait = kUnfinishedCharacterMs;
    readable = false;
    switch (t.waitForInput(wait)) {
      case Readiness::Input:
        readable = true;
        break;
      case Readiness::Interrupted:
        break;
      case Readiness::TimeUp:
        t.refuseUnfinished(keys);
        break;
      case Readiness::Gone:
        throw TerminalGone("it was closed or hung up");
    }
  }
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
