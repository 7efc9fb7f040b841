// Combining new data in a real terminal: two entries waiting in the holding
// file, typed out of issue order, are combined through main menu choice 7,
// and a search then finds them in their places in the database.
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

const TestEntry kOct94{"94OctZK", "Trestle Bridges", "Harriet Quince",
                       "Timber trestles for a logging line", "Plans on page 12"};
const TestEntry kJan95{"95JanZK", "Harbour Sidings", "Lorna Birch",
                       "A fishing quay with a fish dock and an ice house", "Part one of two"};
const TestEntry kMar95{"95MarZK", "Polo Field Diorama", "Cecil Olofsson",
                       "A country estate with a stable block", "Figures painted by hand"};
// Typed in this order: February 1995 first, then November 1994.
const TestEntry kFeb95{"95FebZK", "Snow Sheds of the Pass", "Edwin Tarrow",
                       "Switchbacks and snow sheds on a mountain grade", "Track plan included"};
const TestEntry kNov94{"94NovZK", "Snow Plows in Miniature", "Ida Marsh",
                       "Wedge and rotary plows for the winter", "With a kit list"};

ExpectedScreen confirmationPicture() {
  ExpectedScreen s;
  s.standardFrame();
  s.put(5, 30, "   COMBINING NEW DATA   ", 14, 12);
  s.put(7, 23, " BE PATIENT This Function Takes Time ", 14, 12);
  const char* rows[] = {
      "                                                 ",
      "  ZEPH SEARCH is about to read the         ,     ",
      "  you have entered. It will be          with    ",
      "  your Current Database and be in Numerical     ",
      "  Order according to Year/Month. This is why the",
      "               on Data Entry is so          .   ",
      "    A New Database will be created and the      ",
      "  New Information File will be        . Are     ",
      "  you POSITIVE we should continue ? Press       ",
      "  to Continue or choose (Q) to perhaps          ",
      "  the New Data File for Errors.                ",
  };
  for (int i = 0; i < 11; ++i) s.put(8 + i, 17, rows[i], 14, 1);
  s.put(9, 52, "New Data", 15, 1);
  s.put(10, 48, "COMBINED", 15, 1);
  s.put(13, 19, "First Prompt", 15, 1);
  s.put(13, 52, "IMPORTANT", 15, 1);
  s.put(15, 48, "DELETED", 15, 1);
  s.put(16, 59, "ENTER", 15, 1);
  s.put(17, 56, "REVIEW", 15, 1);
  s.put(19, 18, "          Choices Enter or (Q)uit               ", 14, 1);
  return s;
}

ExpectedScreen combinedPicture() {
  ExpectedScreen s;
  s.standardFrame();
  s.put(5, 30, "   COMBINING NEW DATA   ", 14, 12);
  s.put(7, 23, " BE PATIENT This Function Takes Time ", 14, 12);
  s.put(10, 25, " Reading and Sorting Database ", 15, 1);
  s.put(14, 20, "   New Database Successfully Written ", 14, 1);
  s.put(15, 20, " Copying New Data to Permanent Database ", 14, 1);
  s.put(16, 35, "  Successful  ", 12, 1);
  s.put(17, 25, " Database Contains : 5  Entries ", 14, 1);
  s.put(19, 25, " Hit Enter to Return to Main Menu  ", 14, 1);
  return s;
}

TEST(CombineNewData, TypedEntriesJoinTheDatabaseInIssueOrderAndASearchFindsThem) {
  TmuxSession session;
  const fs::path dir = session.workDir();
  writeFile(dir / "ZKRDB.DAT", entryBytes({kOct94, kJan95, kMar95}));
  writeFile(dir / "TEMPZK.DAT", entryBytes({kFeb95, kNov94}));
  // Their issue numbers, as data entry keeps them: 9502 and 9411.
  writeFile(dir / "TEMPZK.NUM", std::string("\x1E\x25\xC3\x24", 4));

  ASSERT_TRUE(session.waitForText(19, 20, "  Press Enter to Continue (Q) to Quit "))
      << session.lastCapture().dump();
  session.sendKeys({"Enter"});
  ASSERT_TRUE(showsPicture(session, mainMenuPicture()));
  session.sendText("7");
  ASSERT_TRUE(showsPicture(session, confirmationPicture()));
  session.sendKeys({"Enter"});

  // The work and its three two-second pauses, then the count.
  ASSERT_TRUE(session.waitForText(16, 35, "  Successful  ", std::chrono::seconds(20)))
      << session.lastCapture().dump();
  ASSERT_TRUE(showsPicture(session, combinedPicture()));
  EXPECT_FALSE(fs::exists(dir / "TEMPZK.DAT"));
  EXPECT_FALSE(fs::exists(dir / "TEMPZK.NUM"));
  EXPECT_EQ(readFile(dir / "ZKRDB.DAT"), entryBytes({kOct94, kNov94, kJan95, kFeb95, kMar95}));
  EXPECT_EQ(readFile(dir / "ZKRDB.BAK"), entryBytes({kOct94, kJan95, kMar95}));

  session.sendKeys({"Enter"});
  ASSERT_TRUE(showsPicture(session, mainMenuPicture()));

  // "snow" stands in both new entries and in none of the old ones.
  ASSERT_NO_FATAL_FAILURE(openSearchPrompt(session));
  session.sendText("snow");
  session.sendKeys({"Enter"});
  // The result file is complete once the count is on the screen: the
  // search writes everything out before it pauses and shows it.
  ASSERT_TRUE(session.waitForText(18, 30, " Entries Found  2 ")) << session.lastCapture().dump();

  // Found in database order: November 1994 before February 1995.
  EXPECT_EQ(readFile(dir / "INFOZK01.DAT"), entryBytes({kNov94, kFeb95}));
  EXPECT_FALSE(fs::exists(dir / "TEMPZK.DAT"));
}

}  // namespace
}  // namespace zeph::e2e
