// The entry editor: its screen, the issue number it shows, what each key
// does to the entry's record and to the numbers beside the file, where the
// editor goes next, and what a failed write leaves.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "base/text.h"
#include "entry_fixture.h"
#include "index/issue_numbers.h"
#include "support/failure_of.h"

namespace zeph::test {
namespace {

using Op = FaultyStorage::Op;

// "colo" stands in entries 1, 2 and 4.
const std::vector<TestEntry> kEntries = {
    {"95JanZK", "Colour Light Signals", "Bram Oduya", "Wiring three-aspect heads to a panel",
     "Circuit on page 40"},
    {"95FebZK", "Colorado Passes", "Edwin Tarrow", "Switchbacks and snow sheds", "Track plan"},
    {"95FebZK", "Polo Field", "Cecil Olofsson", "A country estate", "Figures"},
    {"95MarZK", "Colonial Line", "Ursula Penn", "Our layout tour", "Photos"},
};

// The editor screen with no entry on it yet.
Picture editorScreen() {
  const std::string blank = cp(179) + repeat(' ', 78) + cp(179);
  // The standard frame down to row 7; from row 8 the editor's own box
  // covers the whole width.
  Picture p = framed();
  p.put(5, 14, cp(179) + "Please use Caution This Function could ruin ZKRDB.DAT" + cp(179), 14, 1)
      .put(7, 24, " The following Data May be Edited ", 14, 12)
      .put(8, 1,
           cp(213) + cp(205, 12) + cp(190) + repeat(' ', 53) + cp(212) + cp(205, 11) + cp(184), 14,
           1)
      .put(9, 1, blank, 14, 1)
      .put(10, 1, cp(179) + repeat(' ', 44) + "(____)" + repeat(' ', 28) + cp(179), 14, 1)
      .put(11, 1, cp(179) + repeat(' ', 44) + "(_____ZK)" + repeat(' ', 25) + cp(179), 14, 1)
      .put(12, 1, cp(179) + repeat(' ', 44) + "(" + repeat('_', 30) + ")  " + cp(179), 14, 1)
      .put(13, 1, cp(179) + repeat(' ', 44) + "(" + repeat('_', 30) + ")  " + cp(179), 14, 1);
  for (int row = 14; row <= 18; ++row) p.put(row, 1, blank, 14, 1);
  p.put(19, 1,
        cp(179) + "     Choose Highlighted Letter of the Information Entry you wish to Edit      " +
            cp(179),
        14, 1)
      .put(20, 1, cp(179) + "               Choices are" + repeat(' ', 52) + cp(179), 14, 1)
      .put(21, 1, blank, 14, 1)
      .put(22, 1, cp(212) + cp(205, 78) + cp(190), 14, 1)
      .put(9, 12, "CURRENT DATA", 15, 1)
      .put(9, 50, "NEW DATA", 15, 1)
      .put(20, 29, "(I) (M) (T) (A) (1) (2) ( )uit ( )elp", 0, 11)
      .put(20, 54, "Q", 15, 11)
      .put(20, 61, "H", 15, 11);
  return p;
}

class EntryEditorTest : public MaintenanceTest {
 protected:
  void SetUp() override { writeDatabase(kEntries); }
  std::string database() const { return dir.read("ZKRDB.DAT"); }
  // The entries of kEntries with one of them changed.
  static std::string changed(int record, const std::function<void(TestEntry&)>& change) {
    std::vector<TestEntry> entries = kEntries;
    if (record > 0) change(entries[static_cast<size_t>(record - 1)]);
    return entryBytes(entries);
  }
  // The title the editor shows, or empty when it does not show an entry.
  std::string shownTitle() const {
    return text(7, 24, 34) == " The following Data May be Edited "
               ? std::string(trimTrailingBlanks(text(12, 14, 30)))
               : std::string();
  }
  bool showsSearch() const { return text(5, 29, 12) == " SEARCHING :"; }
};

TEST_F(EntryEditorTest, EditorScreen) {
  TestEntry wide = kEntries[1];
  wide.line1 = repeat('a', 70) + "bcdefghiXY";  // 80 characters; 78 are shown
  writeHolding({kEntries[0], wide, kEntries[2]});
  dir.write("TEMPZK.NUM", numberBytes({9501, 9612, 9502}));
  term.type("2Colorado\r\r");
  EXPECT_EQ(run(editDatabaseScreen), std::nullopt);

  Picture expected = editorScreen();
  expected.put(10, 4, "  ssue #:", 14, 11)
      .put(10, 14, " 9612 ", 14, 1)
      .put(11, 4, "  onth  :", 14, 11)
      .put(11, 14, padTo("95FebZK", 10), 14, 1)
      .put(12, 4, "  itle  :", 14, 11)
      .put(12, 14, padTo("Colorado Passes", 30), 14, 1)
      .put(13, 4, "  uthor :", 14, 11)
      .put(13, 14, padTo("Edwin Tarrow", 30), 14, 1)
      .put(14, 3, " Line    :", 14, 11)
      .put(15, 2, repeat('a', 70) + "bcdefghi", 14, 1)
      .put(16, 3, " Line    :", 14, 11)
      .put(17, 2, "Track plan", 14, 1)
      .put(10, 3, "(I)", 0, 11)
      .put(11, 3, "(M)", 0, 11)
      .put(12, 3, "(T)", 0, 11)
      .put(13, 3, "(A)", 0, 11)
      .put(14, 9, "(1)", 0, 11)
      .put(16, 9, "(2)", 0, 11)
      .put(21, 30, "( )ext File Position #:", 14, 1)
      .put(21, 54, " 0 ", 14, 12)
      .put(21, 31, "N", 15, 1)
      // The key loop's blank echo lands on row 22, column 1.
      .put(22, 1, " ", 14, 1);
  EXPECT_TRUE(sameScreen(screen(), expected));
}

// An entry of a file without stored numbers shows the number of its issue
// code, or of the entry before when its code names no month; stored numbers
// are shown where the file has them.
TEST_F(EntryEditorTest, IssueNumberShown) {
  struct Case {
    const char* name;
    std::string choice;
    std::vector<TestEntry> entries;
    std::string numbers;  // the numbers file; empty: none
    std::string shown;    // at row 10, column 14
  };
  TestEntry spring = kEntries[1];
  spring.issue = "Spring";
  const Case cases[] = {
      {"Derived", "1", {kEntries[0], kEntries[1]}, "", " 9502 "},
      {"FromTheEntryBefore", "1", {kEntries[0], spring}, "", " 9501 "},
      {"StoredWholeForTheDatabase",
       "1",
       {kEntries[0], kEntries[1]},
       numberBytes({9412, 9612}),
       " 9612 "},
      // A numbers file of another length belongs to another database.
      {"WholeOfAnotherLength", "1", {kEntries[0], kEntries[1]}, numberBytes({9612}), " 9502 "},
      {"StoredForTheHoldingFile",
       "2",
       {kEntries[0], kEntries[1]},
       numberBytes({9412, 9612}),
       " 9612 "},
      {"MissingForTheHoldingFile", "2", {kEntries[0], kEntries[1]}, numberBytes({9412}), " 9502 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = c.choice == "1" ? "ZKRDB" : "TEMPZK";
    writeEntries(dir, file + ".DAT", c.entries);
    std::filesystem::remove(dir.file(file + ".NUM"));
    if (!c.numbers.empty()) dir.write(file + ".NUM", c.numbers);
    term.type(c.choice + "Colorado\r\r");
    EXPECT_EQ(run(editDatabaseScreen), std::nullopt);
    EXPECT_EQ(text(10, 14, 6), c.shown);
  }
}

// Each key of the editor: what it stores in the entry's record (or beside
// the file), and where the editor stands afterwards.
TEST_F(EntryEditorTest, Keys) {
  enum class Then { SameEntry, NextEntry, Search, Help };
  struct Case {
    const char* name;
    std::string keys;
    std::string file;     // the database afterwards
    std::string numbers;  // ZKRDB.NUM afterwards; empty: none
    Then then;
    bool edited;  // row 21 shows "Next Choice to EDIT or (Q)UIT"
  };
  const std::string unchanged = entryBytes(kEntries);
  const std::string line78 = repeat('x', 77) + "y";
  const Case cases[] = {
      {"Title", "TSignal Lamps\r", changed(1, [](TestEntry& e) { e.title = "Signal Lamps"; }), "",
       Then::SameEntry, true},
      {"EmptyTitle", "T\r", unchanged, "", Then::SameEntry, true},
      {"SmallA", "aBram Oduya Jr\r", changed(1, [](TestEntry& e) { e.author = "Bram Oduya Jr"; }),
       "", Then::SameEntry, true},
      {"IssueCode", "M95feb\r", changed(1, [](TestEntry& e) { e.issue = "95febZK"; }), "",
       Then::NextEntry, true},
      {"WholeCodeTypedAgain", "m95FebZK\r", changed(1, [](TestEntry& e) { e.issue = "95FebZK"; }),
       "", Then::SameEntry, true},
      {"EightCharacterCode", "M95Februa\r", changed(1, [](TestEntry& e) { e.issue = "95FebZK"; }),
       "", Then::NextEntry, true},
      {"EmptyCode", "M\r", unchanged, "", Then::NextEntry, true},
      {"CodeTooLong", "M95February\r", unchanged, "", Then::Help, true},
      {"IssueNumber", "I9612\r", unchanged, numberBytes({9612, 9502, 9502, 9503}), Then::NextEntry,
       true},
      {"SmallI", "i9612\r", unchanged, numberBytes({9612, 9502, 9502, 9503}), Then::SameEntry,
       true},
      {"EmptyNumber", "I\r", unchanged, "", Then::NextEntry, true},
      {"LineOne", "1Wiring heads\r", changed(1, [](TestEntry& e) { e.line1 = "Wiring heads"; }), "",
       Then::SameEntry, true},
      {"LineOneOf78", "1" + line78 + "   \r", changed(1, [&](TestEntry& e) { e.line1 = line78; }),
       "", Then::SameEntry, true},
      {"LineOneBlanks", "1     \r", unchanged, "", Then::NextEntry, true},
      {"LineOneTooLong", "1" + line78 + "z\r", unchanged, "", Then::Search, true},
      {"LineTwo", "2Circuit on page 41\r",
       changed(1, [](TestEntry& e) { e.line2 = "Circuit on page 41"; }), "", Then::NextEntry,
       false},
      {"LineTwoBlanks", "2   \r", changed(1, [](TestEntry& e) { e.line2 = ""; }), "",
       Then::NextEntry, false},
      {"LineTwoEmpty", "2\r", unchanged, "", Then::NextEntry, true},
      {"Next", "N", unchanged, "", Then::NextEntry, false},
      {"SmallN", "n", unchanged, "", Then::NextEntry, false},
      {"Quit", "Q", unchanged, "", Then::Search, false},
      {"SmallQ", "q", unchanged, "", Then::Search, false},
      {"Help", "H", unchanged, "", Then::Help, false},
      {"OtherKeys", "xZ9", unchanged, "", Then::SameEntry, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeDatabase(kEntries);
    std::filesystem::remove(dir.file("ZKRDB.NUM"));
    const int bells = term.bells();
    term.type("1colo\r\r" + c.keys);
    const auto next = run(editDatabaseScreen);
    EXPECT_EQ(database(), c.file);
    EXPECT_EQ(dir.exists("ZKRDB.NUM") ? dir.read("ZKRDB.NUM") : "", c.numbers);
    switch (c.then) {
      case Then::SameEntry:
      case Then::NextEntry:
        EXPECT_EQ(next, std::nullopt);
        EXPECT_EQ(shownTitle(),
                  c.then == Then::SameEntry ? "Colour Light Signals" : "Colorado Passes");
        if (c.edited)
          EXPECT_EQ(text(21, 25, 35), "Next Choice to EDIT or (Q)UIT      ");
        else
          EXPECT_EQ(text(21, 30, 27), "(N)ext File Position #:  " +
                                          std::string(c.then == Then::SameEntry ? "2" : "4") + " ");
        break;
      case Then::Search:
        EXPECT_EQ(next, std::nullopt);
        EXPECT_TRUE(showsSearch());
        EXPECT_EQ(openFilesAtTheLastPicture(), 1) << "the edit file stays open";
        break;
      case Then::Help:
        EXPECT_EQ(next, ScreenId::Help);
        EXPECT_EQ(program.state.contextCode, c.keys == "H" ? Context{5} : Context{11});
        EXPECT_EQ(faulty.openFiles(), 0) << "closed before help";
        break;
    }
    const bool refused =
        std::string(c.name) == "CodeTooLong" || std::string(c.name) == "LineOneTooLong";
    EXPECT_EQ(term.bells() - bells, refused ? 1 : 0);
  }
}

// The prompts: each draws its box in blue on light grey and reads inside
// it; line 1 and line 2 show their banner and the current text to type over.
TEST_F(EntryEditorTest, Prompts) {
  struct Case {
    std::string key;
    std::vector<Line> lines;
    std::string cursor;
  };
  const std::string banner1 = "   To EDIT Line 1 RE-TYPE the entire Line, correcting Mistakes.    ";
  const std::string banner2 = "   To EDIT Line 2 RE-TYPE the entire Line, correcting Mistakes.    ";
  const Case cases[] = {
      // The brackets of the boxes stay yellow on blue.
      {"I", {{10, 46, "(", {kText}}, {10, 47, "____", {kBox}}, {10, 51, ")", {kText}}}, "10,47"},
      {"M", {{11, 46, "(", {kText}}, {11, 47, "_____", {kBox}}, {11, 52, "ZK)", {kText}}}, "11,47"},
      {"T",
       {{12, 46, "(", {kText}}, {12, 47, repeat('_', 30), {kBox}}, {12, 77, ")", {kText}}},
       "12,47"},
      {"A",
       {{13, 46, "(", {kText}}, {13, 47, repeat('_', 30), {kBox}}, {13, 77, ")", {kText}}},
       "13,47"},
      {"1",
       {{14, 13, banner1, {kBanner}},
        {15, 2, padTo("Wiring three-aspect heads to a panel", 78), {kBox}}},
       "15,2"},
      {"2",
       {{16, 13, banner2, {kBanner}}, {17, 2, padTo("Circuit on page 40", 40), {kBox}}},
       "17,2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    term.type("1colo\r\r" + c.key);
    EXPECT_EQ(run(editDatabaseScreen), std::nullopt);
    expectLines(screen(), c.lines);
    EXPECT_EQ(cursor(), c.cursor);
    EXPECT_EQ(screen().colours(), kBox);
  }
}

// A line 1 longer than the boundary: the message over it, the bell, two
// seconds, then the search screen; nothing is stored.
TEST_F(EntryEditorTest, LineOneTooLong) {
  term.type("1colo\r\r1" + repeat('w', 79) + "\r");
  EXPECT_EQ(run(editDatabaseScreen), std::nullopt);
  EXPECT_EQ(term.nowMs(), 2000);
  expectLines(shownBefore(1000), {{15,
                                   2,
                                   " Do Not exceeed the Highlighted Boundary.  This line is too "
                                   "long ",
                                   {kRed}}});
  EXPECT_TRUE(showsSearch());
  EXPECT_EQ(database(), entryBytes(kEntries));
}

// The three entries found one after another: each shows the record number
// at the next position, 0 on the last, and N there brings the search back.
TEST_F(EntryEditorTest, WalkingTheList) {
  typeAt(0, "1colo\r\r");
  typeAt(1000, "N");
  typeAt(2000, "N");
  typeAt(3000, "N");
  EXPECT_EQ(run(editDatabaseScreen), std::nullopt);
  struct Shown {
    int64_t before;
    std::string title;
    std::string next;
  };
  for (const Shown& s :
       {Shown{1000, "Colour Light Signals", " 2 "}, Shown{2000, "Colorado Passes", " 4 "},
        Shown{3000, "Colonial Line", " 0 "}}) {
    SCOPED_TRACE(s.title);
    const Screen& shot = shownBefore(s.before);
    EXPECT_EQ(shot.rowBytes(12).substr(13, s.title.size()), s.title);
    EXPECT_EQ(shot.rowBytes(21).substr(53, 3), s.next);
    EXPECT_EQ(shot.at(21, 54).attr, kRed);
  }
  EXPECT_TRUE(showsSearch());
  EXPECT_EQ(openFilesAtTheLastPicture(), 1) << "the edit file stays open";
}

// Changes to one entry come one by one; an empty text changes nothing, a
// refused code is never written, and nothing typed earlier is lost.
TEST_F(EntryEditorTest, SeveralChangesToOneEntry) {
  term.type("1colo\r\rTSignal Lamps\rT\raBram Oduya Jr\r2Part two\r");
  term.type("tPanel Wiring\rm95February\r");
  EXPECT_EQ(run(editDatabaseScreen), ScreenId::Help);
  std::vector<TestEntry> entries = kEntries;
  entries[0].title = "Signal Lamps";
  entries[0].author = "Bram Oduya Jr";
  entries[0].line2 = "Part two";
  entries[1].title = "Panel Wiring";
  EXPECT_EQ(database(), entryBytes(entries));
}

// Q leaves the file open for the next error text, which is searched in the
// corrected file.
TEST_F(EntryEditorTest, NextSearchSeesTheCorrection) {
  term.type("1colo\r\rTMontana Passes\rQmontana\r");
  EXPECT_EQ(run(editDatabaseScreen), std::nullopt);
  EXPECT_EQ(edit.occurrenceList[0], 1);
  EXPECT_EQ(edit.occurrenceList[1], 0);
  EXPECT_EQ(text(12, 40, 3), " 1 ");
}

// I on the holding file stores the numbers up to the entry; on the main
// database the whole numbers file, the others derived from their codes.
TEST_F(EntryEditorTest, IssueNumberStoredBesideTheFile) {
  writeHolding(kEntries);
  dir.write("TEMPZK.NUM", numberBytes({9412}));
  term.type("2colo\r\rNi9506\r");
  EXPECT_EQ(run(editDatabaseScreen), std::nullopt);
  EXPECT_EQ(dir.read("TEMPZK.NUM"), numberBytes({9412, 9506}));
  EXPECT_EQ(readIssueNumbers(storage, "TEMPZK.DAT", StoredNumbers::Prefix),
            (std::vector<int16_t>{9412, 9506, 9502, 9503}));

  term.type("1colo\r\rNi9506\r");
  EXPECT_EQ(run(editDatabaseScreen), std::nullopt);
  EXPECT_EQ(dir.read("ZKRDB.NUM"), numberBytes({9501, 9506, 9502, 9503}));
  EXPECT_EQ(database(), entryBytes(kEntries));
  // The entry stays on the screen; shown again, it has its new number.
  term.type("1colorado\r\r");
  EXPECT_EQ(run(editDatabaseScreen), std::nullopt);
  EXPECT_EQ(text(10, 14, 6), " 9506 ");
}

// A write that fails ends the program; the records written before keep
// their changes, and the entry whose write failed is as it was.
TEST_F(EntryEditorTest, FailedWritesKeepWhatWasWritten) {
  struct Case {
    const char* name;
    std::string keysAfter;  // typed once the first change is stored
  };
  const Case cases[] = {
      {"RecordOfTheNextEntry", "NTColorado Pass\r"},
      {"IssueNumber", "i9612\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeDatabase(kEntries);
    std::filesystem::remove(dir.file("ZKRDB.NUM"));
    const int64_t laterAt = term.nowMs() + 1000;
    typeAt(term.nowMs(), "1colo\r\rTSignal Lamps\r");
    typeAt(laterAt, c.keysAfter);
    bool armed = false;
    faulty.before = [&](Op op, int) {
      if (armed || op != Op::Write || term.nowMs() < laterAt) return;
      armed = true;
      faulty.failAt(Op::Write, 1, ENOSPC);
    };
    EXPECT_EQ(failureOf([&] { editDatabaseScreen(program, edit); }), "Disk full");
    faulty.before = nullptr;
    faulty.clearFaults();
    EXPECT_EQ(database(), changed(1, [](TestEntry& e) { e.title = "Signal Lamps"; }));
    EXPECT_EQ(readIssueNumbers(storage, "ZKRDB.DAT", StoredNumbers::Whole),
              (std::vector<int16_t>{9501, 9502, 9502, 9503}));
  }
}

// The holding file cut shorter from outside while an entry is on the
// screen: a change to it is refused through the failure path, and nothing is
// written, so the file does not grow a record of zero bytes.
TEST_F(EntryEditorTest, AChangeToAnEntryCutFromTheFileIsNotWritten) {
  const struct {
    const char* name;
    uint64_t cutTo;
    std::string keys;
  } cases[] = {
      {"title, the entry gone", 3 * kIndexRecordLength, "TColonial Lines\r"},
      {"title, part of the entry left", 3 * kIndexRecordLength + 100, "TColonial Lines\r"},
      {"issue number", 3 * kIndexRecordLength, "i9612\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeHolding(kEntries);
    dir.write("TEMPZK.NUM", numberBytes({9501, 9502}));
    const int64_t start = term.nowMs();
    // The third entry found, the fourth of the file, is shown after the
    // second N; the file is cut as soon as its record has been read.
    typeAt(start, "2colo\r\r");
    typeAt(start + 1000, "N");
    typeAt(start + 2000, "N");
    typeAt(start + 3000, c.keys);
    bool cut = false;
    faulty.before = [&](Op op, int) {
      if (cut || op != Op::Open || term.nowMs() < start + 2000) return;
      cut = true;
      std::filesystem::resize_file(dir.file("TEMPZK.DAT"), c.cutTo);
    };
    EXPECT_EQ(failureOf([&] { editDatabaseScreen(program, edit); }),
              "Bad record number: entry 4 is no longer in TEMPZK.DAT");
    faulty.before = nullptr;
    EXPECT_TRUE(cut);
    EXPECT_EQ(shownTitle(), "Colonial Line");
    EXPECT_EQ(dir.read("TEMPZK.DAT"), entryBytes(kEntries).substr(0, c.cutTo));
    EXPECT_EQ(dir.read("TEMPZK.NUM"), numberBytes({9501, 9502}));
  }
}

}  // namespace
}  // namespace zeph::test
