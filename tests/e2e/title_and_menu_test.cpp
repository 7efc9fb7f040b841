// The title screen and the main menu as a user sees them in a real terminal:
// characters, places and colours of every cell.
#include <gtest/gtest.h>

#include <string>

#include "e2e/expected_screens.h"
#include "e2e/session_steps.h"
#include "e2e/tmux_session.h"

namespace zeph::e2e {
namespace {

const std::string kPrompt = "  Press Enter to Continue (Q) to Quit ";

TEST(TitleAndMenu, CounterThenPromptThenMenuWithKeyEcho) {
  TmuxSession session;

  // The counter: a light red digit somewhere in columns 49 to 53 of the
  // waiting line, the rest of the title screen complete around it.
  int digitCol = 0;
  ASSERT_TRUE(session.waitFor([&](const PaneCapture& cap) {
    if (cap.width() != 80 || cap.height() != 25) return false;
    if (cap.textAt(19, 30, 16) != "  Wait 5 Seconds") return false;
    for (int col = 49; col <= 53; ++col) {
      char32_t ch = cap.at(19, col).ch;
      if (ch == U'0' + static_cast<char32_t>(col - 48)) {
        digitCol = col;
        return true;
      }
    }
    return false;
  })) << session.lastCapture().dump();
  {
    const PaneCapture& cap = session.lastCapture();
    int step = digitCol - 48;
    ExpectedScreen counting = titleScreenPicture();
    counting.put(19, 47 + step, " " + std::to_string(step) + " ", 12, 1);
    // The counter moves on while the test reads the pane; its own row was
    // checked above.
    counting.ignoreRow(19);
    EXPECT_EQ(counting.differences(cap), "") << cap.dump();
    EXPECT_EQ(cap.at(19, digitCol).fg, terminalForeground(12));
    EXPECT_EQ(cap.at(19, digitCol).bg, terminalBackground(1));
  }

  // After five seconds the prompt covers the waiting text and the counter.
  ExpectedScreen prompting = titleScreenPicture();
  prompting.put(19, 20, kPrompt, 14, 1);
  ASSERT_TRUE(showsPicture(session, prompting));

  session.sendKeys({"Enter"});
  ExpectedScreen menu = mainMenuPicture();
  ASSERT_TRUE(showsPicture(session, menu));
  // The colours in terminal terms: yellow on red heading, yellow on blue
  // frame, blue on light grey around it.
  const PaneCapture& shown = session.lastCapture();
  EXPECT_EQ(shown.at(5, 30).fg, 11);
  EXPECT_EQ(shown.at(5, 31).fg, 11);
  EXPECT_EQ(shown.at(5, 31).bg, 1);
  EXPECT_EQ(shown.at(4, 14).fg, 11);
  EXPECT_EQ(shown.at(4, 14).bg, 4);
  EXPECT_EQ(shown.at(5, 1).bg, 7);

  // A key that is not a choice is echoed over the "e" of "Number".
  session.sendText("x");
  menu.put(19, 40, "x", 1, 15);
  ASSERT_TRUE(showsPicture(session, menu));
  EXPECT_EQ(session.lastCapture().at(19, 40).fg, 4);
  EXPECT_EQ(session.lastCapture().at(19, 40).bg, 7);

  EXPECT_FALSE(session.exitStatus(std::chrono::milliseconds(0)).has_value());
}

}  // namespace
}  // namespace zeph::e2e
