// The single and the double string search screens: their texts and colours,
// the string shown while searching, Q and H in place of a string, and the
// refusal of an empty string.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/search.h"
#include "support/program_fixture.h"
#include "support/screen_lines.h"

namespace zeph::test {
namespace {

// In all three prompts 24 characters come before the first underscore. Drawn at column 15, each
// therefore has its field at column 39, where the tests expect the cursor. The 25 underscores
// equal the length of a string in the catalogue.
const std::string kSinglePrompt = " Enter Search Criteria (" + repeat('_', 25) + ")";
const std::string kPrompt1 = " Enter Search String 1:(" + repeat('_', 25) + ")";
const std::string kPrompt2 = " Enter Search String 2:(" + repeat('_', 25) + ")";
const std::string kShownBox = "(" + repeat('_', 30) + ")";

// Colours cell by cell: `base` everywhere, `other` from `from` for `count`
// cells, possibly several such spans.
std::vector<Attr> spans(size_t size, Attr base, Attr other, std::vector<std::pair<int, int>> at) {
  // The positions in `at` are offsets from the start of the text, not screen columns: offset 4 in
  // a text drawn at column 15 is column 19. A span that runs past the end makes at() throw, so a
  // wrong table fails loudly.
  std::vector<Attr> out(size, base);
  for (auto [from, count] : at)
    for (int i = 0; i < count; ++i) out.at(static_cast<size_t>(from + i)) = other;
  return out;
}

class SearchScreensTest : public SearchTest {
 protected:
  // The database must be in place even for tests that only look at the texts, because others in
  // this class go on to search it and check the recorded count.
  void SetUp() override {
    writeDatabase(sampleEntries());
    writeCatalogue(initialCatalogue());
  }
};

TEST_F(SearchScreensTest, SingleStringSearchScreenAsItAsksForTheString) {
  // No key has been typed, so the run ends as soon as the screen waits for input, and the terminal
  // is left showing the prompt.
  EXPECT_FALSE(runFrom(ScreenId::SingleStringSearch));
  const std::string example = "   `COLO' will return `COLO'rado `COLO'r `COLO'rful.";
  const std::string help = "       Enter (Q) to Quit or (H) for Help ";
  expectLines(screen(),
              {
                  {5, 30, " SINGLE STRING SEARCH ", {kRed}},
                  {8, 17, "   ZEPH Search will find ALL entries of your ", {kText}},
                  {9, 30, "    SEARCH STRING.", {kText}},
                  {10, 18, " Enter a A Minimum of Three (3) Letter String.", {kText}},
                  // COLO in black on light grey at columns 19, 38, 49 and 57.
                  {11, 15, example,
                   spans(example.size(), kText, kGreyBox, {{4, 4}, {23, 4}, {34, 4}, {42, 4}})},
                  {14, 15, kSinglePrompt, {kCyan}},
                  // Q at column 32 and H at column 47 in bright white.
                  {16, 18, help, spans(help.size(), kText, kWhite, {{14, 1}, {29, 1}})},
              });
  for (int row : {7, 12, 13, 15, 17, 18})
    EXPECT_EQ(text(row, 15, 53), repeat(' ', 53)) << "row " << row;
  // The example covers columns 15 to 66, so column 67 is the first one after it.
  EXPECT_EQ(text(11, 67, 1), " ") << "the example is 52 characters long";
  // The field is read at its first underscore, echoed in yellow on red.
  EXPECT_EQ(screen().row(), 14);
  EXPECT_EQ(screen().col(), 39);
  EXPECT_EQ(screen().colours(), kRed);
  EXPECT_EQ(term.bells(), 0);
}

TEST_F(SearchScreensTest, SingleSearchShowsTheStringUpperCasedWhileItSearches) {
  term.filming = true;
  // The spaces around the string appear in the echo on row 14, but they are gone from the box and
  // from the catalogue record. Only the box is in capitals; the record keeps the case as typed.
  term.type("  colou  \r");
  EXPECT_FALSE(runFrom(ScreenId::SingleStringSearch));
  const Screen* shot = lastShotWith(18, 30, " Entries Found ");
  ASSERT_NE(shot, nullptr);
  // The box is 32 characters wide: two brackets around 30 cells, of which " COLOU " takes 7 and
  // the underscores 23. The grey span starts behind the bracket and includes the spaces on both
  // sides of the word.
  const std::string shown = "( COLOU " + repeat('_', 23) + ")";
  expectLines(*shot, {
                         {14, 39, "  colou  ", {kRed}},  // the echo of the typed line
                         {16, 20, "ZEPHS. is seaching for ALL occurences of ", {kText}},
                         {17, 25, shown, spans(shown.size(), kText, kGreyBox, {{1, 7}})},
                         {18, 30, " Entries Found  3 ", {kRed}},
                     });
  // The help line began at column 18 and the new text begins at column 20, so these two cells
  // would keep the old colours or letters if they were not cleared.
  EXPECT_EQ(shot->rowBytes(16).substr(17, 2), "  ") << "the old help line is covered";
  EXPECT_EQ(text(2, 25, 27), " Contents of :INFOZK01.DAT ") << "the result is shown at once";
  EXPECT_EQ(catalogueRecordOf(1), catalogueRecord('Y', 1, "colou", "", 3));
}

TEST_F(SearchScreensTest, DoubleStringSearchScreenAsItAsksForTheFirstString) {
  EXPECT_FALSE(runFrom(ScreenId::DoubleStringSearch));
  const std::string heads = "    SEARCH STRING 1 AND SEARCH STRING 2";
  expectLines(screen(), {
                            {5, 30, " DOUBLE STRING SEARCH ", {kRed}},
                            {8, 17, "   ZEPH Search will find ONLY entries containing ", {kText}},
                            {9, 20, heads, spans(heads.size(), kText, kCyan, {{20, 3}})},
                            {11, 15, kPrompt1, {kCyan}},
                            {12, 15, kPrompt2, {kCyan}},
                            {15, 30, " Enter (H) for Help ", {kText}},
                            {17, 25, " Enter (Q) at any Prompt to Quit", {kText}},
                        });
  for (int row : {7, 10, 13, 14, 16, 18})
    EXPECT_EQ(text(row, 15, 53), repeat(' ', 53)) << "row " << row;
  EXPECT_EQ(screen().row(), 11);
  EXPECT_EQ(screen().col(), 39);
  EXPECT_EQ(screen().colours(), kRed);

  // The second string is read on row 12.
  term.type("colo\r");
  EXPECT_FALSE(runFrom(ScreenId::DoubleStringSearch));
  EXPECT_EQ(text(11, 39, 4), "colo");
  EXPECT_EQ(attr(11, 39), kRed);
  EXPECT_EQ(screen().row(), 12);
  EXPECT_EQ(screen().col(), 39);
  EXPECT_EQ(screen().colours(), kRed);
}

TEST_F(SearchScreensTest, DoubleSearchShowsBothStringsWhileItSearches) {
  term.filming = true;
  term.type("colo\rPart\r");
  // The film is needed here because the run goes on into the next screen; afterwards the terminal
  // no longer shows the search.
  EXPECT_FALSE(runFrom(ScreenId::DoubleStringSearch));
  const Screen* shot = lastShotWith(18, 30, " Entries Found ");
  ASSERT_NE(shot, nullptr);
  const std::string first = "( COLO " + repeat('_', 24) + ")";
  const std::string second = "( PART " + repeat('_', 24) + ")";
  expectLines(*shot, {
                         {14, 20, "ZEPHS. is seaching for ALL occurences of ", {kText}},
                         // The boxes cover the help and quit hints.
                         {15, 25, first, spans(first.size(), kText, kGreyBox, {{1, 6}})},
                         {16, 35, "**** AND ****", {kRed}},
                         {17, 25, second, spans(second.size(), kText, kGreyBox, {{1, 6}})},
                         {18, 30, " Entries Found  2 ", {kRed}},
                     });
  // The box ends at column 56. The cells from 57 to 67 must be blank, and the frame at column 68
  // must be left alone.
  EXPECT_EQ(shot->rowBytes(15).substr(56, 12), repeat(' ', 11) + "\xB3");
  EXPECT_EQ(catalogueRecordOf(1), catalogueRecord('Y', 1, "colo", "Part", 2));
}

// Q and H typed in place of a string, in either case.
struct CommandCase {
  const char* name;
  bool twoStrings;
  std::string keys;
  ScreenId next;
  int16_t contextCode;  // -1: not looked at
  bool searched;
  // Makes a failing test print the case's name instead of the raw bytes of the struct.
  friend void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }
};

class SearchCommandTest : public SearchTest, public ::testing::WithParamInterface<CommandCase> {
 protected:
  void SetUp() override {
    writeDatabase(sampleEntries());
    writeCatalogue(initialCatalogue());
  }
};

TEST_P(SearchCommandTest, LeadsToTheRightScreen) {
  const CommandCase& c = GetParam();
  // 7 is none of the codes that Q or H set here, so the cases that lead to a search can expect it
  // back and thereby show that searching leaves the context alone.
  program.state.contextCode = Context{7};
  term.type(c.keys);
  const ScreenId next =
      c.twoStrings ? doubleStringSearchScreen(program) : singleStringSearchScreen(program);
  EXPECT_EQ(next, c.next);
  if (c.contextCode >= 0) {
    EXPECT_EQ(program.state.contextCode, Context{c.contextCode});
  }
  // The result file shows whether a search was made, since it is created only when something is
  // found. The strings in the cases marked as searched must therefore occur in the sample entries.
  EXPECT_EQ(dir.exists("INFOZK01.DAT"), c.searched);
  if (!c.searched) {
    EXPECT_EQ(catalogue(), initialCatalogue());
    EXPECT_EQ(term.nowMs(), 0) << "no closing pause";
  }
  EXPECT_EQ(term.bells(), 0);
}

// Q and H count as commands only when they are the whole string, after spaces and quotes are taken
// off: "  q " quits, while "Quince" is searched for. A single other letter is searched too,
// although the screen asks for three. At the second prompt a command drops the first string, and
// nothing is searched.
INSTANTIATE_TEST_SUITE_P(
    Keys, SearchCommandTest,
    ::testing::Values(
        CommandCase{"SingleQ", false, "Q\r", ScreenId::MainMenu, -1, false},
        CommandCase{"SingleLowerQWithSpaces", false, "  q \r", ScreenId::MainMenu, -1, false},
        CommandCase{"SingleH", false, "H\r", ScreenId::Help, 2, false},
        CommandCase{"SingleLowerH", false, "h\r", ScreenId::Help, 2, false},
        CommandCase{"SingleQuotedQ", false, "\"q\"\r", ScreenId::MainMenu, -1, false},
        CommandCase{"SingleLongerThanQ", false, "Quince\r", ScreenId::SavedSearchList, 7, true},
        CommandCase{"SingleLongerThanH", false, "hale\r", ScreenId::SavedSearchList, 7, true},
        CommandCase{"SingleOneOtherLetter", false, "N\r", ScreenId::SavedSearchList, 7, true},
        CommandCase{"FirstQ", true, "Q\r", ScreenId::MainMenu, 0, false},
        CommandCase{"FirstLowerQ", true, "q\r", ScreenId::MainMenu, 0, false},
        CommandCase{"FirstH", true, "H\r", ScreenId::Help, 23, false},
        CommandCase{"FirstLowerH", true, "h\r", ScreenId::Help, 23, false},
        CommandCase{"SecondQ", true, "colo\rQ\r", ScreenId::MainMenu, 0, false},
        CommandCase{"SecondLowerQ", true, "colo\rq\r", ScreenId::MainMenu, 0, false},
        CommandCase{"SecondH", true, "colo\rH\r", ScreenId::Help, 23, false},
        CommandCase{"SecondLowerH", true, "colo\rh\r", ScreenId::Help, 23, false},
        CommandCase{"FirstLongerThanQ", true, "Quince\rtowers\r", ScreenId::SavedSearchList, 7,
                    true},
        CommandCase{"SecondLongerThanH", true, "colo\rHale\r", ScreenId::SavedSearchList, 7, true},
        CommandCase{"FirstOneOtherLetter", true, "N\rbrass\r", ScreenId::SavedSearchList, 7, true}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// An empty string (or one of spaces) is refused over the field for two
// seconds, then the field is drawn again and read again.
struct RefusalCase {
  const char* name;
  bool twoStrings;
  // For the second prompt this also holds the valid first string, so that the empty line is the
  // one refused.
  std::string before;  // typed at once: the refused line comes last
  int row;
  std::string later;  // typed after the refusal
  // The field as drawn again: its row, column and text in light cyan.
  int restoredRow;
  int restoredCol;
  std::string restored;
  // The strings expected in the catalogue record, which must come from the answers that were
  // accepted and not from the refused line.
  std::string recorded1, recorded2;
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class EmptyStringTest : public SearchTest, public ::testing::WithParamInterface<RefusalCase> {
 protected:
  void SetUp() override {
    writeDatabase(sampleEntries());
    writeCatalogue(initialCatalogue());
  }
};

TEST_P(EmptyStringTest, IsRefusedForTwoSecondsAndAskedAgain) {
  const RefusalCase& c = GetParam();
  term.filming = true;
  term.type(c.before);
  // The answer comes at 2500 ms, after the two seconds of the refusal, so it cannot be taken for a
  // key typed during the pause.
  typeAfter(2500, c.later);
  const ScreenId next =
      c.twoStrings ? doubleStringSearchScreen(program) : singleStringSearchScreen(program);
  EXPECT_EQ(next, ScreenId::SavedSearchList);
  EXPECT_EQ(term.bells(), 1);

  // The refusal as the pause shows it, from the moment the line was ended.
  const Screen* refusal = nullptr;
  const Screen* again = nullptr;
  for (const auto& shot : term.shots) {
    // Every picture at time 0 replaces the one before, so the last remains, which shows the
    // refusal and not the prompt or the echo that came earlier. At 2000 ms the first picture is
    // kept instead, before the new answer is echoed.
    if (shot.atMs == 0) refusal = &shot.screen;
    if (shot.atMs == 2000 && again == nullptr) again = &shot.screen;
  }
  ASSERT_NE(refusal, nullptr);
  ASSERT_NE(again, nullptr) << "the field is asked again once two seconds have passed";
  expectLines(*refusal, {{c.row, 39, "You Must Enter Something ", {kRed}}});
  expectLines(*again, {{c.restoredRow, c.restoredCol, c.restored, {kCyan}}});
  // The last three bytes, the count and the closing space, are left out because the number of
  // matches differs between the cases.
  EXPECT_EQ(catalogueRecordOf(1).substr(0, 63),
            catalogueRecord('Y', 1, c.recorded1, c.recorded2).substr(0, 63));
}

// After a refused first string both strings are typed again. After a refused second string only
// that one is typed, and only its field is redrawn, from the bracket at column 38 and not from the
// start of the prompt at column 15.
INSTANTIATE_TEST_SUITE_P(
    Prompts, EmptyStringTest,
    ::testing::Values(
        // The single field: 26 spaces over the message, then the whole
        // prompt line again.
        RefusalCase{"Single", false, "\r", 14, "colou\r", 14, 15, kSinglePrompt, "colou", ""},
        RefusalCase{"SingleSpaces", false, "    \r", 14, "colou\r", 14, 15, kSinglePrompt, "colou",
                    ""},
        RefusalCase{"SingleEmptyQuotes", false, "\"\"\r", 14, "colou\r", 14, 15, kSinglePrompt,
                    "colou", ""},
        // The first string: both prompt lines again.
        RefusalCase{"First", true, "\r", 11, "colo\rpart\r", 11, 15, kPrompt1, "colo", "part"},
        RefusalCase{"FirstSpaces", true, "  \r", 11, "colo\rpart\r", 11, 15, kPrompt1, "colo",
                    "part"},
        // The second string: its field again, the first string kept.
        RefusalCase{"Second", true, "colo\r\r", 12, "part\r", 12, 38, "(" + repeat('_', 25) + ")",
                    "colo", "part"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(SearchScreensTest, ARefusedSecondStringKeepsTheFirstOnTheScreen) {
  term.filming = true;
  term.type("colo\r\r");
  typeAfter(2500, "part\r");
  EXPECT_EQ(doubleStringSearchScreen(program), ScreenId::SavedSearchList);
  const Screen* again = nullptr;
  for (const auto& shot : term.shots)
    if (shot.atMs == 2000 && again == nullptr) again = &shot.screen;
  ASSERT_NE(again, nullptr);
  // Columns 39 to 64 are the 25 cells of the first field and its closing bracket: 4 letters, 21
  // underscores left from the prompt, and the bracket. A redraw of both prompt lines, as after a
  // refused first string, would have wiped the letters.
  EXPECT_EQ(again->rowBytes(11).substr(38, 26), "colo" + repeat('_', 21) + ")");
  // The cursor is back at the start of the second field, so the next line typed answers the second
  // prompt and not the first.
  EXPECT_EQ(again->row(), 12);
  EXPECT_EQ(again->col(), 39);
}

}  // namespace
}  // namespace zeph::test
