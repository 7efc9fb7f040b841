// How the program treats the real terminal: what it leaves behind when it
// ends or is killed, signals, stops, a terminal that goes away, one that is
// too small or cannot place the cursor, a locale without UTF-8.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "e2e/expected_screens.h"
#include "e2e/session_steps.h"
#include "e2e/tmux_session.h"

namespace zeph::e2e {
namespace {

// The terminal as a shell needs it: line editing, echo, CR to NL on input,
// output processing and signal keys; the normal screen, a visible cursor and
// the cursor keys in their normal mode.
void expectTerminalRestored(TmuxSession& session) {
  std::string stty = session.sttyAfter();
  ASSERT_FALSE(stty.empty());
  for (const char* flag : {"icanon", "echo", "icrnl", "opost", "isig"}) {
    EXPECT_EQ(sttyFlag(stty, flag), std::optional<bool>(true)) << flag << " in\n" << stty;
  }
  EXPECT_FALSE(session.alternateScreenOn());
  EXPECT_EQ(session.paneFormat("#{cursor_flag}"), "1") << "cursor left hidden";
  EXPECT_EQ(session.paneFormat("#{keypad_cursor_flag}"), "0") << "cursor keys left in keypad mode";
  EXPECT_EQ(session.paneFormat("#{keypad_flag}"), "0") << "keypad left in application mode";
}

TEST(Terminal, QuitAtMainMenuLeavesClearedSaneTerminal) {
  TmuxSession session;
  reachMainMenu(session);
  session.sendText("Q");

  EXPECT_EQ(session.exitStatus(), std::optional<int>(0));
  // Cleared in light grey on black: nothing of the menu left, no coloured
  // background, the cursor at the top left where the clear put it.
  EXPECT_TRUE(session.waitFor([](const PaneCapture& cap) {
    if (!cap.allBlank()) return false;
    for (int r = 1; r <= cap.height(); ++r) {
      for (int c = 1; c <= cap.width(); ++c) {
        int bg = cap.at(r, c).bg;
        if (bg != -1 && bg != 0 && bg != kUnreported) return false;
      }
    }
    return true;
  })) << session.lastCapture().dump();
  CursorPos cursor = session.cursor();
  EXPECT_EQ(cursor.row, 1);
  EXPECT_EQ(cursor.col, 1);
  expectTerminalRestored(session);
}

// Killed from outside, or by a crash: the terminal is given back all the
// same, and the program ends by the signal.
class TerminalSignal : public ::testing::TestWithParam<int> {};

TEST_P(TerminalSignal, AtMainMenuRestoresTerminal) {
  TmuxSession session;
  reachMainMenu(session);
  pid_t program = session.programPid();
  ASSERT_GT(program, 0);
  ASSERT_EQ(kill(program, GetParam()), 0);

  int expected = 128 + GetParam();
#ifdef ZEPH_SANITIZED
  // In the sanitizer build the sanitizer's own handler takes a SIGSEGV over
  // once the terminal is given back: it reports the signal and exits with 1.
  if (GetParam() == SIGSEGV) expected = 1;
#endif
  EXPECT_EQ(session.exitStatus(), std::optional<int>(expected))
      << "program did not end by the signal";
  expectTerminalRestored(session);
}

// The signals of the tests and their names, from a table of our own: the C
// library's names (sigabbrev_np) are glibc's alone.
struct NamedSignal {
  int number;
  const char* name;
};
constexpr NamedSignal kSignalNames[] = {{SIGTERM, "TERM"}, {SIGHUP, "HUP"},   {SIGSEGV, "SEGV"},
                                        {SIGINT, "INT"},   {SIGQUIT, "QUIT"}, {SIGUSR1, "USR1"},
                                        {SIGALRM, "ALRM"}, {SIGXCPU, "XCPU"}};

std::string signalName(const ::testing::TestParamInfo<int>& info) {
  for (const NamedSignal& named : kSignalNames)
    if (named.number == info.param) return named.name;
  return "signal" + std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGSEGV, SIGINT, SIGQUIT, SIGUSR1,
                                           SIGALRM, SIGXCPU),
                         signalName);

TEST(Terminal, SigpipeAndSigxfszAreIgnored) {
  TmuxSession session;
  reachMainMenu(session);
  pid_t program = session.programPid();
  ASSERT_GT(program, 0);
  ASSERT_EQ(kill(program, SIGPIPE), 0);
  ASSERT_EQ(kill(program, SIGXFSZ), 0);
  session.sendText("x");
  EXPECT_TRUE(session.waitForText(19, 28, " Choose Numbxr or (Q) to Quit "))
      << session.lastCapture().dump();
  session.sendText("Q");
  EXPECT_EQ(session.exitStatus(), std::optional<int>(0));
}

// The terminal window is closed while the program cannot be told by SIGHUP
// (blocked, as some launchers leave it): it sees the end of its input and
// ends with its files closed instead of trying to read for ever.
TEST(Terminal, AVanishedTerminalEndsTheProgram) {
  SessionOptions options;
  options.prelude = "trap '' HUP;";  // the shell stays to record the end
  options.launcher = "env --default-signal=HUP --block-signal=HUP";
  TmuxSession session(options);
  reachMainMenu(session);
  const pid_t shell = session.panePid();
  const pid_t program = session.programPid();
  ASSERT_GT(program, 0);
  {
    std::ifstream status("/proc/" + std::to_string(program) + "/status");
    std::string line;
    unsigned long long blocked = 0;
    while (std::getline(status, line))
      if (line.rfind("SigBlk:", 0) == 0) blocked = std::stoull(line.substr(7), nullptr, 16);
    ASSERT_TRUE(blocked & (1ull << (SIGHUP - 1))) << "SIGHUP is not blocked";
  }

  session.closeTerminal();
  const std::optional<int> status = session.exitStatus();
  if (!status) kill(program, SIGKILL);  // never leave it spinning
  EXPECT_EQ(status, std::optional<int>(1));
  kill(shell, SIGTERM);
}

// Stopped by a signal it cannot catch and let go on with "fg": the shell
// had set the terminal back to its own modes, the program takes it over
// again and draws the whole screen.
TEST(Terminal, AfterSigstopAndFgTheModesAndTheScreenAreBack) {
  SessionOptions options;
  options.jobControl = true;
  TmuxSession session(options);
  reachMainMenu(session);
  const pid_t program = session.programPid();
  ASSERT_GT(program, 0);
  ASSERT_EQ(kill(program, SIGSTOP), 0);
  ASSERT_TRUE(session.waitUntilStopped()) << "program did not stop";

  session.resumeProgram();
  ExpectedScreen menu = mainMenuPicture();
  EXPECT_TRUE(session.waitFor([&](const PaneCapture& cap) {
    return menu.differences(cap).empty();
  })) << menu.differences(session.lastCapture())
      << session.lastCapture().dump();
  const std::string stty = session.sttyNow();
  for (const char* flag : {"icanon", "echo", "isig"})
    EXPECT_EQ(sttyFlag(stty, flag), std::optional<bool>(false)) << flag << " in\n" << stty;

  // A key goes to the program at once and is not echoed by the terminal.
  session.sendText("x");
  EXPECT_TRUE(session.waitForText(19, 28, " Choose Numbxr or (Q) to Quit "))
      << session.lastCapture().dump();
  EXPECT_EQ(session.lastCapture().textAt(20, 1, 1), " ");
  // (The modes the job-control shell records after this end are the ones
  // it saw when the job stopped, whatever the program puts back.)
  session.sendText("Q");
  EXPECT_EQ(session.exitStatus(), std::optional<int>(0));
  EXPECT_FALSE(session.alternateScreenOn());
}

TEST(Terminal, ATerminalWithoutCursorAddressingIsRefused) {
  SessionOptions options;
  options.term = "dumb";
  TmuxSession session(options);
  EXPECT_EQ(session.exitStatus(), std::optional<int>(1));
  EXPECT_TRUE(session.waitFor([](const PaneCapture& cap) {
    return cap.contains("zephsearch: the terminal type \"dumb\" cannot move the cursor");
  })) << session.lastCapture().dump();
  EXPECT_FALSE(session.alternateScreenOn());
}

// An unknown type that speaks xterm's sequences runs as xterm-256color, and
// the notice that says so is still there once the program has ended; an
// unknown type of any other name is refused.
TEST(Terminal, AnUnknownTerminalTypeRunsAsXtermOrIsRefusedWithAHint) {
  {
    SessionOptions options;
    options.term = "xterm-zeph-unknown";
    TmuxSession session(options);
    reachMainMenu(session);
    session.sendText("Q");
    EXPECT_EQ(session.exitStatus(), std::optional<int>(0));
    EXPECT_TRUE(session.waitFor([](const PaneCapture& cap) {
      return cap.contains("zephsearch: the terminal type \"xterm-zeph-unknown\" is unknown here;");
    })) << session.lastCapture().dump();
  }
  SessionOptions options;
  options.term = "zeph-nonsense";
  TmuxSession session(options);
  EXPECT_EQ(session.exitStatus(), std::optional<int>(1));
  EXPECT_TRUE(session.waitFor([](const PaneCapture& cap) {
    return cap.contains("zephsearch: the terminal type \"zeph-nonsense\" is unknown here;");
  })) << session.lastCapture().dump();
  EXPECT_FALSE(session.alternateScreenOn());
}

// NO_COLOR gives the screens the look of a terminal without colours:
// reverse video for a light or red background, bold for a light colour
// other than the panels' yellow on blue, and no colour at all.
TEST(Terminal, NoColorShowsTheScreensInReverseAndBold) {
  SessionOptions options;
  options.launcher = "env NO_COLOR=1";
  TmuxSession session(options);
  reachMainMenu(session);
  const PaneCapture& cap = session.lastCapture();
  const TermCell& title = cap.at(5, 31);    // yellow on red
  const TermCell& panel = cap.at(9, 17);    // yellow on blue
  const TermCell& backdrop = cap.at(5, 2);  // a blank on light grey
  EXPECT_TRUE(title.reverse && title.bold) << cap.dump();
  EXPECT_FALSE(panel.reverse || panel.bold) << cap.dump();
  EXPECT_TRUE(backdrop.reverse) << cap.dump();
  EXPECT_FALSE(backdrop.bold) << cap.dump();
  for (int r = 1; r <= cap.height(); ++r) {
    for (int c = 1; c <= cap.width(); ++c) {
      const TermCell& cell = cap.at(r, c);
      EXPECT_TRUE((cell.fg == -1 || cell.fg == kUnreported) &&
                  (cell.bg == -1 || cell.bg == kUnreported))
          << "a colour at row " << r << " column " << c << "\n"
          << cap.dump();
      if (HasFailure()) return;
    }
  }
  session.sendText("Q");
  EXPECT_EQ(session.exitStatus(), std::optional<int>(0));
}

// COLORTERM=truecolor (a terminal that announces direct colour, as
// alacritty and kitty do) gives the VGA palette's exact RGB values, which no
// theme of the terminal remaps.
TEST(Terminal, ColortermTruecolorSendsTheVgaColoursAsRgbValues) {
  SessionOptions options;
  options.launcher = "env COLORTERM=truecolor";
  TmuxSession session(options);
  reachMainMenu(session);
  const PaneCapture& cap = session.lastCapture();
  const struct {
    int row;
    int col;
    int fg;  // 0xRRGGBB; -1: not looked at (a blank)
    int bg;
  } cells[] = {
      {5, 31, 0xFFFF55, 0xAA0000},  // the title: yellow on red
      {9, 17, 0xFFFF55, 0x0000AA},  // a menu line: yellow on blue
      {8, 14, 0xFFFF55, 0x0000AA},  // the frame
      {5, 2, -1, 0xAAAAAA},         // the backdrop: a blank on light grey
  };
  for (const auto& c : cells) {
    const TermCell& cell = cap.at(c.row, c.col);
    if (c.fg >= 0) {
      EXPECT_EQ(cell.fgRgb, c.fg) << c.row << "," << c.col << "\n" << cap.dump();
    }
    EXPECT_EQ(cell.bgRgb, c.bg) << c.row << "," << c.col << "\n" << cap.dump();
  }
  session.sendText("Q");
  EXPECT_EQ(session.exitStatus(), std::optional<int>(0));
}

TEST(Terminal, CtrlZSuspendsWithTheTerminalGivenBackAndResumeRedraws) {
  SessionOptions options;
  options.jobControl = true;
  TmuxSession session(options);
  reachMainMenu(session);
  session.sendKeys({"C-z"});

  ASSERT_TRUE(session.waitUntilStopped()) << "program did not stop on Ctrl-Z";
  EXPECT_FALSE(session.alternateScreenOn());
  EXPECT_EQ(session.paneFormat("#{cursor_flag}"), "1");

  // "fg": the menu is back as it was, and the program goes on.
  session.resumeProgram();
  EXPECT_TRUE(session.waitForText(5, 30, " ZEPH SEARCH MAIN MENU "))
      << session.lastCapture().dump();
  EXPECT_TRUE(session.waitForText(19, 28, " Choose Number or (Q) to Quit "))
      << session.lastCapture().dump();
  // Bracketed paste is on again: a pasted line end runs nothing.
  ASSERT_NO_FATAL_FAILURE(openSearchPrompt(session));
  session.paste("co\nl\n");
  session.sendText("o");
  EXPECT_TRUE(showsText(session, 14, 39, "colo_"));
  session.sendKeys({"C-c"});
  EXPECT_EQ(session.exitStatus(), std::optional<int>(130));
  expectTerminalRestored(session);
}

TEST(Terminal, SmallTerminalAsksToEnlargeThenShowsScreen) {
  SessionOptions options;
  options.width = 60;
  options.height = 20;
  TmuxSession session(options);
  ASSERT_TRUE(session.waitFor([](const PaneCapture& cap) {
    return cap.contains("80 x 24") && cap.contains("Please enlarge it.");
  })) << session.lastCapture().dump();

  session.resize(80, 25);
  // The title screen or, if the counter ran out meanwhile, still the title
  // screen with its prompt: the frame and the title texts either way.
  ExpectedScreen title = titleScreenPicture();
  title.ignoreRow(19);
  EXPECT_TRUE(session.waitFor([&](const PaneCapture& cap) {
    return title.differences(cap).empty();
  })) << title.differences(session.lastCapture())
      << session.lastCapture().dump();

  // The program went on behind the request: the prompt still leads on.
  reachMainMenu(session);
}

TEST(Terminal, AsciiLookAlikesWithoutUtf8Locale) {
  SessionOptions options;
  options.lang = "C";
  TmuxSession session(options);
  ASSERT_TRUE(session.waitForText(3, 35, " ZEPH SEARCH ")) << session.lastCapture().dump();

  auto ascii = [](std::vector<int> bytes) {
    std::string out;
    for (int b : bytes) out.push_back(cp437ToAscii(static_cast<uint8_t>(b)));
    return out;
  };
  std::vector<int> tabTop = {213};
  tabTop.insert(tabTop.end(), 13, 205);
  tabTop.push_back(184);
  std::vector<int> boxTop = {213};
  boxTop.insert(boxTop.end(), 19, 205);
  boxTop.push_back(207);
  boxTop.insert(boxTop.end(), 13, 205);
  boxTop.push_back(207);
  boxTop.insert(boxTop.end(), 19, 205);
  boxTop.push_back(184);
  std::vector<int> bottom = {212};
  bottom.insert(bottom.end(), 53, 205);
  bottom.push_back(190);

  ASSERT_TRUE(session.waitForText(20, 14, ascii(bottom))) << session.lastCapture().dump();
  const PaneCapture& cap = session.lastCapture();
  EXPECT_EQ(cap.textAt(2, 34, 15), ascii(tabTop));
  EXPECT_EQ(cap.textAt(3, 34, 1), ascii({179}));
  EXPECT_EQ(cap.textAt(4, 14, 55), ascii(boxTop));
  std::string nonAscii;
  for (int r = 1; r <= cap.height() && nonAscii.empty(); ++r) {
    for (int c = 1; c <= cap.width() && nonAscii.empty(); ++c) {
      char32_t ch = cap.at(r, c).ch;
      if (ch < 0x20 || ch >= 0x7F)
        nonAscii = "row " + std::to_string(r) + " col " + std::to_string(c);
    }
  }
  EXPECT_EQ(nonAscii, "") << cap.dump();
}

// A Latin-1 terminal shows every character of code page 437 that Latin-1
// has as itself (typed ä ö ü ß é among them), and the frame's lines, which
// Latin-1 lacks, as their ASCII look-alikes.
TEST(Terminal, ALatin1TerminalShowsItsOwnCharactersAndLookAlikesForTheFrame) {
  SessionOptions options;
  std::string why;
  if (!useLatin1Terminal(options, why)) GTEST_SKIP() << why;
  TmuxSession session(options);
  ASSERT_NO_FATAL_FAILURE(reachSearchPrompt(session));
  session.sendText("äöüßé");
  EXPECT_TRUE(showsText(session, 14, 39, "äöüßé_"));
  const PaneCapture& cap = session.lastCapture();
  EXPECT_EQ(cap.textAt(4, 14, 3), "+==") << cap.dump();
  EXPECT_EQ(cap.textAt(5, 14, 1), "|") << cap.dump();
  EXPECT_EQ(cap.textAt(20, 14, 3), "+==") << cap.dump();
}

}  // namespace
}  // namespace zeph::e2e
