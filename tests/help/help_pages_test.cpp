// The help menu and the fourteen help pages, each compared cell by cell,
// characters and colours, with a golden screen file written out by hand:
// reached through the help menu, through the callers' context codes, and
// with an unaccepted key echoed after each page's prompt.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "golden_screen.h"
#include "support/program_fixture.h"
#include "support/screen_lines.h"

namespace zeph::test {
namespace {

const std::filesystem::path kGoldenDir =
    std::filesystem::path(ZEPH_SOURCE_DIR) / "tests" / "help" / "golden";

GoldenScreen golden(const std::string& name) {
  return loadGoldenScreen(kGoldenDir / (name + ".screen"));
}

class HelpScreenTest : public ProgramTest {
 protected:
  // Enters help with `code` as the caller's context code and `keys` typed,
  // and runs it until the keys are used up.
  void enterHelp(Context code, const std::string& keys) {
    program.state.contextCode = code;
    term.type(keys);
    ASSERT_FALSE(runFrom(ScreenId::Help)) << "the program ended";
  }
  void expectScreen(const GoldenScreen& want) {
    const std::string diff = compareWithGolden(screen(), want);
    EXPECT_TRUE(diff.empty()) << diff;
  }
};

// A screen painted cell by cell from a golden file.
Screen paint(const GoldenScreen& g) {
  Screen s;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const size_t r = static_cast<size_t>(row - 1), c = static_cast<size_t>(col - 1);
      s.setCell(row, col,
                Cell{static_cast<uint8_t>(g.text[r][c]), *golden::attrOf(g.colours[r][c])});
    }
  }
  if (g.cursor) s.setCursor(g.cursor->first, g.cursor->second);
  return s;
}

// The comparison itself: a screen that is the golden one agrees, and a
// changed character or colour is reported on its row with its column marked.
TEST(GoldenScreenTest, ReportsEveryDifferingCell) {
  const GoldenScreen want = golden("search_page");
  Screen same = paint(want);
  EXPECT_EQ(compareWithGolden(same, want), "");

  Screen changed = same;
  changed.setCell(7, 20, Cell{'X', changed.at(7, 20).attr});
  changed.setCell(12, 5, Cell{changed.at(12, 5).ch, Attr::make(15, 1)});
  changed.setCell(12, 6, Cell{changed.at(12, 6).ch, Attr::make(2, 3)});
  changed.setCursor(19, 56);
  const std::string report = compareWithGolden(changed, want);
  EXPECT_NE(report.find("row 07 text:\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\n            " + std::string(19, ' ') + "^\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("row 12 colours:\n"), std::string::npos) << report;
  EXPECT_NE(report.find("column 6 has 2 on 3"), std::string::npos) << report;
  EXPECT_NE(report.find("cursor: expected row 20 column 1, actual row 19 column 56"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("row 07 colours"), std::string::npos) << report;
}

// How a screen is reached: the caller's context code and the keys typed in
// help, and the golden file of the screen that waits at the end.
struct Route {
  const char* name;
  int16_t contextCode;
  const char* keys;
  const char* golden;
};

void PrintTo(const Route& route, std::ostream* os) {
  *os << route.name;
}

class HelpRouteTest : public HelpScreenTest, public ::testing::WithParamInterface<Route> {};

TEST_P(HelpRouteTest, ShowsItsGoldenScreen) {
  const Route& route = GetParam();
  SCOPED_TRACE(std::string("golden ") + route.golden);
  const GoldenScreen want = golden(route.golden);
  enterHelp(Context{route.contextCode}, route.keys);
  expectScreen(want);
}

// The help menu, and every page from its menu letter and by Enter through
// its topic.
INSTANTIATE_TEST_SUITE_P(
    ThroughTheMenu, HelpRouteTest,
    ::testing::Values(Route{"MenuFromTheMainMenu", 100, "", "help_menu"},
                      Route{"MenuWithNoCaller", 0, "", "help_menu"},
                      Route{"MenuForAnUnknownCode", 3, "", "help_menu"},
                      Route{"MenuRedrawnByEnter", 100, "\r", "help_menu"},
                      Route{"MenuIgnoresOtherKeys", 100, "x7\t", "help_menu"},
                      Route{"DataEntryIntro", 100, "D", "data_entry_intro"},
                      Route{"DataEntryPage1", 100, "d\r", "data_entry_page1"},
                      Route{"DataEntryPage2", 100, "D\r\r", "data_entry_page2"},
                      Route{"DataEntryPage3", 100, "D\r\r\r", "data_entry_page3"},
                      Route{"DataEntryTopicEndsAtTheMenu", 100, "D\r\r\r\r", "help_menu"},
                      Route{"SearchPage", 100, "S", "search_page"},
                      Route{"SearchPageEnterToTheMenu", 0, "s\r", "help_menu"},
                      Route{"FilesPage", 100, "f", "files_page"},
                      Route{"PrintPage", 100, "P", "print_page"},
                      Route{"EditorPage1", 100, "E", "editor_page1"},
                      Route{"EditorPage2", 100, "E\r", "editor_page2"},
                      Route{"EditorPage3", 100, "e\r\r", "editor_page3"},
                      Route{"EditorPage4", 100, "E\r\r\r", "editor_page4"},
                      Route{"CombinePage1", 100, "C", "combine_page1"},
                      Route{"CombinePage2", 100, "c\r", "combine_page2"},
                      Route{"CombineTopicEndsAtTheMenu", 100, "C\r\r", "help_menu"},
                      Route{"ViewPage", 100, "v", "view_page"}),
    [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

// The first page each caller's context code opens.
INSTANTIATE_TEST_SUITE_P(
    FromTheCallers, HelpRouteTest,
    ::testing::Values(
        Route{"DataEntry", 1, "", "data_entry_intro"},
        Route{"DataEntryOnToPage3", 1, "\r\r\r", "data_entry_page3"},
        Route{"SingleSearch", 2, "", "search_page"}, Route{"DoubleSearch", 23, "", "search_page"},
        Route{"PrintList", 4, "", "print_page"}, Route{"EditScreen", 5, "", "editor_page1"},
        Route{"ViewList", 7, "", "view_page"}, Route{"EditMatchLimit", 10, "", "editor_page4"},
        Route{"IssueCodeTooLong", 11, "", "data_entry_page2"},
        Route{"IssueCodeTooLongOnToPage3", 11, "\r", "data_entry_page3"}),
    [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

// Each page with the column its key echo starts at.
struct Echo {
  const char* golden;
  int16_t contextCode;
  const char* keys;
  int echoColumn;
};

void PrintTo(const Echo& echo, std::ostream* os) {
  *os << echo.golden;
}

class HelpEchoTest : public HelpScreenTest, public ::testing::WithParamInterface<Echo> {};

// A key no rule of the page takes stands right after the prompt, in yellow
// on blue; nothing else of the page changes.
TEST_P(HelpEchoTest, EchoesAnUnacceptedKeyAfterThePrompt) {
  const Echo& echo = GetParam();
  GoldenScreen want = golden(echo.golden);
  const size_t cell = static_cast<size_t>(echo.echoColumn - 1);
  ASSERT_EQ(want.text[18][cell], ' ') << "the golden page has no room for the echo";
  want.text[18][cell] = 'x';
  want.colours[18][cell] = 'Y';

  enterHelp(Context{echo.contextCode}, std::string(echo.keys) + "x");
  EXPECT_EQ(text(19, echo.echoColumn, 1), "x") << "the echo starts elsewhere";
  expectScreen(want);
}

INSTANTIATE_TEST_SUITE_P(
    EveryPage, HelpEchoTest,
    ::testing::Values(Echo{"data_entry_intro", 1, "", 58}, Echo{"data_entry_page1", 1, "\r", 58},
                      Echo{"data_entry_page2", 11, "", 58},
                      Echo{"data_entry_page3", 1, "\r\r\r", 60}, Echo{"search_page", 2, "", 56},
                      Echo{"files_page", 0, "F", 56}, Echo{"print_page", 4, "", 57},
                      Echo{"editor_page1", 5, "", 59}, Echo{"editor_page2", 5, "\r", 60},
                      Echo{"editor_page3", 5, "\r\r", 59}, Echo{"editor_page4", 10, "", 60},
                      Echo{"combine_page1", 0, "C", 57}, Echo{"combine_page2", 0, "C\r", 56},
                      Echo{"view_page", 7, "", 56}),
    [](const ::testing::TestParamInfo<Echo>& info) { return std::string(info.param.golden); });

// A key replaces the echo of the one before it.
TEST_F(HelpScreenTest, ALaterKeyReplacesTheEcho) {
  enterHelp(Context::SingleSearch, "xz");
  // The Search page's prompt ends with its second dot at column 55.
  EXPECT_EQ(text(19, 55, 3), ".z ");
}

// The highlighted words the golden files hold, told one by one so that a
// failure names the word and its place.

// Data entry page 3: the three light cyan numbers in the blanks of their
// lines and the white Q in the parentheses of row 16.
TEST_F(HelpScreenTest, DataEntryPage3HighlightsItsLimits) {
  enterHelp(Context::DataEntry, "\r\r\r");
  expectLines(screen(), {{11, 44, "than ", {kText}},
                         {11, 49, "30", {kCyan}},
                         {11, 51, " Characters", {kText}},
                         {15, 20, "Line 1: ", {kText}},
                         {15, 28, "78", {kCyan}},
                         {15, 43, "Line 2: ", {kText}},
                         {15, 51, "40", {kCyan}},
                         {16, 29, "(", {kText}},
                         {16, 30, "Q", {kWhite}},
                         {16, 31, ")", {kText}}});
}

// Editor page 3: the six white letters fill the six parentheses of row 9
// in the order I, M, T, A, 1, 2.
TEST_F(HelpScreenTest, EditorPage3FillsItsSixParentheses) {
  enterHelp(Context::Editor, "\r\r");
  const std::string letters = "IMTA12";
  std::vector<Line> cells;
  for (size_t i = 0; i < letters.size(); ++i) {
    const int col = 20 + 4 * static_cast<int>(i);
    cells.push_back({9, col - 1, "(", {kText}});
    cells.push_back({9, col, std::string(1, letters[i]), {kWhite}});
    cells.push_back({9, col + 1, ")", {kText}});
  }
  expectLines(screen(), cells);
}

}  // namespace
}  // namespace zeph::test
