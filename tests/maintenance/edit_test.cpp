// The edit screen before the editor: the choice of the file, the search for
// an error text with its matches, progress marks and 50-entry limit, the
// not-found message, the commands typed in place of an error text, and the
// count of what was found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"

namespace zeph::test {
namespace {

// Six entries for the match rules.  Entry 6 has a full-width title ending in
// "LOCO" and "Ga", and an author starting with "ve": found only by a search
// that ran across the fields.
const std::vector<TestEntry> kMatchEntries = {
    {"95JanZK", "AVENUE OF OAKS", "Ida Marsh", "A tree-lined station approach", "Part one"},
    {"95JanZK", "Track Cleaning Cars", "Dave Brook", "Wagons of five lines", "With a kit list"},
    {"95FebZK", "LOCO SHED PLANS", "Nico Lund", "A two-road shed in card", "Drawings"},
    {"95FebZK", "Locomotive Detail", "Gus Almeida", "Grab irons and horns", "Suppliers"},
    {"95MarZK", "Loco", "Petra Voss", "The smallest engine we could find", "Photos"},
    {"95MarZK", "Diesel Shed Of The Long LOCOGa", "ven Tarrow", "Sheds and yards", "Part two"},
};

// The choice screen as drawn, before any message.
Picture choiceScreen(bool holdingThere) {
  Picture p = framed();
  p.put(5, 29, " ZEPH SEARCH EDIT DATA ", 14, 12)
      .put(7, 15, "       You are about to EDIT a Database Entry        ", 14, 1)
      .put(8, 15, "             Choose Database to Edit                 ", 14, 1)
      .put(9, 15, "          1-            (Main Database)              ", 14, 1);
  if (holdingThere) {
    p.put(10, 15, "          2-            (New Information)            ", 14, 1)
        .put(10, 28, "TEMPZK.DAT", 15, 1)
        .put(12, 15, "    You may EDIT either of the Above Files.       ", 14, 1)
        .put(13, 15, "    It is suggested that you EDIT the TEMPZK.DAT   ", 14, 1)
        .put(14, 15, "    BEFORE you combine it with your Permanent      ", 14, 1)
        .put(15, 15, "    Database File. This ensures that Your Entries  ", 14, 1)
        .put(16, 15, "    are Corrected and Formatted properly.          ", 14, 1);
  } else {
    p.put(10, 15, "          2-            (Not Yet Created)            ", 14, 1)
        .put(10, 28, "TEMPZK.DAT", 8, 15)
        .put(12, 15, "      If you have not yet entered any New Data       ", 14, 1)
        .put(13, 15, "      using Menu Choice #5, then choice #2 Above     ", 14, 1)
        .put(14, 15, "      Will Not work.            is only created      ", 14, 1)
        .put(15, 15, "      once you start entering your own DATA.         ", 14, 1)
        .put(14, 36, "TEMPZK.DAT", 15, 1);
  }
  p.put(18, 15, "                   Choices 1/2/Q/H                   ", 14, 1)
      .put(19, 15, "         Enter ( ) to Quit or ( ) for Help           ", 14, 1)
      .put(19, 31, "Q", 15, 1)
      .put(19, 46, "H", 15, 1)
      .put(9, 28, "ZKRDB.DAT ", 15, 1);
  return p;
}

void putNotFound(Picture& p) {
  p.put(11, 15, "      Apparently your Search String was Not Found.   ", 15, 1)
      .put(12, 15, "    If you are Searching for an ERROR, you must    ", 15, 1)
      .put(13, 15, "    Enter the EXACT Error you want to find. This   ", 15, 1)
      .put(14, 15, "    means, include any Spaces, Commas or Periods   ", 15, 1)
      .put(15, 15, "    which might be a part of the Entry you wish    ", 15, 1)
      .put(16, 15, "    to Edit. If you have not yet entered New DATA  ", 15, 1)
      .put(17, 15, "    then Choice #2 will not be successful.           ", 15, 1);
}

// The search screen as it waits for the error text.
Picture searchScreen(const std::string& name) {
  Picture p = framed();
  p.put(5, 29, " SEARCHING :             ", 14, 12)
      .put(5, 42, name, 15, 12)
      .put(8, 15, "          Enter Error Text to Search & Edit.         ", 14, 1)
      .put(10, 27, "(*************************)", 1, 15)
      .put(12, 15, "   ZEPH SEARCH May locate up to 50 Occurences of    ", 14, 1)
      .put(13, 15, "   the Error Text. The number of Entries found       ", 14, 1)
      .put(14, 15, "   will be displayed on this screen. You may EDIT    ", 14, 1)
      .put(15, 15, "   them one at a time by Choosing (N)ext Edit.       ", 14, 1)
      .put(16, 15, "   Enter (Q) to Quit the EDIT process at any time.   ", 14, 1)
      .put(19, 15, "         Enter ( ) to Quit or ( ) for Help           ", 14, 1)
      .put(19, 31, "Q", 15, 1)
      .put(19, 46, "H", 15, 1);
  return p;
}

class EditTest : public MaintenanceTest {
 protected:
  // The edit file was open while the screen waited for the next key.
  bool editFileOpen() const { return openFilesAtTheLastPicture() == 1; }
  std::vector<int16_t> found() const {
    std::vector<int16_t> records;
    for (int16_t r : edit.occurrenceList)
      if (r != 0) records.push_back(r);
    return records;
  }
};

TEST_F(EditTest, ChoiceScreen) {
  struct Case {
    const char* name;
    bool holdingThere;
    EditSearchResult searchResult;
  };
  const Case cases[] = {
      {"HoldingFileThere", true, EditSearchResult::None},
      {"NoHoldingFile", false, EditSearchResult::None},
      {"NotFoundBefore", true, EditSearchResult::NotFound},
      {"NotFoundWithoutHoldingFile", false, EditSearchResult::NotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.holdingThere)
      writeHolding({kMatchEntries[0]});
    else
      std::filesystem::remove(dir.file("TEMPZK.DAT"));
    edit.searchResult = c.searchResult;
    const int bells = term.bells();
    EXPECT_EQ(run(editDatabaseScreen), std::nullopt);
    Picture expected = choiceScreen(c.holdingThere);
    if (c.searchResult == EditSearchResult::NotFound) putNotFound(expected);
    EXPECT_TRUE(sameScreen(screen(), expected));
    EXPECT_EQ(term.bells() - bells, c.searchResult == EditSearchResult::NotFound ? 1 : 0);
    EXPECT_EQ(edit.searchResult, EditSearchResult::None) << "the message is shown once";
    EXPECT_EQ(program.state.holdingCount, c.holdingThere ? 1 : 0);
    EXPECT_EQ(cursor(), "18,47");
    EXPECT_EQ(screen().colours(), kBox);
  }
  EXPECT_FALSE(dir.exists("TEMPZK.DAT")) << "counting does not create the holding file";
}

TEST_F(EditTest, ChoiceKeys) {
  struct Case {
    const char* name;
    std::string keys;
    ScreenId next;
    int16_t contextCode;
  };
  const Case cases[] = {
      {"Q", "xQ", ScreenId::MainMenu, 0},
      {"SmallQ", "q", ScreenId::MainMenu, 0},
      {"H", "3H", ScreenId::Help, 5},
      {"SmallH", "h", ScreenId::Help, 5},
      {"TwoWithoutHoldingFile", "2", ScreenId::Edit, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program.state.contextCode = Context{7};
    term.type(c.keys);
    EXPECT_EQ(run(editDatabaseScreen), c.next);
    EXPECT_EQ(program.state.contextCode, Context{c.contextCode});
    EXPECT_EQ(faulty.openFiles(), 0);
  }
  EXPECT_FALSE(dir.exists("ZKRDB.DAT"));
  EXPECT_FALSE(dir.exists("TEMPZK.DAT"));
}

// 2 without a holding file: the bell, four lines over the screen, five
// seconds, then the screen starts over.
TEST_F(EditTest, ChoiceTwoWithoutHoldingFile) {
  term.type("2");
  EXPECT_EQ(run(editDatabaseScreen), ScreenId::Edit);
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(term.nowMs(), 5000);
  Picture expected = choiceScreen(false);
  expected.put(12, 15, "      You have not yet entered any New Data          ", 1, 15)
      .put(13, 15, "      using Menu Choice #5. Choice #2 Above          ", 1, 15)
      .put(14, 15, "      Will Not work.            is only created      ", 1, 15)
      .put(15, 15, "      once you start entering your own DATA.         ", 1, 15)
      .put(14, 36, "TEMPZK.DAT", 15, 1);
  EXPECT_TRUE(sameScreen(screen(), expected));

  // A key during the pause ends it at once.
  term.type("2");
  term.keyAfter(1200, "x");
  const int64_t before = term.nowMs();
  EXPECT_EQ(run(editDatabaseScreen), ScreenId::Edit);
  EXPECT_EQ(term.nowMs() - before, 1200);
}

TEST_F(EditTest, SearchScreenForEitherFile) {
  writeDatabase(kMatchEntries);
  writeHolding({kMatchEntries[1]});
  struct Case {
    std::string choice;
    std::string shownName;
  };
  for (const Case& c : {Case{"1", "ZKRDB.DAT"}, Case{"2", "TEMPZK.DAT"}}) {
    SCOPED_TRACE(c.choice);
    edit.searchResult = EditSearchResult::Found;
    edit.occurrenceList.assign(50, 3);
    term.type(c.choice);
    EXPECT_EQ(run(editDatabaseScreen), std::nullopt);
    EXPECT_TRUE(sameScreen(screen(), searchScreen(c.shownName)));
    EXPECT_EQ(cursor(), "10,28");
    EXPECT_EQ(screen().colours(), kBox) << "the error text is typed in blue on light grey";
    EXPECT_TRUE(editFileOpen());
    EXPECT_EQ(edit.searchResult, EditSearchResult::None);
    EXPECT_EQ(edit.occurrenceList, std::vector<int16_t>(50, 0));
  }
}

// The error text is found in any field, letter case ignored, blanks
// included, never across two fields.
TEST_F(EditTest, WhatTheSearchFinds) {
  writeDatabase(kMatchEntries);
  struct Case {
    std::string errorText;
    std::vector<int16_t> records;
  };
  const Case cases[] = {
      {"ave", {1, 2}},
      {"AVE", {1, 2}},
      // LOCO followed by a blank, also the padding after a shorter text.
      {"LOCO ", {3, 5}},
      {"loco", {3, 4, 5, 6}},
      {"95feb", {3, 4}},
      {"and horns", {4}},
      {"gave", {}},  // the end of entry 6's title and the start of its author
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.errorText + "]");
    term.type("1" + c.errorText + "\r");
    const auto next = run(editDatabaseScreen);
    EXPECT_EQ(found(), c.records);
    if (c.records.empty()) {
      EXPECT_EQ(next, ScreenId::Edit);
      continue;
    }
    EXPECT_EQ(next, std::nullopt);
    EXPECT_EQ(edit.searchResult, EditSearchResult::Found);
    const std::string count = " " + std::to_string(c.records.size()) + " ";
    const std::string first = " " + std::to_string(c.records[0]) + " ";
    expectLines(screen(), {
                              {12, 15, " ZEPH SEARCH has located ", {kBox}},
                              {12, 40, count, {kMark}},
                              {17, 15, "           First Position to EDIT :", {kBox}},
                              {17, 50, " " + first, {kMark}},
                          });
  }
}

TEST_F(EditTest, CountScreen) {
  writeDatabase(kMatchEntries);
  term.type("1loco\r");
  EXPECT_EQ(run(editDatabaseScreen), std::nullopt);
  Picture expected = searchScreen("ZKRDB.DAT");
  expected.put(10, 28, "loco", 1, 15)
      .put(12, 15, " ZEPH SEARCH has located     Occurences of the TEXT  ", 1, 15)
      .put(13, 15, " Press Enter to display the First Entry, Edit the    ", 1, 15)
      .put(14, 15, " Areas you wish to Change, then continue EDITING by  ", 1, 15)
      .put(15, 15, " choosing (N)ext to call up the next Entry.          ", 1, 15)
      .put(16, 15, "           Choose (Q) to Quit at any time.           ", 1, 15)
      .put(17, 15, "           First Position to EDIT :                  ", 1, 15)
      .put(12, 40, " 4 ", 12, 15)
      .put(17, 50, "  3 ", 12, 15);
  EXPECT_TRUE(sameScreen(screen(), expected));

  // Keys other than Enter and Q do nothing; Q goes to the main menu with the
  // file closed, Enter to the editor.
  term.type("1loco\rxNq");
  EXPECT_EQ(run(editDatabaseScreen), ScreenId::MainMenu);
  EXPECT_EQ(faulty.openFiles(), 0);
  term.type("1loco\r\r");
  EXPECT_EQ(run(editDatabaseScreen), std::nullopt);
  EXPECT_EQ(text(7, 24, 34), " The following Data May be Edited ");
  EXPECT_EQ(text(12, 14, 15), "LOCO SHED PLANS");
}

// Up to 50 entries are handed to the editor; the 51st match stops the scan
// and opens the help page on the limit, and nothing is edited.
TEST_F(EditTest, FiftyEntriesAtMost) {
  std::vector<TestEntry> entries;
  for (int i = 1; i <= 51; ++i) {
    entries.push_back({"95AprZK", "Water Tower " + std::to_string(i), "Gus Almeida", "Wood", ""});
    entries.push_back({"95AprZK", "Coaling Stage", "Irma Coloman", "Brass", ""});
  }
  const std::vector<TestEntry> fifty(entries.begin(), entries.end() - 2);
  writeDatabase(fifty);
  term.type("1tower\r\r");
  for (int i = 1; i <= 50; ++i) typeAt(i * 1000, "N");
  EXPECT_EQ(run(editDatabaseScreen), std::nullopt);
  EXPECT_EQ(found().size(), 0u) << "the search screen is back, its list emptied";
  EXPECT_EQ(text(5, 29, 12), " SEARCHING :");
  std::vector<std::string> shown;
  for (const auto& shot : term.shots)
    if (shot.screen.rowBytes(12).substr(13, 12) == "Water Tower ")
      shown.push_back(shot.screen.rowBytes(12).substr(13, 14));
  shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
  ASSERT_EQ(shown.size(), 50u) << "every entry found was shown";
  EXPECT_EQ(shown.back(), "Water Tower 50");

  writeDatabase(entries);
  term.type("1tower\r");
  EXPECT_EQ(run(editDatabaseScreen), ScreenId::Help);
  EXPECT_EQ(program.state.contextCode, Context{10});
  EXPECT_EQ(faulty.openFiles(), 0);
  EXPECT_EQ(dir.read("ZKRDB.DAT"), entryBytes(entries));
}

TEST_F(EditTest, NothingFound) {
  writeDatabase(kMatchEntries);
  // A longer text starts the screen over; the next showing of the choice
  // tells that nothing was found, once.
  term.type("1ave\r\rQloco rail\r");
  EXPECT_EQ(run(editDatabaseScreen), ScreenId::Edit);
  EXPECT_EQ(edit.searchResult, EditSearchResult::NotFound) << "not found, not a count of 0";
  EXPECT_EQ(faulty.openFiles(), 0);
  EXPECT_EQ(term.bells(), 0);
  EXPECT_EQ(run(editDatabaseScreen), std::nullopt);
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(text(11, 15, 53), "      Apparently your Search String was Not Found.   ");
  EXPECT_EQ(run(editDatabaseScreen), std::nullopt);
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(text(11, 15, 53), repeat(' ', 53));

  // A single letter only asks again, on the same open file; the message
  // waits for the next choice screen.
  term.type("1x\r");
  EXPECT_EQ(run(editDatabaseScreen), std::nullopt);
  EXPECT_EQ(edit.searchResult, EditSearchResult::NotFound);
  EXPECT_TRUE(editFileOpen());
  EXPECT_TRUE(sameScreen(screen(), searchScreen("ZKRDB.DAT")));
  EXPECT_EQ(run(editDatabaseScreen), std::nullopt);
  EXPECT_EQ(text(11, 15, 53), "      Apparently your Search String was Not Found.   ");
}

TEST_F(EditTest, CommandsInPlaceOfAnErrorText) {
  writeDatabase(kMatchEntries);
  struct Case {
    const char* name;
    std::string typed;
    ScreenId next;
    int16_t contextCode;
  };
  const Case cases[] = {
      {"H", "H", ScreenId::Help, 5},     {"SmallH", "h", ScreenId::Help, 5},
      {"Q", "Q", ScreenId::MainMenu, 0}, {"SmallQ", "q", ScreenId::MainMenu, 0},
      {"Empty", "", ScreenId::Help, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program.state.contextCode = Context{7};
    term.type("1" + c.typed + "\r");
    EXPECT_EQ(run(editDatabaseScreen), c.next);
    EXPECT_EQ(program.state.contextCode, Context{c.contextCode});
    EXPECT_EQ(faulty.openFiles(), 0);
  }
  // h with a blank after it is an error text: "Ida Marsh" and "With a kit
  // list" have it.
  term.type("1h \r");
  EXPECT_EQ(run(editDatabaseScreen), std::nullopt);
  EXPECT_EQ(found(), (std::vector<int16_t>{1, 2}));
}

// An empty error text: the refusal over the box, the bell, two seconds, and
// the editor help.
TEST_F(EditTest, EmptyErrorTextIsRefused) {
  writeDatabase(kMatchEntries);
  term.type("1\r");
  EXPECT_EQ(run(editDatabaseScreen), ScreenId::Help);
  EXPECT_EQ(term.bells(), 1);
  EXPECT_EQ(term.nowMs(), 2000);
  expectLines(screen(), {
                            {10, 27, "(", {kBox}},
                            {10, 28, " You Must Enter Something", {kRed}},
                            {10, 53, ")", {kBox}},
                        });
}

// A "*" on row 11 after every 30 records read, light red on light grey;
// once 28 marks fill columns 27 to 54 the row is wiped before the next.
TEST_F(EditTest, ProgressMarks) {
  struct Case {
    int records;
    std::string marks;  // row 11 from column 27, 30 cells
  };
  const Case cases[] = {
      {29, ""}, {30, "*"}, {120, "****"}, {840, repeat('*', 28)}, {841, ""}, {870, "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    std::vector<TestEntry> entries(static_cast<size_t>(c.records),
                                   {"95MayZK", "GP40 Detail Parts", "Alvin Dorsey", "", ""});
    entries[0].title = "Lettering Freight Cars";
    writeDatabase(entries);
    term.type("1freight\r");
    EXPECT_EQ(run(editDatabaseScreen), std::nullopt);
    EXPECT_EQ(found(), std::vector<int16_t>{1});
    std::vector<Attr> colours(30, kText);
    std::fill_n(colours.begin(), c.marks.size(), kMark);
    expectLines(screen(), {{11, 27, padTo(c.marks, 30), colours}});
  }
}

}  // namespace
}  // namespace zeph::test
