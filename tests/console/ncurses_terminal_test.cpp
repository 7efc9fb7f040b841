// The real terminal port on a pseudo-terminal of the test's own: keys as
// the terminal sends them, terminals it must refuse, a terminal that goes
// away, a stop it did not see coming, and the signals it takes over.

#include "console/ncurses_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/cp437.h"
#include "base/failure.h"
#include "base/os_signals.h"
#include "base/posix_config.h"
#include "console/ncurses_terminal_type.h"
#include "console/screen.h"
#include "support/latin1_locale.h"
#include "support/sanitizer.h"

namespace zeph {
namespace {

// The tests set the colour environment themselves: the COLORTERM and
// NO_COLOR of whoever runs them are not theirs.
class WithoutColourWishes : public ::testing::Environment {
 public:
  void SetUp() override {
    unsetenv("COLORTERM");
    unsetenv("NO_COLOR");
  }
};
[[maybe_unused]] const ::testing::Environment* const kWithoutColourWishes =
    ::testing::AddGlobalTestEnvironment(new WithoutColourWishes);

// A pseudo-terminal: the program's side (`device`) and the side a terminal
// emulator would hold (`master`).
class PseudoTerminal {
 public:
  explicit PseudoTerminal(int cols = 80, int rows = 25) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      throw std::runtime_error("no pseudo-terminal");
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0) throw std::runtime_error("cannot open the pseudo-terminal");
    resize(cols, rows);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PseudoTerminal() {
    closeMaster();
    close(slave_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  TerminalDevice device(const char* type = "xterm-256color") const {
    return TerminalDevice{slave_, slave_, type};
  }
  int slave() const { return slave_; }

  // What the user types.
  void type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything written to the terminal since the last call.
  std::string output() {
    std::string out;
    char buf[4096];
    for (;;) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  // The terminal emulator's window gets a new size (the kernel tells only
  // the terminal's foreground job, which the test is not: the test sends
  // SIGWINCH itself).
  void resize(int cols, int rows) {
    struct winsize size {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &size);
  }
  // Waits up to `limitMs` for output containing `text`, kept in `seen`.
  bool waitForOutput(const std::string& text, std::string& seen, int limitMs) {
    while (seen.find(text) == std::string::npos) {
      struct pollfd fd {};
      fd.fd = master_;
      fd.events = POLLIN;
      if (poll(&fd, 1, limitMs) <= 0) return false;
      seen += output();
    }
    return true;
  }
  // Adds to `seen` what is written within `limitMs`.
  void collectOutput(std::string& seen, int limitMs) {
    struct pollfd fd {};
    fd.fd = master_;
    fd.events = POLLIN;
    if (poll(&fd, 1, limitMs) > 0) seen += output();
  }
  // The terminal emulator goes away.
  void closeMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// Waits for keys until `count` have come, each wait bounded so that a port
// that loses keys fails the test instead of hanging it.
std::deque<Key> readKeys(NcursesTerminal& terminal, size_t count) {
  std::deque<Key> keys;
  for (int attempt = 0; attempt < 20 && keys.size() < count; ++attempt)
    terminal.waitForKeys(500, WaitKind::Idle, keys);
  return keys;
}

std::string describe(const std::deque<Key>& keys) {
  std::string out;
  for (const Key& key : keys) {
    out += '[';
    for (const char c : key) out += std::to_string(static_cast<unsigned char>(c)) + " ";
    out += ']';
  }
  return out;
}

class LocaleScope {
 public:
  explicit LocaleScope(const char* name) : before_(std::setlocale(LC_ALL, nullptr)) {
    std::setlocale(LC_ALL, name);
  }
  ~LocaleScope() { std::setlocale(LC_ALL, before_.c_str()); }

 private:
  std::string before_;
};

TEST(NcursesTerminal, BadBytesSoundTheBellAndTheKeysAfterThemArriveAtOnce) {
  const struct {
    const char* locale;
    std::string typed;
    std::deque<Key> keys;
    bool bell;
  } cases[] = {
      {"C",
       "\xff"
       "a\n\r\x03",
       {"a", "\n", "\r", "\x03"},
       true},
      {"C",
       "\xc3\xa9"
       "b",
       {"b"},
       true},
      {"C.UTF-8", "\xc3\x28\xe2\x82\r", {"(", "\r"}, true},
      {"C.UTF-8", "\xff\xc3\xa9\x03", {"\x82", "\x03"}, true},
      {"C.UTF-8", "\x1bOA\xe2\x94\x82", {std::string("\0H", 2), "\xb3"}, false},
  };
  for (const auto& c : cases) {
    LocaleScope locale(c.locale);
    PseudoTerminal pty;
    NcursesTerminal terminal(pty.device());
    pty.output();
    pty.type(c.typed);
    const std::deque<Key> keys = readKeys(terminal, c.keys.size());
    EXPECT_EQ(keys, c.keys) << c.locale << " got " << describe(keys);
    EXPECT_EQ(pty.output().find('\a') != std::string::npos, c.bell) << c.locale << " " << c.typed;
  }
}

// The port reads sequences itself: the keypad is never put into
// application mode, bracketed paste is on while the program has the
// terminal, and the keys come through whole (a lone Escape once its wait is
// up).
TEST(NcursesTerminal, ReadsSequencesWholeWithBracketedPasteOnAndTheKeypadLeftAlone) {
  LocaleScope locale("C.UTF-8");
  for (const char* type : {"xterm-256color", "screen", "linux"}) {
    PseudoTerminal pty;
    std::string written;
    {
      NcursesTerminal terminal(pty.device(type));
      written = pty.output();
      pty.type("\x1b[1~\x1bq\x1b[200~a\rb\x1b[201~\x1b[[A\x1bOp\x1b");
      const std::deque<Key> keys = readKeys(terminal, 6);
      EXPECT_EQ(keys, (std::deque<Key>{keys::scan(keys::kHome), keys::scan(0x10), "a", "b",
                                       keys::scan(keys::kF1), "0"}))
          << type << " got " << describe(keys);
      EXPECT_EQ(readKeys(terminal, 1), std::deque<Key>{keys::kEscape}) << type;
      terminal.end(Screen());
      written += pty.output();
    }
    EXPECT_NE(written.find("\x1b[?2004h"), std::string::npos) << type;
    EXPECT_NE(written.rfind("\x1b[?2004l"), std::string::npos) << type;
    EXPECT_GT(written.rfind("\x1b[?2004l"), written.find("\x1b[?2004h")) << type;
    // No keypad transmit mode (xterm's smkx, ESC [ ? 1 h ESC =).
    EXPECT_EQ(written.find("\x1b="), std::string::npos) << type;
    EXPECT_EQ(written.find("\x1b[?1h"), std::string::npos) << type;
  }
}

// xterm's "meta sends escape" is on while the program has the terminal, so
// that Alt with a key arrives as ESC and the key (Debian's xterm otherwise
// sends Alt+Q as the character n with tilde, which a typed line took): the
// mode is saved and set at the start and after a stop, and put back as it
// was at the end and at a stop, each time with bracketed paste.
TEST(NcursesTerminal, MetaSendsEscapeIsOnWhileTheProgramHasTheTerminalAndPutBackAfter) {
  LocaleScope locale("C.UTF-8");
  const std::string on = "\x1b[?1036s\x1b[?1036h";
  const std::string back = "\x1b[?1036r";
  for (const char* type : {"xterm-256color", "screen", "linux"}) {
    PseudoTerminal pty;
    std::string written;
    {
      NcursesTerminal terminal(pty.device(type));
      written = pty.output();
      EXPECT_NE(written.find(on), std::string::npos) << type;
      EXPECT_EQ(written.find(back), std::string::npos) << type;
      // Alt+Q as the mode sends it: the PC's key, not Q or a typed character.
      pty.type("\x1bq");
      EXPECT_EQ(readKeys(terminal, 1), std::deque<Key>{keys::scan(0x10)}) << type;
      terminal.end(Screen());
      written += pty.output();
    }
    EXPECT_GT(written.rfind(back), written.find(on)) << type;
    EXPECT_LT(written.rfind(back), written.rfind("\x1b[?2004l")) << type;
    EXPECT_EQ(written.find(on), written.rfind(on)) << type << ": set twice";
  }
}

// Ctrl-Z stops the program with the modes put back, and "fg" sets them
// again.  The program runs in a child process of its own process group, so
// that the stop of its whole job stops it alone.
TEST(NcursesTerminal, CtrlZPutsTheKeyModesBackAndFgSetsThemAgain) {
  PseudoTerminal pty;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setpgid(0, 0);
    signal(SIGTSTP, SIG_DFL);
    alarm(20);  // a child that never got its last key ends anyway
    try {
      NcursesTerminal terminal(pty.device());
      terminal.present(Screen());
      std::deque<Key> keys;
      while (keys.empty()) terminal.waitForKeys(-1, WaitKind::Idle, keys);
      terminal.end(Screen());
      _exit(keys.front() == "x" ? 0 : 3);
    } catch (...) {
      _exit(4);
    }
  }
  setpgid(child, child);
  // A child left behind by a failed assertion is ended and reaped.
  struct Reaper {
    pid_t pid;
    bool reaped = false;
    ~Reaper() {
      if (reaped) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reaper{child};
  std::string seen;
  ASSERT_TRUE(pty.waitForOutput("\x1b[?1036h", seen, 10'000)) << "never started";
  ASSERT_TRUE(pty.waitForOutput("\x1b[?2004h", seen, 10'000));

  pty.type("\x1a");
  int status = 0;
  bool stopped = false;
  for (int attempt = 0; attempt < 200 && !stopped; ++attempt) {
    const pid_t got = waitpid(child, &status, WNOHANG | WUNTRACED);
    stopped = got == child && WIFSTOPPED(status);
    if (!stopped) pty.collectOutput(seen, 50);
  }
  pty.collectOutput(seen, 0);
  EXPECT_TRUE(stopped) << "did not stop on Ctrl-Z";
  EXPECT_GT(seen.rfind("\x1b[?1036r"), seen.find("\x1b[?1036h")) << "not put back at the stop";
  EXPECT_GT(seen.rfind("\x1b[?2004l"), seen.find("\x1b[?2004h"));

  kill(child, SIGCONT);
  std::string after;
  EXPECT_TRUE(pty.waitForOutput("\x1b[?1036s\x1b[?1036h", after, 10'000)) << "not set after fg";
  EXPECT_TRUE(pty.waitForOutput("\x1b[?2004h", after, 10'000));
  pty.type("x");
  ASSERT_EQ(waitpid(child, &status, 0), child);
  reaper.reaped = true;
  after += pty.output();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GT(after.rfind("\x1b[?1036r"), after.find("\x1b[?1036h")) << "not put back at the end";
  EXPECT_GT(after.rfind("\x1b[?2004l"), after.find("\x1b[?2004h"));
}

TEST(NcursesTerminal, RefusesATerminalThatCannotPlaceTheCursorBeforeWritingToIt) {
  const struct {
    const char* type;
    const char* says;
  } cases[] = {
      {"dumb", "cannot move the cursor"},
      {"no-such-terminal-type",
       "the terminal type \"no-such-terminal-type\" is unknown here; install the Debian package "
       "ncurses-term"},
  };
  for (const auto& c : cases) {
    PseudoTerminal pty;
    struct termios before {};
    tcgetattr(pty.slave(), &before);
    try {
      NcursesTerminal terminal(pty.device(c.type));
      ADD_FAILURE() << c.type << " was taken";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    EXPECT_EQ(pty.output(), "") << c.type;
    struct termios after {};
    tcgetattr(pty.slave(), &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << c.type;
    struct sigaction hup {};
    sigaction(SIGHUP, nullptr, &hup);
    EXPECT_EQ(hup.sa_handler, SIG_DFL) << c.type;
  }
}

// The system has a description of `type` (an unknown one is refused or
// replaced with a notice).
bool systemKnows(const char* type) {
  const TerminalChoice choice = chooseTerminalType(type, -1);
  return choice.refusal.empty() && choice.notice.empty();
}

// An environment variable as the test sets it (nullptr: unset), and back as
// it was afterwards.
class EnvScope {
 public:
  EnvScope(const char* name, const char* value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvScope() {
    if (before_)
      setenv(name_, before_->c_str(), 1);
    else
      unsetenv(name_);
  }
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;

 private:
  const char* name_;
  std::optional<std::string> before_;
};

// A type the system does not know runs as xterm-256color when it names xterm
// or a terminal that speaks its sequences, after a notice; any other is
// refused, saying where more descriptions are; so is an unset TERM.
TEST(TerminalType, AnUnknownTypeRunsAsXtermWhenItSpeaksXtermsSequences) {
  const std::string runsAsXterm =
      "\" is unknown here; running with \"xterm-256color\" (the Debian package ncurses-term "
      "holds more terminal descriptions)";
  const std::string refused =
      "\" is unknown here; install the Debian package ncurses-term, which holds more terminal "
      "descriptions, or run with TERM=xterm-256color";
  const struct {
    const char* term;  // nullptr: unset
    const char* type;  // what it runs with; empty: refused
    std::string notice;
    std::string refusal;
  } cases[] = {
      {"xterm-zeph-unknown", "xterm-256color",
       "the terminal type \"xterm-zeph-unknown" + runsAsXterm, ""},
      {"kitty-zeph-unknown", "xterm-256color",
       "the terminal type \"kitty-zeph-unknown" + runsAsXterm, ""},
      {"alacritty-zeph-unknown", "xterm-256color",
       "the terminal type \"alacritty-zeph-unknown" + runsAsXterm, ""},
      {"foot-zeph-unknown", "xterm-256color", "the terminal type \"foot-zeph-unknown" + runsAsXterm,
       ""},
      {"wezterm-zeph-unknown", "xterm-256color",
       "the terminal type \"wezterm-zeph-unknown" + runsAsXterm, ""},
      {"ghostty-zeph-unknown", "xterm-256color",
       "the terminal type \"ghostty-zeph-unknown" + runsAsXterm, ""},
      {"footman-zeph-unknown", "", "", "the terminal type \"footman-zeph-unknown" + refused},
      {"zeph-nonsense", "", "", "the terminal type \"zeph-nonsense" + refused},
      {nullptr, "", "",
       "TERM is not set; set it to the type of your terminal, such as TERM=xterm-256color"},
      {"", "", "",
       "TERM is not set; set it to the type of your terminal, such as TERM=xterm-256color"},
      {"dumb", "", "",
       "the terminal type \"dumb\" cannot move the cursor; ZEPH SEARCH needs a full-screen "
       "terminal such as xterm"},
      {"xterm-256color", "xterm-256color", "", ""},
  };
  for (const auto& c : cases) {
    const EnvScope term("TERM", c.term);
    const TerminalChoice choice = chooseTerminalType(nullptr, -1);
    const std::string name = c.term != nullptr ? c.term : "(unset)";
    EXPECT_EQ(choice.type, c.type) << name;
    EXPECT_EQ(choice.notice, c.notice) << name;
    EXPECT_EQ(choice.refusal, c.refusal) << name;
  }
  // Known names of terminals that speak xterm's sequences run as they are.
  for (const char* type : {"xterm-kitty", "alacritty", "foot", "wezterm", "xterm-ghostty"}) {
    const TerminalChoice choice = chooseTerminalType(type, -1);
    EXPECT_TRUE(choice.refusal.empty()) << type;
    EXPECT_EQ(choice.type, systemKnows(type) ? type : "xterm-256color") << type;
  }
}

std::string nameOfMode(tty::ColourMode mode) {
  switch (mode) {
    case tty::ColourMode::Direct:
      return "direct";
    case tty::ColourMode::Full:
      return "16 colours";
    case tty::ColourMode::Eight:
      return "8 colours";
    case tty::ColourMode::None:
      return "no colours";
  }
  return "?";
}

// TERM, COLORTERM and NO_COLOR together: NO_COLOR (set and not empty) wins
// and keeps the type's own description; COLORTERM=truecolor or 24bit takes
// the type's direct-colour description, else xterm-direct for a type that
// speaks xterm's sequences, else the type's palette; the description chosen
// is chosen again as itself (the program chooses twice: before it tells
// the notice, and when it takes the terminal over).
TEST(TerminalType, TheColourModeFollowsTermColortermAndNoColor) {
  using enum tty::ColourMode;
  const struct {
    const char* term;
    const char* colorTerm;  // nullptr: unset
    const char* noColor;    // nullptr: unset
    const char* type;       // what it runs with; nullptr: refused
    tty::ColourMode colours;
    bool unknown;  // the system does not know the type: a notice names the one taken
  } cases[] = {
      {"xterm-256color", nullptr, nullptr, "xterm-256color", Full, false},
      {"xterm-256color", "truecolor", nullptr, "xterm-direct", Direct, false},
      {"xterm-256color", "24bit", nullptr, "xterm-direct", Direct, false},
      {"xterm-256color", "rxvt-xpm", nullptr, "xterm-256color", Full, false},
      {"xterm-256color", "", nullptr, "xterm-256color", Full, false},
      {"xterm-256color", nullptr, "1", "xterm-256color", None, false},
      {"xterm-256color", "truecolor", "1", "xterm-256color", None, false},
      {"xterm-256color", "truecolor", "", "xterm-direct", Direct, false},
      {"xterm-256color", nullptr, "", "xterm-256color", Full, false},
      {"xterm", nullptr, nullptr, "xterm-16color", Full, false},
      {"xterm", nullptr, "yes", "xterm", None, false},
      {"xterm", "truecolor", nullptr, "xterm-direct", Direct, false},
      {"xterm-direct", nullptr, nullptr, "xterm-direct", Direct, false},
      {"xterm-direct", "truecolor", "1", "xterm-direct", None, false},
      {"alacritty", nullptr, nullptr, "alacritty", Full, false},
      {"alacritty", "truecolor", nullptr, "alacritty-direct", Direct, false},
      {"alacritty", "truecolor", "1", "alacritty", None, false},
      {"tmux-256color", "truecolor", nullptr, "tmux-direct", Direct, false},
      {"st-256color", "truecolor", nullptr, "st-direct", Direct, false},
      // Known, speaks xterm's sequences, and has no direct-colour description
      // of its own (as alacritty where the system lacks alacritty-direct).
      {"xterm-xfree86", "truecolor", nullptr, "xterm-direct", Direct, false},
      {"xterm-xfree86", nullptr, nullptr, "xterm-xfree86", Eight, false},
      // No direct-colour description, and not xterm's sequences: its palette.
      {"screen-256color", "truecolor", nullptr, "screen-256color", Full, false},
      {"ansi", "truecolor", nullptr, "ansi", Eight, false},
      {"vt100", "truecolor", nullptr, "vt100", None, false},
      {"xterm-zeph-unknown", nullptr, nullptr, "xterm-256color", Full, true},
      {"xterm-zeph-unknown", "truecolor", nullptr, "xterm-direct", Direct, true},
      {"xterm-zeph-unknown", "truecolor", "1", "xterm-256color", None, true},
      {"kitty-zeph-unknown", "truecolor", nullptr, "kitty-direct", Direct, true},
      {"foot-zeph-unknown", "truecolor", nullptr, "xterm-direct", Direct, true},
      {"zeph-nonsense", "truecolor", nullptr, nullptr, None, true},
      {"dumb", "truecolor", nullptr, nullptr, None, false},
  };
  for (const auto& c : cases) {
    const std::string what = std::string("TERM=") + c.term +
                             " COLORTERM=" + (c.colorTerm != nullptr ? c.colorTerm : "(unset)") +
                             " NO_COLOR=" + (c.noColor != nullptr ? c.noColor : "(unset)");
    if (c.type != nullptr && !systemKnows(c.type)) {
      ADD_FAILURE() << what << ": the terminal description " << c.type
                    << " is missing (the Debian package ncurses-term; tools/setup.sh installs it)";
      continue;
    }
    TerminalEnvironment env;
    env.term = c.term;
    env.colorTerm = c.colorTerm;
    env.noColor = c.noColor;
    const TerminalChoice choice = chooseTerminalType(env, -1);
    if (c.type == nullptr) {
      EXPECT_EQ(choice.type, "") << what;
      EXPECT_NE(choice.refusal, "") << what;
      continue;
    }
    EXPECT_EQ(choice.type, c.type) << what;
    EXPECT_EQ(nameOfMode(choice.colours), nameOfMode(c.colours)) << what;
    const std::string notice = std::string("the terminal type \"") + c.term +
                               "\" is unknown here; running with \"" + c.type + "\"";
    EXPECT_EQ(choice.notice.substr(0, c.unknown ? notice.size() : 0), c.unknown ? notice : "")
        << what;
    EXPECT_EQ(choice.notice.empty(), !c.unknown) << what;
    env.term = choice.type.c_str();
    const TerminalChoice again = chooseTerminalType(env, -1);
    EXPECT_EQ(again.type, choice.type) << what << ", chosen again";
    EXPECT_EQ(nameOfMode(again.colours), nameOfMode(choice.colours)) << what << ", chosen again";
    EXPECT_EQ(again.notice, "") << what << ", chosen again";
  }
}

// What the port writes for a screen all in one colour attribute, on a
// terminal of type `type`.
std::string outputForOneAttribute(const char* type, Attr attr) {
  PseudoTerminal pty;
  NcursesTerminal terminal(pty.device(type));
  Screen screen;
  for (int row = 1; row <= kRows; ++row)
    for (int col = 1; col <= kCols; ++col) screen.setCell(row, col, Cell{'X', attr});
  terminal.present(screen);
  return pty.output();
}

// The colours each kind of terminal gets: the bright ones as the terminal's
// bright colours where it has them (also where only its 16-colour
// description says so), bold only where it has no more than 8; the VGA
// palette's RGB values on a direct-colour terminal; reverse and bold for
// what the colours tell where there are none.
TEST(NcursesTerminal, EachKindOfTerminalGetsTheColoursItCanShow) {
  const Attr yellowOnBlue = Attr::make(14, 1);
  const Attr lightCyanOnBlack = Attr::make(11, 0);
  const Attr blackOnGrey = Attr::make(0, 7);
  const Attr blueOnGrey = Attr::make(1, 7);
  const Attr whiteOnBlue = Attr::make(15, 1);
  const Attr yellowOnRed = Attr::make(14, 4);
  const Attr lightGreyOnBlack = Attr::make(7, 0);
  const struct {
    const char* type;
    const char* needs;  // a description the case needs, or nullptr
    Attr attr;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } cases[] = {
      {"xterm", "xterm-16color", yellowOnBlue, {"\x1b[93m", "\x1b[44m"}, {"\x1b[1m", "\x1b[33m"}},
      {"screen", "screen-16color", yellowOnBlue, {"\x1b[93m", "\x1b[44m"}, {"\x1b[1m"}},
      {"xterm-256color", nullptr, lightCyanOnBlack, {"\x1b[96m", "\x1b[40m"}, {"\x1b[1m"}},
      {"ansi", nullptr, yellowOnBlue, {";1m", "\x1b[33m", "\x1b[44m"}, {"\x1b[93m"}},
      {"xterm-direct",
       "xterm-direct",
       yellowOnBlue,
       {"\x1b[38:2::255:255:85m", "\x1b[48:2::0:0:170m"},
       {"\x1b[93m"}},
      {"xterm-direct",
       "xterm-direct",
       lightCyanOnBlack,
       {"\x1b[38:2::85:255:255m"},
       {"38:2::0:0:11m", "\x1b[96m"}},
      // vt100 and ansi set their attributes as "ESC [ 0 ; 1 ; 7 m" and the like.
      {"vt100", nullptr, yellowOnBlue, {}, {";1m", ";7m", "\x1b[1m", "\x1b[7m"}},
      {"vt100", nullptr, lightGreyOnBlack, {}, {";1m", ";7m", "\x1b[1m", "\x1b[7m"}},
      {"vt100", nullptr, blackOnGrey, {"\x1b[0;7m"}, {";1m", ";1;"}},
      {"vt100", nullptr, blueOnGrey, {"\x1b[0;7m"}, {";1m", ";1;"}},
      {"vt100", nullptr, whiteOnBlue, {"\x1b[0;1m"}, {";7m"}},
      {"vt100", nullptr, yellowOnRed, {"\x1b[0;1;7m"}, {}},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.type) + " attribute " + std::to_string(c.attr.value);
    if (c.needs != nullptr && !systemKnows(c.needs)) {
      ADD_FAILURE() << what << ": the terminal description " << c.needs
                    << " is missing (the Debian package ncurses-term; tools/setup.sh installs it)";
      continue;
    }
    const std::string out = outputForOneAttribute(c.type, c.attr);
    for (const std::string& s : c.present)
      EXPECT_NE(out.find(s), std::string::npos) << what << " lacks " << describe({s});
    for (const std::string& s : c.absent)
      EXPECT_EQ(out.find(s), std::string::npos) << what << " has " << describe({s});
  }
}

// What the port writes when it draws a screen all in one colour attribute
// and then ends with that screen as its last picture, on a terminal of
// type `type` with COLORTERM and NO_COLOR as given (nullptr: unset).
struct Written {
  std::string drawn;
  std::string finalPicture;
};
Written outputInEnvironment(const char* type, const char* colorTerm, const char* noColor,
                            Attr attr) {
  const EnvScope colours("COLORTERM", colorTerm);
  const EnvScope none("NO_COLOR", noColor);
  PseudoTerminal pty;
  NcursesTerminal terminal(pty.device(type));
  Screen screen;
  for (int row = 1; row <= kRows; ++row)
    for (int col = 1; col <= kCols; ++col) screen.setCell(row, col, Cell{'X', attr});
  Written written;
  terminal.present(screen);
  written.drawn = pty.output();
  terminal.end(screen);
  written.finalPicture = pty.output();
  return written;
}

// The parameters of every SGR sequence (ESC [ ... m) in `out`: the video
// attributes (1 bold, 7 reverse) and colours (30 to 37, 90 to 97, and 38
// with what follows it, for the foreground; 40 to 47, 100 to 107 and 48
// for the background) set.  The parts of a colour given as 38 or 48 are
// not counted on their own.
std::set<int> sgrParameters(const std::string& out) {
  std::set<int> seen;
  for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    size_t end = at + 2;
    while (end < out.size() &&
           ((out[end] >= '0' && out[end] <= '9') || out[end] == ';' || out[end] == ':'))
      ++end;
    if (end >= out.size() || out[end] != 'm') continue;
    std::vector<int> values;
    std::vector<bool> afterColon;
    for (size_t from = at + 2; from <= end;) {
      size_t next = from;
      while (next < end && out[next] != ';' && out[next] != ':') ++next;
      values.push_back(next > from ? std::stoi(out.substr(from, next - from)) : 0);
      afterColon.push_back(from > at + 2 && out[from - 1] == ':');
      from = next + 1;
    }
    for (size_t i = 0; i < values.size(); ++i) {
      if (afterColon[i]) continue;
      seen.insert(values[i]);
      if ((values[i] == 38 || values[i] == 48) && i + 1 < values.size() && !afterColon[i + 1])
        i += values[i + 1] == 2 ? 4 : 2;  // 38;2;R;G;B or 38;5;N
    }
  }
  return seen;
}

bool setsAColour(const std::set<int>& sgr) {
  for (const int v : sgr)
    if ((v >= 30 && v <= 38) || (v >= 40 && v <= 48) || (v >= 90 && v <= 97) ||
        (v >= 100 && v <= 107))
      return true;
  return false;
}

// On a real terminal port: NO_COLOR gives the look of a terminal without
// colours (reverse video and bold, as on a vt100) whatever TERM and
// COLORTERM say; COLORTERM=truecolor or 24bit sends the VGA palette's RGB
// values, on the screen and in the picture left at the end.
TEST(NcursesTerminal, NoColorGivesReverseAndBoldAndColortermTheVgaRgbValues) {
  const Attr yellowOnBlue = Attr::make(14, 1);
  const Attr yellowOnRed = Attr::make(14, 4);
  const Attr blackOnGrey = Attr::make(0, 7);
  const Attr lightCyanOnBlack = Attr::make(11, 0);
  // Yellow and light cyan on blue as RGB values, as xterm-direct sends them
  // (ESC [ 38 : 2 : : R : G : B m) and as alacritty-direct does (with ";").
  const std::string yellow = "\x1b[38:2::255:255:85m";
  const std::string lightCyan = "\x1b[38:2::85:255:255m";
  const std::string blue = "\x1b[48:2::0:0:170m";
  const std::string yellowWithSemicolons = "\x1b[38;2;255;255;85m";
  const std::string blueWithSemicolons = "\x1b[48;2;0;0;170m";
  const struct {
    const char* type;
    const char* colorTerm;  // nullptr: unset
    const char* noColor;    // nullptr: unset
    Attr attr;
    bool bold;
    bool reverse;
    std::vector<std::string> colours;  // what is sent; empty: no colour at all
  } cases[] = {
      {"xterm-256color", nullptr, "1", yellowOnRed, true, true, {}},
      {"xterm-256color", nullptr, "1", blackOnGrey, false, true, {}},
      {"xterm-256color", nullptr, "1", yellowOnBlue, false, false, {}},
      {"xterm-256color", "truecolor", "1", yellowOnRed, true, true, {}},
      {"xterm-direct", nullptr, "1", yellowOnRed, true, true, {}},
      {"xterm-256color", nullptr, "", yellowOnBlue, false, false, {"\x1b[93m", "\x1b[44m"}},
      {"xterm-256color", "truecolor", nullptr, yellowOnBlue, false, false, {yellow, blue}},
      {"xterm-256color", "24bit", nullptr, lightCyanOnBlack, false, false, {lightCyan}},
      {"alacritty",
       "truecolor",
       nullptr,
       yellowOnBlue,
       false,
       false,
       {yellowWithSemicolons, blueWithSemicolons}},
      {"xterm-256color", "rxvt-xpm", nullptr, yellowOnBlue, false, false, {"\x1b[93m", "\x1b[44m"}},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.type) +
                             " COLORTERM=" + (c.colorTerm != nullptr ? c.colorTerm : "(unset)") +
                             " NO_COLOR=" + (c.noColor != nullptr ? c.noColor : "(unset)") +
                             " attribute " + std::to_string(c.attr.value);
    const Written out = outputInEnvironment(c.type, c.colorTerm, c.noColor, c.attr);
    for (const std::string* written : {&out.drawn, &out.finalPicture}) {
      const std::string part = what + (written == &out.drawn ? " (screen)" : " (last picture)");
      const std::set<int> sgr = sgrParameters(*written);
      EXPECT_EQ(setsAColour(sgr), !c.colours.empty()) << part;
      EXPECT_EQ(sgr.count(1) == 1, c.bold) << part;
      EXPECT_EQ(sgr.count(7) == 1, c.reverse) << part;
      for (const std::string& s : c.colours)
        EXPECT_NE(written->find(s), std::string::npos) << part << " lacks " << describe({s});
    }
  }
}

// What the port wrote, without its escape sequences: the characters it
// drew.
std::string withoutSequences(const std::string& out) {
  std::string text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\x1b') {
      text += out[i];
      continue;
    }
    if (i + 1 >= out.size()) break;
    const char kind = out[i + 1];
    size_t j = i + 2;
    if (kind == '[') {  // up to the final byte
      while (j < out.size() && (out[j] < 0x40 || out[j] > 0x7e)) ++j;
    } else if (kind == ']') {  // up to BEL
      while (j < out.size() && out[j] != '\a') ++j;
    } else if (kind >= 0x20 && kind <= 0x2f) {  // ESC ( B and the like
      j = i + 2;
    } else {
      j = i + 1;
    }
    i = j;
  }
  return text;
}

// A code page 437 byte drawn on a Latin-1 terminal: the character itself
// where ISO-8859-1 has it, else its ASCII look-alike (the frame's lines).
TEST(NcursesTerminal, DrawsWhatTheLocalesCharacterSetHasAndLookAlikesForTheRest) {
  const test::Latin1Locale& latin1 = test::latin1Locale();
  if (!latin1.available) GTEST_SKIP() << latin1.why;
  const std::string letters =
      "ä ö ü ß é £ ¥ ½ « » ° ± ² · ¬ ¡ ¿ ª º µ ÿ Ä Å Æ Ç É Ñ Ö Ü á í ó ú ñ ¶ §";
  const std::string frame = "╒═╤═╕│╞╡";
  // In ISO-8859-1 each of the letters is the byte of its code point.
  std::string lettersInLatin1;
  for (size_t at = 0; at < letters.size();)
    lettersInLatin1 += static_cast<char>(*nextUtf8(letters, at));
  ASSERT_EQ(lettersInLatin1.substr(0, 9), "\xE4 \xF6 \xFC \xDF \xE9");
  const struct {
    const char* locale;  // nullptr: the Latin-1 one
    std::string letters;
    std::string frame;
  } cases[] = {
      {nullptr, lettersInLatin1, "+=+=+|++"},
      {"C.UTF-8", letters, frame},
      {"C", "a o u B e L Y / < > o + 2 . - ! ? a o u y A A A C E N O U a i o u n P S", "+=+=+|++"},
  };
  Screen screen;
  const std::string lettersInCp437 = *utf8ToCp437(letters);
  const std::string frameInCp437 = *utf8ToCp437(frame);
  screen.setCursor(10, 2);
  for (const char c : lettersInCp437) screen.putChar(static_cast<uint8_t>(c));
  screen.setCursor(12, 2);
  for (const char c : frameInCp437) screen.putChar(static_cast<uint8_t>(c));
  for (const auto& c : cases) {
    const std::string name = c.locale != nullptr ? c.locale : test::kLatin1Locale;
    std::optional<test::Latin1Scope> inLatin1;
    std::optional<LocaleScope> inOther;
    if (c.locale == nullptr) {
      inLatin1.emplace();
      ASSERT_TRUE(inLatin1->active());
    } else {
      inOther.emplace(c.locale);
    }
    PseudoTerminal pty;
    NcursesTerminal terminal(pty.device());
    terminal.present(screen);
    const std::string drawn = withoutSequences(pty.output());
    terminal.end(screen);
    const std::string last = withoutSequences(pty.output());
    for (const std::string* text : {&drawn, &last}) {
      const char* part = text == &drawn ? " (screen)" : " (last picture)";
      EXPECT_NE(text->find(c.letters), std::string::npos) << name << part << ":\n" << *text;
      EXPECT_NE(text->find(c.frame), std::string::npos) << name << part << ":\n" << *text;
    }
  }
}

TEST(NcursesTerminal, ATerminalThatGoesAwayEndsTheWait) {
  for (const bool withKeysWaiting : {false, true}) {
    PseudoTerminal pty;
    NcursesTerminal terminal(pty.device());
    std::deque<Key> keys;
    if (withKeysWaiting) {
      pty.type("a");
      keys = readKeys(terminal, 1);
      ASSERT_EQ(keys.size(), 1u);
    }
    pty.closeMaster();
    // A wait without limit would never end if the port kept trying.
    EXPECT_THROW(terminal.waitForKeys(-1, WaitKind::Idle, keys), TerminalGone);
    EXPECT_THROW(terminal.waitForKeys(50, WaitKind::Pause, keys), TerminalGone);
  }
}

// A blank screen with `text` written at row 10, column 30.
Screen screenSaying(const std::string& text) {
  Screen screen;
  screen.setCursor(10, 30);
  for (const char c : text) screen.putChar(static_cast<uint8_t>(c));
  return screen;
}

TEST(NcursesTerminal, AfterAStopItDidNotSeeComingSigcontPutsTheModesBackAndRedraws) {
  PseudoTerminal pty;
  NcursesTerminal terminal(pty.device());
  const Screen screen = screenSaying("still here");
  terminal.present(screen);
  ASSERT_NE(pty.output().find("still here"), std::string::npos);

  // What a shell does to the terminal while the program is stopped.
  struct termios cooked {};
  tcgetattr(pty.slave(), &cooked);
  cooked.c_lflag |= ICANON | ECHO | ISIG;
  cooked.c_iflag |= ICRNL;
  tcsetattr(pty.slave(), TCSANOW, &cooked);
  raise(SIGCONT);

  std::deque<Key> keys;
  terminal.waitForKeys(50, WaitKind::Idle, keys);
  struct termios now {};
  tcgetattr(pty.slave(), &now);
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(now.c_iflag & ICRNL, 0u);
  EXPECT_NE(pty.output().find("still here"), std::string::npos) << "not drawn again";
  EXPECT_TRUE(keys.empty());
}

// Whether xterm's "meta sends escape" is on once it has read `written`,
// starting with it `initially` on: xterm keeps one saved value per mode,
// which ESC [ ? 1036 s sets and ESC [ ? 1036 r takes back.
bool metaSendsEscapeAfter(const std::string& written, bool initially) {
  const std::string mode = "\x1b[?1036";
  bool on = initially;
  std::optional<bool> saved;
  for (size_t at = written.find(mode); at != std::string::npos; at = written.find(mode, at + 1)) {
    const size_t op = at + mode.size();
    if (op >= written.size()) break;
    switch (written[op]) {
      case 's':
        saved = on;
        break;
      case 'h':
        on = true;
        break;
      case 'l':
        on = false;
        break;
      case 'r':
        if (saved) on = *saved;
        break;
      default:
        break;
    }
  }
  return on;
}

// After a stop it did not see coming and SIGCONT, the program's own mode
// was saved as the user's: an xterm whose Alt keys sent their characters
// sent ESC and the key at the shell once the program had ended.
TEST(NcursesTerminal, AfterAStopItDidNotSeeComingMetaSendsEscapeIsPutBackAsItWasAtTheEnd) {
  PseudoTerminal pty;
  std::string written;
  {
    NcursesTerminal terminal(pty.device());
    terminal.present(Screen());
    raise(SIGCONT);
    std::deque<Key> keys;
    terminal.waitForKeys(50, WaitKind::Idle, keys);
    terminal.end(Screen());
    written = pty.output();
  }
  ASSERT_NE(written.find("\x1b[?1036h"), std::string::npos);
  for (const bool initially : {false, true})
    EXPECT_EQ(metaSendsEscapeAfter(written, initially), initially) << "initially " << initially;
}

TEST(NcursesTerminal, CtrlCWhileTheTerminalIsTooSmallEndsTheProgram) {
  PseudoTerminal pty(60, 20);
  NcursesTerminal terminal(pty.device());
  pty.type("a\x03");
  EXPECT_THROW(readKeys(terminal, 1), ProgramBreak);
}

// A resize that comes just before a wait without limit is drawn at once,
// not at the next key.  The helper types Ctrl-C once the notice of a
// terminal too small is on the screen, and a nudge first if it is not there
// in 20 seconds (a bound that keeps a lost resize from hanging the test).
TEST(NcursesTerminal, AResizeJustBeforeAWaitWithoutLimitIsDrawnAtOnce) {
  PseudoTerminal pty;
  NcursesTerminal terminal(pty.device());
  terminal.present(Screen());
  pty.output();
  pty.resize(60, 20);
  raise(SIGWINCH);
  bool drawnBeforeTheNudge = false;
  std::thread helper([&] {
    std::string seen;
    drawnBeforeTheNudge = pty.waitForOutput("Please enlarge it.", seen, 20'000);
    if (!drawnBeforeTheNudge) {
      pty.type("a");
      pty.waitForOutput("Please enlarge it.", seen, 20'000);
    }
    pty.type("\x03");
  });
  std::deque<Key> keys;
  EXPECT_THROW(terminal.waitForKeys(-1, WaitKind::Idle, keys), ProgramBreak);
  helper.join();
  EXPECT_TRUE(drawnBeforeTheNudge);
}

// A resize while the program works between waits (as the combine shows
// its progress): the next present() draws the whole screen again, though
// the model did not change, and the wait after it does not draw it a third
// time.
TEST(NcursesTerminal, AResizeBetweenWaitsIsDrawnByTheNextPresentOnce) {
  PseudoTerminal pty;
  NcursesTerminal terminal(pty.device());
  const Screen screen = screenSaying("still here");
  terminal.present(screen);
  ASSERT_NE(pty.output().find("still here"), std::string::npos);
  terminal.present(screen);
  ASSERT_EQ(pty.output(), "") << "an unchanged screen is written again";

  pty.resize(100, 30);
  raise(SIGWINCH);  // held until the program waits
  terminal.present(screen);
  EXPECT_NE(pty.output().find("still here"), std::string::npos) << "not drawn at the new size";
  std::deque<Key> keys;
  terminal.waitForKeys(0, WaitKind::Pause, keys);
  EXPECT_EQ(pty.output().find("still here"), std::string::npos) << "drawn twice";
}

TEST(NcursesTerminal, AFaultOrAnEndingSignalGivesTheTerminalBackAndEndsTheProcessByIt) {
  enum class Way { Fault, Sent, Abort };
  const struct {
    const char* name;
    Way way;
    int sig;
  } cases[] = {
      {"a write to a protected page", Way::Fault, SIGSEGV},
      {"SIGUSR1 sent", Way::Sent, SIGUSR1},
      {"SIGSEGV sent", Way::Sent, SIGSEGV},
      {"abort", Way::Abort, SIGABRT},
  };
  for (const auto& c : cases) {
    PseudoTerminal pty;
    struct termios before {};
    tcgetattr(pty.slave(), &before);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const struct rlimit noCore {};
      setrlimit(RLIMIT_CORE, &noCore);
      alarm(10);  // a handler that kept the process alive ends it otherwise
      NcursesTerminal terminal(pty.device());
      terminal.present(Screen());
      switch (c.way) {
        case Way::Fault: {
          void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
          *static_cast<volatile char*>(page) = 1;
          break;
        }
        case Way::Sent:
          kill(getpid(), c.sig);
          break;
        case Way::Abort:
          std::abort();
      }
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (test::kAddressSanitizer && c.sig == SIGSEGV) {
      // The sanitizer's own handler comes back and reports it.
      EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << c.name << " status " << status;
      EXPECT_EQ(WTERMSIG(status), c.sig) << c.name;
    }
    struct termios after {};
    tcgetattr(pty.slave(), &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << c.name;
    EXPECT_EQ(after.c_iflag, before.c_iflag) << c.name;
    const std::string out = pty.output();
    EXPECT_NE(out.rfind("\x1b[?1049l"), std::string::npos)
        << c.name << ": still on the alternate screen";
    EXPECT_GT(out.rfind("\x1b[?2004l"), out.find("\x1b[?2004h")) << c.name << ": paste mode on";
    EXPECT_NE(out.find("\x1b[?1036h"), std::string::npos) << c.name;
    EXPECT_GT(out.rfind("\x1b[?1036r"), out.find("\x1b[?1036h"))
        << c.name << ": meta sends escape not put back";
  }
}

// Every signal whose default action ends the process, from signal(7).
std::vector<int> endingSignals() {
  std::vector<int> list = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,
                           SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGALRM,
                           SIGTERM, SIGXCPU, SIGPROF, SIGVTALRM, SIGSYS,  SIGIO};
#ifdef SIGSTKFLT
  list.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
  list.push_back(SIGPWR);
#endif
#if ZEPH_HAVE_RT_SIGNALS
  list.push_back(SIGRTMIN);
  list.push_back(SIGRTMIN + 5);
  list.push_back(SIGRTMAX);
#endif
  return list;
}

std::string nameOf(int sig) {
#ifdef __GLIBC__
  const char* name = sigabbrev_np(sig);
#else
  const char* name = strsignal(sig);
#endif
  return name != nullptr ? name : "signal " + std::to_string(sig);
}

void (*handlerOf(int sig))(int) {
  struct sigaction action {};
  sigaction(sig, nullptr, &action);
  return action.sa_handler;
}

TEST(NcursesTerminal, TakesOverEverySignalThatWouldEndTheProgramAndGivesThemBack) {
  // Ignored before the program started (as nohup leaves SIGHUP): stays so.
  signal(SIGUSR2, SIG_IGN);
  const std::vector<int> ending = endingSignals();
  std::vector<void (*)(int)> before;  // a sanitizer may have handlers of its own here
  for (const int sig : ending) before.push_back(handlerOf(sig));
  sigset_t maskBefore;
  sigprocmask(SIG_SETMASK, nullptr, &maskBefore);
  {
    PseudoTerminal pty;
    NcursesTerminal terminal(pty.device());
    for (size_t i = 0; i < ending.size(); ++i) {
      if (ending[i] == SIGUSR2) continue;
      EXPECT_NE(handlerOf(ending[i]), before[i]) << nameOf(ending[i]);
      EXPECT_NE(handlerOf(ending[i]), SIG_IGN) << nameOf(ending[i]);
    }
    EXPECT_EQ(handlerOf(SIGUSR2), SIG_IGN);
    EXPECT_EQ(handlerOf(SIGPIPE), SIG_IGN);
    EXPECT_EQ(handlerOf(SIGXFSZ), SIG_IGN);  // a write past the limit fails with EFBIG
    terminal.end(Screen());
  }
  for (size_t i = 0; i < ending.size(); ++i)
    EXPECT_EQ(handlerOf(ending[i]), before[i]) << nameOf(ending[i]);
  EXPECT_EQ(handlerOf(SIGPIPE), SIG_DFL);
  EXPECT_EQ(handlerOf(SIGXFSZ), SIG_DFL);
  sigset_t maskAfter;
  sigprocmask(SIG_SETMASK, nullptr, &maskAfter);
  for (const int sig : {SIGCONT, SIGTSTP, SIGWINCH})
    EXPECT_EQ(sigismember(&maskAfter, sig), sigismember(&maskBefore, sig)) << nameOf(sig);
  signal(SIGUSR2, SIG_DFL);
}

// The descriptor the next open gets: the lowest one free.
int nextDescriptor() {
  const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  close(fd);
  return fd;
}

// The action of every signal the terminal takes over, and the signal mask,
// at one moment.
class SignalsNow {
 public:
  SignalsNow() {
    signals_ = endingSignals();
    signals_.insert(signals_.end(), {SIGPIPE, SIGXFSZ, SIGCONT, SIGTSTP, SIGWINCH});
    for (const int sig : signals_) handlers_.push_back(handlerOf(sig));
    sigprocmask(SIG_SETMASK, nullptr, &mask_);
  }
  // The signals whose action or whose place in the mask is not as in
  // `earlier`, but for `except`.
  std::string changedSince(const SignalsNow& earlier, int except) const {
    std::string changed;
    for (size_t i = 0; i < signals_.size(); ++i) {
      const int sig = signals_[i];
      if (sig != except && (handlers_[i] != earlier.handlers_[i] ||
                            sigismember(&mask_, sig) != sigismember(&earlier.mask_, sig)))
        changed += nameOf(sig) + " ";
    }
    return changed;
  }

 private:
  std::vector<int> signals_;
  std::vector<void (*)(int)> handlers_;
  sigset_t mask_{};
};

// A start that fails once it has begun to take the signals over (here
// another owner holds one of them) gives back every signal it took, the
// signal mask and the streams it opened, and the terminal can be taken over
// afterwards.
TEST(NcursesTerminal, AStartThatFailsHalfWayGivesBackWhatItTook) {
  const SignalsNow before;
  PseudoTerminal pty;
  const int freeBefore = nextDescriptor();
  {
    SignalActions other;
    other.note(SIGUSR1);
    EXPECT_THROW({ NcursesTerminal terminal(pty.device()); }, std::logic_error);
    EXPECT_EQ(SignalsNow().changedSince(before, SIGUSR1), "");
    EXPECT_EQ(nextDescriptor(), freeBefore);
  }
  NcursesTerminal terminal(pty.device());
  terminal.end(Screen());
}

}  // namespace
}  // namespace zeph
