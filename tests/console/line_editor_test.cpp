// Typed lines: the editing keys, the length limit, wrapping and scrolling,
// giving back the cells under a shortened line, Ctrl-C, and the readers of
// one field and one number with their refusals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "support/console_fixture.h"

namespace zeph::test {
namespace {

const Key kUp = keys::scan(keys::kUp);
const Key kDown = keys::scan(keys::kDown);
const Key kLeft = keys::scan(keys::kLeft);
const Key kRight = keys::scan(keys::kRight);
const Key kHome = keys::scan(keys::kHome);
const Key kEnd = keys::scan(keys::kEnd);
const Key kIns = keys::scan(keys::kInsert);
const Key kDel = keys::scan(keys::kDelete);
const Key kCtrlLeft = keys::scan(keys::kCtrlLeft);
const Key kCtrlRight = keys::scan(keys::kCtrlRight);
const Key kCtrlEnd = keys::scan(keys::kCtrlEnd);
const Key kPgUp = keys::scan(keys::kPageUp);
const Key kPgDn = keys::scan(keys::kPageDown);
const Key kF1 = keys::scan(keys::kF1);
const std::string kBs = keys::kBackspace;
const std::string kEsc = keys::kEscape;
const std::string kTab = keys::kTab;

class LineEditorTest : public ConsoleTest {
 protected:
  // Queues keys: a text is typed byte by byte, a zero-led key goes as one.
  void press(const std::vector<Key>& list) {
    for (const Key& k : list) {
      if (!k.empty() && k[0] == '\0')
        term.key(k);
      else
        term.type(k);
    }
  }
  // Edits a line with `list` and no Enter: the screen is left as the editor
  // had it when the script ran out.
  void editWithoutEnter(const std::vector<Key>& list) {
    press(list);
    EXPECT_THROW(con.readLine(), ScriptEnded);
  }
};

TEST_F(LineEditorTest, EditingKeys) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::string line;
    int bells;
  };
  const Case cases[] = {
      {"plain", {"abc"}, "abc", 0},
      {"overwrite at start", {"abcd", kHome, "XY"}, "XYcd", 0},
      {"insert", {"abcd", kHome, kIns, "XY"}, "XYabcd", 0},
      {"insert toggles back", {"abcd", kHome, kIns, "X", kIns, "Y"}, "XYbcd", 0},
      {"backspace", {"abcd", kLeft, kBs}, "abd", 0},
      {"backspace at start", {"ab", kHome, kBs, "c"}, "cb", 0},
      {"delete", {"abcd", kHome, kRight, kDel}, "acd", 0},
      {"delete at end", {"ab", kDel, "c"}, "abc", 0},
      {"left and right", {"abcd", kLeft, kLeft, kLeft, kRight, "X"}, "abXd", 0},
      {"right stops at the end", {"ab", kRight, kRight, "c"}, "abc", 0},
      {"left stops at the start", {"ab", kLeft, kLeft, kLeft, "c"}, "cb", 0},
      {"home and end", {"abcd", kHome, kEnd, "e"}, "abcde", 0},
      {"ctrl-left", {"one two3 four", kCtrlLeft, "X"}, "one two3 Xour", 0},
      {"ctrl-left twice", {"one two3 four", kCtrlLeft, kCtrlLeft, "X"}, "one Xwo3 four", 0},
      {"ctrl-left over punctuation", {"ab, cd.. ", kCtrlLeft, kCtrlLeft, "X"}, "Xb, cd.. ", 0},
      {"ctrl-right", {"one two", kHome, kCtrlRight, "X"}, "one Xwo", 0},
      {"ctrl-right over punctuation", {"a--b c", kHome, kCtrlRight, "X"}, "a--X c", 0},
      {"ctrl-right from the last word", {"one", kHome, kCtrlRight, "X"}, "oneX", 0},
      {"escape", {"abc", kEsc, "d"}, "d", 0},
      {"ctrl-end", {"abcdef", kLeft, kLeft, kLeft, kCtrlEnd, "x"}, "abcx", 0},
      {"tab at column 1", {kTab, "x"}, "        x", 0},
      {"tab after text", {"ab", kTab, "x"}, "ab      x", 0},
      {"tab inserts", {"abcd", kHome, kTab}, "        abcd", 0},
      {"tab from a stop", {"12345678", kTab, "x"}, "12345678        x", 0},
      {"unusable keys", {"a", kUp, kDown, kPgUp, kPgDn, kF1, "\x01", "\n", "b"}, "ab", 7},
      {"code page 437 characters", {"caf\x82 \xB3"}, "caf\x82 \xB3", 0},
      {"spaces, commas and quotes kept", {" a, \"b\" "}, " a, \"b\" ", 0},
  };
  for (const Case& c : cases) {
    ScriptedTerminal t;
    RecordingPrinter p;
    TextConsole console(t, p);
    for (const Key& k : c.keys) {
      if (!k.empty() && k[0] == '\0')
        t.key(k);
      else
        t.type(k);
    }
    t.type("\r");
    EXPECT_EQ(console.readLine(), c.line) << c.name;
    EXPECT_EQ(t.bells(), c.bells) << c.name;
    EXPECT_EQ(console.screen().rowText(1), c.line.substr(0, c.line.find_last_not_of(' ') + 1))
        << c.name;
  }
}

TEST_F(LineEditorTest, EchoesAtTheCursorInTheCurrentColoursAndEndsTheLine) {
  con.setColour(1, 15);
  con.clearScreen();
  con.locate(6, 30);
  con.setColour(15, 1);
  EXPECT_EQ(typeLine("Hi there\r"), "Hi there");
  EXPECT_EQ(text(6, 29, 10), " Hi there ");  // nothing before it: no prompt character
  EXPECT_EQ(attr(6, 29), Attr::make(1, 7));
  EXPECT_EQ(attr(6, 30), Attr::make(15, 1));
  EXPECT_EQ(attr(6, 37), Attr::make(15, 1));
  EXPECT_EQ(attr(6, 38), Attr::make(1, 7));
  EXPECT_EQ(cursor(), "7,1");

  // After a prompt that filled its row the line starts on the next one.
  con.locate(3, 71);
  con.printText("Name:_____");
  EXPECT_EQ(typeLine("ab\r"), "ab");
  EXPECT_EQ(text(3, 71, 10), "Name:_____");
  EXPECT_EQ(screen().rowText(4), "ab");

  // The cursor shown is at the editing position.
  con.locate(9, 10);
  editWithoutEnter({"abcd", kLeft, kLeft});
  EXPECT_EQ(term.shown().row(), 9);
  EXPECT_EQ(term.shown().col(), 12);
}

TEST_F(LineEditorTest, AShortenedLineGivesBackTheInputBoxUnderIt) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::string row;
  };
  const Case cases[] = {
      {"backspace", {"abcdef", kBs, kBs}, "abcd______"},
      {"delete", {"abcdef", kHome, kDel}, "bcdef_____"},
      {"escape", {"abcdef", kEsc}, "__________"},
      {"ctrl-end", {"abcdef", kHome, kRight, kCtrlEnd}, "a_________"},
      {"past the box", {"abcdefghijkl", kBs}, "abcdefghij"},
  };
  for (const Case& c : cases) {
    con.setColour(7, 0);
    con.clearScreen();
    con.locate(10, 20);
    con.printText(">");
    con.setColour(1, 15);
    con.printText(fill('_', 10));
    con.setColour(7, 0);
    con.printText("<");
    con.locate(10, 21);
    con.setColour(15, 1);
    editWithoutEnter(c.keys);
    EXPECT_EQ(text(10, 20, 12), ">" + c.row + (c.keys[0].size() > 10 ? "k" : "<")) << c.name;
    const size_t blank = c.row.find('_');
    if (blank != std::string::npos) {
      const int firstBox = 21 + static_cast<int>(blank);
      EXPECT_EQ(attr(10, firstBox), Attr::make(1, 7)) << c.name;
      if (firstBox > 21) {
        EXPECT_EQ(attr(10, firstBox - 1), Attr::make(15, 1)) << c.name;
      }
    }
  }
  // The cell past the box comes back too, in its own colours.
  EXPECT_EQ(text(10, 31, 2), "k ");
  EXPECT_EQ(attr(10, 32), Attr::make(7, 0));
}

TEST_F(LineEditorTest, TheLineHoldsAt255CharactersAndWrapsOntoTheRowsBelow) {
  con.locate(5, 1);
  press({fill('a', 254), "bc", kTab, kIns, kHome, "d", kIns, kEnd, kLeft, "e"});
  EXPECT_EQ(typeLine("\r"), fill('a', 254) + "e");
  EXPECT_EQ(term.bells(), 3);  // "c", the tab and the inserted "d"
  EXPECT_EQ(screen().rowText(7), fill('a', 80));
  EXPECT_EQ(screen().rowText(8), fill('a', 14) + "e");
  EXPECT_EQ(cursor(), "9,1");
}

TEST_F(LineEditorTest, ATabThatWouldPassTheLimitIsRefusedWhole) {
  struct Case {
    int row, col;  // where the line starts
    int typed;     // characters before the tab
    int spaces;    // what the tab adds; 0: refused with the bell
  };
  const Case cases[] = {
      {5, 1, 252, 0},  // four spaces to the stop: 256
      {5, 1, 248, 0},  // eight: 256
      {5, 1, 247, 1},  // one: 248
      {5, 2, 250, 5},  // exactly 255
      {5, 2, 254, 1},  // exactly 255
      {25, 70, 5, 0},  // row 25 keeps to its row: 10 characters there
      {25, 70, 1, 2},
  };
  for (const Case& c : cases) {
    ScriptedTerminal t;
    RecordingPrinter p;
    TextConsole console(t, p);
    console.locate(c.row, c.col);
    t.type(fill('t', c.typed) + kTab + "\r");
    const std::string name = std::to_string(c.typed) + " from column " + std::to_string(c.col);
    EXPECT_EQ(console.readLine(), fill('t', c.typed) + fill(' ', c.spaces)) << name;
    EXPECT_EQ(t.bells(), c.spaces == 0 ? 1 : 0) << name;
  }
}

TEST_F(LineEditorTest, ALinePastRow24ScrollsAndEnterEndsItOnce) {
  con.locate(2, 1);
  con.printText("top row");
  con.locate(24, 71);
  EXPECT_EQ(typeLine(fill('w', 15) + "\r"), fill('w', 15));
  // Scrolled twice: once when the line reached row 25, once for its line end.
  EXPECT_EQ(screen().rowText(22), fill(' ', 70) + fill('w', 10));
  EXPECT_EQ(screen().rowText(23), fill('w', 5));
  EXPECT_EQ(screen().rowText(24), "");
  EXPECT_EQ(cursor(), "24,1");
  EXPECT_EQ(screen().rowText(1), "");  // "top row" scrolled off the top

  // A line that ends in column 80 leaves no empty row.
  con.locate(5, 71);
  EXPECT_EQ(typeLine(fill('e', 10) + "\r"), fill('e', 10));
  EXPECT_EQ(cursor(), "6,1");
}

TEST_F(LineEditorTest, CtrlCWritesBreakAfterTheTypedTextAndEndsTheProgram) {
  con.locate(8, 10);
  press({"abc", kHome, keys::kCtrlC, "more"});
  EXPECT_THROW(con.readLine(), ProgramBreak);
  EXPECT_EQ(term.shown().rowText(8), fill(' ', 9) + "abc*Break*");
  EXPECT_EQ(screen().rowText(9), "");
}

TEST(ParseFieldTest, Items) {
  struct Case {
    std::string line;
    bool accepted;
    std::string item;
  };
  const Case cases[] = {
      {"  COLO  ", true, "COLO"},
      {"\t COLO", true, "COLO"},
      {"", true, ""},
      {"   ", true, ""},
      {"two words", true, "two words"},
      {"RADIO,TUBES", false, ""},
      {"RADIO, TUBES", false, ""},
      {"RADIO,", false, ""},
      {"\"RADIO, TUBES\"", true, "RADIO, TUBES"},
      {"  \" lead\"   ", true, " lead"},
      {"\"open to the end, ", true, "open to the end, "},
      {"\"quoted\" more", false, ""},
      {"\"quoted\",", false, ""},
      {"a\"b\"", true, "a\"b\""},
  };
  for (const Case& c : cases) {
    std::string item = "unchanged";
    EXPECT_EQ(parseField(c.line, item), c.accepted) << c.line;
    if (c.accepted) {
      EXPECT_EQ(item, c.item) << c.line;
    }
  }
}

TEST(ParseNumberTest, Numbers) {
  struct Case {
    std::string line;
    bool accepted;
    int value;  // or, when refused, 1 for an overflow
  };
  const Case cases[] = {
      {"9502", true, 9502},      {"  -12  ", true, -12},
      {"+7", true, 7},           {"", true, 0},
      {"    ", true, 0},         {"12a", false, 0},
      {"12 3", false, 0},        {"1,2", false, 0},
      {"abc", false, 0},         {"-", false, 0},
      {".", false, 0},           {"-.", false, 0},
      {"32767", true, 32767},    {"-32768", true, -32768},
      {"32768", false, 1},       {"-32769", false, 1},
      {"99999999999", false, 1}, {"2.5", true, 2},
      {"3.5", true, 4},          {"-2.5", true, -2},
      {"2.51", true, 3},         {"2.4999", true, 2},
      {".5", true, 0},           {"0.6", true, 1},
      {"32767.5", false, 1},     {"-32768.5", true, -32768},
      {"1.5E3", true, 1500},     {"15e-1", true, 2},
      {"25D-1", true, 2},        {"1E+2", true, 100},
      {"1E5", false, 1},         {"1E-99999999", true, 0},
      {"0E99999999", true, 0},   {"1E", false, 0},
      {"&H1F", true, 31},        {"&h7fff", true, 32767},
      {"&HFFFF", true, -1},      {"&H8000", true, -32768},
      {"&H10000", false, 1},     {"&O17", true, 15},
      {"&17", true, 15},         {"&O177777", true, -1},
      {"&O200000", false, 1},    {"&O8", false, 0},
      {"&H", false, 0},          {"&HG", false, 0},
      {" &H1F ", true, 31},
  };
  for (const Case& c : cases) {
    int16_t value = 4321;
    bool overflow = true;
    EXPECT_EQ(parseNumber(c.line, value, overflow), c.accepted) << c.line;
    if (c.accepted) {
      EXPECT_EQ(value, c.value) << c.line;
      EXPECT_FALSE(overflow) << c.line;
    } else {
      EXPECT_EQ(overflow, c.value == 1) << c.line;
    }
  }
}

TEST_F(LineEditorTest, ARefusedLineIsAnsweredBelowAndReadAgain) {
  con.locate(5, 10);
  term.type("RADIO,TUBES\r  COLO  \r");
  EXPECT_EQ(con.readField(), "COLO");
  EXPECT_EQ(screen().rowText(5), fill(' ', 9) + "RADIO,TUBES");
  EXPECT_EQ(screen().rowText(6), "");
  EXPECT_EQ(screen().rowText(7), "Redo from start");
  EXPECT_EQ(screen().rowText(8), "  COLO");
  EXPECT_EQ(cursor(), "9,1");

  con.locate(12, 1);
  term.type("40000\r12x\r9502\r");
  EXPECT_EQ(con.readNumber(), 9502);
  const char* rows[] = {"40000", "", "Overflow",        "Redo from start",
                        "12x",   "", "Redo from start", "9502"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(screen().rowText(12 + i), rows[i]) << 12 + i;
  EXPECT_EQ(cursor(), "20,1");
}

}  // namespace
}  // namespace zeph::test
