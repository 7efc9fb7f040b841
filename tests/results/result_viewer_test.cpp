// The viewer: an entry's layout on the screen, the paging four entries at a
// time with the counts still to come, the more-prompt and the end-of-file
// prompt, the ways back to the list, and files whose count and records do
// not agree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "results_fixture.h"

namespace zeph::test {
namespace {

const std::string kRule = repeat('-', 80);
const std::string kMorePrompt = " More......Y/N  ";
const std::string kEndPrompt = " End Of File...Press Enter.. ";

// Colours of an entry's first three rows: the label in black on light grey,
// the rest yellow on blue.
std::vector<Attr> labelled() {
  std::vector<Attr> out(80, kText);
  for (size_t i = 0; i < 9; ++i) out[i] = kBlackOnGrey;
  return out;
}

TEST_F(ResultsTest, EntriesAreLaidOutInTwoColumns) {
  const std::vector<TestEntry> entries = {
      // A 30-character title, and a description that breaks at 30 and 59.
      {"95FebZK", "Weathering Freight Cars Gently", "Harriet Quince",
       "Weathering with chalks, paint and powder on freight stock, hoppers and vans",
       "Before and after photos"},
      // Breaks at 40 in both pieces leave the 80th character alone, a single
      // blank, which is not written: the 30-character author shows through.
      {"95MarZK", "Signal Boxes", "Anastasia Featherstonehaugh-Li",
       "Wiring a control panel: electromagnetic relays and diodes; stall-motor-drivers",
       "Forty characters fill this line exactly!"},
  };
  writeSlot(1, entries);
  justSearchedInto(1);
  runList("");

  const Screen& s = screen();
  expectLines(
      s,
      {
          {2, 25, " Contents of :INFOZK01.DAT ", {kRed}},
          {3, 32, " 2  Entries ", {kBlackOnGrey}},
          {4, 1,
           "ISSUE  :  95FebZK   " + repeat(' ', 18) + "| Weathering with chalks, paint " +
               repeat(' ', 10),
           labelled()},
          {5, 1,
           "TITLE  :  Weathering Freight Cars Gent| and powder on freight stock, " +
               repeat(' ', 11),
           labelled()},
          {6, 1,
           "AUTHOR :  Harriet Quince" + repeat(' ', 14) + "| hoppers and vans     " +
               repeat(' ', 19),
           labelled()},
          {7, 1, repeat(' ', 38) + "| Before and after photos" + repeat(' ', 17), {kText}},
          {8, 1, kRule, {kText}},
          {9, 1,
           "ISSUE  :  95MarZK   " + repeat(' ', 18) + "| Wiring a control panel: electromagnetic ",
           labelled()},
          {10, 1,
           "TITLE  :  Signal Boxes" + repeat(' ', 16) +
               "| relays and diodes; stall-motor-drivers  ",
           labelled()},
          {11, 1, "AUTHOR :  Anastasia Featherstonehaugh-|i" + repeat(' ', 40), labelled()},
          {12, 1, repeat(' ', 38) + "| Forty characters fill this line exactly!", {kText}},
          {13, 1, kRule, {kText}},
          {23, 25, kEndPrompt, {kRed}},
      });
  for (int r : {1, 14, 18, 22, 24}) EXPECT_EQ(row(r), repeat(' ', 80)) << r;
  EXPECT_EQ(attr(20, 40), kText) << "the screen is cleared in yellow on blue";
  // The typed line is read right after the prompt, echoed in its colours.
  EXPECT_EQ(s.row(), 23);
  EXPECT_EQ(s.col(), 54);
  EXPECT_EQ(s.colours(), kRed);
}

// Paging: the screens of a file of n entries, reached with Y at each
// more-prompt.
struct PagingCase {
  int entries;
  std::vector<int> perScreen;
  friend void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.entries << " entries"; }
};

class ViewerPagingTest : public ResultsTest, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(ViewerPagingTest, FourEntriesToAScreen) {
  const PagingCase& c = GetParam();
  writeSlot(1, numberedEntries(c.entries));
  int shown = 0;
  for (size_t screenNo = 0; screenNo < c.perScreen.size(); ++screenNo) {
    SCOPED_TRACE("screen " + std::to_string(screenNo + 1));
    justSearchedInto(1);
    runList(repeat('Y', static_cast<int>(screenNo)));
    const bool last = screenNo + 1 == c.perScreen.size();
    const int toCome = c.entries - shown;
    const std::string count = " " + std::to_string(toCome) + " ";
    if (screenNo == 0) {
      EXPECT_EQ(text(3, 32, 20),
                count + (c.entries == 1 ? " Entry " : " Entries ") +
                    repeat(' ', 20 - static_cast<int>(count.size()) - (c.entries == 1 ? 7 : 9)));
    } else {
      EXPECT_EQ(text(2, 25, 27), " Contents of :INFOZK01.DAT ");
      EXPECT_EQ(text(3, 28, static_cast<int>(count.size()) + 14), count + " More Entries ");
      EXPECT_EQ(attr(3, 28), kBlackOnGrey);
    }
    for (int slot = 0; slot < 4; ++slot) {
      const int r = 4 + 5 * slot;
      if (slot < c.perScreen[screenNo]) {
        EXPECT_EQ(text(r + 1, 11, 20),
                  padTo("Layout Number " + std::to_string(shown + slot + 1), 20));
        if (r + 4 != 23) {  // row 23 holds the prompt
          EXPECT_EQ(row(r + 4), kRule);
        }
      } else {
        for (int i = 0; i < 5; ++i) {
          if (r + i != 23) {
            EXPECT_EQ(row(r + i), repeat(' ', 80)) << "row " << r + i;
          }
        }
      }
    }
    if (last && c.perScreen[screenNo] == 4) {
      EXPECT_EQ(row(23), repeat('-', 24) + kEndPrompt + repeat('-', 27));
    } else if (last) {
      EXPECT_EQ(row(23), repeat(' ', 24) + kEndPrompt + repeat(' ', 27));
    } else {
      EXPECT_EQ(row(23), repeat('-', 29) + kMorePrompt + repeat('-', 35));
      EXPECT_EQ(attr(23, 30), kRed);
      EXPECT_EQ(attr(23, 45), kRed);
    }
    shown += c.perScreen[screenNo];
  }
  // Enter at the end of the file: back to the list in view mode.
  justSearchedInto(1);
  runList(repeat('Y', static_cast<int>(c.perScreen.size()) - 1) + "\r");
  EXPECT_TRUE(showsList());
  EXPECT_FALSE(program.state.justSearched);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ViewerPagingTest,
                         ::testing::Values(PagingCase{1, {1}}, PagingCase{4, {4}},
                                           PagingCase{5, {4, 1}}, PagingCase{8, {4, 4}},
                                           PagingCase{10, {4, 4, 2}}),
                         [](const ::testing::TestParamInfo<PagingCase>& info) {
                           return std::to_string(info.param.entries) + "Entries";
                         });

TEST_F(ResultsTest, TheMorePromptTakesOnlyYAndN) {
  writeSlot(1, numberedEntries(9));
  justSearchedInto(1);
  for (const Key& k : {Key("x"), keys::kEnter, Key(" "), keys::scan(keys::kDown), Key("1"),
                       keys::scan(keys::kF1 + 8), Key("q")})
    term.key(k);
  runList("");
  EXPECT_EQ(term.pending(), 0u);
  EXPECT_EQ(text(5, 11, 15), "Layout Number 1") << "still the first screen";
  EXPECT_EQ(row(23), repeat('-', 29) + kMorePrompt + repeat('-', 35));

  // A small y goes on; the answer is shown as a blank, which only rewrites
  // the prompt's last blank.
  justSearchedInto(1);
  runList("y");
  EXPECT_EQ(text(3, 28, 17), " 5  More Entries ");
  EXPECT_EQ(text(5, 11, 15), "Layout Number 5");
  EXPECT_EQ(row(23), repeat('-', 29) + kMorePrompt + repeat('-', 35));
  EXPECT_EQ(screen().row(), 24) << "the answer's line ended";
}

// The ways back: the end of the file returns in view mode, N in the mode
// the list was in; both clear justSearched.
TEST_F(ResultsTest, TheViewerReturnsToTheListInTheRightMode) {
  writeSlot(2, numberedEntries(6), "colo");
  writeEntries(dir, "TEMPZK.DAT", numberedEntries(6, 20));
  struct Case {
    const char* name;
    bool fromSearch;
    ListMode mode;
    std::string keys;
    ListMode modeAfter;
  };
  const Case cases[] = {
      {"SearchThenN", true, ListMode::View, "n", ListMode::View},
      {"SearchThenToTheEnd", true, ListMode::View, "Y\r", ListMode::View},
      {"ViewListSlotThenN", false, ListMode::View, "2N", ListMode::View},
      {"PrintListHoldingFileThenN", false, ListMode::Print, "9N", ListMode::Print},
      // Whatever is typed at the end of the file, Enter ends it: a line a
      // field reader would refuse included.
      {"PrintListHoldingFileToTheEnd", false, ListMode::Print, "9Ya,b \"c\" d\r", ListMode::View},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program.state.justSearched = false;
    program.state.listMode = c.mode;
    program.state.resultFileName = "INFOZK02.DAT";
    if (c.fromSearch) justSearchedInto(2);
    runList(c.keys);
    EXPECT_TRUE(showsList());
    EXPECT_EQ(program.state.listMode, c.modeAfter);
    EXPECT_FALSE(program.state.justSearched);
    EXPECT_EQ(text(5, 26, 31) == " Print Previous Searched Files ", c.modeAfter == ListMode::Print);
    expectLines(screen(), {{10, 20, "INFOZK02.DAT", {kBlackOnGrey}}});
  }
}

// The holding file's first screen names it with a blank after the colon;
// the screens after it are headed like a result file's.
TEST_F(ResultsTest, HoldingFileHeadings) {
  writeEntries(dir, "TEMPZK.DAT", numberedEntries(6));
  runList("9");
  EXPECT_EQ(text(2, 25, 26), " Contents of : TEMPZK.DAT ");
  runList("9Y");
  EXPECT_EQ(text(2, 25, 25), " Contents of :TEMPZK.DAT ");
  EXPECT_EQ(text(3, 28, 17), " 2  More Entries ");
}

// A first entry with one 45-letter word breaks after 40 characters; so does
// a later one, whatever the entry before it set.  A catalogue that counts 10
// entries for a file of 6 shows the 6 and counts them.
TEST_F(ResultsTest, HardBreakAndAShortFile) {
  const std::string word = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrs";
  std::vector<TestEntry> entries = numberedEntries(6);
  entries[0].line1 = word + " and the words after it";
  entries[2].line1 = entries[0].line1;
  writeSlot(1, entries, "colo", "", 10);
  justSearchedInto(1);
  runList("");
  EXPECT_EQ(text(3, 32, 12), " 6  Entries ");
  for (int r : {4, 14}) {
    SCOPED_TRACE(r);
    EXPECT_EQ(text(r, 39, 42), "| abcdefghijklmnopqrstuvwxyzabcdefghijklmn");
    EXPECT_EQ(text(r + 1, 39, 42), "| opqrs and the words after " + repeat(' ', 14));
    EXPECT_EQ(text(r + 2, 39, 42), "| it" + repeat(' ', 38));
  }
  EXPECT_EQ(text(9, 39, 42), "| Description of entry number " + repeat(' ', 12));

  justSearchedInto(1);
  runList("Y");
  EXPECT_EQ(text(3, 28, 17), " 2  More Entries ");
  EXPECT_EQ(text(5, 11, 15), "Layout Number 5");
  EXPECT_EQ(text(10, 11, 15), "Layout Number 6");
  for (int r = 14; r <= 22; ++r) EXPECT_EQ(row(r), repeat(' ', 80)) << "no entry past the file";
  EXPECT_EQ(text(23, 25, 29), kEndPrompt);
}

// A count of 0 or less (a damaged catalogue) shows nothing: back on the
// list at once, without a prompt.
TEST_F(ResultsTest, NoEntriesToShowEndsTheViewAtOnce) {
  for (int count : {0, -3}) {
    SCOPED_TRACE(count);
    writeSlot(1, numberedEntries(3), "colo", "", count);
    justSearchedInto(1);
    runList("");
    EXPECT_TRUE(showsList());
    EXPECT_FALSE(program.state.justSearched);
    EXPECT_EQ(program.state.listMode, ListMode::View);
  }
}

}  // namespace
}  // namespace zeph::test
