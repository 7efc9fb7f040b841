// Keys as a terminal sends them to the real program: bytes that are no
// character at a typed line, Ctrl-C at the menu and during a line, key
// sequences of every terminal kind, Alt keys, the keypad, the modern
// keyboard encodings, a paste, and a Latin-1 locale.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "e2e/session_steps.h"
#include "e2e/tmux_session.h"
#include "support/index_fixture.h"
#include "support/latin1_locale.h"

namespace zeph::e2e {
namespace {

// In a UTF-8 locale and in the C locale alike: each bad byte or cut-short
// character is dropped and the keys after it are taken at once, Enter
// included.
class BadBytesAtAPrompt : public ::testing::TestWithParam<const char*> {};

TEST_P(BadBytesAtAPrompt, AreDroppedAndTheLineGoesOn) {
  SessionOptions options;
  options.lang = GetParam();
  TmuxSession session(options);
  reachSearchPrompt(session);

  session.sendBytes("\xff");
  session.sendText("co");
  session.sendBytes("\xe2\x82");  // a character cut short
  session.sendText("l");
  session.sendBytes("\xc3\x28");
  session.sendBytes("\x80");
  EXPECT_TRUE(session.waitForText(14, 39, "col(_")) << session.lastCapture().dump();
  session.sendKeys({"BSpace"});
  session.sendText("o");
  session.sendKeys({"Enter"});
  EXPECT_TRUE(session.waitForText(17, 25, "( COLO _")) << session.lastCapture().dump();
}

INSTANTIATE_TEST_SUITE_P(Locales, BadBytesAtAPrompt, ::testing::Values("C.UTF-8", "C"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param[1] == '.' ? "Utf8" : "C");
                         });

TEST(Keys, CtrlCAtTheMenuIsAKeyAndDuringALineBreaksWith130) {
  TmuxSession session;
  ASSERT_NO_FATAL_FAILURE(reachMainMenu(session));

  // The menu echoes it like any key it does not take (code page 437 byte 3
  // is a heart) and carries on.
  session.sendKeys({"C-c"});
  EXPECT_TRUE(session.waitForText(19, 28, " Choose Numb\u2665r or (Q) to Quit "))
      << session.lastCapture().dump();
  session.sendKeys({"C-j"});  // Ctrl-J is the character 10, not Enter
  EXPECT_TRUE(session.waitForText(19, 28, " Choose Numb\u25d9r or (Q) to Quit "))
      << session.lastCapture().dump();
  EXPECT_FALSE(session.exitStatus(std::chrono::milliseconds(0)).has_value());

  ASSERT_NO_FATAL_FAILURE(openSearchPrompt(session));
  session.sendText("col");
  session.sendKeys({"C-c"});
  EXPECT_EQ(session.exitStatus(), std::optional<int>(130));
  // The final picture stays on the normal screen, "*Break*" after the text;
  // it fills the terminal, which scrolled up one row for the shell's prompt.
  EXPECT_TRUE(session.waitForText(13, 39, "col*Break*")) << session.lastCapture().dump();
  EXPECT_FALSE(session.alternateScreenOn());
  const std::string stty = session.sttyAfter();
  for (const char* flag : {"icanon", "echo", "isig"})
    EXPECT_EQ(sttyFlag(stty, flag), std::optional<bool>(true)) << flag << " in\n" << stty;
}

// Sequences that name keys the main menu has no use for, in the xterm,
// VT220, rxvt and Linux console forms, Alt keys, and sequences no terminal
// key sends.  Before the decoder read them whole, Home (ESC [ 1 ~) opened
// the single search with "~" typed, ESC [ 4 ~ opened printing, ESC [ 7 ~
// the combine, and ESC q quit.
const std::vector<std::vector<std::string>> kNoChoices = {
    {"\x1b[1~"},
    {"\x1b[4~"},
    {"\x1b[7~"},
    {"\x1b[8~"},
    {"\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~"},
    {"\x1b[2~", "\x1b[3~", "\x1b[5~", "\x1b[6~"},
    {"\x1b[[A", "\x1b[[E"},
    {"\x1b[1;5A", "\x1b[1;2H"},
    {"\x1b[2$", "\x1b[7^", "\x1b[23$"},
    {"\x1bOP", "\x1bOH"},
    {"\x1b[99~", "\x1b[?1;2c", "\x1b[1;2;3q"},
    {"\x1bq"},
    {"\x1bQ"},
    {"\x1b"
     "1"},
    {"\x1b"
     "5"},
    {"\x1bh"},
    {"\x1b\x1b[A"},
    // Split across writes: each piece as a write of its own.
    {"\x1b", "[1", "~"},
    {"\x1b[", "7~"},
    {"\x1b", "q"},
};

// With the terminal type tmux sets and with xterm's, whose description
// lists other sequences than tmux sends.
class SequencesAtTheMainMenu : public ::testing::TestWithParam<const char*> {};

TEST_P(SequencesAtTheMainMenu, NoSequenceOrAltKeyActs) {
  SessionOptions options;
  options.term = GetParam();
  TmuxSession session(options);
  ASSERT_NO_FATAL_FAILURE(reachMainMenu(session));
  char echo = 'a';
  for (const std::vector<std::string>& pieces : kNoChoices) {
    std::string shown;
    for (const std::string& piece : pieces) {
      session.sendBytes(piece);
      shown += piece.substr(1);
    }
    // A key the menu does not take is echoed: once the echo is there, the
    // sequence has been read, and the menu must still be the menu.
    echo = echo == 'a' ? 'b' : 'a';
    session.sendText(std::string(1, echo));
    EXPECT_TRUE(session.waitForText(19, 40, std::string(1, echo))) << shown << "\n"
                                                                   << session.lastCapture().dump();
    EXPECT_TRUE(session.lastCapture().contains(" ZEPH SEARCH MAIN MENU ")) << shown;
    EXPECT_FALSE(session.exitStatus(std::chrono::milliseconds(0)).has_value()) << shown;
  }
}

INSTANTIATE_TEST_SUITE_P(Terms, SequencesAtTheMainMenu, ::testing::Values("", "xterm-256color"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param[0] == '\0' ? "Default" : "Xterm256");
                         });

TEST(Keys, InATypedLineSequencesAreKeysAltKeysAndTheirLettersAreNeverTyped) {
  TmuxSession session;
  ASSERT_NO_FATAL_FAILURE(reachSearchPrompt(session));
  session.sendText("co");
  // Alt+B (which was Escape, emptying the line, and b), F1 to F4, Page Up,
  // sequences no key sends: none of them types or erases anything.
  for (const char* bytes : {"\x1b"
                            "b",
                            "\x1b[11~", "\x1b[[B", "\x1bOR", "\x1b[14~", "\x1b[5~", "\x1b[?1;2c",
                            "\x1b[1;5A", "\x1bq", "\x1b[200~"})
    session.sendBytes(bytes);
  session.sendBytes("\x1b[201~");
  session.sendText("l");
  EXPECT_TRUE(showsText(session, 14, 39, "col_"));
  // Home and End in the VT220 and rxvt forms, split across writes too.
  session.sendBytes("\x1b[1~");
  session.sendText("<");
  session.sendBytes("\x1b[8~");
  session.sendText(">");
  session.sendBytes("\x1b[7~");
  session.sendBytes("\x1b");
  session.sendBytes("[3~");  // Delete
  session.sendBytes("\x1b[4");
  session.sendBytes("~");
  // The keypad's application-mode digits are digits.
  session.sendBytes("\x1bOq\x1bOx");
  // (The line starts in overwrite mode: "<" took the place of "c".)
  EXPECT_TRUE(showsText(session, 14, 39, "ol>18_"));
  // Keypad Enter is Enter: the search runs.
  session.sendBytes("\x1bOM");
  EXPECT_TRUE(session.waitFor([](const PaneCapture& cap) { return !cap.contains("Enter Search"); }))
      << session.lastCapture().dump();
}

// st's Insert, Delete and Ctrl-End while the keypad is in its normal mode:
// the line was left as "Xbcd" (Insert and Ctrl-End dropped, Delete read as
// F1).
TEST(Keys, StsEditingKeysEditATypedLine) {
  TmuxSession session;
  ASSERT_NO_FATAL_FAILURE(reachSearchPrompt(session));
  session.sendText("abcd");
  session.sendBytes("\x1b[H\x1b[4h");  // Home, Insert
  session.sendText("X");
  session.sendBytes("\x1b[P\x1b[J");  // Delete, Ctrl-End
  EXPECT_TRUE(showsText(session, 14, 39, "X_"));
}

// The modern keyboard encodings: xterm's modifyOtherKeys (Shift+C as
// ESC [ 27 ; 2 ; 67 ~) and the CSI u form of its formatOtherKeys and of
// kitty, foot and wezterm (Shift+D as ESC [ 68 ; 2 u).  Before the decoder
// read them, "abC De" typed showed "ab e" and Ctrl-C (ESC [ 99 ; 5 u) did
// nothing at all.
TEST(Keys, InTheModernKeyboardEncodingsCapitalsAreTypedAndCtrlCBreaks) {
  TmuxSession session;
  ASSERT_NO_FATAL_FAILURE(reachSearchPrompt(session));
  session.sendText("ab");
  session.sendBytes("\x1b[27;2;67~");
  session.sendText(" ");
  session.sendBytes("\x1b[68;2u");
  session.sendText("e");
  // Alt+B in both forms: the PC's key, which neither types nor erases.
  session.sendBytes("\x1b[98;3u\x1b[27;3;98~");
  session.sendBytes("\x1b[228u");  // a typed a with diaeresis
  EXPECT_TRUE(showsText(session, 14, 39, "abC De\u00e4_"));
  session.sendBytes("\x1b[99;5u");
  EXPECT_EQ(session.exitStatus(), std::optional<int>(130));
  EXPECT_TRUE(session.waitForText(13, 39, "abC De\u00e4*Break*")) << session.lastCapture().dump();
}

// At the main menu: Ctrl-C in xterm's form is the key Ctrl-C (echoed as the
// heart code page 437 has for it), Alt+Q in the CSI u form does not quit,
// and Shift+Q in xterm's form does.
TEST(Keys, AtTheMainMenuTheModernFormsOfCtrlCAltQAndShiftQAreThoseKeys) {
  TmuxSession session;
  ASSERT_NO_FATAL_FAILURE(reachMainMenu(session));
  session.sendBytes("\x1b[27;5;99~");
  EXPECT_TRUE(session.waitForText(19, 28, " Choose Numb\u2665r or (Q) to Quit "))
      << session.lastCapture().dump();
  // (The menu echoes what it does not take; the echo of the x shows that
  // Alt+Q has been read.)
  session.sendBytes("\x1b[113;3u");
  session.sendText("x");
  EXPECT_TRUE(session.waitForText(19, 40, "x")) << session.lastCapture().dump();
  EXPECT_TRUE(session.lastCapture().contains(" ZEPH SEARCH MAIN MENU "));
  EXPECT_FALSE(session.exitStatus(std::chrono::milliseconds(0)).has_value());
  session.sendBytes("\x1b[27;2;81~");
  EXPECT_EQ(session.exitStatus(), std::optional<int>(0));
}

// Shift+Y at "More......Y/N" in both forms goes on to the next screen (it
// was ignored).
TEST(Keys, InTheViewerShiftYInTheModernFormsGoesOn) {
  for (const char* shiftY : {"\x1b[27;2;89~", "\x1b[89;2u"}) {
    TmuxSession session;
    std::vector<test::TestEntry> entries;
    for (int n = 1; n <= 6; ++n)
      entries.push_back({"9" + std::to_string(n) + "JanZK", "Layout Visit " + std::to_string(n),
                         "Staff Writer", "Track plan", "Photographs"});
    writeFile(std::filesystem::path(session.workDir()) / "ZKRDB.DAT", test::entryBytes(entries));
    ASSERT_NO_FATAL_FAILURE(startSearch(session, "zk"));
    ASSERT_TRUE(session.waitForText(23, 30, " More......Y/N  ", std::chrono::seconds(15)))
        << session.lastCapture().dump();
    session.sendBytes(shiftY);
    EXPECT_TRUE(
        session.waitForText(23, 25, " End Of File...Press Enter.. ", std::chrono::seconds(15)))
        << shiftY + 1 << "\n"
        << session.lastCapture().dump();
  }
}

// tmux pastes between the markers only when the program has asked for
// bracketed paste; the pasted line end must not act as Enter.
TEST(Keys, PastedTextIsTypedAndItsLineEndsRunNothing) {
  TmuxSession session;
  ASSERT_NO_FATAL_FAILURE(reachSearchPrompt(session));
  session.paste("co\nl\n");
  session.sendText("o");
  EXPECT_TRUE(showsText(session, 14, 39, "colo_"));
  session.sendKeys({"Enter"});
  EXPECT_TRUE(session.waitForText(17, 25, "( COLO _")) << session.lastCapture().dump();
}

// In a Latin-1 locale a typed byte is its Latin-1 character: u with
// diaeresis is code page 437's, and the Latin-1 terminal shows it as itself.
TEST(Keys, ALatin1LocaleTypesItsCharacters) {
  SessionOptions options;
  std::string why;
  if (!useLatin1Terminal(options, why)) GTEST_SKIP() << why;
  TmuxSession session(options);
  ASSERT_NO_FATAL_FAILURE(reachSearchPrompt(session));
  session.sendText("m");
  session.sendText("ü");  // 0xFC, once luit has made it Latin-1
  session.sendText("l");
  session.sendBytes("\xc2\x80");  // a C1 control (0x80 in Latin-1): refused
  session.sendBytes("\x1b[1~");
  session.sendText("<");
  EXPECT_TRUE(showsText(session, 14, 39, "<ül_"));  // "<" in place of "m"
}

}  // namespace
}  // namespace zeph::e2e
