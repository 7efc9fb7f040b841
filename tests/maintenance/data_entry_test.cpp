// Data entry: the screen and its prompts, the defaults carried from entry
// to entry, the issue code rules, the review step, the ways out, the end
// after an entry numbered 0, and the bytes of the holding file and of the
// issue numbers beside it, also when a write fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "index/issue_numbers.h"
#include "support/failure_of.h"

namespace zeph::test {
namespace {

using Op = FaultyStorage::Op;

// The six answers of one entry, as typed.
struct Typed {
  std::string number, code, title, author, line1, line2;
  std::string keys() const {
    return number + "\r" + code + "\r" + title + "\r" + author + "\r" + line1 + "\r" + line2 + "\r";
  }
};

const Typed kSignals{"9503",
                     "95March",
                     "Signal Towers of the Plains",
                     "Harriet Quince",
                     "Three wooden towers built from scrap styrene and card",
                     "Plans on page 12"};
const TestEntry kSignalsEntry{"95MarZK", "Signal Towers of the Plains", "Harriet Quince",
                              "Three wooden towers built from scrap styrene and card",
                              "Plans on page 12"};
const Typed kBallast{"9502",
                     "95Feb",
                     "Ballast and Scenery Basics",
                     "Mabel Ostrander",
                     "Glue mixes, sieves and how to keep the points free",
                     "Twelve plates"};
const TestEntry kBallastEntry{"95FebZK", "Ballast and Scenery Basics", "Mabel Ostrander",
                              "Glue mixes, sieves and how to keep the points free",
                              "Twelve plates"};

// The texts drawn at the start of every entry.
void drawEntryTexts(Picture& p) {
  p.put(5, 29, " ZEPH SEARCH DATA ENTRY ", 14, 12)
      .put(7, 5, "            Use Caution these first few times as a Mistake  ", 14, 1)
      .put(8, 5, "                   COULD ruin your ZKRDB.DAT File.", 14, 1)
      .put(10, 3, "1- Month and Year of Issue i.e. 9502    : ", 14, 1)
      .put(10, 44, "(____)", 1, 15)
      .put(10, 51, "Enter 8 to QUIT or 9 for HELP", 14, 1)
      .put(11, 3, "2- Year Month Alphanumeric i.e. 95Feb   : ", 14, 1)
      .put(11, 44, "(_____ZK)", 1, 15)
      .put(12, 3, "3- Title of Article 30 Character MAXIMUM: ", 14, 1)
      .put(12, 44, "(" + repeat('_', 30) + ")", 1, 15)
      .put(13, 3, "4- Author Name. 30 Character MAXIMUM    : ", 14, 1)
      .put(13, 44, "(" + repeat('_', 30) + ")", 1, 15)
      .put(14, 3, "5- Line 1 of Article Description MAY be 78 Characters long. ", 14, 1)
      .put(15, 1, "(", 14, 0)
      .put(15, 80, ")", 14, 0)
      .put(15, 2, repeat('_', 36) + "Line 1" + repeat('_', 36), 1, 15)
      .put(16, 3, "6- Line 2 of Article Description MAY be 40 Characters long. ", 14, 1)
      .put(17, 20, repeat('_', 18) + "Line 2" + repeat('_', 17), 1, 15)
      .put(19, 24, " Enter `8' to Quit at the First Prompt.", 15, 1)
      .put(20, 14, " Enter (Q) to Quit on any line EXCEPT the First Prompt.", 15, 1)
      .put(21, 14, "  This will ABORT Writing this Entry to the Database.  ", 15, 1)
      .put(22, 14, "        Simply Hit Enter to leave a Blank Line.        ", 15, 1);
}

// The data entry screen at the start of a visit, with nothing typed yet.
Picture entryScreen() {
  Picture p(15, 1);
  drawEntryTexts(p);
  return p;
}

class DataEntryTest : public MaintenanceTest {
 protected:
  std::string holding() const { return dir.read("TEMPZK.DAT"); }
  std::string numbers() const { return dir.read("TEMPZK.NUM"); }
  std::vector<int16_t> issueNumbers() {
    return readIssueNumbers(storage, "TEMPZK.DAT", StoredNumbers::Prefix);
  }
};

TEST_F(DataEntryTest, FirstPromptOfAVisit) {
  EXPECT_EQ(run(dataEntryScreen), std::nullopt);
  Picture expected = entryScreen();
  expected.put(10, 45, "*", 1, 15);
  EXPECT_TRUE(sameScreen(screen(), expected));
  // The number is read at the star, typed in blue on light grey.
  EXPECT_EQ(cursor(), "10,45");
  EXPECT_EQ(screen().colours(), kBox);
  EXPECT_FALSE(dir.exists("TEMPZK.DAT")) << "the holding file waits for the first accepted entry";
}

TEST_F(DataEntryTest, AcceptedEntryIsInTheHoldingFileBeforeTheNextStarts) {
  term.type(kSignals.keys() + "\r");
  EXPECT_EQ(run(dataEntryScreen), std::nullopt);
  EXPECT_EQ(holding(), kSignalsEntry.bytes());
  EXPECT_EQ(numbers(), numberBytes({9503}));

  // The next entry starts over the old one: every text of the screen is
  // drawn again (what they do not cover of the review text stays), and the
  // number typed before is offered at prompt 1.  All typed texts lay inside
  // their boxes, which cover them again.
  Picture expected = entryScreen();
  expected.put(19, 14, " Now you may EDIT any of the above lines. If you see    ", 1, 15)
      .put(20, 14, " that you have made a mistake, simply choose the NUMBER ", 1, 15)
      .put(21, 14, " beside the Line. Now you can RE-Type the ENTIRE Line   ", 1, 15)
      .put(22, 14, " before committing it to the File.                      ", 1, 15)
      .put(22, 49, repeat(' ', 21), 14, 1);
  drawEntryTexts(expected);
  expected.put(10, 44, " 9503 ", 1, 15).put(10, 50, " Hit Enter to Accept 8 To Quit", 15, 12);
  EXPECT_TRUE(sameScreen(screen(), expected));
  EXPECT_EQ(cursor(), "10,45");
  EXPECT_EQ(screen().colours(), kText) << "the number is typed in yellow on blue";
}

TEST_F(DataEntryTest, EnterKeepsTheNumberAndTheCodeOfTheEntryBefore) {
  Typed second = kBallast;
  second.number = "";
  second.code = "";
  typeAt(0, kSignals.keys() + "\r");
  typeAt(1000, "\r");  // prompt 1 of the second entry
  typeAt(2000, second.keys().substr(1) + "\r" + "8\r");
  EXPECT_EQ(run(dataEntryScreen), ScreenId::MainMenu);

  // Prompt 2 of the second entry offers the code of the first.
  const Screen& atCode = shownBefore(2000);
  expectLines(atCode, {
                          // Enter leaves the number shown; the hint is erased.
                          {10, 44, " 9503 ", {kBox}},
                          {10, 50, repeat(' ', 30), {kText}},
                          {11, 44, "(95MarZK)", {kBox}},
                          {11, 53, " Enter to Accept Q To Quit ", {kWhiteOnRed}},
                      });
  TestEntry secondEntry = kBallastEntry;
  secondEntry.issue = "95MarZK";
  EXPECT_EQ(holding(), kSignalsEntry.bytes() + secondEntry.bytes());
  EXPECT_EQ(numbers(), numberBytes({9503, 9503}));
}

// What prompt 2 stores, and what it offers to the next entry.
TEST_F(DataEntryTest, IssueCodeRules) {
  struct Case {
    const char* name;
    std::string firstKeys;   // typed at prompt 2 of the first entry
    std::string secondKeys;  // and of the second
    std::string firstCode, secondCode;
    std::string shownAtSecond;  // the default shown at row 11, column 45
  };
  const Case cases[] = {
      {"LongCodeCutToFive", "95February\r", "\r", "95FebZK", "95FebZK", "95FebZK"},
      {"LetterCaseKept", "95feb\r", "\r", "95febZK", "95febZK", "95febZK"},
      {"SpacesAroundSkipped", "  95Mar  \r", "\r", "95MarZK", "95MarZK", "95MarZK"},
      {"WholeCodeTypedAgain", "95FebZK\r", "95AprZK\r", "95FebZK", "95AprZK", "95FebZK"},
      // A short first code is asked again, showing it; Enter keeps it as it is.
      {"ShortFirstCodeKept", "95F\r\r", "\r", "95F", "95F", "95F"},
      {"ShortFirstCodeThenLong", "95F\r95Apr\r", "\r", "95AprZK", "95AprZK", "95AprZK"},
      // A short code later is refused and the default stays.
      {"ShortLaterCodeRefused", "95Jun\r", "95J\r\r", "95JunZK", "95JunZK", "95JunZK"},
      {"EmptyFirstCode", "\r\r", "\r", "", "", ""},
      // A comma refuses the line ("Redo from start"); it is read again.
      {"CommaRefused", "95,Feb\r95May\r", "\r", "95MayZK", "95MayZK", "95MayZK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.file("TEMPZK.DAT"));
    std::filesystem::remove(dir.file("TEMPZK.NUM"));
    term.shots.clear();
    const auto keysWithCode = [](const std::string& number, const std::string& code) {
      return number + "\r" + code + "Title\rAuthor\rLine one\rLine two\r\r";
    };
    typeAt(term.nowMs(), keysWithCode("9502", c.firstKeys));
    typeAt(term.nowMs() + 100000, "\r");
    typeAt(term.nowMs() + 200000, c.secondKeys + "Title\rAuthor\rLine one\rLine two\r\r8\r");
    const int64_t secondCodeAt = term.nowMs() + 200000;
    EXPECT_EQ(run(dataEntryScreen), ScreenId::MainMenu);
    EXPECT_EQ(shownBefore(secondCodeAt).rowBytes(11).substr(44, c.shownAtSecond.size()),
              c.shownAtSecond);
    const std::string file = holding();
    ASSERT_EQ(file.size(), 380u);
    EXPECT_EQ(file.substr(0, 10), padTo(c.firstCode, 10));
    EXPECT_EQ(file.substr(190, 10), padTo(c.secondCode, 10));
  }
}

// Each value is cut to its field when it is set into the record; a trailing
// blank makes "Q " a title like any other.
TEST_F(DataEntryTest, TextsAreCutToTheirFields) {
  const std::string title35 = "Modelling a Coal Tipple in N Scale!";
  const std::string line1 = repeat('L', 79) + "MNOP";
  const std::string line2 = repeat('w', 40) + "xyz";
  term.type("9512\r95Dec\r" + title35 + "\r" + repeat('a', 31) + "\r" + line1 + "\r" + line2 +
            "\r\r");
  EXPECT_EQ(run(dataEntryScreen), std::nullopt);
  const TestEntry cut{"95DecZK", title35.substr(0, 30), repeat('a', 30), line1.substr(0, 80),
                      repeat('w', 40)};
  EXPECT_EQ(holding(), cut.bytes());

  std::filesystem::remove(dir.file("TEMPZK.DAT"));
  std::filesystem::remove(dir.file("TEMPZK.NUM"));
  term.type("9512\r95Dec\rQ \r\r\r\r\r");
  EXPECT_EQ(run(dataEntryScreen), std::nullopt);
  const TestEntry quTitle{"95DecZK", "Q ", "", "", ""};
  EXPECT_EQ(holding(), quTitle.bytes());
}

// Every way out but the 0 end drops the entry being typed and leaves the
// holding file as it was.
TEST_F(DataEntryTest, WaysOutDropTheEntry) {
  struct Case {
    const char* name;
    std::string keys;
    ScreenId next;
    int16_t contextCode;
  };
  const Case cases[] = {
      {"EightAtFirstPrompt", "8\r", ScreenId::MainMenu, 0},
      {"NineAtFirstPrompt", "9\r", ScreenId::Help, 1},
      {"QAtIssueCode", "9502\rQ\r", ScreenId::MainMenu, 7},
      {"SmallQAtIssueCodeDefault", "9502\r95F\rq\r", ScreenId::MainMenu, 7},
      {"SmallQAtTitle", "9502\r95Feb\rq\r", ScreenId::MainMenu, 7},
      {"QAtLineTwo", "9502\r95Feb\rT\rA\rL\rQ\r", ScreenId::MainMenu, 7},
      {"EightWhenRetypingLineOne", "9502\r95Feb\rT\rA\rL\rM\r18\r", ScreenId::MainMenu, 0},
      {"NineWhenRetypingLineOne", "9502\r95Feb\rT\rA\rL\rM\r19\r", ScreenId::Help, 1},
      {"QWhenRetypingTheAuthor", "9502\r95Feb\rT\rA\rL\rM\r4Q\r", ScreenId::MainMenu, 7},
  };
  writeHolding({kSignalsEntry});
  dir.write("TEMPZK.NUM", numberBytes({9503}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program.state.contextCode = Context{7};
    term.type(c.keys);
    EXPECT_EQ(run(dataEntryScreen), c.next);
    EXPECT_EQ(program.state.contextCode, Context{c.contextCode});
    EXPECT_EQ(holding(), kSignalsEntry.bytes());
    EXPECT_EQ(numbers(), numberBytes({9503}));
    EXPECT_EQ(faulty.openFiles(), 0);
  }
}

TEST_F(DataEntryTest, ReviewStep) {
  typeAt(0, kBallast.keys());
  typeAt(1000, "x");
  typeAt(2000, "3");
  typeAt(3000, "Ballast Basics\r");
  typeAt(4000, "1");
  typeAt(5000, "9501\r");
  typeAt(6000, "2");
  typeAt(7000, "\r\r");
  EXPECT_EQ(run(dataEntryScreen), std::nullopt);

  const std::vector<Line> review = {
      {19, 14, " Now you may EDIT any of the above lines. If you see    ", {kBox}},
      {20, 14, " that you have made a mistake, simply choose the NUMBER ", {kBox}},
      {21, 14, " beside the Line. Now you can RE-Type the ENTIRE Line   ", {kBox}},
      {22, 14, " before committing it to the File. ", {kBox}},
      {22, 49, " Hit ENTER to Accept ", {kRed}},
  };
  expectLines(shownBefore(1000), review);
  // A key that does nothing shows at column 69 in light cyan.
  const Screen& afterX = shownBefore(2000);
  EXPECT_EQ(afterX.rowBytes(22).substr(68, 1), "x");
  EXPECT_EQ(afterX.at(22, 69).attr, kCyanKey);
  // 3 asks the title again over what the row shows.
  const Screen& atTitle = shownBefore(3000);
  EXPECT_EQ(atTitle.rowBytes(12).substr(43, 6), "(*alla") << "the old title stays behind the star";
  EXPECT_EQ(atTitle.row(), 12);
  EXPECT_EQ(atTitle.col(), 45);
  // Then the review again, with no key shown.
  expectLines(shownBefore(4000), review);
  EXPECT_EQ(shownBefore(4000).rowBytes(22).substr(68, 1), " ");
  // 1 offers this entry's number; 2 this entry's code.
  EXPECT_EQ(shownBefore(5000).rowBytes(10).substr(43, 6), " 9502 ");
  EXPECT_EQ(shownBefore(7000).rowBytes(11).substr(44, 7), "95FebZK");

  TestEntry stored = kBallastEntry;
  stored.title = "Ballast Basics";
  EXPECT_EQ(holding(), stored.bytes());
  EXPECT_EQ(numbers(), numberBytes({9501}));
  // Accepting erases the hint; the next entry has started.
  expectLines(screen(),
              {
                  {22, 14, "        Simply Hit Enter to leave a Blank Line.        ", {kWhite}},
                  {22, 69, " ", {kText}},
              });
  EXPECT_EQ(cursor(), "10,45");
}

// An entry whose number is 0 (Enter at the first prompt of a visit) is
// stored with 0, and then the program ends, the screen left as it is.
TEST_F(DataEntryTest, EntryNumberedZeroEndsTheProgram) {
  Typed zero = kBallast;
  zero.number = "";
  term.type(zero.keys() + "\r");
  EXPECT_EQ(run(dataEntryScreen), ScreenId::End);
  EXPECT_EQ(holding(), kBallastEntry.bytes());
  EXPECT_EQ(numbers(), numberBytes({0}));
  EXPECT_EQ(faulty.openFiles(), 0);
  EXPECT_EQ(text(5, 29, 24), " ZEPH SEARCH DATA ENTRY ");

  // Through the hub: nothing follows, and the picture stays.
  term.type("0\r" + kBallast.keys().substr(5) + "\r");
  EXPECT_TRUE(runFrom(ScreenId::DataEntry));
  EXPECT_EQ(holding(), kBallastEntry.bytes() + kBallastEntry.bytes());
  EXPECT_EQ(text(5, 29, 24), " ZEPH SEARCH DATA ENTRY ");
}

// Help with 9 and back: the new visit has no defaults.
TEST_F(DataEntryTest, BackFromHelpStartsWithoutDefaults) {
  term.type(kSignals.keys() + "\r" + "9\r" + "q");
  EXPECT_FALSE(runFrom(ScreenId::DataEntry));
  Picture expected = entryScreen();
  expected.put(10, 45, "*", 1, 15);
  EXPECT_TRUE(sameScreen(screen(), expected));
  EXPECT_EQ(holding(), kSignalsEntry.bytes());
}

// A holding file that ends inside a record: the entry goes after the last
// whole record, over the broken one.
TEST_F(DataEntryTest, EntryGoesAfterTheLastWholeRecord) {
  dir.write("TEMPZK.DAT", kSignalsEntry.bytes() + std::string(100, '#'));
  dir.write("TEMPZK.NUM", numberBytes({9503}));
  term.type(kBallast.keys() + "\r8\r");
  EXPECT_EQ(run(dataEntryScreen), ScreenId::MainMenu);
  EXPECT_EQ(holding(), kSignalsEntry.bytes() + kBallastEntry.bytes());
  EXPECT_EQ(numbers(), numberBytes({9503, 9502}));
}

// A failure while an entry is written ends the program; what was written
// before stays, and every number stays beside its own record.
TEST_F(DataEntryTest, FailedWritesKeepWhatWasWritten) {
  struct Case {
    const char* name;
    int failingWrite;  // counted from the accepting of the second entry
    std::string file;
    std::string numbers;
    std::vector<int16_t> read;
  };
  TestEntry undated = kBallastEntry;
  undated.issue = "WinteZK";
  const Case cases[] = {
      {"RecordWrite", 1, kSignalsEntry.bytes(), numberBytes({9503}), {9503}},
      // The record is there; its number is missing and is taken from the
      // entry before, as its code names no month.
      {"NumberWrite",
       2,
       kSignalsEntry.bytes() + undated.bytes(),
       numberBytes({9503}),
       {9503, 9503}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.file("TEMPZK.DAT"));
    std::filesystem::remove(dir.file("TEMPZK.NUM"));
    Typed second = kBallast;
    second.code = "Winter";
    const int64_t secondAt = term.nowMs() + 1000;
    typeAt(term.nowMs(), kSignals.keys() + "\r");
    typeAt(secondAt, second.keys() + "\r");
    bool armed = false;
    faulty.before = [&](Op op, int) {
      if (armed || op != Op::Write || term.nowMs() < secondAt) return;
      armed = true;
      faulty.failAt(Op::Write, c.failingWrite, ENOSPC);
    };
    EXPECT_EQ(failureOf([&] { dataEntryScreen(program); }), "Disk full");
    faulty.before = nullptr;
    faulty.clearFaults();
    EXPECT_EQ(holding(), c.file);
    EXPECT_EQ(numbers(), c.numbers);
    EXPECT_EQ(issueNumbers(), c.read);
  }
}

// Numbers left beside a holding file that has no entries belong to entries
// that are gone: the first new entry never takes one of them, even when its
// own number cannot be written.
TEST_F(DataEntryTest, LeftoverNumbersAreNotTakenForNewEntries) {
  dir.write("TEMPZK.NUM", numberBytes({8801, 8802, 8803}));
  term.type(kSignals.keys() + "\r");
  bool armed = false;
  faulty.before = [&](Op op, int) {
    if (armed || op != Op::Write) return;
    armed = true;
    faulty.failAt(Op::Write, 2, ENOSPC);  // the record goes, its number fails
  };
  EXPECT_EQ(failureOf([&] { dataEntryScreen(program); }), "Disk full");
  faulty.before = nullptr;
  faulty.clearFaults();
  EXPECT_EQ(holding(), kSignalsEntry.bytes());
  EXPECT_EQ(issueNumbers(), std::vector<int16_t>{9503}) << "derived from 95MarZK";
}

TEST_F(DataEntryTest, FullHoldingFileTakesNoMoreEntries) {
  const std::string full = entryBytes(std::vector<TestEntry>(32767, kSignalsEntry));
  dir.write("TEMPZK.DAT", full);
  EXPECT_EQ(run(dataEntryScreen), ScreenId::MainMenu);
  EXPECT_EQ(term.bells(), 1);
  expectLines(shownBefore(term.nowMs()),
              {
                  {19, 14, "  TEMPZK.DAT holds 32767 Entries, as many as it can.   ", {kRed}},
                  {20, 14, "  Combine it with the Database before entering more.   ", {kRed}},
              });
  EXPECT_TRUE(holding() == full);
  EXPECT_FALSE(dir.exists("TEMPZK.NUM"));
}

}  // namespace
}  // namespace zeph::test
