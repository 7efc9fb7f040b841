// What the end-to-end tests share: files in the session's working
// directory, waiting for a whole picture or a text, and the way from the
// title screen to the main menu and to a search.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/tmux_session.h"
#include "support/latin1_locale.h"

namespace zeph::e2e {

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a shell command wrote on its standard output, and its exit status
// (-1 when it did not exit).
struct ShellRun {
  int status = -1;
  std::string out;
};

inline ShellRun runShell(const std::string& command) {
  ShellRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Makes the session's terminal a Latin-1 one: the program runs in the
// Latin-1 locale with luit (the filter between a UTF-8 terminal, such as
// tmux, and a program in another character set; Debian's package luit or
// x11-utils) between it and the pane, so that the pane shows the Latin-1
// characters the program writes and the program gets the ones typed as
// Latin-1.  False, with the reason in `why`, where the system lacks the
// locale or luit.
inline bool useLatin1Terminal(SessionOptions& options, std::string& why) {
  const test::Latin1Locale& latin1 = test::latin1Locale();
  if (!latin1.available) {
    why = latin1.why;
    return false;
  }
  if (std::system("command -v luit >/dev/null 2>&1") != 0) {
    why = "no luit (the Debian package luit or x11-utils) to make a Latin-1 terminal";
    return false;
  }
  options.lang = test::kLatin1Locale;
  options.launcher = "env";
  if (!latin1.locPath.empty()) options.launcher += " LOCPATH=" + latin1.locPath;
  options.launcher += " luit -encoding ISO-8859-1 --";
  return true;
}

// Waits until the pane shows `expected`; on failure the message lists what
// differs in the last picture.
inline ::testing::AssertionResult showsPicture(
    TmuxSession& session, const ExpectedScreen& expected,
    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  bool shown = session.waitFor(
      [&](const PaneCapture& cap) { return expected.differences(cap).empty(); }, timeout);
  if (shown) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << expected.differences(session.lastCapture()) << "pane:\n"
                                       << session.lastCapture().dump();
}

// Waits until `text` stands at (row, col); on failure the message shows the
// last picture.
inline ::testing::AssertionResult showsText(TmuxSession& session, int row, int col,
                                            const std::string& text) {
  if (session.waitForText(row, col, text)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "no [" << text << "] at " << row << "," << col << "; pane:\n"
         << session.lastCapture().dump();
}

// From the title screen to the main menu.
inline void reachMainMenu(TmuxSession& session) {
  ASSERT_TRUE(session.waitForText(19, 20, "  Press Enter to Continue (Q) to Quit "))
      << session.lastCapture().dump();
  session.sendKeys({"Enter"});
  ASSERT_TRUE(session.waitForText(5, 30, " ZEPH SEARCH MAIN MENU "))
      << session.lastCapture().dump();
}

// From the main menu to the prompt of a single string search.
inline void openSearchPrompt(TmuxSession& session) {
  session.sendText("1");
  ASSERT_TRUE(session.waitForText(14, 15, " Enter Search Criteria (_________________________)"))
      << session.lastCapture().dump();
}

// From the title screen through the main menu to the prompt of a single
// string search.
inline void reachSearchPrompt(TmuxSession& session) {
  ASSERT_NO_FATAL_FAILURE(reachMainMenu(session));
  ASSERT_NO_FATAL_FAILURE(openSearchPrompt(session));
}

// From the title screen through the main menu to a single string search
// for `typed`.
inline void startSearch(TmuxSession& session, const std::string& typed) {
  ASSERT_NO_FATAL_FAILURE(reachSearchPrompt(session));
  session.sendText(typed);
  session.sendKeys({"Enter"});
}

}  // namespace zeph::e2e
