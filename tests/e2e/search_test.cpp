// A single string search in a real terminal: the search screen with its
// running count, the not-found screen, and the result file and catalogue the
// search leaves in the working directory.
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

using test::catalogueRecord;
using test::entryBytes;
using test::initialCatalogue;
using test::TestEntry;

// Six entries; "colo" stands in three of them, each time in another field
// and another letter case.  The third entry has "co" at the very end of its
// title and "Lo" at the start of its author: a test that ran over the field
// boundary would find it.
const std::vector<TestEntry> kDatabase = {
    {"94NovZK", "Signal Towers of the Plains", "Harriet Quince",
     "Three wooden towers built from scrap styrene and card", "Plans on page 12"},
    {"94DecZK", "Colorado Mountain Passes", "Edwin Tarrow",
     "Switchbacks, snow sheds and a helix hidden in a hill", "Track plan included"},
    {"95JanZK", "Harbour Sidings at Port Franco", "Lorna Birch",
     "A fishing quay with a fish dock and an ice house", "Part one of two"},
    {"95FebZK", "Bridges in Plate Girder Style", "Nicolo Ferrante",
     "Scratch building a deck girder span in brass", "Riveting jig drawings"},
    {"95FebZK", "Ballast and Scenery Basics", "Mabel Ostrander",
     "Glue mixes, sieves and how to keep the points free", "Twelve COLOUR plates of scenes"},
    {"95MarZK", "Polo Field Diorama", "Cecil Olofsson", "A country estate with a stable block",
     "Figures painted by hand"},
};

std::string databaseBytes() {
  return entryBytes(kDatabase);
}

// The single string search screen once the search has started, without the
// input line, whose echo the line editor owns.
ExpectedScreen searchingPicture(const std::string& shownString) {
  ExpectedScreen s;
  s.standardFrame();
  s.put(5, 30, " SINGLE STRING SEARCH ", 14, 12);
  s.put(8, 17, "   ZEPH Search will find ALL entries of your ", 14, 1);
  s.put(9, 30, "    SEARCH STRING.", 14, 1);
  s.put(10, 18, " Enter a A Minimum of Three (3) Letter String.", 14, 1);
  s.put(11, 15, "   `    ' will return `    'rado `    'r `    'rful.", 14, 1);
  for (int col : {19, 38, 49, 57}) s.put(11, col, "COLO", 0, 15);
  s.ignoreRow(14);
  s.put(16, 20, "ZEPHS. is seaching for ALL occurences of ", 14, 1);
  s.put(17, 25, "(______________________________)", 14, 1);
  s.put(17, 26, " " + shownString + " ", 0, 15);
  return s;
}

TEST(SingleStringSearch, FindsThreeEntriesAndStoresThemInFirstSlot) {
  TmuxSession session;
  const fs::path dir = session.workDir();
  writeFile(dir / "ZKRDB.DAT", databaseBytes());
  ASSERT_FALSE(fs::exists(dir / "Infotxt.DAT"));
  startSearch(session, "colo");

  // The count stays on the screen for the two seconds before the program
  // goes on; the picture is looked for within that time, so that a wrong
  // one is reported as it was shown.
  ASSERT_TRUE(session.waitForText(18, 30, " Entries Found ")) << session.lastCapture().dump();
  ExpectedScreen found = searchingPicture("COLO");
  found.put(18, 30, " Entries Found ", 14, 12);
  found.put(18, 45, " 3 ", 14, 12);
  ASSERT_TRUE(showsPicture(session, found, std::chrono::milliseconds(1500)));
  {
    const PaneCapture& cap = session.lastCapture();
    EXPECT_EQ(cap.textAt(14, 39, 4), "colo") << cap.dump();
    EXPECT_EQ(cap.at(17, 27).fg, 0);
    EXPECT_EQ(cap.at(17, 27).bg, 7);
    EXPECT_EQ(cap.at(18, 46).fg, 11);
    EXPECT_EQ(cap.at(18, 46).bg, 1);
  }

  // Then the result is shown at once: three entries on one screen, the end
  // of the file; Enter leads to the list, Q there to the main menu.
  ASSERT_TRUE(
      session.waitForText(23, 25, " End Of File...Press Enter.. ", std::chrono::seconds(15)))
      << session.lastCapture().dump();
  EXPECT_EQ(session.lastCapture().textAt(2, 25, 27), " Contents of :INFOZK01.DAT ");
  EXPECT_EQ(session.lastCapture().textAt(3, 32, 12), " 3  Entries ");
  session.sendKeys({"Enter"});
  ASSERT_TRUE(session.waitForText(5, 27, " VIEW PREVIOUS SEARCH FILES "))
      << session.lastCapture().dump();
  session.sendText("Q");
  ASSERT_TRUE(showsPicture(session, mainMenuPicture()));
  session.sendText("Q");
  EXPECT_EQ(session.exitStatus(), std::optional<int>(0));

  // The three matches, byte for byte and in database order.
  EXPECT_EQ(readFile(dir / "INFOZK01.DAT"),
            kDatabase[1].bytes() + kDatabase[3].bytes() + kDatabase[4].bytes());
  // Slot 1 taken with the string as typed; the other seven as they came.
  std::string catalogue = initialCatalogue();
  catalogue.replace(0, 66, catalogueRecord('Y', 1, "colo", "", 3));
  EXPECT_EQ(readFile(dir / "Infotxt.DAT"), catalogue);
  EXPECT_FALSE(fs::exists(dir / "INFOZK02.DAT"));
  EXPECT_EQ(readFile(dir / "ZKRDB.DAT"), databaseBytes());
}

// The largest database record numbers reach, every entry found through its
// issue code: the count runs up to 32767 without wrapping and the result file
// is a copy of the whole database.
TEST(SingleStringSearch, AllOfLargestDatabaseFound) {
  TmuxSession session;
  const fs::path dir = session.workDir();
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string database;
  for (int n = 0; n < 32767; ++n) {
    TestEntry e{std::to_string(10 + n / 12 % 90) + months[n % 12] + "ZK",
                "Layout Visit " + std::to_string(n + 1), "Staff Writer",
                "Track plan and photographs of a club layout", "Part " + std::to_string(n % 7 + 1)};
    database += e.bytes();
  }
  writeFile(dir / "ZKRDB.DAT", database);
  startSearch(session, "zK");

  ASSERT_TRUE(session.waitForText(18, 30, " Entries Found  32767 ", std::chrono::seconds(60)))
      << session.lastCapture().dump();
  EXPECT_EQ(session.lastCapture().textAt(17, 25, 6), "( ZK _") << session.lastCapture().dump();
  // The result is shown at once, four entries to a screen; N leads to the
  // list, where the slot counts every entry, and Q to the main menu.
  ASSERT_TRUE(session.waitForText(23, 30, " More......Y/N  ", std::chrono::seconds(15)))
      << session.lastCapture().dump();
  EXPECT_EQ(session.lastCapture().textAt(3, 32, 16), " 32767  Entries ");
  EXPECT_EQ(session.lastCapture().textAt(20, 11, 15), "Layout Visit 4 ");
  session.sendText("N");
  ASSERT_TRUE(session.waitForText(9, 15, " 1 -(INFOZK01.DAT) ZK")) << session.lastCapture().dump();
  EXPECT_EQ(session.lastCapture().textAt(9, 62, 7), " 32767 ");
  session.sendText("Q");
  ASSERT_TRUE(showsPicture(session, mainMenuPicture()));
  session.sendText("Q");
  EXPECT_EQ(session.exitStatus(), std::optional<int>(0));

  EXPECT_TRUE(readFile(dir / "INFOZK01.DAT") == database) << "result differs from database";
  std::string catalogue = initialCatalogue();
  catalogue.replace(0, 66, catalogueRecord('Y', 1, "zK", "", 32767));
  EXPECT_EQ(readFile(dir / "Infotxt.DAT"), catalogue);
}

// A string that begins with Q but is longer than it is searched for; it
// finds nothing here.
TEST(SingleStringSearch, NothingFoundShowsStringThenMainMenuAndStoresNothing) {
  TmuxSession session;
  const fs::path dir = session.workDir();
  writeFile(dir / "ZKRDB.DAT", databaseBytes());
  startSearch(session, "Quagga");

  ExpectedScreen notFound;
  notFound.standardFrame();
  notFound.put(5, 33, " ERROR IN SEARCH ", 14, 12);
  notFound.put(7, 16, "         Your Requested Search String : ", 14, 1);
  // Six letters in the 30-cell box from column 25: from column 37 on.
  notFound.put(8, 25, std::string(30, ' '), 0, 15);
  notFound.put(8, 37, "QUAGGA", 0, 15);
  notFound.put(9, 16, "                  Was Not Found. ", 14, 1);
  notFound.put(10, 16, " The Database contains a number of entries such as ", 14, 1);
  notFound.put(11, 16, " N-Scale, O-Scale etc. Case is Not Important, the ", 14, 1);
  notFound.put(12, 16, " program will find anything containing the Search", 14, 1);
  notFound.put(13, 16, " String.  Perhaps check the Spelling.     ", 14, 1);
  notFound.put(14, 16, " Things like GP-40 might be GP40. Remove the DASH.", 14, 1);
  notFound.put(19, 25, "  Press Enter to Continue ", 14, 1);
  ASSERT_TRUE(showsPicture(session, notFound));
  EXPECT_EQ(session.lastCapture().at(8, 37).fg, 0);
  EXPECT_EQ(session.lastCapture().at(8, 37).bg, 7);

  session.sendKeys({"Enter"});
  ASSERT_TRUE(showsPicture(session, mainMenuPicture()));
  session.sendText("Q");
  EXPECT_EQ(session.exitStatus(), std::optional<int>(0));

  EXPECT_FALSE(fs::exists(dir / "INFOZK01.DAT"));
  EXPECT_EQ(readFile(dir / "Infotxt.DAT"), initialCatalogue());
}

}  // namespace
}  // namespace zeph::e2e
