#include "console/ncurses_terminal.h"

#include <langinfo.h>
#include <signal.h>
#include <strings.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/ncurses_keys.h"

#include "console/ncurses_include.h"

namespace zeph {

namespace {

// ---------------------------------------------------------------------------
// Restoring the terminal from a signal handler.  Everything the handler needs
// is prepared beforehand in plain storage: the terminal modes from before we
// started and one string that resets what the terminal was told.

struct termios gSavedModes;
volatile sig_atomic_t gHaveSavedModes = 0;
char gResetString[512];
volatile sig_atomic_t gResetLength = 0;

constexpr std::array<int, 9> kFatalSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                              SIGBUS, SIGFPE,  SIGILL, SIGABRT};
struct sigaction gPreviousActions[kFatalSignals.size()];
bool gHandlersInstalled = false;

extern "C" void restoreTerminalAndDie(int sig) {
  const int savedErrno = errno;
  if (gHaveSavedModes) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedModes);
  const sig_atomic_t length = gResetLength;
  for (sig_atomic_t done = 0; done < length;) {
    const ssize_t n = write(STDOUT_FILENO, gResetString + done, static_cast<size_t>(length - done));
    if (n <= 0) break;
    done += static_cast<sig_atomic_t>(n);
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  errno = savedErrno;
  raise(sig);  // delivered with the default action once the handler returns
}

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = restoreTerminalAndDie;
  sigemptyset(&action.sa_mask);
  for (const int sig : kFatalSignals) sigaddset(&action.sa_mask, sig);
  for (size_t i = 0; i < kFatalSignals.size(); ++i)
    sigaction(kFatalSignals[i], &action, &gPreviousActions[i]);
  gHandlersInstalled = true;
}

void removeSignalHandlers() {
  if (!gHandlersInstalled) return;
  for (size_t i = 0; i < kFatalSignals.size(); ++i)
    sigaction(kFatalSignals[i], &gPreviousActions[i], nullptr);
  gHandlersInstalled = false;
  gHaveSavedModes = 0;
  gResetLength = 0;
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
  std::vector<std::string> lines;
  const size_t width = static_cast<size_t>(std::max(cols, 1));
  for (const std::string& paragraph : {text, size}) {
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

}  // namespace

// ---------------------------------------------------------------------------

struct NcursesTerminal::Impl {
  SCREEN* term = nullptr;
  bool utf8 = false;
  ColourMode colourMode = ColourMode::None;
  std::map<int, short> pairs;  // attribute value -> colour pair, made when first used
  short nextPair = 1;
  std::map<int, uint8_t> extraKeys;

  Screen model;  // the screen as last presented
  bool haveModel = false;
  Screen shown;  // what the terminal shows (when not `redrawAll`)
  bool redrawAll = true;
  bool small = false;
  bool noticeShown = false;
  bool active = true;  // false once the terminal was given back

  void start();
  void setUpExtraKeys();
  void prepareResetString();
  attr_t attributesFor(Attr a, short& pair);
  void putCell(int row, int col, const Cell& cell);
  void draw();
  void drawNotice();
  void checkSize();
  void suspend();
  void giveBack(const Screen* finalPicture);
  std::string finalPictureText(const Screen& picture);
  std::string glyph(uint8_t byte) const;
};

void NcursesTerminal::Impl::start() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw std::runtime_error("standard input and output must be a terminal");
  if (tcgetattr(STDIN_FILENO, &gSavedModes) == 0) gHaveSavedModes = 1;
  // Our handlers go in first, so ncurses leaves these signals to us.
  installSignalHandlers();

  term = newterm(nullptr, stdout, stdin);
  if (term == nullptr) {
    removeSignalHandlers();
    const char* name = std::getenv("TERM");
    throw std::runtime_error(std::string("cannot use the terminal type \"") +
                             (name != nullptr ? name : "") + "\"");
  }
  set_term(term);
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
  curs_set(1);

  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16)
      colourMode = ColourMode::Full;
    else if (COLORS >= 8)
      colourMode = ColourMode::Eight;
  }
  setUpExtraKeys();
  checkSize();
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

// Ctrl-Z: stop like a shell job; when the shell lets us go on, take the
// terminal back and draw everything again.
void NcursesTerminal::Impl::suspend() {
  endwin();
  if (gHaveSavedModes) tcsetattr(STDIN_FILENO, TCSADRAIN, &gSavedModes);

  // ncurses has its own SIGTSTP handler for a stop sent from outside; for
  // this one the default action is what is wanted.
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
  kill(0, SIGTSTP);  // the whole job, as the terminal's own Ctrl-Z would
  // ... stopped here until SIGCONT ...
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGTSTP, &previous, nullptr);

  reset_prog_mode();
  checkSize();
  if (haveModel || small)
    draw();
  else
    wrefresh(stdscr);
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
  if (finalPicture != nullptr) {
    const std::string text = finalPictureText(*finalPicture);
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  std::fflush(stdout);
  if (gHaveSavedModes) tcsetattr(STDIN_FILENO, TCSADRAIN, &gSavedModes);
  removeSignalHandlers();
  delscreen(term);
  term = nullptr;
}

// ---------------------------------------------------------------------------

NcursesTerminal::NcursesTerminal() : impl_(std::make_unique<Impl>()) {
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
  if (!impl_->active) return;
  const int64_t deadline = timeoutMs >= 0 ? nowMs() + timeoutMs : -1;
  const size_t before = keys.size();
  for (;;) {
    int wait = -1;
    if (keys.size() > before)
      wait = 0;  // only what is already there
    else if (deadline >= 0)
      wait = static_cast<int>(std::max<int64_t>(0, deadline - nowMs()));
    wtimeout(stdscr, wait);
    wint_t ch = 0;
    const int got = wget_wch(stdscr, &ch);
    if (got == ERR) {
      // Time is up, or a signal interrupted the wait.
      if (keys.size() > before) return;
      if (deadline >= 0 && nowMs() >= deadline) return;
      continue;
    }
    const TerminalKey key = got == KEY_CODE_YES
                                ? mapTerminalKeyCode(static_cast<int>(ch), impl_->extraKeys)
                                : mapTerminalChar(static_cast<char32_t>(ch), impl_->utf8);
    switch (key.action) {
      case TerminalKey::Action::Deliver:
        // While the terminal is too small only Ctrl-C gets through, so the
        // program can always be ended.
        if (!impl_->small || key.key == keys::kCtrlC) keys.push_back(key.key);
        break;
      case TerminalKey::Action::Refuse:
        if (!impl_->small) beep();
        break;
      case TerminalKey::Action::Suspend:
        impl_->suspend();
        break;
      case TerminalKey::Action::Resize:
        impl_->checkSize();
        impl_->draw();
        break;
      case TerminalKey::Action::Drop:
        break;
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
