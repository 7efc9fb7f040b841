#include "console/ncurses_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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
      {U'\n', true, Action::Deliver, "\n"},  // Ctrl-J, not Enter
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

// What the decoder makes of some input, one text per outcome: a delivered
// key as itself, "BELL" for a refusal, "STOP" for Ctrl-Z, "DROP" otherwise.
std::vector<std::string> decode(bool utf8, const std::vector<int>& inputs, bool flush = false) {
  KeyDecoder decoder(utf8);
  std::vector<TerminalKey> out;
  for (const int input : inputs) decoder.feed(input, out);
  if (flush) decoder.flush(out);
  std::vector<std::string> texts;
  for (const TerminalKey& key : out) {
    switch (key.action) {
      case Action::Deliver:
        texts.push_back(key.key);
        break;
      case Action::Refuse:
        texts.push_back("BELL");
        break;
      case Action::Suspend:
        texts.push_back("STOP");
        break;
      default:
        texts.push_back("DROP");
        break;
    }
  }
  return texts;
}

using Texts = std::vector<std::string>;

TEST(KeyDecoder, PutsBytesTogetherAndRefusesWhatIsNoCharacterWithoutHoldingUpTheNextKey) {
  const struct {
    const char* name;
    bool utf8;
    std::vector<int> inputs;
    Texts expected;
  } cases[] = {
      {"ascii and control keys",
       true,
       {'a', '\r', '\n', 3, 26, 27},
       {"a", "\r", "\n", "\x03", "STOP", "\x1b"}},
      {"two bytes", true, {0xC3, 0xA9}, {"\x82"}},
      {"three bytes", true, {0xE2, 0x94, 0x82}, {"\xb3"}},
      {"no-break space", true, {0xC2, 0xA0}, {"\xff"}},
      {"a character code page 437 has not", true, {0xE2, 0x82, 0xAC, 'a'}, {"BELL", "a"}},
      {"four bytes, no such character", true, {0xF0, 0x9F, 0x98, 0x80}, {"BELL"}},
      {"a lone FF", true, {0xFF, 'a'}, {"BELL", "a"}},
      {"a lone continuation byte", true, {0x80, '\r'}, {"BELL", "\r"}},
      {"cut short by a byte", true, {0xC3, 0x28}, {"BELL", "("}},
      {"cut short by Enter", true, {0xE2, 0x82, '\r'}, {"BELL", "\r"}},
      {"cut short by Ctrl-C", true, {0xE2, 3}, {"BELL", "\x03"}},
      {"cut short by a new lead byte", true, {0xE2, 0xC3, 0xA9}, {"BELL", "\x82"}},
      {"cut short by a key code", true, {0xC3, KEY_UP}, {"BELL", std::string("\0H", 2)}},
      {"over-long two bytes", true, {0xC0, 0x80, 'a'}, {"BELL", "BELL", "a"}},
      {"over-long three bytes", true, {0xE0, 0x80, 'a'}, {"BELL", "BELL", "a"}},
      {"a surrogate", true, {0xED, 0xA0, 0x80}, {"BELL", "BELL", "BELL"}},
      {"past U+10FFFF", true, {0xF4, 0x90, 'a'}, {"BELL", "BELL", "a"}},
      {"C locale: a byte above 127",
       false,
       {0xFF, 'a', 0x82, 0xC3, 0xA9, '\r'},
       {"BELL", "a", "BELL", "BELL", "BELL", "\r"}},
      {"C locale: DEL is Backspace", false, {0x7F}, {"\b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.utf8, c.inputs), c.expected) << c.name;

  // A character that never gets its last byte is refused when the input
  // pauses.
  EXPECT_EQ(decode(true, {0xE2, 0x82}, true), Texts{"BELL"});
  EXPECT_EQ(decode(true, {'a'}, true), Texts{"a"});
}

TEST(KeyDecoder, AfterAnyBadByteTheNextKeyWorksAtOnce) {
  for (const bool utf8 : {true, false}) {
    for (int first = 0x80; first <= 0xFF; ++first) {
      for (const int next : {int{'a'}, int{'\r'}, 3}) {
        KeyDecoder decoder(utf8);
        std::vector<TerminalKey> out;
        decoder.feed(first, out);
        decoder.feed(next, out);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back().key, Key(1, static_cast<char>(next)))
            << std::hex << first << " then " << next << " utf8 " << utf8;
        EXPECT_FALSE(decoder.unfinished());
      }
    }
  }
}

}  // namespace
}  // namespace zeph
