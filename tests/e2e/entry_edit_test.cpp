// Typing and correcting entries in a real terminal: two entries typed out of
// issue order through main menu choice 5, one of them corrected through
// choice 6, then combined through choice 7 and found by a search in their
// places in the database.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/expected_screens.h"
#include "e2e/session_steps.h"
#include "e2e/tmux_session.h"
#include "support/index_fixture.h"

namespace zeph::e2e {
namespace {

namespace fs = std::filesystem;

using test::entryBytes;
using test::TestEntry;

std::string times(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const TestEntry kOct94{"94OctZK", "Trestle Bridges", "Harriet Quince",
                       "Timber trestles for a logging line", "Plans on page 12"};
const TestEntry kJan95{"95JanZK", "Harbour Sidings", "Lorna Birch",
                       "A fishing quay with a fish dock and an ice house", "Part one of two"};
const TestEntry kApr95{"95AprZK", "Polo Field Diorama", "Cecil Olofsson",
                       "A country estate with a stable block", "Figures painted by hand"};

// The data entry screen at the first prompt of a visit.
ExpectedScreen entryPicture() {
  ExpectedScreen s;
  s.clear(15, 1);
  s.put(5, 29, " ZEPH SEARCH DATA ENTRY ", 14, 12);
  s.put(7, 5, "            Use Caution these first few times as a Mistake  ", 14, 1);
  s.put(8, 5, "                   COULD ruin your ZKRDB.DAT File.", 14, 1);
  s.put(10, 3, "1- Month and Year of Issue i.e. 9502    : ", 14, 1);
  s.put(10, 44, "(*___)", 1, 15);
  s.put(10, 51, "Enter 8 to QUIT or 9 for HELP", 14, 1);
  s.put(11, 3, "2- Year Month Alphanumeric i.e. 95Feb   : ", 14, 1);
  s.put(11, 44, "(_____ZK)", 1, 15);
  s.put(12, 3, "3- Title of Article 30 Character MAXIMUM: ", 14, 1);
  s.put(12, 44, "(" + std::string(30, '_') + ")", 1, 15);
  s.put(13, 3, "4- Author Name. 30 Character MAXIMUM    : ", 14, 1);
  s.put(13, 44, "(" + std::string(30, '_') + ")", 1, 15);
  s.put(14, 3, "5- Line 1 of Article Description MAY be 78 Characters long. ", 14, 1);
  s.put(15, 1, "(", 14, 0);
  s.put(15, 2, std::string(36, '_') + "Line 1" + std::string(36, '_'), 1, 15);
  s.put(15, 80, ")", 14, 0);
  s.put(16, 3, "6- Line 2 of Article Description MAY be 40 Characters long. ", 14, 1);
  s.put(17, 20, std::string(18, '_') + "Line 2" + std::string(17, '_'), 1, 15);
  s.put(19, 24, " Enter `8' to Quit at the First Prompt.", 15, 1);
  s.put(20, 14, " Enter (Q) to Quit on any line EXCEPT the First Prompt.", 15, 1);
  s.put(21, 14, "  This will ABORT Writing this Entry to the Database.  ", 15, 1);
  s.put(22, 14, "        Simply Hit Enter to leave a Blank Line.        ", 15, 1);
  return s;
}

// The editor showing one entry, the only one found.
ExpectedScreen editorPicture(const std::string& number, const TestEntry& e) {
  ExpectedScreen s;
  s.standardFrame();
  const std::string blank = "│" + std::string(78, ' ') + "│";
  s.put(5, 14, "│Please use Caution This Function could ruin ZKRDB.DAT│", 14, 1);
  s.put(7, 24, " The following Data May be Edited ", 14, 12);
  s.put(8, 1, "╒" + times("═", 12) + "╛" + std::string(53, ' ') + "╘" + times("═", 11) + "╕", 14,
        1);
  for (int row = 9; row <= 21; ++row) s.put(row, 1, blank, 14, 1);
  s.put(10, 46, "(____)", 14, 1);
  s.put(11, 46, "(_____ZK)", 14, 1);
  s.put(12, 46, "(" + std::string(30, '_') + ")", 14, 1);
  s.put(13, 46, "(" + std::string(30, '_') + ")", 14, 1);
  s.put(19, 2, "     Choose Highlighted Letter of the Information Entry you wish to Edit      ", 14,
        1);
  s.put(20, 2, "               Choices are", 14, 1);
  // The key loop's blank echo stands where the corner was.
  s.put(22, 1, " " + times("═", 78) + "╛", 14, 1);
  s.put(9, 12, "CURRENT DATA", 15, 1);
  s.put(9, 50, "NEW DATA", 15, 1);
  s.put(20, 29, "(I) (M) (T) (A) (1) (2) ( )uit ( )elp", 0, 11);
  s.put(20, 54, "Q", 15, 11);
  s.put(20, 61, "H", 15, 11);
  s.put(10, 3, "(I)ssue #:", 0, 11);
  s.put(10, 6, "ssue #:", 14, 11);
  s.put(10, 14, number, 14, 1);
  s.put(11, 3, "(M)", 0, 11);
  s.put(11, 6, "onth  :", 14, 11);
  s.put(11, 14, e.issue, 14, 1);
  s.put(12, 3, "(T)", 0, 11);
  s.put(12, 6, "itle  :", 14, 11);
  s.put(12, 14, e.title, 14, 1);
  s.put(13, 3, "(A)", 0, 11);
  s.put(13, 6, "uthor :", 14, 11);
  s.put(13, 14, e.author, 14, 1);
  s.put(14, 3, " Line ", 14, 11);
  s.put(14, 9, "(1)", 0, 11);
  s.put(14, 12, ":", 14, 11);
  s.put(15, 2, e.line1, 14, 1);
  s.put(16, 3, " Line ", 14, 11);
  s.put(16, 9, "(2)", 0, 11);
  s.put(16, 12, ":", 14, 11);
  s.put(17, 2, e.line2, 14, 1);
  s.put(21, 30, "(N)ext File Position #:", 14, 1);
  s.put(21, 31, "N", 15, 1);
  s.put(21, 54, " 0 ", 14, 12);
  return s;
}

// Types the six answers of an entry, then accepts it at the review step.
void typeEntry(TmuxSession& session, const std::vector<std::string>& answers) {
  for (const std::string& answer : answers) {
    session.sendText(answer);
    session.sendKeys({"Enter"});
  }
  ASSERT_TRUE(showsText(session, 22, 49, " Hit ENTER to Accept "));
  session.sendKeys({"Enter"});
}

TEST(TypingAndCorrecting, TwoEntriesTypedOneCorrectedThenCombinedInIssueOrder) {
  TmuxSession session;
  const fs::path dir = session.workDir();
  writeFile(dir / "ZKRDB.DAT", entryBytes({kOct94, kJan95, kApr95}));

  ASSERT_TRUE(showsText(session, 19, 20, "  Press Enter to Continue (Q) to Quit "));
  session.sendKeys({"Enter"});
  ASSERT_TRUE(showsPicture(session, mainMenuPicture()));

  // March 1995 first, then February 1995.
  session.sendText("5");
  ASSERT_TRUE(showsPicture(session, entryPicture()));
  typeEntry(session, {"9503", "95March", "Snow Sheds of the Pass", "Edwin Tarrow",
                      "Switchbacks and snow sheds on a mountain grade", "Track plan included"});
  ASSERT_TRUE(showsText(session, 10, 44, " 9503 "));
  ASSERT_TRUE(showsText(session, 10, 50, " Hit Enter to Accept 8 To Quit"));
  typeEntry(session, {"9502", "95feb", "Snow Plows in Minature", "Ida Marsh",
                      "Wedge and rotary plows for the winter", "With a kit list"});
  ASSERT_TRUE(showsText(session, 10, 44, " 9502 "));
  session.sendText("8");
  session.sendKeys({"Enter"});
  ASSERT_TRUE(showsPicture(session, mainMenuPicture()));

  const TestEntry mar95{"95MarZK", "Snow Sheds of the Pass", "Edwin Tarrow",
                        "Switchbacks and snow sheds on a mountain grade", "Track plan included"};
  TestEntry feb95{"95febZK", "Snow Plows in Minature", "Ida Marsh",
                  "Wedge and rotary plows for the winter", "With a kit list"};
  EXPECT_EQ(readFile(dir / "TEMPZK.DAT"), entryBytes({mar95, feb95}));
  EXPECT_EQ(readFile(dir / "TEMPZK.NUM"), std::string("\x1F\x25\x1E\x25", 4));

  // The misspelt title is corrected in the holding file.
  session.sendText("6");
  ASSERT_TRUE(showsText(session, 10, 15, "          2- TEMPZK.DAT (New Information)            "));
  session.sendText("2");
  ASSERT_TRUE(showsText(session, 5, 29, " SEARCHING : TEMPZK.DAT  "));
  session.sendText("Minature");
  session.sendKeys({"Enter"});
  ASSERT_TRUE(showsText(session, 12, 15, " ZEPH SEARCH has located  1  Occurences of the TEXT  "));
  ASSERT_TRUE(showsText(session, 17, 15, "           First Position to EDIT :  2               "));
  session.sendKeys({"Enter"});
  ASSERT_TRUE(showsPicture(session, editorPicture(" 9502 ", feb95)));
  session.sendText("T");
  ASSERT_TRUE(showsText(session, 12, 46, "(" + std::string(30, '_') + ")"));
  session.sendText("Snow Plows in Miniature");
  session.sendKeys({"Enter"});
  ASSERT_TRUE(showsText(session, 21, 25, "Next Choice to EDIT or (Q)UIT      "));
  session.sendText("Q");
  ASSERT_TRUE(showsText(session, 5, 29, " SEARCHING : TEMPZK.DAT  "));
  feb95.title = "Snow Plows in Miniature";
  EXPECT_EQ(readFile(dir / "TEMPZK.DAT"), entryBytes({mar95, feb95}));
  session.sendText("Q");
  session.sendKeys({"Enter"});
  ASSERT_TRUE(showsPicture(session, mainMenuPicture()));

  // Combined: the new entries take their places by issue number.
  session.sendText("7");
  ASSERT_TRUE(showsText(session, 5, 30, "   COMBINING NEW DATA   "));
  session.sendKeys({"Enter"});
  ASSERT_TRUE(session.waitForText(16, 35, "  Successful  ", std::chrono::seconds(20)))
      << session.lastCapture().dump();
  EXPECT_EQ(readFile(dir / "ZKRDB.DAT"), entryBytes({kOct94, kJan95, feb95, mar95, kApr95}));
  EXPECT_FALSE(fs::exists(dir / "TEMPZK.DAT"));
  session.sendKeys({"Enter"});
  ASSERT_TRUE(showsPicture(session, mainMenuPicture()));

  session.sendText("1");
  ASSERT_TRUE(showsText(session, 14, 15, " Enter Search Criteria (_________________________)"));
  session.sendText("snow");
  session.sendKeys({"Enter"});
  ASSERT_TRUE(showsText(session, 18, 30, " Entries Found  2 "));
  EXPECT_EQ(readFile(dir / "INFOZK01.DAT"), entryBytes({feb95, mar95}));
}

}  // namespace
}  // namespace zeph::e2e
