#include "console/ncurses_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

// Only for the key code numbers.
#define NCURSES_NOMACROS
#include <curses.h>

namespace zeph {
namespace {

using Action = TerminalKey::Action;

TEST(NcursesKeys, CharactersBecomeKeyTexts) {
  const struct {
    char32_t ch;
    bool utf8;
    Action action;
    Key key;
  } cases[] = {
      {U'a', true, Action::Deliver, "a"},
      {U'Q', false, Action::Deliver, "Q"},
      {U' ', true, Action::Deliver, " "},
      {U'~', false, Action::Deliver, "~"},
      {U'\r', true, Action::Deliver, keys::kEnter},
      {U'\n', true, Action::Deliver, keys::kEnter},
      {127, true, Action::Deliver, keys::kBackspace},
      {8, true, Action::Deliver, keys::kBackspace},
      {9, true, Action::Deliver, keys::kTab},
      {27, true, Action::Deliver, keys::kEscape},
      {3, true, Action::Deliver, keys::kCtrlC},
      {1, true, Action::Deliver, "\x01"},
      {25, false, Action::Deliver, "\x19"},
      {26, true, Action::Suspend, ""},
      {0, true, Action::Drop, ""},
      {28, true, Action::Drop, ""},
      {31, true, Action::Drop, ""},
      // Beyond ASCII: the code page 437 byte, in a UTF-8 locale only.
      {U'é', true, Action::Deliver, "\x82"},
      {U'│', true, Action::Deliver, "\xb3"},
      {U'\u2302', true, Action::Deliver, "\x7f"},
      // The graphic characters of bytes 1 to 31 would arrive as Ctrl keys:
      // a heart as Ctrl-C, a note as Enter, an arrow as Escape.
      {U'☺', true, Action::Refuse, ""},
      {U'♥', true, Action::Refuse, ""},
      {U'♪', true, Action::Refuse, ""},
      {U'←', true, Action::Refuse, ""},
      {U'\u25D8', true, Action::Refuse, ""},
      {U'\u00A0', true, Action::Deliver, "\xff"},
      {U'é', false, Action::Refuse, ""},
      {U'€', true, Action::Refuse, ""},
      {U'\x85', true, Action::Refuse, ""},
      {U'\U0001F600', true, Action::Refuse, ""},
  };
  for (const auto& c : cases) {
    const TerminalKey got = mapTerminalChar(c.ch, c.utf8);
    EXPECT_EQ(got.action, c.action)
        << "U+" << std::hex << static_cast<uint32_t>(c.ch) << " utf8 " << c.utf8;
    EXPECT_EQ(got.key, c.key) << "U+" << std::hex << static_cast<uint32_t>(c.ch) << " utf8 "
                              << c.utf8;
  }
}

TEST(NcursesKeys, KeyCodesBecomeScanCodes) {
  const struct {
    int code;
    uint8_t scan;
  } cases[] = {
      {KEY_F(1), 59}, {KEY_F(5), 63}, {KEY_F(10), 68}, {KEY_F(11), 133}, {KEY_F(12), 134},
      {KEY_HOME, 71}, {KEY_UP, 72},   {KEY_PPAGE, 73}, {KEY_LEFT, 75},   {KEY_RIGHT, 77},
      {KEY_END, 79},  {KEY_DOWN, 80}, {KEY_NPAGE, 81}, {KEY_IC, 82},     {KEY_DC, 83},
      {KEY_BTAB, 15}, {KEY_A1, 71},   {KEY_C3, 81},
  };
  const std::map<int, uint8_t> none;
  for (const auto& c : cases) {
    const TerminalKey got = mapTerminalKeyCode(c.code, none);
    EXPECT_EQ(got.action, Action::Deliver) << c.code;
    EXPECT_EQ(got.key, keys::scan(c.scan)) << c.code;
  }
}

TEST(NcursesKeys, EditingCodesResizeAndUnknownCodes) {
  const std::map<int, uint8_t> none;
  EXPECT_EQ(mapTerminalKeyCode(KEY_ENTER, none).key, keys::kEnter);
  EXPECT_EQ(mapTerminalKeyCode(KEY_BACKSPACE, none).key, keys::kBackspace);
  EXPECT_EQ(mapTerminalKeyCode(KEY_RESIZE, none).action, Action::Resize);
  for (const int code : {KEY_MOUSE, KEY_F(13), KEY_B2, KEY_SLEFT, 1500})
    EXPECT_EQ(mapTerminalKeyCode(code, none).action, Action::Drop) << code;
}

TEST(NcursesKeys, CodesFoundAtStartUpTakePrecedence) {
  const std::map<int, uint8_t> extra = {{1024, keys::kCtrlLeft}, {1025, keys::kCtrlPageUp}};
  EXPECT_EQ(mapTerminalKeyCode(1024, extra).key, keys::scan(keys::kCtrlLeft));
  EXPECT_EQ(mapTerminalKeyCode(1025, extra).key, keys::scan(keys::kCtrlPageUp));
  EXPECT_EQ(mapTerminalKeyCode(1026, extra).action, Action::Drop);
  EXPECT_EQ(mapTerminalKeyCode(KEY_LEFT, extra).key, keys::scan(keys::kLeft));
}

}  // namespace
}  // namespace zeph
