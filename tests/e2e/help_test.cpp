// Help in a real terminal: the help menu from the main menu, a page with a
// key echoed after its prompt, and the way back to the main menu and to the
// search that asked for help.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "e2e/expected_screens.h"
#include "e2e/session_steps.h"
#include "e2e/tmux_session.h"

namespace zeph::e2e {
namespace {

const std::string kSearchPageTitle = "  SEARCH Database Help  ";
const std::string kSearchPagePrompt = "Enter for Help Menu or (Q) to Quit..";

TEST(Help, MenuPageEchoAndBackToTheCallers) {
  TmuxSession session;
  ASSERT_NO_FATAL_FAILURE(reachMainMenu(session));

  session.sendText("h");
  ASSERT_TRUE(showsText(session, 5, 30, " ZEPH SEARCH HELP MENU "));
  {
    const PaneCapture& cap = session.lastCapture();
    EXPECT_EQ(cap.textAt(15, 17, 24), " (D)ata Entry Function  ");
    EXPECT_EQ(cap.at(15, 19).fg, terminalForeground(15));
    EXPECT_EQ(cap.at(15, 20).fg, terminalForeground(14));
    // The blank zone under the choices leaves the frame's right edge.
    EXPECT_EQ(cap.textAt(19, 18, 51), std::string(48, ' ') + "  \u2502");
  }

  session.sendText("s");
  ASSERT_TRUE(showsText(session, 5, 30, kSearchPageTitle));
  ASSERT_TRUE(showsText(session, 19, 20, kSearchPagePrompt));
  session.sendText("x");
  ASSERT_TRUE(showsText(session, 19, 20, kSearchPagePrompt + "x"));
  EXPECT_EQ(session.lastCapture().at(19, 56).fg, terminalForeground(14));
  EXPECT_EQ(session.lastCapture().at(19, 56).bg, terminalBackground(1));

  // Opened from the main menu's help, the page's Q leads to the main menu.
  session.sendText("q");
  ASSERT_TRUE(showsText(session, 5, 30, " ZEPH SEARCH MAIN MENU "));

  // H as the search string opens the same page; its Q starts the search
  // screen afresh.
  ASSERT_NO_FATAL_FAILURE(openSearchPrompt(session));
  session.sendText("H");
  session.sendKeys({"Enter"});
  ASSERT_TRUE(showsText(session, 5, 30, kSearchPageTitle));
  session.sendText("Q");
  ASSERT_TRUE(showsText(session, 14, 15, " Enter Search Criteria (_________________________)"));
  EXPECT_FALSE(session.exitStatus(std::chrono::milliseconds(0)).has_value());
}

}  // namespace
}  // namespace zeph::e2e
