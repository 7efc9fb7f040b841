// The list of saved searches: its rows from the catalogue, the highlighted
// row, the holding-file line, both modes, the keys, and the file each choice
// opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "results_fixture.h"

namespace zeph::test {
namespace {

// Colours cell by cell: `base` everywhere, `other` at the given columns
// (counted from the start of the text).
std::vector<Attr> marked(size_t size, Attr base, std::vector<std::pair<size_t, Attr>> at) {
  std::vector<Attr> out(size, base);
  for (auto [i, a] : at) out.at(i) = a;
  return out;
}

// A catalogue with slots of every kind: in use, freed but kept, never used
// (with stray count bytes), a lower-case flag and file name, and the
// longest texts and count.
std::string mixedCatalogue() {
  std::string slot6 = catalogueRecord('Y', 6, "Quince", "", 1);
  slot6.replace(1, 12, "infozk06.dat");
  return catalogueRecord('Y', 1, "colo", "", 12) +
         catalogueRecord('Y', 2, "Brass Locomotive Kits", "weathering", 3) +
         catalogueRecord('N', 3, "Signal", "", 5) + catalogueRecord('N', 4, "", "", 99) +
         catalogueRecord('n', 5, "empty", "", 7) + slot6 +
         catalogueRecord('Y', 7, "Narrow Gauge Mine Railway", "", 32767) + catalogueRecord('N', 8);
}

struct SlotLine {
  int slot;
  std::string name;
  std::string searched;
  std::string found;  // the number item: " 12 "
};

// Row 8 + k as the list draws it for slot k.
void expectSlotRow(const Screen& s, const SlotLine& l, bool highlighted) {
  const int row = 8 + l.slot;
  const Attr name = highlighted ? kBlackOnGrey : kWhite;
  const Attr other = highlighted ? kBlackOnGrey : kText;
  expectLines(s, {
                     {row, 15, " " + std::to_string(l.slot) + " -(", {kCyan}},
                     {row, 20, l.name, {name}},
                     {row, 32, ")", {kCyan}},
                     {row, 34, l.searched, {other}},
                     {row, 62, l.found, {other}},
                 });
}

const std::vector<SlotLine> kMixedRows = {
    {1, "INFOZK01.DAT", "COLO", " 12 "},
    {2, "INFOZK02.DAT", "BRASS LOCOMOTIVE KITS & WEAT", " 3 "},
    {3, "INFOZK03.DAT", "SIGNAL", " 5 "},
    {4, "INFOZK04.DAT", "EMPTY", " 0 "},
    {5, "INFOZK05.DAT", "EMPTY", " 0 "},
    {6, "INFOZK06.DAT", "QUINCE", " 1 "},
    {7, "INFOZK07.DAT", "NARROW GAUGE MINE RAILWAY", " 32767 "},
    {8, "INFOZK08.DAT", "EMPTY", " 0 "},
};

class SavedSearchListTest : public ResultsTest {
 protected:
  void SetUp() override { writeCatalogue(mixedCatalogue()); }
};

TEST_F(SavedSearchListTest, ViewModeShowsEverySlotAndTheHoldingFileLine) {
  program.state.resultFileName = "INFOZK02.DAT";
  runList("");
  const Screen& s = screen();
  const std::string prompt = " Enter # of File to VIEW (Q) to Quit or (H) for Help ";
  expectLines(s, {
                     {5, 27, " VIEW PREVIOUS SEARCH FILES ", {kRed}},
                     {7, 20, " Highlighted File is Latest SEARCH result.", {kText}},
                     {8, 20, " Filename ", {kRed}},
                     {8, 39, " Searched For ", {kRed}},
                     {8, 60, " Found ", {kRed}},
                     {17, 16, "9- (__", {kCyan}},
                     {17, 22, "TEMPZK.DAT", {kGreyOnGrey}},
                     {17, 32, ")", {kCyan}},
                     {17, 34, "NO New Data in TEMPZK.DAT", {kText}},
                     {17, 62, " 0 ", {kText}},
                     {19, 15, prompt,
                      marked(prompt.size(), kText,
                             {{7, kWhite},
                              {20, kCyan},
                              {21, kCyan},
                              {22, kCyan},
                              {23, kCyan},
                              {26, kWhite},
                              {41, kWhite}})},
                 });
  for (const SlotLine& l : kMixedRows) {
    SCOPED_TRACE(l.slot);
    expectSlotRow(s, l, l.slot == 2);
  }
  // The texts end where they end: the frame shows after them, and a count
  // of five digits covers the frame's right side.
  EXPECT_EQ(text(9, 38, 24), repeat(' ', 24));
  EXPECT_EQ(text(9, 66, 3), "  \xB3");
  EXPECT_EQ(text(15, 62, 7), " 32767 ");
  EXPECT_EQ(program.state.contextCode, Context{7});
  EXPECT_EQ(program.state.holdingCount, 0);
  EXPECT_FALSE(dir.exists("TEMPZK.DAT")) << "drawing the list creates no holding file";
  EXPECT_EQ(catalogue(), mixedCatalogue());
  EXPECT_EQ(s.colours(), kText);
}

TEST_F(SavedSearchListTest, PrintModeShowsThePrinterReminderInsteadOfTheHoldingFile) {
  program.state.listMode = ListMode::Print;
  program.state.resultFileName = "INFOZK07.DAT";
  writeEntries(dir, "TEMPZK.DAT", numberedEntries(2));
  runList("");
  const std::string prompt = "Enter # of File to PRINT (Q) to Quit or (H) for Help ";
  expectLines(screen(), {
                            {5, 26, " Print Previous Searched Files ", {kRed}},
                            {17, 25, "  Make sure your PRINTER is ON.  ", {kRed}},
                            {18, 25, " BEFORE selecting file to Print. ", {kRed}},
                            {19, 15, prompt,
                             marked(prompt.size(), kText,
                                    {{6, kWhite},
                                     {19, kCyan},
                                     {20, kCyan},
                                     {21, kCyan},
                                     {22, kCyan},
                                     {23, kCyan},
                                     {26, kWhite},
                                     {41, kWhite}})},
                        });
  for (const SlotLine& l : kMixedRows) expectSlotRow(screen(), l, l.slot == 7);
  EXPECT_EQ(text(17, 15, 10), repeat(' ', 10));
  EXPECT_EQ(text(17, 58, 10), repeat(' ', 10));
  EXPECT_EQ(program.state.contextCode, Context{4});
}

TEST_F(SavedSearchListTest, NoRowIsHighlightedBeforeAnySearchScreen) {
  runList("");
  for (const SlotLine& l : kMixedRows) expectSlotRow(screen(), l, false);
}

TEST_F(SavedSearchListTest, HoldingFileLineCountsItsWholeRecords) {
  dir.write("TEMPZK.DAT", entryBytes(numberedEntries(3)) + std::string(100, 'x'));
  runList("");
  expectLines(screen(), {
                            {17, 16, "9- (__", {kCyan}},
                            {17, 22, "TEMPZK.DAT", {kWhite}},
                            {17, 34, "View File Before Combining", {kText}},
                            {17, 62, " 3 ", {kText}},
                        });
  EXPECT_EQ(program.state.holdingCount, 3);
}

TEST_F(SavedSearchListTest, AMissingCatalogueIsCompletedAndListedAsEightFreeSlots) {
  std::filesystem::remove(dir.file("Infotxt.DAT"));
  runList("");
  for (int slot = 1; slot <= 8; ++slot)
    expectSlotRow(screen(), {slot, slotFile(slot), "EMPTY", " 0 "}, false);
  EXPECT_EQ(catalogue(), initialCatalogue());
}

// Q and H in either case leave the list; every other key is ignored.
TEST_F(SavedSearchListTest, KeysThatLeaveAndKeysThatAreIgnored) {
  struct Case {
    ListMode mode;
    std::string key;
    ScreenId next;
    int16_t contextCode;
  };
  const Case cases[] = {
      {ListMode::View, "Q", ScreenId::MainMenu, 7},  {ListMode::View, "q", ScreenId::MainMenu, 7},
      {ListMode::View, "H", ScreenId::Help, 7},      {ListMode::View, "h", ScreenId::Help, 7},
      {ListMode::Print, "q", ScreenId::MainMenu, 4}, {ListMode::Print, "H", ScreenId::Help, 4},
      {ListMode::Print, "h", ScreenId::Help, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(letterOf(c.mode) + " " + c.key);
    program.state.listMode = c.mode;
    term.type(c.key);
    EXPECT_EQ(savedSearchListScreen(program), c.next);
    EXPECT_EQ(program.state.contextCode, Context{c.contextCode});
    EXPECT_EQ(program.state.listMode, c.mode);
  }

  program.state.listMode = ListMode::View;
  runList("");
  std::vector<std::string> before;
  for (int r = 1; r <= 25; ++r) before.push_back(row(r));
  for (const Key& k : {Key("0"), keys::kEnter, keys::scan(keys::kUp), keys::scan(keys::kF1),
                       keys::kEscape, Key("x"), Key("\0\x32", 2)})
    term.key(k);
  EXPECT_FALSE(runFrom(ScreenId::SavedSearchList));
  EXPECT_EQ(term.pending(), 0u);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), before[static_cast<size_t>(r - 1)]) << r;
  for (int slot = 1; slot <= 8; ++slot) EXPECT_FALSE(dir.exists(slotFile(slot)));
}

// Help on the list brings the user back to it in the mode it was in.
TEST_F(SavedSearchListTest, HelpComesBackToTheListInTheSameMode) {
  for (const ListMode mode : {ListMode::View, ListMode::Print}) {
    SCOPED_TRACE(letterOf(mode));
    program.state.listMode = mode;
    runList("h");
    EXPECT_FALSE(showsList());  // help's page on printing or on viewing
    term.type("q");
    EXPECT_FALSE(runFrom(ScreenId::Help));
    EXPECT_TRUE(showsList());
    EXPECT_EQ(program.state.listMode, mode);
    EXPECT_EQ(text(5, 26, 31) == " Print Previous Searched Files ", mode == ListMode::Print);
  }
}

// Keys 1 to 8 open INFOZK0n.DAT by the digit, whatever name the row's
// record holds, with the count of the record that names that file.
TEST_F(SavedSearchListTest, TheDigitChoosesTheFileAndItsRecordGivesTheCount) {
  std::string bytes = initialCatalogue();
  bytes.replace(2 * 66, 66, catalogueRecord('Y', 5, "five", "", 2));   // record 3
  bytes.replace(4 * 66, 66, catalogueRecord('Y', 3, "three", "", 4));  // record 5
  writeCatalogue(bytes);
  writeEntries(dir, "INFOZK03.DAT", numberedEntries(4));
  writeEntries(dir, "INFOZK05.DAT", numberedEntries(2, 50));
  runList("");
  EXPECT_EQ(text(11, 20, 12), "INFOZK05.DAT");
  runList("3");
  EXPECT_EQ(text(2, 25, 27), " Contents of :INFOZK03.DAT ");
  EXPECT_EQ(text(3, 32, 12), " 4  Entries ");
  EXPECT_EQ(text(5, 11, 15), "Layout Number 1");
}

// A slot never used: its file is created empty and the viewer, with no
// entries, comes back to the list at once.
TEST_F(SavedSearchListTest, AMissingResultFileIsCreatedEmptyAndShowsNothing) {
  runList("8");
  EXPECT_TRUE(dir.exists("INFOZK08.DAT"));
  EXPECT_EQ(dir.read("INFOZK08.DAT"), "");
  EXPECT_TRUE(showsList());
  EXPECT_EQ(program.state.listMode, ListMode::View);
  EXPECT_EQ(printer.bytes(), "");
}

// 9 shows the holding file on the screen in either mode; a missing one is
// created empty.
TEST_F(SavedSearchListTest, NineShowsTheHoldingFileInEitherMode) {
  writeEntries(dir, "TEMPZK.DAT", numberedEntries(2));
  for (const ListMode mode : {ListMode::View, ListMode::Print}) {
    SCOPED_TRACE(letterOf(mode));
    program.state.listMode = mode;
    runList("9");
    expectLines(screen(), {
                              {2, 25, " Contents of : TEMPZK.DAT ", {kRed}},
                              {3, 32, " 2  Entries ", {kBlackOnGrey}},
                              {23, 25, " End Of File...Press Enter.. ", {kRed}},
                          });
  }
  EXPECT_EQ(printer.bytes(), "") << "the holding file is never printed";

  std::filesystem::remove(dir.file("TEMPZK.DAT"));
  program.state.listMode = ListMode::Print;
  runList("9");
  EXPECT_TRUE(dir.exists("TEMPZK.DAT"));
  EXPECT_TRUE(showsList());
  EXPECT_EQ(program.state.listMode, ListMode::View) << "the view ran to its end";
}

// After a search that found entries no list is drawn: the new result is
// shown at once, and N brings up the list with its row highlighted.
TEST_F(SavedSearchListTest, AfterASearchTheNewestResultIsShownAtOnce) {
  writeSlot(3, numberedEntries(5), "Quarry", "Tipple");
  justSearchedInto(3);
  term.filming = true;
  runList("");
  for (const auto& shot : term.shots)
    EXPECT_NE(shot.screen.rowBytes(8).substr(38, 14), " Searched For ") << "no list shown";
  EXPECT_EQ(text(2, 25, 27), " Contents of :INFOZK03.DAT ");
  EXPECT_EQ(text(3, 32, 12), " 5  Entries ");
  EXPECT_EQ(text(23, 30, 16), " More......Y/N  ");

  justSearchedInto(3);
  runList("n");
  EXPECT_TRUE(showsList());
  expectSlotRow(screen(), {3, "INFOZK03.DAT", "QUARRY & TIPPLE", " 5 "}, true);
  EXPECT_FALSE(program.state.justSearched);
}

}  // namespace
}  // namespace zeph::test
