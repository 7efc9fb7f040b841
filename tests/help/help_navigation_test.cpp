// Getting around help: the page each caller opens, where Q leads from every
// page, Enter through a topic and back to the help menu, the help menu's
// choices, the echo of a key after each page's prompt, and the edit screen's
// file closed before help opens.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "help/help.h"
#include "support/program_fixture.h"
#include "support/screen_lines.h"

namespace zeph::test {
namespace {

// A heading on row 5: where it starts and its exact text.
struct Heading {
  int col;
  std::string text;
};

// The help menu and the pages, by their titles.
const Heading kHelpMenu{30, " ZEPH SEARCH HELP MENU "};
const Heading kDataEntryIntro{30, " Data Entry Help Intro.  "};
const Heading kDataEntry1{29, " Help - Data Entry Page 1 "};
const Heading kDataEntry2{28, "  Help Data Entry Page 2  "};
const Heading kDataEntry3{28, "  Help Data Entry Page 3  "};
const Heading kSearchPage{30, "  SEARCH Database Help  "};
const Heading kFilesPage{30, "     Files Created      "};
const Heading kPrintPage{30, "       Print Help       "};
const Heading kEditor1{30, " Help - Editor Page 1 "};
const Heading kEditor2{30, " Help - Editor Page 2 "};
const Heading kEditor3{30, " Help - Editor Page 3 "};
const Heading kEditor4{30, " Help - Editor Page 4 "};
const Heading kCombine1{27, " Help - Combine File Page 1 "};
const Heading kCombine2{27, " Help - Combine File Page 2 "};
const Heading kViewPage{27, " Help - View Files Command  "};

// The screens help hands over to.
const Heading kMainMenu{30, " ZEPH SEARCH MAIN MENU "};
const Heading kSingleSearch{30, " SINGLE STRING SEARCH "};
const Heading kDoubleSearch{30, " DOUBLE STRING SEARCH "};
const Heading kViewList{27, " VIEW PREVIOUS SEARCH FILES "};
const Heading kPrintList{26, " Print Previous Searched Files "};
const Heading kDataEntry{29, " ZEPH SEARCH DATA ENTRY "};
const Heading kEditScreen{29, " ZEPH SEARCH EDIT DATA "};

class HelpTest : public SearchTest {
 protected:
  HelpTest() {
    writeDatabase(kEntries);
    writeCatalogue(initialCatalogue());
  }

  // Help alone, entered with `code`: the screen it hands over to, or
  // nothing when the keys ran out first.
  std::optional<ScreenId> help(int16_t code, const std::string& keys) {
    program.state.contextCode = Context{code};
    term.type(keys);
    return run(showHelp);
  }
  // The whole program from `first` through the hub, until the keys run out.
  void runFrom(ScreenId first, const std::string& keys) {
    term.type(keys);
    EXPECT_FALSE(ProgramTest::runFrom(first)) << "the program ended";
  }

  ::testing::AssertionResult shows(const Heading& heading) const {
    const std::string shown = text(5, heading.col, static_cast<int>(heading.text.size()));
    if (shown == heading.text) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "row 5 shows [" << screen().rowBytes(5) << "]";
  }

  const std::vector<TestEntry> kEntries = {
      {"95JanZK", "Colour Light Signals", "Bram Oduya", "Wiring heads", "Circuit"},
      {"95FebZK", "Colorado Passes", "Edwin Tarrow", "Switchbacks", "Track plan"},
  };
};

// Every screen that offers help, through the whole program from the main
// menu: the code it sets, the page help opens first, and where Q leads.
TEST_F(HelpTest, EveryCallerGetsItsPageAndQLeadsWhereItBelongs) {
  struct Case {
    const char* caller;
    std::string keys;  // from the main menu to help
    int16_t code;
    Heading firstPage;
    Heading afterQ;
    std::optional<ListMode> listMode;  // after Q (none: as it was)
    int16_t codeThere;                 // the code the screen after Q sets for itself
  };
  const Case cases[] = {
      {"MainMenu", "h", 100, kHelpMenu, kMainMenu, std::nullopt, 0},
      {"DataEntry", "59\r", 1, kDataEntryIntro, kDataEntry, std::nullopt, 0},
      {"SingleSearch", "1H\r", 2, kSearchPage, kSingleSearch, std::nullopt, 0},
      {"DoubleSearchFirstString", "2h\r", 23, kSearchPage, kDoubleSearch, std::nullopt, 0},
      {"DoubleSearchSecondString", "2colo\rH\r", 23, kSearchPage, kDoubleSearch, std::nullopt, 0},
      {"PrintList", "4h", 4, kPrintPage, kPrintList, ListMode::Print, 4},
      {"ViewList", "3H", 7, kViewPage, kViewList, ListMode::View, 7},
      {"EditChoice", "6H", 5, kEditor1, kEditScreen, std::nullopt, 0},
      {"EditSearch", "61H\r", 5, kEditor1, kEditScreen, std::nullopt, 0},
      {"EntryEditor", "61colo\r\rH", 5, kEditor1, kEditScreen, std::nullopt, 0},
      {"IssueCodeTooLong", "61colo\r\rM95February\r", 11, kDataEntry2, kMainMenu, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller);
    // The list starts in the other mode, so that a mode after Q is one set.
    const ListMode before = c.listMode == ListMode::Print ? ListMode::View : ListMode::Print;
    program.state.listMode = before;
    runFrom(ScreenId::MainMenu, c.keys);
    EXPECT_EQ(program.state.contextCode, Context{c.code});
    EXPECT_TRUE(shows(c.firstPage));
    runFrom(ScreenId::Help, "q");
    EXPECT_TRUE(shows(c.afterQ));
    EXPECT_EQ(program.state.listMode, c.listMode.value_or(before));
    EXPECT_EQ(program.state.contextCode, Context{c.codeThere});
    EXPECT_EQ(faulty.openFiles(), 0);
  }
}

// The edit search that finds more than 50 entries opens the page on the
// limit, whose Q goes back to the edit screen.
TEST_F(HelpTest, TheEditSearchLimitOpensEditorPage4AndQGoesBackToEdit) {
  std::vector<TestEntry> many;
  for (int i = 1; i <= 51; ++i) many.push_back({"95AprZK", "Water Tower", "Irma", "Brass", ""});
  writeEntries(dir, "ZKRDB.DAT", many);
  term.filming = true;
  runFrom(ScreenId::MainMenu, "61tower\r");
  EXPECT_EQ(program.state.contextCode, Context{10});
  EXPECT_TRUE(shows(kEditor4));
  EXPECT_EQ(openFilesAtTheLastPicture(), 0) << "the edit file is closed before help";
  runFrom(ScreenId::Help, "Q");
  EXPECT_TRUE(shows(kEditScreen));
  EXPECT_EQ(program.state.contextCode, Context{0});
}

// Ways through help and out again, key by key from the main menu.
TEST_F(HelpTest, JourneysThroughHelpFromTheMainMenu) {
  struct Case {
    const char* name;
    std::string keys;
    Heading endsOn;
  };
  const Case cases[] = {
      // The main menu's code stays with the page chosen on the help menu.
      {"MenuThenSearchPage", "HSQ", kMainMenu},
      // Enter on the search page makes the code 0: the search is not
      // called back.
      {"DoubleSearchThenEnter", "2H\r\r", kHelpMenu},
      {"DoubleSearchEnterThenSearchPage", "2H\r\rSQ", kMainMenu},
      {"SingleSearchEnterQuitsHelp", "1H\r\rq", kMainMenu},
      // The editor pages with the edit screen's code: only the first three
      // lead back to it.
      {"EditorPage3", "6H\r\rq", kEditScreen},
      {"EditorPage4", "6H\r\r\rQ", kMainMenu},
      {"EditorTopicDone", "6H\r\r\r\r", kHelpMenu},
      // The data entry pages all lead back to data entry.
      {"DataEntryPage1", "59\r\rq", kDataEntry},
      {"DataEntryPage3", "59\r\r\r\rQ", kDataEntry},
      {"DataEntryTopicDone", "59\r\r\r\r\r", kHelpMenu},
      {"DataEntryTopicDoneThenQ", "59\r\r\r\r\rq", kMainMenu},
      // Data entry page 2 for a long issue code, and page 3 after it.
      {"IssueCodePage3", "61colo\r\rM95February\r\rq", kMainMenu},
      // The print page chosen on the help menu: Q is not the list's.
      {"PrintPageFromMenu", "hpq", kMainMenu},
      {"PrintListEnterThenPrintPage", "4h\rpq", kMainMenu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runFrom(ScreenId::MainMenu, c.keys);
    EXPECT_TRUE(shows(c.endsOn));
    EXPECT_EQ(term.pending(), 0u);
  }
}

// Q and Enter on every page, entered with the code of each caller or of
// the help menu.
TEST_F(HelpTest, PageRules) {
  struct Case {
    int16_t code;
    std::string enters;  // Enter keys before Q
    Heading page;        // where Q is typed
    ScreenId afterQ;
  };
  const Case cases[] = {
      {1, "", kDataEntryIntro, ScreenId::DataEntry},
      {1, "\r", kDataEntry1, ScreenId::DataEntry},
      {1, "\r\r", kDataEntry2, ScreenId::DataEntry},
      {1, "\r\r\r", kDataEntry3, ScreenId::DataEntry},
      {11, "", kDataEntry2, ScreenId::MainMenu},
      {11, "\r", kDataEntry3, ScreenId::MainMenu},
      {2, "", kSearchPage, ScreenId::SingleStringSearch},
      {23, "", kSearchPage, ScreenId::DoubleStringSearch},
      {4, "", kPrintPage, ScreenId::SavedSearchList},
      {7, "", kViewPage, ScreenId::SavedSearchList},
      {5, "", kEditor1, ScreenId::Edit},
      {5, "\r", kEditor2, ScreenId::Edit},
      {5, "\r\r", kEditor3, ScreenId::Edit},
      {5, "\r\r\r", kEditor4, ScreenId::MainMenu},
      {10, "", kEditor4, ScreenId::Edit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " after " + std::to_string(c.enters.size()) + " Enter");
    EXPECT_EQ(help(c.code, c.enters), std::nullopt);
    EXPECT_TRUE(shows(c.page));
    EXPECT_EQ(program.state.contextCode, Context{c.code}) << "Enter within a topic keeps the code";
    EXPECT_EQ(help(c.code, c.enters + "q"), c.afterQ);
    EXPECT_EQ(program.state.contextCode, Context{0});
  }
}

// The print page's Q sets the list back to print mode; the view page's
// leaves the mode as it is.
TEST_F(HelpTest, ListModeAfterTheListsPages) {
  program.state.listMode = ListMode::View;
  EXPECT_EQ(help(4, "Q"), ScreenId::SavedSearchList);
  EXPECT_EQ(program.state.listMode, ListMode::Print);
  EXPECT_EQ(help(7, "Q"), ScreenId::SavedSearchList);
  EXPECT_EQ(program.state.listMode, ListMode::Print);
  program.state.listMode = ListMode::View;
  EXPECT_EQ(help(7, "Q"), ScreenId::SavedSearchList);
  EXPECT_EQ(program.state.listMode, ListMode::View);
}

// Enter on the last page of every topic opens the help menu with code 0,
// whichever code the topic was opened with; the menu's Q then leads to the
// main menu.
TEST_F(HelpTest, EnterOnATopicsLastPageOpensTheMenu) {
  struct Case {
    int16_t code;
    std::string keys;
  };
  const Case cases[] = {
      {1, "\r\r\r\r"}, {11, "\r\r"},    {2, "\r"},  {23, "\r"},         {4, "\r"},
      {7, "\r"},       {5, "\r\r\r\r"}, {10, "\r"}, {100, "F\r"},       {100, "C\r\r"},
      {0, "S\r"},      {0, "P\r"},      {0, "V\r"}, {100, "d\r\r\r\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.keys);
    EXPECT_EQ(help(c.code, c.keys), std::nullopt);
    EXPECT_TRUE(shows(kHelpMenu));
    EXPECT_EQ(program.state.contextCode, Context{0});
    EXPECT_EQ(help(static_cast<int16_t>(program.state.contextCode), "q"), ScreenId::MainMenu);
  }
}

// Codes that ask for no page open the menu.  There Enter only draws it again
// with the code kept, and nothing else but a choice does anything: no key is
// echoed.
TEST_F(HelpTest, TheMenuKeepsItsCodeAndIgnoresOtherKeys) {
  for (int16_t code : {0, 3, 100, -1}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(help(code, ""), std::nullopt);
    EXPECT_TRUE(shows(kHelpMenu));
    const Screen before = console.screen();
    for (const Key& key : {keys::kEnter, Key("x"), Key("9"), keys::kCtrlC, keys::kEscape,
                           keys::scan(keys::kF1), Key("\r"), Key(" ")})
      term.key(key);
    EXPECT_EQ(help(code, ""), std::nullopt);
    EXPECT_EQ(term.pending(), 0u);
    EXPECT_EQ(program.state.contextCode, Context{code});
    for (int row = 1; row <= 25; ++row)
      EXPECT_EQ(console.screen().rowBytes(row), before.rowBytes(row)) << "row " << row;
    EXPECT_EQ(help(code, "Q"), ScreenId::MainMenu);
    EXPECT_EQ(program.state.contextCode, Context{0});
  }
}

TEST_F(HelpTest, TheMenuOpensTheFirstPageOfEachTopic) {
  struct Case {
    char key;
    Heading page;
  };
  const Case cases[] = {{'D', kDataEntryIntro}, {'S', kSearchPage}, {'F', kFilesPage},
                        {'P', kPrintPage},      {'E', kEditor1},    {'C', kCombine1},
                        {'V', kViewPage}};
  for (const Case& c : cases) {
    for (char key : {c.key, static_cast<char>(c.key - 'A' + 'a')}) {
      SCOPED_TRACE(std::string(1, key));
      EXPECT_EQ(help(100, std::string(1, key)), std::nullopt);
      EXPECT_TRUE(shows(c.page));
      EXPECT_EQ(program.state.contextCode, Context{100});
    }
  }
}

// Every page opened from the help menu: a key that leads nowhere is shown
// right after the page's prompt, the page stays, the next key replaces the
// echo, and Q leads to the main menu.
TEST_F(HelpTest, AnUnacceptedKeyIsEchoedRightAfterEachPrompt) {
  struct Case {
    std::string keys;  // from the help menu
    Heading page;
    int echoCol;
  };
  const Case cases[] = {
      {"D", kDataEntryIntro, 58},   {"D\r", kDataEntry1, 58},  {"D\r\r", kDataEntry2, 58},
      {"D\r\r\r", kDataEntry3, 60}, {"S", kSearchPage, 56},    {"F", kFilesPage, 56},
      {"P", kPrintPage, 57},        {"E", kEditor1, 59},       {"E\r", kEditor2, 60},
      {"E\r\r", kEditor3, 59},      {"E\r\r\r", kEditor4, 60}, {"C", kCombine1, 57},
      {"C\r", kCombine2, 56},       {"V", kViewPage, 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(help(100, c.keys + "x"), std::nullopt);
    EXPECT_TRUE(shows(c.page));
    EXPECT_EQ(text(19, c.echoCol - 2, 4), "..x ");
    EXPECT_EQ(console.screen().at(19, c.echoCol).attr, kText);
    EXPECT_EQ(help(100, c.keys + "x7"), std::nullopt);
    EXPECT_EQ(text(19, c.echoCol - 2, 4), "..7 ");
    EXPECT_EQ(help(100, c.keys + "xq"), ScreenId::MainMenu);
    EXPECT_EQ(program.state.contextCode, Context{0});
  }
}

// Any other key is echoed as the main menu echoes it, Ctrl-C too, and the
// echo stays while no key comes.
TEST_F(HelpTest, OtherKeysOnAPageAreEchoedAndTheEchoStays) {
  for (const Key& key : {keys::kCtrlC, keys::kEscape, keys::kTab, Key("H"), Key("\x82")}) {
    SCOPED_TRACE(static_cast<int>(static_cast<uint8_t>(key[0])));
    term.key(key);
    EXPECT_EQ(help(2, ""), std::nullopt);
    EXPECT_TRUE(shows(kSearchPage));
    EXPECT_EQ(text(19, 56, 1), key);
  }
  // An extended key is written as its two bytes.
  term.key(keys::scan(keys::kF1));
  EXPECT_EQ(help(2, ""), std::nullopt);
  EXPECT_EQ(text(19, 56, 2), keys::scan(keys::kF1));

  // Passes without a key keep the echo: it is still there when Q comes a
  // second later.
  term.type("x");
  term.keyAfter(1000, "q");
  const int presents = term.presents();
  EXPECT_EQ(help(7, ""), ScreenId::SavedSearchList);
  EXPECT_GT(term.presents() - presents, 2) << "several passes without a key";
  EXPECT_EQ(text(19, 56, 1), "x");
}

// Each page starts with an empty echo: neither the key that opened it nor a
// key typed on an earlier page is shown.
TEST_F(HelpTest, EachPageStartsWithAnEmptyEcho) {
  EXPECT_EQ(help(1, "\r"), std::nullopt);
  EXPECT_TRUE(shows(kDataEntry1));
  EXPECT_EQ(text(19, 56, 3), ".. ");
  EXPECT_EQ(help(2, "x\rs"), std::nullopt);
  EXPECT_TRUE(shows(kSearchPage));
  EXPECT_EQ(text(19, 54, 3), ".. ");
}

// The edit screen's file is closed before help opens, whichever way the
// edit screen hands over to it, so that the edit screen, when help leads
// back to it, or any later screen can open it again.
TEST_F(HelpTest, TheEditFileIsClosedBeforeHelpOpens) {
  struct Case {
    const char* name;
    std::string keys;  // from the main menu to help
    Heading page;
    std::string inHelp;
    Heading after;
  };
  const Case cases[] = {
      {"ChoiceH", "6H", kEditor1, "\rq", kEditScreen},
      {"SearchH", "61h\r", kEditor1, "q", kEditScreen},
      {"EmptyErrorText", "61\r", kEditor1, "\r\r\rq", kMainMenu},
      {"EditorH", "61colo\r\rH", kEditor1, "q", kEditScreen},
      {"IssueCodeTooLong", "61colo\r\rM95February\r", kDataEntry2, "q", kMainMenu},
  };
  term.filming = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runFrom(ScreenId::MainMenu, c.keys);
    EXPECT_TRUE(shows(c.page));
    EXPECT_EQ(openFilesAtTheLastPicture(), 0);
    runFrom(ScreenId::Help, c.inHelp);
    EXPECT_TRUE(shows(c.after));
    EXPECT_EQ(faulty.openFiles(), 0);
    runFrom(ScreenId::Edit, "1");
    EXPECT_TRUE(shows(Heading{29, " SEARCHING :"}));
    EXPECT_EQ(openFilesAtTheLastPicture(), 1) << "the edit screen opens its file again";
  }
}

}  // namespace
}  // namespace zeph::test
