#include "console/ncurses_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/latin1_locale.h"

namespace zeph {
namespace {

using Action = TerminalKey::Action;

TEST(NcursesKeys, CharactersBecomeKeyTexts) {
  const struct {
    char32_t ch;
    bool unicode;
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
      // Beyond ASCII: the code page 437 byte of a Unicode character.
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
    const TerminalKey got = mapTerminalChar(c.ch, c.unicode);
    EXPECT_EQ(got.action, c.action)
        << "U+" << std::hex << static_cast<uint32_t>(c.ch) << " unicode " << c.unicode;
    EXPECT_EQ(got.key, c.key) << "U+" << std::hex << static_cast<uint32_t>(c.ch) << " unicode "
                              << c.unicode;
  }
}

// Outcomes as texts: a delivered character as itself, a scan code as
// "S" and its number, "BELL" for a refusal, "STOP" for Ctrl-Z, "DROP"
// otherwise.  Drops are left out: an unknown sequence gives nothing.
std::string text(const TerminalKey& key) {
  switch (key.action) {
    case Action::Deliver:
      if (key.key.size() == 2 && key.key[0] == '\0')
        return "S" + std::to_string(static_cast<uint8_t>(key.key[1]));
      return key.key;
    case Action::Refuse:
      return "BELL";
    case Action::Suspend:
      return "STOP";
    default:
      return "DROP";
  }
}

using Texts = std::vector<std::string>;

std::string S(uint8_t scan) {
  return "S" + std::to_string(scan);
}

// Feeds `parts` to a decoder, part i at `i * gapMs` milliseconds (each part
// at once), settling what is due before each part as the terminal port does,
// and settles everything at the end.
Texts decode(bool utf8, const std::vector<std::string>& parts, int64_t gapMs = 0,
             const KnownSequences& known = {}) {
  KeyDecoder decoder(utf8, known);
  std::vector<TerminalKey> out;
  int64_t now = 0;
  for (const std::string& part : parts) {
    decoder.expire(now, out);
    for (const char c : part) decoder.feed(static_cast<uint8_t>(c), now, out);
    now += gapMs;
  }
  decoder.expire(now + KeyDecoder::kWaitMs, out);
  EXPECT_FALSE(decoder.unfinished());
  Texts texts;
  for (const TerminalKey& key : out)
    if (key.action != Action::Drop) texts.push_back(text(key));
  return texts;
}

Texts decode(const std::string& bytes) {
  return decode(true, std::vector<std::string>{bytes});
}

TEST(KeyDecoder, ReadsTheKeySequencesOfXtermVt220RxvtAndTheLinuxConsole) {
  const struct {
    const char* bytes;
    Texts expected;
  } cases[] = {
      // Home and End in every form, then the other editing keys.
      {"\x1b[1~", {S(keys::kHome)}},
      {"\x1b[7~", {S(keys::kHome)}},
      {"\x1b[H", {S(keys::kHome)}},
      {"\x1bOH", {S(keys::kHome)}},
      {"\x1b[4~", {S(keys::kEnd)}},
      {"\x1b[8~", {S(keys::kEnd)}},
      {"\x1b[F", {S(keys::kEnd)}},
      {"\x1bOF", {S(keys::kEnd)}},
      {"\x1b[2~", {S(keys::kInsert)}},
      {"\x1b[3~", {S(keys::kDelete)}},
      {"\x1b[5~", {S(keys::kPageUp)}},
      {"\x1b[6~", {S(keys::kPageDown)}},
      {"\x1b[Z", {S(keys::kShiftTab)}},
      // The arrows, normal and application mode.
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {S(keys::kUp), S(keys::kDown), S(keys::kRight), S(keys::kLeft)}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {S(keys::kUp), S(keys::kDown), S(keys::kRight), S(keys::kLeft)}},
      // F1 to F12: VT220 and rxvt, xterm, the Linux console.
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {S(59), S(60), S(61), S(62), S(63)}},
      {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {S(64), S(65), S(66), S(67), S(68)}},
      {"\x1b[23~\x1b[24~", {S(keys::kF11), S(keys::kF12)}},
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {S(59), S(60), S(61), S(62)}},
      {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {S(59), S(60), S(61), S(62), S(63)}},
      // Modifiers, xterm's way: Ctrl, Shift (the plain key, as on a PC),
      // Alt, Meta (as Alt), and older xterm's ESC [ 5 A.
      {"\x1b[1;5D\x1b[1;5C", {S(keys::kCtrlLeft), S(keys::kCtrlRight)}},
      {"\x1b[1;5H\x1b[1;5F", {S(keys::kCtrlHome), S(keys::kCtrlEnd)}},
      {"\x1b[5;5~\x1b[6;5~", {S(keys::kCtrlPageUp), S(keys::kCtrlPageDown)}},
      {"\x1b[1;5A\x1b[5A\x1bO5A", {S(141), S(141), S(141)}},
      {"\x1b[3;5~", {S(147)}},
      {"\x1b[1;2A\x1b[1;2H", {S(keys::kUp), S(keys::kHome)}},
      {"\x1b[1;3A\x1b[1;9A\x1b[1;7A", {S(152), S(152), S(152)}},
      {"\x1b[1;2P\x1b[1;5P\x1b[1;3P\x1bO2Q", {S(84), S(94), S(104), S(85)}},
      {"\x1b[15;3~\x1b[24;2~", {S(108), S(136)}},
      // rxvt's modifiers: ^ Ctrl, $ Shift, @ both; lower-case arrows.
      {"\x1b[7^\x1b[8^\x1b[5^\x1b[6^",
       {S(keys::kCtrlHome), S(keys::kCtrlEnd), S(keys::kCtrlPageUp), S(keys::kCtrlPageDown)}},
      {"\x1b[2$\x1b[3$\x1b[7$", {S(keys::kInsert), S(keys::kDelete), S(keys::kHome)}},
      {"\x1b[23$\x1b[25~\x1b[34~", {S(135), S(86), S(93)}},
      {"\x1b[11^\x1b[2@", {S(94), S(146)}},
      {"\x1bOd\x1bOc\x1bOa", {S(keys::kCtrlLeft), S(keys::kCtrlRight), S(141)}},
      {"\x1b[a\x1b[d", {S(keys::kUp), S(keys::kLeft)}},
      // Alt with a sequence as ESC ESC (older xterm and rxvt).
      {"\x1b\x1b[A\x1b\x1bOP", {S(152), S(104)}},
      // A whole sequence ends where its syntax ends: what follows is typed.
      {"\x1b[1~a\x1bOPb", {S(keys::kHome), "a", S(59), "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << c.bytes + 1;
}

// st sends its editing keys, while the keypad is in its normal mode (the
// program never switches it), as the ANSI editing functions: Delete was read
// as F1, Insert, Shift-Home, Shift-End and Ctrl-End were dropped.
TEST(KeyDecoder, StsEditingKeysInTheNormalKeypadModeAreThoseKeys) {
  const struct {
    const char* bytes;
    Texts expected;
  } cases[] = {
      {"\x1b[P", {S(keys::kDelete)}},
      {"\x1b[4h", {S(keys::kInsert)}},
      {"\x1b[2J\x1b[K", {S(keys::kHome), S(keys::kEnd)}},  // with Shift: the key
      {"\x1b[2K\x1b[4l", {S(keys::kDelete), S(keys::kInsert)}},
      {"\x1b[J", {S(keys::kCtrlEnd)}},
      {"\x1b[L\x1b[M", {S(146), S(147)}},           // Ctrl-Insert, Ctrl-Delete
      {"\x1b\x1b[P\x1b\x1b[4h", {S(163), S(162)}},  // Alt as ESC ESC
      // F1 in its own forms stays F1.
      {"\x1bOP\x1b[1;2P\x1b[11~", {S(59), S(84), S(59)}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << c.bytes + 1;
}

// xterm's modifyOtherKeys (ESC [ 27 ; m ; code ~) and the CSI u form of
// its formatOtherKeys, kitty, foot and wezterm (ESC [ code ; m u).  Before
// the decoder read them, both were dropped as unknown sequences: the
// capitals of a typed line vanished ("abC De" showed "ab e"), Shift+Y in the
// viewer did nothing and so did Ctrl-C.
TEST(KeyDecoder, TheModernKeyboardEncodingsGiveTheKeysTheyName) {
  const struct {
    std::string bytes;
    Texts expected;
  } cases[] = {
      // Shift with a letter is the capital, in both forms and as kitty
      // numbers the key (its small letter).
      {"ab\x1b[27;2;67~ \x1b[27;2;68~e", {"a", "b", "C", " ", "D", "e"}},
      {"ab\x1b[67;2u \x1b[68;2ue", {"a", "b", "C", " ", "D", "e"}},
      {"\x1b[27;2;89~\x1b[89;2u\x1b[121;2u", {"Y", "Y", "Y"}},
      // Ctrl is the control character: Ctrl-C is the break, Ctrl-Z the stop,
      // Ctrl with Shift still Ctrl (Alt before Ctrl before Shift).
      {"\x1b[27;5;99~", {keys::kCtrlC}},
      {"\x1b[99;5u", {keys::kCtrlC}},
      {"\x1b[27;6;67~\x1b[99;6u", {keys::kCtrlC, keys::kCtrlC}},
      {"\x1b[122;5u\x1b[27;5;97~", {"STOP", "\x01"}},
      {"\x1b[91;5u\x1b[27;5;63~", {keys::kEscape, keys::kBackspace}},  // Ctrl-[, Ctrl-?
      // Alt (Meta too) is the PC's extended key, which no screen takes.
      {"\x1b[27;3;113~\x1b[113;3u\x1b[27;9;113~", {S(0x10), S(0x10), S(0x10)}},
      {"\x1b[98;3u\x1b[120;7u\x1b[66;4u", {S(0x30), S(0x2D), S(0x30)}},
      {"\x1b[49;3u\x1b[27;4;33~", {S(0x78), S(0x78)}},
      {"\x1b\x1b[113u", {S(0x10)}},  // Alt as ESC ESC before the sequence
      {"\x1b[228;3u", {"BELL"}},     // Alt with a character beyond ASCII
      // Shift with anything but a small letter: the character sent.
      {"\x1b[27;2;33~\x1b[33;2u\x1b[32;2u", {"!", "!", " "}},
      // Any character, as if typed plainly: its code page 437 byte, or the
      // bell for one it has not.
      {"\x1b[228u\x1b[228;2u\x1b[196;2u\x1b[27;2;196~", {"\x84", "\x84", "\x8e", "\x8e"}},
      {"\x1b[9474u\x1b[8364u\x1b[9829u\x1b[128512u", {"\xb3", "BELL", "BELL", "BELL"}},
      // Enter, Tab, Backspace and Escape, with what a PC has for them.
      {"\x1b[13u\x1b[13;2u\x1b[13;5u\x1b[27;2;13~", {"\r", "\r", "\r", "\r"}},
      {"\x1b[13;3u\x1b[27;3;13~", {S(0x1C), S(0x1C)}},
      {"\x1b[9u\x1b[9;2u\x1b[27;2;9~", {keys::kTab, S(keys::kShiftTab), S(keys::kShiftTab)}},
      {"\x1b[9;5u\x1b[9;3u\x1b[9;6u", {S(148), S(0xA5), S(148)}},
      {"\x1b[127u\x1b[127;5u\x1b[8;2u\x1b[27;5;127~", {"\b", "\b", "\b", "\b"}},
      {"\x1b[127;3u", {S(0x0E)}},
      {"\x1b[27u\x1b[27;5u\x1b[27;2;27~", {keys::kEscape, keys::kEscape, keys::kEscape}},
      // kitty's numbers for the numeric keypad; other keys it numbers
      // (F13, Caps Lock, media keys) give nothing.  Num Lock and Caps Lock,
      // which kitty counts as modifiers, count for nothing.
      {"\x1b[57399u\x1b[57408u\x1b[57409u\x1b[57413u\x1b[57415u\x1b[57416u",
       {"0", "9", ".", "+", "=", ","}},
      {"\x1b[57404;129u\x1b[65;65u\x1b[57414u", {"5", "A", keys::kEnter}},
      {"\x1b[57417;5u\x1b[57423u\x1b[57426;3u", {S(keys::kCtrlLeft), S(keys::kHome), S(163)}},
      {"\x1b[57376u\x1b[57358u\x1b[57428u\x1b[57427u\x1b[57404;5u", {}},
      // kitty's sub-fields: the shifted key, the event type (a release is no
      // key, a repeat is), the text.
      {"\x1b[97:65;2u\x1b[49:33;2u\x1b[97::97;2u", {"A", "!", "A"}},
      {"\x1b[97;1:3u\x1b[97;1:2u\x1b[97;2;65u", {"a", "A"}},
      // In a paste they are pasted text that is no character: dropped.
      {"\x1b[200~a\x1b[66;2u\x1b[99;5ub\x1b[201~", {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << c.bytes;
  // The code is Unicode in a locale that is not UTF-8 too.
  EXPECT_EQ(decode(false, {"\x1b[228u\x1b[65;2u"}), (Texts{"\x84", "A"}));
  // Malformed or unknown forms are dropped whole, as other unknown sequences.
  for (const char* bytes :
       {"\x1b[u",          "\x1b[;5u",         "\x1b[?1u",       "\x1b[>1u",
        "\x1b[=1;1u",      "\x1b[97;0u",       "\x1b[97;257u",   "\x1b[1114112u",
        "\x1b[55296u",     "\x1b[3u",          "\x1b[0u",        "\x1b[97;1:4u",
        "\x1b[97:1:2:3u",  "\x1b[97;1;2;3u",   "\x1b[97;1:1:1u", "\x1b[27;5~",
        "\x1b[27;5;99;1~", "\x1b[27;2:1;65~",  "\x1b[27;2;~",    "\x1b[27;0;65~",
        "\x1b[27;5;49~",   "\x1b[49;5u",       "\x1b[228;5u",    "\x1b[32;5u",
        "\x1b[27;3u",      "\x1b[99999999999u"})
    EXPECT_EQ(decode(bytes), Texts{}) << bytes + 1;
}

TEST(KeyDecoder, TheNumericKeypadInApplicationModeGivesItsCharacters) {
  EXPECT_EQ(decode("\x1bOp\x1bOq\x1bOu\x1bOy"), (Texts{"0", "1", "5", "9"}));
  EXPECT_EQ(decode("\x1bOk\x1bOm\x1bOj\x1bOo\x1bOn\x1bOl"), (Texts{"+", "-", "*", "/", ".", ","}));
  EXPECT_EQ(decode("\x1bOM"), Texts{keys::kEnter});
  // The keypad's centre key and anything else the keypad may send: nothing.
  EXPECT_EQ(decode("\x1bOE\x1b[E\x1b[G\x1bO2p"), Texts{});
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWholeAndNeverTyped) {
  for (const char* bytes :
       {"\x1b[99~", "\x1b[?1;2c", "\x1b[>0;276;0c", "\x1b[1;2;3A", "\x1b[3;5A", "\x1b[ q",
        "\x1b[!p", "\x1b[2;200~", "\x1b[1;99A", "\x1b[[Z", "\x1bO ", "\x1b[12:3~"})
    EXPECT_EQ(decode(bytes), Texts{}) << bytes + 1;
  // rxvt's ESC [ n $ ends at the $: what follows it is typed.
  EXPECT_EQ(decode("\x1b[1$5~"), (Texts{S(keys::kHome), "5", "~"}));
  // A sequence far longer than any key's is read to its end and dropped.
  EXPECT_EQ(decode("\x1b[" + std::string(500, '1') + "~x"), Texts{"x"});
}

TEST(KeyDecoder, AltWithAKeyIsThePcExtendedKeyNeverEscapeAndTheKey) {
  const struct {
    std::string bytes;
    Texts expected;
  } cases[] = {
      {"\x1bq", {S(0x10)}},  // Alt+Q: not Q, which quits the main menu
      {"\x1bQ", {S(0x10)}},
      {"\x1b"
       "b",
       {S(0x30)}},  // not Escape, which empties a typed line, and b
      {"\x1bm", {S(0x32)}},
      {"\x1b"
       "1\x1b!\x1b"
       "0",
       {S(0x78), S(0x78), S(0x81)}},
      {"\x1b-\x1b=\x1b[\x1b]", {S(0x82), S(0x83), S(0x1A), S(0x1B)}},
      {"\x1b;\x1b'\x1b`\x1b\\\x1b,\x1b.\x1b/\x1b ",
       {S(0x27), S(0x28), S(0x29), S(0x2B), S(0x33), S(0x34), S(0x35), S(0x39)}},
      {"\x1b\r\x1b\x7f\x1b\b\x1b\t", {S(0x1C), S(0x0E), S(0x0E), S(0xA5)}},
      {"\x1bO", {S(0x18)}},  // Alt+O alone, once the wait is up
      // Alt with a character beyond ASCII: no PC key, refused whole.
      {"\x1b\xc3\xa9x", {"BELL", "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << c.bytes.substr(1);
}

TEST(KeyDecoder, ALoneEscapeWaitsForTheRestOnlyUntilTimeOrSyntaxEndsIt) {
  // Escape alone, or twice, once the wait is up.
  EXPECT_EQ(decode("\x1b"), Texts{keys::kEscape});
  EXPECT_EQ(decode("\x1b\x1b"), (Texts{keys::kEscape, keys::kEscape}));
  // A control character cannot follow ESC: Escape, then the character, at
  // once.  Whatever a sequence had gathered is dropped before it.
  EXPECT_EQ(decode("\x1b\x03"), (Texts{keys::kEscape, keys::kCtrlC}));
  EXPECT_EQ(decode("\x1b\x1b\r"), (Texts{keys::kEscape, S(0x1C)}));
  EXPECT_EQ(decode("\x1b[1;5\r"), Texts{keys::kEnter});
  EXPECT_EQ(decode("\x1b[12\x1b[A"), Texts{S(keys::kUp)});
  EXPECT_EQ(decode("\x1b[1\xc3\xa9"), Texts{"\x82"});
  EXPECT_EQ(decode("\x1bO\x03"), (Texts{S(0x18), keys::kCtrlC}));

  // Split across packets: each piece within the wait of the one before.
  EXPECT_EQ(decode(true, {"\x1b", "[", "1", "~"}, 90), Texts{S(keys::kHome)});
  EXPECT_EQ(decode(true, {"\x1b[1", "1~"}, 60), Texts{S(59)});
  EXPECT_EQ(decode(true, {"\x1b", "q"}, 99), Texts{S(0x10)});
  // Past the wait the ESC was Escape and the rest is taken by itself.
  EXPECT_EQ(decode(true, {"\x1b", "q"}, 101), (Texts{keys::kEscape, "q"}));
  EXPECT_EQ(decode(true, {"\x1b", "\x1b[A"}, 150), (Texts{keys::kEscape, S(keys::kUp)}));
  EXPECT_EQ(decode(true, {"\x1b[1", "~"}, 150), Texts{"~"});

  // The deadline counts from the last byte and is cut short by a whole
  // sequence or a byte that cannot continue.
  KeyDecoder decoder(true);
  std::vector<TerminalKey> out;
  EXPECT_EQ(decoder.deadline(), -1);
  decoder.feed(0x1B, 1000, out);
  EXPECT_EQ(decoder.deadline(), 1000 + KeyDecoder::kWaitMs);
  decoder.expire(1099, out);
  EXPECT_TRUE(out.empty());
  decoder.feed('[', 1050, out);
  EXPECT_EQ(decoder.deadline(), 1050 + KeyDecoder::kWaitMs);
  decoder.feed('D', 1060, out);
  EXPECT_EQ(decoder.deadline(), -1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].key, keys::scan(keys::kLeft));
}

TEST(KeyDecoder, PastedTextIsTypedCharactersAndNothingElseInItActs) {
  // Line ends, Tab, Ctrl keys, Escape and keys in a paste are dropped; the
  // markers never arrive; after the paste Enter is Enter again.
  EXPECT_EQ(decode("\x1b[200~ab\r\ncd\t\x03\x1a\x1b\x7f\x1b[Ae\x1b[201~\r"),
            (Texts{"a", "b", "c", "d", "e", keys::kEnter}));
  // Each character held to the typed rules: code page 437 or the bell.
  EXPECT_EQ(decode("\x1b[200~\xc3\xa9\xe2\x82\xacx\xff\x1b[201~"),
            (Texts{"\x82", "BELL", "x", "BELL"}));
  // Split anywhere, with pauses, the same.
  EXPECT_EQ(decode(true, {"\x1b[20", "0~q", "\r\x1b[2", "01~", "q"}, 50), (Texts{"q", "q"}));

  KeyDecoder decoder(true);
  std::vector<TerminalKey> out;
  for (const char c : std::string("\x1b[200~")) decoder.feed(static_cast<uint8_t>(c), 0, out);
  EXPECT_TRUE(decoder.inPaste());
  for (const char c : std::string("\x1b[201~")) decoder.feed(static_cast<uint8_t>(c), 0, out);
  EXPECT_FALSE(decoder.inPaste());
}

TEST(KeyDecoder, APasteThatLostItsEndMarkerIsOverOnceItHasBeenSilent) {
  // Within the paste's burst a line end is still pasted text; a second of
  // silence later Enter and Ctrl-C act again.
  constexpr int64_t kBurst = KeyDecoder::kPasteIdleMs / 2;
  EXPECT_EQ(decode(true, {"\x1b[200~a", "\r", "b"}, kBurst), (Texts{"a", "b"}));
  EXPECT_EQ(decode(true, {"\x1b[200~a", "\r\x03"}, KeyDecoder::kPasteIdleMs),
            (Texts{"a", keys::kEnter, "\x03"}));

  KeyDecoder decoder(true);
  std::vector<TerminalKey> out;
  for (const char c : std::string("\x1b[200~a")) decoder.feed(static_cast<uint8_t>(c), 0, out);
  EXPECT_EQ(decoder.deadline(), KeyDecoder::kPasteIdleMs);  // the wait wakes up for it
  decoder.expire(KeyDecoder::kPasteIdleMs, out);
  EXPECT_FALSE(decoder.inPaste());
  EXPECT_EQ(decoder.deadline(), -1);  // and then sleeps again
}

TEST(KeyDecoder, TheTerminalDescriptionsSequencesComeFirst) {
  const KnownSequences known = {{"\x1b[1~", {NamedKey::F1, 0}},
                                {"\x1b[11;2z", {NamedKey::Left, modifier::kCtrl}}};
  EXPECT_EQ(decode(true, {"\x1b[1~\x1b[11;2z\x1b\x1b[1~\x1b[4~"}, 0, known),
            (Texts{S(59), S(keys::kCtrlLeft), S(104), S(keys::kEnd)}));
}

TEST(KeyDecoder, PutsBytesTogetherAndRefusesWhatIsNoCharacterWithoutHoldingUpTheNextKey) {
  const struct {
    const char* name;
    bool utf8;
    std::string bytes;
    Texts expected;
  } cases[] = {
      {"ascii and control keys", true, {'a', '\r', '\n', 3, 26}, {"a", "\r", "\n", "\x03", "STOP"}},
      {"two bytes", true, "\xc3\xa9", {"\x82"}},
      {"three bytes", true, "\xe2\x94\x82", {"\xb3"}},
      {"no-break space", true, "\xc2\xa0", {"\xff"}},
      {"a character code page 437 has not",
       true,
       "\xe2\x82\xac"
       "a",
       {"BELL", "a"}},
      {"four bytes, no such character", true, "\xf0\x9f\x98\x80", {"BELL"}},
      {"a lone FF",
       true,
       "\xff"
       "a",
       {"BELL", "a"}},
      {"a lone continuation byte", true, "\x80\r", {"BELL", "\r"}},
      {"cut short by a byte", true, "\xc3\x28", {"BELL", "("}},
      {"cut short by Enter", true, "\xe2\x82\r", {"BELL", "\r"}},
      {"cut short by Ctrl-C", true, "\xe2\x03", {"BELL", "\x03"}},
      {"cut short by a new lead byte", true, "\xe2\xc3\xa9", {"BELL", "\x82"}},
      {"cut short by a sequence", true, "\xc3\x1b[A", {"BELL", S(keys::kUp)}},
      {"over-long two bytes",
       true,
       "\xc0\x80"
       "a",
       {"BELL", "BELL", "a"}},
      {"a surrogate", true, "\xed\xa0\x80", {"BELL", "BELL", "BELL"}},
      {"past U+10FFFF",
       true,
       "\xf4\x90"
       "a",
       {"BELL", "BELL", "a"}},
      {"unfinished at the end", true, "\xe2\x82", {"BELL"}},
      {"C locale: a byte above 127",
       false,
       "\xff"
       "a\x82\xc3\xa9\r",
       {"BELL", "a", "BELL", "BELL", "BELL", "\r"}},
      {"C locale: DEL is Backspace", false, "\x7f", {"\b"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decode(c.utf8, std::vector<std::string>{c.bytes}), c.expected) << c.name;
}

TEST(KeyDecoder, AfterAnyBadByteTheNextKeyWorksAtOnce) {
  for (const bool utf8 : {true, false}) {
    for (int first = 0x80; first <= 0xFF; ++first) {
      for (const int next : {int{'a'}, int{'\r'}, 3}) {
        KeyDecoder decoder(utf8);
        std::vector<TerminalKey> out;
        decoder.feed(static_cast<uint8_t>(first), 0, out);
        decoder.feed(static_cast<uint8_t>(next), 0, out);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back().key, Key(1, static_cast<char>(next)))
            << std::hex << first << " then " << next << " utf8 " << utf8;
        EXPECT_FALSE(decoder.unfinished());
      }
    }
  }
}

// In a Latin-1 locale each byte is its character, converted through the C
// library, and mapped to code page 437 as typed in UTF-8.
TEST(KeyDecoder, ALatin1LocalesCharactersAreReadThroughTheLocale) {
  test::Latin1Scope latin1;
  if (!latin1.active()) GTEST_SKIP() << test::latin1Locale().why;
  EXPECT_EQ(decode(false, {"\xe4\xf6\xfc\xdf\xe9\xc4"}),
            (Texts{"\x84", "\x94", "\x81", "\xe1", "\x82", "\x8e"}));
  // Characters code page 437 lacks, and the C1 controls, are refused; Alt
  // with a Latin-1 letter is one refused key; sequences as in UTF-8.
  EXPECT_EQ(decode(false, {"\xfe\x85x\x1b\xe4y\x1b[1~"}),
            (Texts{"BELL", "BELL", "x", "BELL", "y", S(keys::kHome)}));
}

}  // namespace
}  // namespace zeph
