// Text from a print command shown on the terminal: control characters in
// caret form or as \xNN, the rest as written.
#include "console/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zeph {
namespace {

TEST(VisibleTextTest, ControlCharactersAreShownNeverSent) {
  const struct {
    std::string text;
    bool utf8;
    std::string shown;
  } cases[] = {
      {"out of paper\n", true, "out of paper\n"},
      {"line one\r\nline two\tend", true, "line one\nline two\tend"},
      // Clearing the screen, the alternate screen, the hidden cursor.
      {"\x1b[2J\x1b[?1049h\x1b[?25l", true, "^[[2J^[[?1049h^[[?25l"},
      {std::string("\0\a\b\r\x7f", 5), true, "^@^G^H^M^?"},
      {"caf\u00E9 \u2502", true, "caf\u00E9 \u2502"},
      // C1 controls (CSI as U+009B) and malformed UTF-8.
      {"\u009B2J \x9B"
       "2J \xC3(",
       true, "\\xc2\\x9b2J \\x9b2J \\xc3("},
      {"caf\u00E9", false, "caf\\xc3\\xa9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(visibleText(c.text, c.utf8), c.shown);
  }
}

}  // namespace
}  // namespace zeph
