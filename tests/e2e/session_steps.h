// What the end-to-end tests share: files in the session's working
// directory, waiting for a whole picture or a text, and the way from the
// title screen to the main menu and to a search.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/tmux_session.h"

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
