// The " ERROR IN SEARCH " screen: the "Maximum Saved Files" warning when all
// eight result slots are taken, with the rotation that follows it, and the
// not-found screen with its centred search strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/search.h"
#include "support/program_fixture.h"
#include "support/screen_lines.h"

namespace zeph::test {
namespace {

// Shifts only ASCII a to z and leaves other bytes, code page characters included, as they are; it
// does not depend on the locale.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// A body row of the frame: 13 blanks, the side, 53 blanks, the side, 12 blanks.
std::string frameRow() {
  // The parts add up to 80 columns, with the sides in columns 14 and 68, so the result can be
  // compared with a whole screen row.
  return repeat(' ', 13) + "\xB3" + repeat(' ', 53) + "\xB3" + repeat(' ', 12);
}

// The column counts from 1, as on the screen. As many bytes are replaced as are written, so the
// row stays 80 long, provided the text ends by column 80; beyond that the string would grow and no
// comparison with a screen row could match.
void overlay(std::string& row, int col, const std::string& text) {
  row.replace(static_cast<size_t>(col - 1), text.size(), text);
}

// Eight slots in use, each with its own old search, and their files.  Bytes
// that a rewrite of whole records would lose are spread over them: a flag
// "y", odd count padding, text in string 2.
class FullCatalogueTest : public SearchTest {
 protected:
  // Some tests call this again between cases, because a case that frees the slots leaves the
  // catalogue no longer full. It restores the files only: the terminal and the program state carry
  // over.
  void SetUp() override {
    writeDatabase(sampleEntries());
    std::string cat;
    for (int slot = 1; slot <= 8; ++slot) {
      std::string record =
          catalogueRecord(slot == 4 ? 'y' : 'Y', slot, "Old search " + std::to_string(slot),
                          slot % 2 == 0 ? "and more" : "", slot);
      // Byte 65 is the last of the 66-byte record. It must still be there after the slot is freed,
      // which shows that only the flag was written.
      if (slot == 6) record[65] = '!';
      cat += record;
      // Each slot's file gets a different sample entry, so a file that was overwritten or swapped
      // with another shows up in the comparison.
      dir.write(resultName(slot), sampleEntries()[static_cast<size_t>(slot)].bytes());
    }
    writeCatalogue(cat);
    // Kept as the reference from which the tests derive the expected catalogue.
    full = cat;
  }
  static std::string resultName(int slot) { return "INFOZK0" + std::to_string(slot) + ".DAT"; }
  // Calls the screen function directly, so a test sees which screen it names next without that
  // screen being run.
  ScreenId openScreen(bool twoStrings) {
    return twoStrings ? doubleStringSearchScreen(program) : singleStringSearchScreen(program);
  }
  std::string full;
};

TEST_F(FullCatalogueTest, TheWarningIsShownBeforeEitherSearchScreenIsDrawn) {
  for (bool twoStrings : {false, true}) {
    SCOPED_TRACE(twoStrings ? "double" : "single");
    term.filming = true;
    // Both passes share one terminal; without this the second would search the first one's shots
    // as well. The bells are compared as a difference for the same reason.
    term.shots.clear();
    const int bellsBefore = term.bells();
    // No key is typed, so the run stops while the warning still waits and its screen can be
    // examined.
    EXPECT_FALSE(runFrom(twoStrings ? ScreenId::DoubleStringSearch : ScreenId::SingleStringSearch));
    EXPECT_EQ(term.bells() - bellsBefore, 1);
    expectLines(screen(),
                {
                    {5, 33, " ERROR IN SEARCH ", {kRed}},
                    {7, 31, " Maximum Saved Files ", {kRed}},
                    {9, 16, " You currently have 8 Previously saved Info Files.", {kText}},
                    {10, 16, " The program will begin creating New INFO files ", {kText}},
                    {11, 16, " with this SEARCH. The new Information will begin to", {kText}},
                    {12, 16, " Overwrite the Older files, beginning with    ", {kText}},
                    {13, 16, " INFOZK01.DAT/INFOZK02.DAT etc.                    ", {kText}},
                    {15, 16, " You may Quit this Function now and review the     ", {kText}},
                    {16, 16, " previous SEARCH Files, or Press Enter to Continue.", {kText}},
                    {17, 16, repeat(' ', 51), {kText}},
                    {19, 25, "  Press Enter to Continue (Q) to Quit", {kText}},
                });
    // The whole row is compared, not just the prompt: the text fills columns 25 to 61, and
    // anything written after it would damage the blanks up to the side in column 68.
    EXPECT_EQ(screen().rowBytes(19), [] {
      std::string row = frameRow();
      overlay(row, 25, "  Press Enter to Continue (Q) to Quit");
      return row;
    }()) << "nothing more on row 19, the frame's right edge kept";
    EXPECT_EQ(text(14, 15, 53), repeat(' ', 53));
    EXPECT_EQ(text(18, 15, 53), repeat(' ', 53));
    EXPECT_EQ(text(20, 1, 13), repeat(' ', 13)) << "the empty line end writes nothing";
    // The final screen cannot show what was drawn and then replaced, so the filmed ones are
    // searched. "STRING SEARCH" is part of both search headings but not of " ERROR IN SEARCH ", so
    // one pattern serves both passes.
    for (const auto& shot : term.shots) {
      EXPECT_EQ(shot.screen.rowBytes(5).find("STRING SEARCH"), std::string::npos)
          << "the search screen was drawn first";
    }
  }
  // Showing the warning must write nothing; slots may be freed only once Enter is pressed.
  EXPECT_EQ(catalogue(), full);
}

TEST_F(FullCatalogueTest, QuittingTheWarningChangesNothingAndLeadsToTheMenu) {
  const auto before = filesOf(dir);
  struct Case {
    const char* name;
    bool twoStrings;
    std::vector<Key> keys;  // the last one quits; the ones before are ignored
  };
  // The cases run one after another without a new SetUp. That works only because quitting leaves
  // the catalogue full, so the next case meets the warning again.
  const Case cases[] = {
      {"SingleQ", false, {"Q"}},
      {"SingleLowerQAfterOtherKeys", false, {"x", " ", keys::kEscape, keys::scan(keys::kUp), "q"}},
      {"DoubleQ", true, {"Q"}},
      {"DoubleLowerQAfterOtherKeys", true, {"n", "1", keys::scan(keys::kF1), "q"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Key& k : c.keys) term.key(k);
    EXPECT_EQ(openScreen(c.twoStrings), ScreenId::MainMenu);
    // Nothing left over means that the ignored keys were read and that the warning did not end
    // before the final Q.
    EXPECT_EQ(term.pending(), 0u);
    EXPECT_EQ(filesOf(dir), before);
  }
  // Through the hub the main menu follows.
  term.type("Q");
  // The single Q is used up by the warning. Were it to reach the menu as well, the program would
  // end there instead of waiting with the menu shown.
  EXPECT_FALSE(runFrom(ScreenId::SingleStringSearch));
  EXPECT_EQ(text(5, 30, 23), " ZEPH SEARCH MAIN MENU ");
  EXPECT_EQ(filesOf(dir), before);
}

TEST_F(FullCatalogueTest, EnterFreesEverySlotAndTheNextSearchTakesSlot1) {
  struct Case {
    const char* name;
    bool twoStrings;
    std::string keys;
    std::string string1, string2;
    std::vector<int> found;
  };
  // The first Enter in the keys answers the warning and the rest fills in the search. The numbers
  // index sampleEntries(): "colou" matches three entries, and of those only 13 also holds "chart".
  const Case cases[] = {
      {"Single", false, "\rcolou\r", "colou", "", {5, 6, 13}},
      {"Double", true, "\rcolou\rchart\r", "colou", "chart", {13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before has freed the slots, so the full catalogue must be written again or no
    // warning would appear.
    SetUp();
    term.filming = true;
    term.shots.clear();
    term.type(c.keys);
    EXPECT_EQ(openScreen(c.twoStrings), ScreenId::SavedSearchList);

    std::vector<TestEntry> expected;
    for (int i : c.found) expected.push_back(sampleEntries()[static_cast<size_t>(i)]);
    // The old file of slot 1 must be replaced, not appended to: exactly the found entries remain,
    // in database order.
    EXPECT_EQ(dir.read("INFOZK01.DAT"), entryBytes(expected));
    EXPECT_EQ(catalogueRecordOf(1),
              catalogueRecord('Y', 1, c.string1, c.string2, static_cast<int>(c.found.size())));
    for (int slot = 2; slot <= 8; ++slot) {
      // A freed slot differs from the old record in byte 0 alone. Slot 4 goes from "y" to "N", and
      // slot 6 keeps its "!" in the last byte.
      std::string old = recordOf(full, slot, 66);
      old[0] = 'N';
      EXPECT_EQ(catalogueRecordOf(slot), old) << "slot " << slot;
      // Freeing a slot does not delete its result file; the contents stay until a later search
      // takes that slot.
      EXPECT_EQ(dir.read(resultName(slot)), sampleEntries()[static_cast<size_t>(slot)].bytes());
    }
    // Records are rewritten in place, so the catalogue neither grows nor shrinks.
    EXPECT_EQ(catalogue().size(), 8u * 66);
    EXPECT_EQ(program.state.resultFileName, "INFOZK01.DAT");
    // The search screen was drawn once the warning had gone.
    EXPECT_NE(
        lastShotWith(5, 30, c.twoStrings ? " DOUBLE STRING SEARCH " : " SINGLE STRING SEARCH "),
        nullptr);
  }
}

// The warning tells the search screen that asked for it how it ended, and
// leaves the context for help as it was.
TEST_F(FullCatalogueTest, TheWarningReturnsItsOutcome) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    WarningOutcome outcome;
    bool freed;
  };
  const Case cases[] = {
      {"Quit", {"x", keys::kEscape, "q"}, WarningOutcome::Quit, false},
      {"Enter", {"n", keys::scan(keys::kF1), keys::kEnter}, WarningOutcome::SlotsFreed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Set by hand because the warning is called here without the search screen around it; a value
    // other than the menu's 0 makes a reset visible.
    program.state.contextCode = Context::SingleSearch;
    for (const Key& k : c.keys) term.key(k);
    EXPECT_EQ(maximumSavedFilesWarning(program), c.outcome);
    EXPECT_EQ(term.pending(), 0u);
    EXPECT_EQ(program.state.contextCode, Context::SingleSearch);
    std::string freed = full;
    // The flags are the first byte of each record, at offsets 0, 66, 132 and so on up to 462.
    for (int slot = 0; slot < 8; ++slot) freed[static_cast<size_t>(slot) * 66] = 'N';
    EXPECT_EQ(catalogue(), c.freed ? freed : full);
  }
}

TEST_F(FullCatalogueTest, AfterFreeingASearchThatFindsNothingShowsTheNotFoundFace) {
  // The first Enter passes the warning, the second ends the search string. The one that answers
  // the not-found screen comes later, on the terminal's own clock.
  term.type("\rwxyz\r");
  typeAfter(5000, "\r");
  term.filming = true;
  EXPECT_EQ(singleStringSearchScreen(program), ScreenId::MainMenu);
  EXPECT_NE(lastShotWith(9, 16, "                  Was Not Found. "), nullptr);
  EXPECT_EQ(term.bells(), 1) << "the warning's bell only";
  std::string freed = full;
  for (int slot = 0; slot < 8; ++slot) freed[static_cast<size_t>(slot) * 66] = 'N';
  // A search without a match takes no slot: slot 1 stays "N" and still carries its old search
  // strings.
  EXPECT_EQ(catalogue(), freed);
  for (int slot = 1; slot <= 8; ++slot)
    EXPECT_EQ(dir.read(resultName(slot)), sampleEntries()[static_cast<size_t>(slot)].bytes());
}

TEST_F(SearchTest, TheFirstSlotFlaggedNInEitherCaseIsTaken) {
  writeDatabase(sampleEntries());
  struct Case {
    const char* name;
    std::string flags;
    int slot;
  };
  // In the second case the length 8 is given because the zero byte would otherwise end the string
  // early. That byte in slot 3 counts as in use, like "y", so the first free slot is 5.
  const Case cases[] = {
      {"LowerN", "YYnNNNNN", 3},
      {"ZeroByteAndLowerYInUse", std::string("yY\0YNnNN", 8), 5},
      {"OnlyTheLast", "YYYYYYYn", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string cat;
    for (int slot = 1; slot <= 8; ++slot)
      cat += catalogueRecord(c.flags[static_cast<size_t>(slot - 1)], slot, "old", "", 1);
    writeCatalogue(cat);
    const int bellsBefore = term.bells();
    term.type("colou\r");
    EXPECT_EQ(singleStringSearchScreen(program), ScreenId::SavedSearchList);
    EXPECT_EQ(term.bells(), bellsBefore) << "no warning";
    // Only the chosen record may change. The other flags must survive as they were, including
    // lower-case ones and the zero byte.
    std::string expected = cat;
    expected.replace(static_cast<size_t>(c.slot - 1) * 66, 66,
                     catalogueRecord('Y', c.slot, "colou", "", 3));
    EXPECT_EQ(catalogue(), expected);
    // Three matches of 190 bytes each give a file of 570 bytes.
    EXPECT_EQ(dir.read("INFOZK0" + std::to_string(c.slot) + ".DAT").size(), 3u * 190);
  }
}

// The not-found face, on a database that holds nothing.
class NotFoundTest : public SearchTest {
 protected:
  void SetUp() override {
    writeDatabase({});
    writeCatalogue(initialCatalogue());
  }
};

TEST_F(NotFoundTest, TextsOfTheNotFoundFace) {
  term.type("colo\r");
  EXPECT_FALSE(runFrom(ScreenId::SingleStringSearch));
  expectLines(screen(),
              {
                  {5, 33, " ERROR IN SEARCH ", {kRed}},
                  {7, 16, "         Your Requested Search String : ", {kText}},
                  {8, 25, repeat(' ', 13) + "COLO" + repeat(' ', 13), {kGreyBox}},
                  {9, 16, "                  Was Not Found. ", {kText}},
                  {10, 16, " The Database contains a number of entries such as ", {kText}},
                  {11, 16, " N-Scale, O-Scale etc. Case is Not Important, the ", {kText}},
                  {12, 16, " program will find anything containing the Search", {kText}},
                  {13, 16, " String.  Perhaps check the Spelling.     ", {kText}},
                  {14, 16, " Things like GP-40 might be GP40. Remove the DASH.", {kText}},
                  {19, 25, "  Press Enter to Continue ", {kText}},
              });
  // Columns 24 and 55 lie just outside the box, which spans 25 to 54: 13 blanks, 4 letters and 13
  // blanks.
  EXPECT_EQ(attr(8, 24), kText);
  EXPECT_EQ(attr(8, 55), kText);
  for (int row : {15, 16, 17, 18}) EXPECT_EQ(text(row, 15, 53), repeat(' ', 53)) << "row " << row;
  // The answer is read after the prompt, echoed in yellow on blue.
  EXPECT_EQ(screen().row(), 19);
  // The prompt starts in column 25 and is 26 characters long, its trailing blank included, so the
  // cursor waits in column 51.
  EXPECT_EQ(screen().col(), 51);
  EXPECT_EQ(screen().colours(), kText);
}

TEST_F(NotFoundTest, AnyAnswerLeadsToTheMainMenu) {
  // Whatever is typed is ignored; a line the field reader refuses is read again.
  for (const std::string answer : {"\r", "whatever it is\r", "a, b\r\r"}) {
    SCOPED_TRACE(answer);
    // Set beforehand so that the check below proves the failed search clears it, rather than
    // finding it false from the start.
    program.state.justSearched = true;
    term.type("colo\r" + answer);
    EXPECT_FALSE(runFrom(ScreenId::SingleStringSearch));
    EXPECT_EQ(text(5, 30, 23), " ZEPH SEARCH MAIN MENU ");
    EXPECT_FALSE(program.state.justSearched);
    EXPECT_EQ(program.state.contextCode, Context{0});
    // With nothing found, no result file is created, not even an empty one.
    EXPECT_FALSE(dir.exists("INFOZK01.DAT"));
  }
}

struct CentringCase {
  const char* name;
  std::string typed;  // as typed at the prompt, Enter not included
  int col;            // where the string starts on row 8
  std::string shown;  // what is shown there; empty: the typed text upper-cased
  // GoogleTest finds this through the argument's type and prints the case name in its messages
  // instead of the raw bytes of the struct.
  friend void PrintTo(const CentringCase& c, std::ostream* os) { *os << c.name; }
};

class SingleCentringTest : public NotFoundTest,
                           public ::testing::WithParamInterface<CentringCase> {};

// The running alphabet makes a cut visible: the first 30 letters of a longer string differ from
// its last 30 unless their starts lie a multiple of 26 apart.
std::string letters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST_P(SingleCentringTest, OnRow8) {
  const CentringCase& c = GetParam();
  term.type(c.typed + "\r");
  EXPECT_FALSE(runFrom(ScreenId::SingleStringSearch));
  const std::string shown = c.shown.empty() ? upper(c.typed) : c.shown;
  // Built in layers, box first and string over it, so a string wider than the box replaces the
  // blanks and even the frame's sides. With 78 letters, columns 1 to 78 are all text.
  std::string row = frameRow();
  overlay(row, 25, repeat(' ', 30));
  overlay(row, c.col, shown);
  EXPECT_EQ(screen().rowBytes(8), row);
  for (int col = 25; col <= 54; ++col) EXPECT_EQ(attr(8, col), kGreyBox) << col;
  // Repeats the colour check for columns outside the box: a long string carries the box's colour
  // with it over the frame.
  for (int i = 0; i < static_cast<int>(shown.size()); ++i)
    EXPECT_EQ(attr(8, c.col + i), kGreyBox) << c.col + i;
}

// The column is 40 less half the length, halves going to the even number: 5 letters give 37.5 and
// so 38, 31 give 24.5 and so 24. At 78 the result is column 1; at 79 it is 0.5, which becomes 0,
// so the text falls back to column 25 and is cut to 30 letters. Trailing spaces inside quotes do
// not count towards the length.
INSTANTIATE_TEST_SUITE_P(
    Lengths, SingleCentringTest,
    ::testing::Values(CentringCase{"Colo", "colo", 38, ""}, CentringCase{"Three", "abc", 38, ""},
                      CentringCase{"Five", "abcde", 38, ""},
                      // 39.5 and 38.5 go to the even column, 40 and 38.
                      CentringCase{"One", "w", 40, ""}, CentringCase{"Two", "wx", 39, ""},
                      CentringCase{"TrailingSpacesNotCounted", "\"wx   \"", 39, "WX"},
                      CentringCase{"Thirty", letters(30), 25, ""},
                      CentringCase{"ThirtyOne", letters(31), 24, ""},
                      CentringCase{"SeventyEight", letters(78), 1, ""},
                      // Too long for the row: from the start of the box, cut to it.
                      CentringCase{"SeventyNine", letters(79), 25, upper(letters(30))},
                      CentringCase{"OneHundredTwenty", letters(120), 25, upper(letters(30))}),
    [](const ::testing::TestParamInfo<CentringCase>& info) {
      // GoogleTest builds the test's name from this, so case names must be unique and made of
      // letters, digits or underscores.
      return std::string(info.param.name);
    });

struct DoubleCentringCase {
  const char* name;
  std::string typed1, typed2;
  int col1, col2;
  std::string shown1, shown2;  // empty: the typed text upper-cased
  friend void PrintTo(const DoubleCentringCase& c, std::ostream* os) { *os << c.name; }
};

class DoubleCentringTest : public NotFoundTest,
                           public ::testing::WithParamInterface<DoubleCentringCase> {};

TEST_P(DoubleCentringTest, OnRow8) {
  const DoubleCentringCase& c = GetParam();
  // No answer follows the two strings, so the run stops at the not-found prompt with row 8 still
  // on the screen.
  term.type(c.typed1 + "\r" + c.typed2 + "\r");
  EXPECT_FALSE(runFrom(ScreenId::DoubleStringSearch));
  const std::string shown1 = c.shown1.empty() ? upper(c.typed1) : c.shown1;
  const std::string shown2 = c.shown2.empty() ? upper(c.typed2) : c.shown2;
  // Written in this order: box, string 1, "And", box, string 2.
  std::string row = frameRow();
  // The boxes span columns 16 to 37 and 43 to 64. Later layers win: a first string of 52 letters
  // from column 1 loses columns 39 to 41 to "And" and 43 onwards to the second box, yet keeps
  // column 42.
  overlay(row, 16, repeat(' ', 22));
  overlay(row, c.col1, shown1);
  overlay(row, 39, "And");
  overlay(row, 43, repeat(' ', 22));
  overlay(row, c.col2, shown2);
  EXPECT_EQ(screen().rowBytes(8), row);
  // "And" in yellow on blue and the boxes in light grey, where no string
  // written after them covers them.
  auto covered = [&](int col, int at, const std::string& s) {
    return col >= at && col < at + static_cast<int>(s.size());
  };
  // Only string 2 is written after "And", so string 1 is no excuse for another colour here, even
  // when it reaches these columns.
  for (int col = 39; col <= 41; ++col) {
    if (!covered(col, c.col2, shown2)) {
      EXPECT_EQ(attr(8, col), kText) << col;
    }
  }
  for (int col = 16; col <= 37; ++col) {
    // Both strings come after the first box, and a long second string reaches back into it: 55
    // letters from column 26 cover string 1 as well.
    if (!covered(col, c.col1, shown1) && !covered(col, c.col2, shown2)) {
      EXPECT_EQ(attr(8, col), kGreyBox) << col;
    }
  }
  for (int col = 43; col <= 64; ++col) {
    // The second box is drawn over string 1, so only string 2 can change its colour.
    if (!covered(col, c.col2, shown2)) {
      EXPECT_EQ(attr(8, col), kGreyBox) << col;
    }
  }
}

// The columns are 27 and 54 less half the length, and here halves go down, unlike on the single
// screen: 23 letters give 15.5 and so 15. The first string fits up to 52 letters, in column 1. The
// second fits up to 55, from 26 to 80; 56 would end in column 81, so it starts at 43 and is cut to
// 22.
INSTANTIATE_TEST_SUITE_P(
    Lengths, DoubleCentringTest,
    ::testing::Values(
        DoubleCentringCase{"FourAndTwo", "wxyz", "wq", 25, 53, "", ""},
        DoubleCentringCase{"OddLengthsRoundDown", "w", "abc", 26, 52, "", ""},
        DoubleCentringCase{"BoxWide", letters(22), letters(22), 16, 43, "", ""},
        DoubleCentringCase{"OneOverTheBox", letters(23), "wq", 15, 53, "", ""},
        DoubleCentringCase{"FirstFromColumn1", letters(52), "wq", 1, 53, "", ""},
        // Too long for the row: from the start of the box, cut to it.
        DoubleCentringCase{"FirstTooLong", letters(53), "wq", 16, 53, upper(letters(22)), ""},
        DoubleCentringCase{"SecondEndsInColumn80", "wq", letters(55), 26, 26, "", ""},
        DoubleCentringCase{"SecondTooLong", "wq", letters(56), 26, 43, "", upper(letters(22))},
        DoubleCentringCase{"SecondFarTooLong", "wq", letters(107), 26, 43, "", upper(letters(22))}),
    [](const ::testing::TestParamInfo<DoubleCentringCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace zeph::test
