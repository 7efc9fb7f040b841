// zephsearch import: the rows of a CSV file become entries at the end of
// the holding file, with their issue numbers beside them, as data entry
// would have added them; bad rows are refused with their lines and nothing
// written; a failed write cuts both files back; never beside a running
// copy (what the combine makes of the rows imported is in
// tests/agreement/commands_and_screens_test.cpp).
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/import_fixture.h"
#include "cli/signal_hold.h"
#include "files/directory_lock.h"
#include "support/faulty_storage.h"
#include "support/index_fixture.h"
#include "support/temp_dir.h"

namespace zeph::test {
namespace {

using Op = FaultyStorage::Op;

class ImportTest : public ImportFixture<ImportFiles> {};

TEST_F(ImportTest, RowsBecomeRecordsAsDataEntryStoresThem) {
  struct Case {
    const char* name;
    std::string csv;
    TestEntry stored;
    int number;
  };
  const Case cases[] = {
      {"line feeds only",
       "issue_code,title,author,line1,line2\n95FebZK,Snow Plows,Ann Lee,Blades and wedges,Part "
       "two\n",
       kFeb95, 9502},
      {"quotes, commas and no line end after the last row",
       kHeader + "95MarZK,\"Signals, Towers\",\"Harriet \"\"Hattie\"\" Quince\",x,\"Plans, p. 12\"",
       {"95MarZK", "Signals, Towers", "Harriet \"Hattie\" Quince", "x", "Plans, p. 12"},
       9503},
      {"blanks are part of the text, quoted or not",
       kHeader + "94NovZK,  Indented Title ,\"  Quoted Lead\",x ,  \r\n",
       {"94NovZK", "  Indented Title", "  Quoted Lead", "x", ""},
       9411},
      {"columns found by name in any order and letter case, after a byte order mark",
       "\xEF\xBB\xBFLine2,ISSUE_NUMBER,Title,issue_code,Author,line1\r\n"
       "Part two,9413,Late Issue,95DecZK,Bo,Desc\r\n",
       {"95DecZK", "Late Issue", "Bo", "Desc", "Part two"},
       9413},
      {"UTF-8 becomes code page 437; an empty number comes from the code",
       kNumberedHeader +
           "95JanZK,\xC3\x89tude \xE2\x98\xBA \xC2\xBD,Nicol\xC3\xB2,Ballast \xE2\x95\x90 "
           "\xCE\xB1,\xC2\xA0,\r\n",
       {"95JanZK", "\x90tude \x01 \xAB", "Nicol\x95", "Ballast \xCD \xE0", "\xFF"},
       9501},
      {"every field at its full width",
       kHeader + "95FebZK-01," + repeat('t', 30) + "," + repeat('a', 30) + "," + repeat('1', 80) +
           "," + repeat('2', 40) + "\r\n",
       {"95FebZK-01", repeat('t', 30), repeat('a', 30), repeat('1', 80), repeat('2', 40)},
       9502},
      {"a code without a month, numbered",
       kNumberedHeader + "Winter,Snow,A,B,C,9412\r\n",
       {"Winter", "Snow", "A", "B", "C"},
       9412},
      {"numbers from data entry's whole range", kNumberedHeader + row(kMar95, "-32768", true),
       kMar95, -32768},
      {"an empty issue code is stored blank, with its number",
       kNumberedHeader + ",Untitled,A,x,y,9412\r\n",
       {"", "Untitled", "A", "x", "y"},
       9412},
      {"an empty issue code without a number, first of all: 0",
       kHeader + ",Untitled,A,x,y\r\n",
       {"", "Untitled", "A", "x", "y"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    removeHoldingFile();
    ASSERT_EQ(import(c.csv), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(dir.read("TEMPZK.DAT"), c.stored.bytes());
    EXPECT_EQ(dir.read("TEMPZK.NUM"), numberBytes({c.number}));
  }
  EXPECT_EQ(out.str(),
            "1 entry added to TEMPZK.DAT, which now holds 1 entry.\n"
            "Combine Databases (7 on the main menu) puts the new entries into the database.\n");
}

// The rows go after the last whole record; the numbers file ends up as data
// entry leaves it: stored numbers kept, the entries without one given the
// number of their code (or of the entry before), nothing left beyond.
TEST_F(ImportTest, AppendsAfterTheHoldingFileAsDataEntryWould) {
  const TestEntry undated{"WinteZK", "Undated", "Nobody", "x", "y"};
  struct Case {
    const char* name;
    std::string holding;
    std::optional<std::string> numbers;
    std::string expectedHolding;
    std::vector<int> expectedNumbers;
  };
  const Case cases[] = {
      {"no holding file yet", "", std::nullopt, entryBytes({kFeb95, kJan95}), {9502, 9501}},
      {"a number for every entry",
       entryBytes({kOct94, kNov94}),
       numberBytes({9410, 9420}),
       entryBytes({kOct94, kNov94, kFeb95, kJan95}),
       {9410, 9420, 9502, 9501}},
      {"numbers missing for the last entries",
       entryBytes({kOct94, undated, kNov94}),
       numberBytes({9410}),
       entryBytes({kOct94, undated, kNov94, kFeb95, kJan95}),
       {9410, 9410, 9411, 9502, 9501}},
      {"no numbers file",
       entryBytes({kOct94, kNov94}),
       std::nullopt,
       entryBytes({kOct94, kNov94, kFeb95, kJan95}),
       {9410, 9411, 9502, 9501}},
      {"half a number at the end of the numbers",
       entryBytes({kOct94, kNov94}),
       numberBytes({9401}) + "\x01",
       entryBytes({kOct94, kNov94, kFeb95, kJan95}),
       {9401, 9411, 9502, 9501}},
      {"a broken record and numbers of entries that are gone",
       kOct94.bytes() + std::string(100, '#'),
       numberBytes({9410, 8801, 8802, 8803}),
       entryBytes({kOct94, kFeb95, kJan95}),
       {9410, 9502, 9501}},
      {"an empty holding file beside leftover numbers",
       "",
       numberBytes({8801, 8802, 8803}),
       entryBytes({kFeb95, kJan95}),
       {9502, 9501}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    removeHoldingFile();
    if (!c.holding.empty() || c.numbers) dir.write("TEMPZK.DAT", c.holding);
    if (c.numbers) dir.write("TEMPZK.NUM", *c.numbers);
    ASSERT_EQ(import(kNumberedHeader + row(kFeb95, "9502", true) + row(kJan95, "", true)), 0)
        << err.str();
    EXPECT_TRUE(dir.read("TEMPZK.DAT") == c.expectedHolding);
    EXPECT_EQ(dir.read("TEMPZK.NUM"), numberBytes(c.expectedNumbers));
    EXPECT_EQ(faulty.openFiles(), 0);
  }
}

TEST_F(ImportTest, BadRowsAreRefusedWithTheirLineAndNothingIsWritten) {
  struct Case {
    const char* name;
    std::string csv;
    std::string problem;  // what is said before "nothing was imported"
  };
  const std::string good = row(kFeb95);
  const std::string numberedGood = row(kFeb95, "9502", true);
  const Case cases[] = {
      {"unterminated quote", kHeader + good + "95FebZK,\"Snow Plows,Ann,x,y\r\n",
       "bad.csv:3: a quoted field is never closed: the file ends inside it"},
      {"quote inside a field that is not quoted",
       kHeader + good + "95FebZK,Snow \"Plows\",A,x,y\r\n",
       "bad.csv:3: a quote where none can stand (a field with a quote in it is quoted whole, each "
       "of its quotes doubled, and nothing but a comma or the line end follows the closing "
       "quote); the file is not read further"},
      {"text after a closing quote", kHeader + good + "95FebZK,\"Snow\" Plows,A,x,y\r\n",
       "bad.csv:3: a quote where none can stand (a field with a quote in it is quoted whole, each "
       "of its quotes doubled, and nothing but a comma or the line end follows the closing "
       "quote); the file is not read further"},
      {"too few fields", kHeader + good + "95FebZK,Snow Plows,Ann,x\r\n",
       "bad.csv:3: too few fields: 4, where the header has 5"},
      {"too many fields", kHeader + good + "95FebZK,Snow Plows,Ann,x,y,\r\n",
       "bad.csv:3: too many fields: 6, where the header has 5"},
      {"31-character title", kHeader + good + "95FebZK," + repeat('t', 31) + ",A,x,y\r\n",
       "bad.csv:3: title is 31 characters long, more than the 30 its field holds"},
      {"11-character issue code", kHeader + good + "95FebZK-001,T,A,x,y\r\n",
       "bad.csv:3: issue_code is 11 characters long, more than the 10 its field holds"},
      {"81-character line 1", kHeader + good + "95FebZK,T,A," + repeat('1', 81) + ",y\r\n",
       "bad.csv:3: line1 is 81 characters long, more than the 80 its field holds"},
      {"41 characters in line 2, counted as characters, not bytes",
       kHeader + good + "95FebZK,T,A,x,\xC3\xA9" + repeat('2', 40) + "\r\n",
       "bad.csv:3: line2 is 41 characters long, more than the 40 its field holds"},
      {"a character code page 437 lacks",
       kHeader + good +
           "95FebZK,T,Price \xE2\x82\xAC"
           "5,x,y\r\n",
       "bad.csv:3: author holds \"\xE2\x82\xAC\" (U+20AC), which code page 437 does not have"},
      {"Latin-1 text, not UTF-8", kHeader + good + "95FebZK,\xC9tude,A,x,y\r\n",
       "bad.csv:3: title is not valid UTF-8"},
      {"an overlong UTF-8 sequence", kHeader + good + "95FebZK,T\xC0\xA0,A,x,y\r\n",
       "bad.csv:3: title is not valid UTF-8"},
      {"a UTF-8 sequence cut short", kHeader + good + "95FebZK,T,A,x,y\xE2\x82\r\n",
       "bad.csv:3: line2 is not valid UTF-8"},
      {"a tab", kHeader + good + "95FebZK,T,A,\"a\tb\",y\r\n",
       "bad.csv:3: line1 holds the control character U+0009"},
      {"a line break inside a quoted field", kHeader + good + "95FebZK,T,A,\"two\r\nlines\",y\r\n",
       "bad.csv:3: line1 holds a line break"},
      {"CR line ends alone, each a line",
       "issue_code,title,author,line1,line2\r" + good + "\r\r" + "95FebZK,T,A,x\r95FebZK,T,A,x\r",
       "bad.csv:5: too few fields: 4, where the header has 5\n"
       "bad.csv:6: too few fields: 4, where the header has 5"},
      {"a row longer than any entry's can be",
       kHeader + good + "95FebZK,T,A," + repeat('x', 700) + ",y\r\n" + row(kJan95),
       "bad.csv:3: a row of more than 618 bytes, longer than any entry's can be; the file is not "
       "read further"},
      {"a header that opens a quote and never closes it",
       "\"issue_code,title,author,line1,line2\r\n" + good,
       "bad.csv:1: the header row is faulty: a quoted field is never closed: the file ends "
       "inside it"},
      {"a header with a quote inside a name", "issue_\"code,title,author,line1,line2\r\n" + good,
       "bad.csv:1: the header row is faulty: a quote where none can stand (a field with a quote "
       "in it is quoted whole, each of its quotes doubled, and nothing but a comma or the line "
       "end follows the closing quote); the file is not read further"},
      {"a code that is only blanks, and no number", kHeader + good + "  ,T,A,x,y\r\n",
       "bad.csv:3: the issue code \"  \" names no year and month (such as 95Feb), and no "
       "issue_number is given"},
      {"a code without year and month, and no number column",
       kHeader + good + "Spring95,T,A,x,y\r\n",
       "bad.csv:3: the issue code \"Spring95\" names no year and month (such as 95Feb), and no "
       "issue_number is given"},
      {"a code without year and month, and an empty number",
       kNumberedHeader + numberedGood + "Spring95,T,A,x,y,\r\n",
       "bad.csv:3: the issue code \"Spring95\" names no year and month (such as 95Feb), and no "
       "issue_number is given"},
      {"number out of range", kNumberedHeader + numberedGood + "95FebZK,T,A,x,y,95021\r\n",
       "bad.csv:3: issue_number \"95021\" is out of range (-32768 to 32767)"},
      {"number below the range", kNumberedHeader + numberedGood + "95FebZK,T,A,x,y,-32769\r\n",
       "bad.csv:3: issue_number \"-32769\" is out of range (-32768 to 32767)"},
      {"number that is not one", kNumberedHeader + numberedGood + "95FebZK,T,A,x,y,95O2\r\n",
       "bad.csv:3: issue_number \"95O2\" is not a whole number"},
      {"number with a blank", kNumberedHeader + numberedGood + "95FebZK,T,A,x,y, 9502\r\n",
       "bad.csv:3: issue_number \" 9502\" is not a whole number"},
      {"missing header column", "issue_code,title,author,line1\r\n95FebZK,T,A,x\r\n",
       "bad.csv:1: the header names no column \"line2\""},
      {"unknown header column", "issue_code,title,author,line1,line2,notes\r\n" + row(kFeb95),
       "bad.csv:1: unknown column \"notes\" (the columns are issue_code, title, author, line1, "
       "line2 and, if wanted, issue_number)"},
      {"header column named twice", "issue_code,title,author,line1,line2,Title\r\n" + row(kFeb95),
       "bad.csv:1: column \"title\" is named twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeEntries(dir, "TEMPZK.DAT", {kOct94});
    dir.write("TEMPZK.NUM", numberBytes({9410}));
    dir.write("bad.csv", c.csv);
    const auto before = filesOf(dir);
    EXPECT_EQ(run({"bad.csv"}), 2);
    EXPECT_EQ(err.str(), c.problem + "\nzephsearch import: nothing was imported\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(filesOf(dir), before);
    EXPECT_EQ(faulty.writeCount(), 0);
  }
}

// Lines are counted as the file has them (blank lines, line breaks inside
// quotes); every bad row is told, each of its faults, up to twenty, and
// then how many more there are.
TEST_F(ImportTest, EveryBadRowIsToldAtTheLineItStartsOn) {
  std::string csv = kHeader + row(kFeb95) + "\r\n" +                               // lines 1 to 3
                    "95FebZK,\"A title that runs\r\nover two lines\",A,x,y\r\n" +  // 4 and 5
                    row(kJan95) +                                                  // 6
                    "95FebZK," + repeat('t', 31) + ",\xE2\x82\xAC,x,y\r\n";        // 7
  for (int line = 8; line <= 29; ++line) csv += "95FebZK,T,A,x\n";
  EXPECT_EQ(import(csv, "many.csv"), 2);

  std::string expected =
      "many.csv:4: title holds a line break\n"
      "many.csv:7: title is 31 characters long, more than the 30 its field holds\n"
      "many.csv:7: author holds \"\xE2\x82\xAC\" (U+20AC), which code page 437 does not have\n";
  for (int line = 8; line <= 24; ++line)
    expected +=
        "many.csv:" + std::to_string(line) + ": too few fields: 4, where the header has 5\n";
  expected +=
      "many.csv: 5 more problems not shown\n"
      "zephsearch import: nothing was imported\n";
  EXPECT_EQ(err.str(), expected);
  EXPECT_FALSE(dir.exists("TEMPZK.DAT"));
}

TEST_F(ImportTest, TheHoldingFileNeverPassesItsLimit) {
  dir.write("TEMPZK.DAT", entryBytes(std::vector<TestEntry>(32766, kOct94)));
  // The row one too many ends the reading: what follows it is never read.
  dir.write("new.csv", kHeader + row(kFeb95) + row(kJan95));
  std::filesystem::resize_file(dir.file("new.csv"), uint64_t{1} << 30);
  EXPECT_EQ(run({"new.csv"}), 2);
  EXPECT_EQ(err.str(),
            "new.csv:3: one row more than TEMPZK.DAT can take: it holds 32766 entries, and 32767 "
            "at most; combine it into the database first, or import fewer; the file is not read "
            "further\n"
            "zephsearch import: nothing was imported\n");
  EXPECT_EQ(faulty.count(Op::Read), 1);
  EXPECT_EQ(dir.read("TEMPZK.DAT").size(), 32766u * 190);
  EXPECT_FALSE(dir.exists("TEMPZK.NUM"));

  ASSERT_EQ(import(kHeader + row(kFeb95)), 0) << err.str();
  const std::string holding = dir.read("TEMPZK.DAT");
  EXPECT_EQ(holding.size(), 32767u * 190);
  EXPECT_EQ(holding.substr(32766u * 190), kFeb95.bytes());
  const std::string numbers = dir.read("TEMPZK.NUM");
  EXPECT_EQ(numbers.size(), 32767u * 2);
  EXPECT_EQ(numbers.substr(0, 4), numberBytes({9410, 9410}));
  EXPECT_EQ(numbers.substr(32766u * 2), numberBytes({9502}));
}

TEST_F(ImportTest, AFileWithoutRowsAddsNothing) {
  EXPECT_EQ(import(kHeader, "empty.csv"), 0);
  EXPECT_EQ(out.str(), "'empty.csv' holds no entries; nothing was added to TEMPZK.DAT\n");
  EXPECT_FALSE(dir.exists("TEMPZK.DAT"));

  EXPECT_EQ(import("", "nothing.csv"), 2);
  EXPECT_EQ(err.str(), "zephsearch import: 'nothing.csv' is empty: it has no header row\n");
  EXPECT_FALSE(dir.exists("TEMPZK.DAT"));
}

TEST_F(ImportTest, RefusedBesideARunningCopy) {
  dir.write("new.csv", kHeader + row(kFeb95));
  {
    const DirectoryLock running(dir.path().string());
    ASSERT_EQ(running.state(), DirectoryLock::State::Owned);
    const auto before = filesOf(dir);
    EXPECT_EQ(run({"new.csv"}), 2);
    EXPECT_EQ(
        err.str(),
        "zephsearch import: the data in this directory is in use by another copy of zephsearch.\n"
        "End that copy first, or run this one in another directory.\n");
    EXPECT_EQ(filesOf(dir), before);
  }
  EXPECT_EQ(run({"new.csv"}), 0) << err.str();
  EXPECT_EQ(dir.read("TEMPZK.DAT"), kFeb95.bytes());
}

// A write that fails part-way (a full disk) leaves both files exactly as
// they were before the import, a broken last record and leftover numbers
// included, and says so.
TEST_F(ImportTest, AFailedWriteCutsBothFilesBack) {
  // 400 rows: the records are written in two pieces.
  std::string csv = kNumberedHeader;
  for (int i = 0; i < 400; ++i) csv += row(kFeb95, std::to_string(9502 + i % 2), true);
  constexpr uint64_t kNumberGrowth = 400 * 2 - 4;         // over two leftover numbers
  constexpr uint64_t kFirstPieceGrowth = 344 * 190 - 50;  // over the broken record
  struct Case {
    const char* name;
    bool holdingBefore;
    std::function<void(FaultyStorage&)> fault;
    std::string failed;  // what failed, and why
  };
  const Case cases[] = {
      {"disk full at the numbers", true, [](FaultyStorage& f) { f.diskRoom(100); },
       "writing TEMPZK.NUM failed: Disk full"},
      {"disk full in the first records", true,
       [](FaultyStorage& f) { f.diskRoom(kNumberGrowth + 1000); },
       "writing TEMPZK.DAT failed: Disk full"},
      {"disk full in the last records", true,
       [](FaultyStorage& f) { f.diskRoom(kNumberGrowth + kFirstPieceGrowth + 1000); },
       "writing TEMPZK.DAT failed: Disk full"},
      {"the numbers cannot be forced to disk", true,
       [](FaultyStorage& f) { f.failAt(Op::Sync, 1, EIO); },
       "writing TEMPZK.NUM failed: Device I/O error"},
      {"the records cannot be forced to disk", true,
       [](FaultyStorage& f) { f.failAt(Op::Sync, 2, EIO); },
       "writing TEMPZK.DAT failed: Device I/O error"},
      {"no holding file before", false, [](FaultyStorage& f) { f.diskRoom(800 + 5000); },
       "writing TEMPZK.DAT failed: Disk full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    removeHoldingFile();
    if (c.holdingBefore) {
      dir.write("TEMPZK.DAT", entryBytes({kOct94, kNov94}) + std::string(50, '#'));
      dir.write("TEMPZK.NUM", numberBytes({9410, 9420, 8801, 8802}));
    }
    dir.write("new.csv", csv);
    const auto before = filesOf(dir);
    c.fault(faulty);
    EXPECT_EQ(run({"new.csv"}), 2);
    faulty.clearFaults();
    EXPECT_EQ(err.str(), "zephsearch import: " + c.failed +
                             "\nzephsearch import: nothing was imported; TEMPZK.DAT and "
                             "TEMPZK.NUM are as they were\n");
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(filesOf(dir) == before);
    EXPECT_EQ(faulty.openFiles(), 0);
  }
}

// Ctrl-C, SIGTERM or SIGHUP while the files are written: both are cut back
// as after a failure, and the command ends with the signal's status.
TEST_F(ImportTest, ASignalDuringTheWriteCutsBothFilesBack) {
  std::string csv = kNumberedHeader;
  for (int i = 0; i < 400; ++i) csv += row(kFeb95, "9502", true);  // two pieces of records
  struct Case {
    int signal;
    int write;  // the write it comes in
    std::string stage;
  };
  const Case cases[] = {
      {SIGINT, 1, "writing TEMPZK.NUM was stopped by SIGINT"},
      {SIGTERM, 2, "writing TEMPZK.DAT was stopped by SIGTERM"},
      {SIGHUP, 3, "writing TEMPZK.DAT was stopped by SIGHUP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    dir.write("TEMPZK.DAT", entryBytes({kOct94}) + std::string(50, '#'));
    dir.write("TEMPZK.NUM", numberBytes({9410, 8801}));
    dir.write("new.csv", csv);
    const auto before = filesOf(dir);
    const int writesBefore = faulty.writeCount();
    faulty.before = [&](Op op, int n) {
      if (op == Op::Write && n == writesBefore + c.write) std::raise(c.signal);
    };
    EXPECT_EQ(run({"new.csv"}), 128 + c.signal);
    faulty.before = nullptr;
    EXPECT_EQ(cli::stoppingSignal(), c.signal);
    cli::setStoppingSignal(0);
    EXPECT_EQ(err.str(), "zephsearch import: " + c.stage +
                             "\nzephsearch import: nothing was imported; TEMPZK.DAT and "
                             "TEMPZK.NUM are as they were\n");
    EXPECT_TRUE(filesOf(dir) == before);
    EXPECT_EQ(faulty.openFiles(), 0);
  }
  // The signals have their own actions again: here, the test's.
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// The messages name the signals from the program's own table, the same on
// every system (the C library's names are glibc's alone); any other signal
// by its number.
TEST(SignalNames, TheHeldSignalsByNameAnyOtherByItsNumber) {
  const struct {
    int signal;
    std::string name;
  } cases[] = {
      {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"},
      {SIGHUP, "SIGHUP"}, {SIGUSR1, "signal " + std::to_string(SIGUSR1)},
      {0, "signal 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::signalName(c.signal), c.name);
}

// The file is read as it was opened: one cut shorter or made longer while
// it is read is not imported.
TEST_F(ImportTest, AFileChangedWhileReadImportsNothing) {
  std::string csv = kHeader;
  while (csv.size() < 100000) csv += row(kFeb95);
  struct Case {
    const char* name;
    std::function<void()> change;
    uint64_t read;
  };
  const Case cases[] = {
      {"cut shorter", [&] { std::filesystem::resize_file(dir.file("new.csv"), 70000); }, 70000},
      {"written on", [&] { dir.write("new.csv", csv + row(kJan95)); },
       csv.size() + row(kJan95).size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("new.csv", csv);
    const int readsBefore = faulty.count(Op::Read);
    faulty.before = [&](Op op, int n) {
      if (op == Op::Read && n == readsBefore + 2) c.change();
    };
    EXPECT_EQ(run({"new.csv"}), 2);
    faulty.before = nullptr;
    EXPECT_EQ(err.str(), "zephsearch import: 'new.csv' changed while it was read: it was " +
                             std::to_string(csv.size()) + " bytes long when opened, and " +
                             std::to_string(c.read) +
                             " bytes were read to its end; nothing was imported\n");
    EXPECT_FALSE(dir.exists("TEMPZK.DAT"));
    EXPECT_FALSE(dir.exists("TEMPZK.NUM"));
  }
}

// What holds no line end (a gigabyte of zero bytes, as /dev/zero gives) is
// refused after the first piece read, with its line.
TEST_F(ImportTest, EndlessInputIsRefusedAtOnce) {
  dir.write("zeros.csv", "");
  std::filesystem::resize_file(dir.file("zeros.csv"), uint64_t{1} << 30);
  dir.write("long.csv", kHeader + row(kFeb95));
  std::filesystem::resize_file(dir.file("long.csv"), uint64_t{1} << 30);
  EXPECT_EQ(run({"zeros.csv"}), 2);
  EXPECT_EQ(err.str(),
            "zeros.csv:1: the header row is faulty: a row of more than 618 bytes, longer than "
            "any entry's can be; the file is not read further\n"
            "zephsearch import: nothing was imported\n");
  EXPECT_EQ(run({"long.csv"}), 2);
  EXPECT_EQ(err.str(),
            "long.csv:3: a row of more than 618 bytes, longer than any entry's can be; the file "
            "is not read further\n"
            "zephsearch import: nothing was imported\n");
  EXPECT_EQ(faulty.count(Op::Read), 2);
  EXPECT_FALSE(dir.exists("TEMPZK.DAT"));
}

TEST_F(ImportTest, ACutBackThatFailsToo) {
  faulty.diskRoom(2 + 100);  // the number, and part of the record
  faulty.failAt(Op::Remove, 1, EIO);
  EXPECT_EQ(import(kHeader + row(kFeb95)), 2);
  EXPECT_EQ(err.str(),
            "zephsearch import: writing TEMPZK.DAT failed: Disk full\n"
            "zephsearch import: TEMPZK.DAT could not be put back as it was (Device I/O error): "
            "it may hold some of the new entries; look at TEMPZK.DAT (choice 6 of the main "
            "menu) before combining it\n");
}

TEST_F(ImportTest, Arguments) {
  const std::string usage = std::string(cli::helpOf("import"));
  const std::string tryHelp = "Try 'zephsearch import --help' for more information.\n";
  dir.write("-dash.csv", kHeader + row(kFeb95));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {{},
       2,
       "",
       "zephsearch import: give the name of one CSV file, or - for standard input\n" + tryHelp},
      {{"a.csv", "b.csv"},
       2,
       "",
       "zephsearch import: give the name of one CSV file, or - for standard input\n" + tryHelp},
      {{"-x", "a.csv"}, 2, "", "zephsearch import: unknown option '-x'\n" + tryHelp},
      {{"--help"}, 0, usage, ""},
      {{"missing.csv"},
       2,
       "",
       "zephsearch import: cannot read 'missing.csv': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(run(c.args), c.status);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), c.err);
  }
  faulty.failOpenOf("-dash.csv", EACCES);
  EXPECT_EQ(run({"--", "-dash.csv"}), 2);
  EXPECT_EQ(err.str(), "zephsearch import: cannot read '-dash.csv': Permission denied\n");
  faulty.clearFaults();
  EXPECT_FALSE(dir.exists("TEMPZK.DAT"));

  // A name that starts like an option, after "--"; a file in another
  // directory.
  EXPECT_EQ(run({"--", "-dash.csv"}), 0) << err.str();
  TempDir elsewhere;
  elsewhere.write("more.csv", kHeader + row(kJan95));
  EXPECT_EQ(run({elsewhere.file("more.csv")}), 0) << err.str();
  EXPECT_EQ(dir.read("TEMPZK.DAT"), entryBytes({kFeb95, kJan95}));
}

// A spreadsheet's copy keeps the byte order mark of `export --bom`: import
// skips it, from a file and from the standard input alike.
TEST_F(ImportTest, AnExportWithAByteOrderMarkComesBackThroughStandardInput) {
  TempDir source;
  writeEntries(source, "TEMPZK.DAT", {kNov94, kFeb95, {"", "Blank", "B", "", ""}});
  source.write("TEMPZK.NUM", numberBytes({9411, -7}));
  const std::string held = exported(source, "TEMPZK.DAT", {"--bom"});
  ASSERT_TRUE(held.starts_with("\xEF\xBB\xBFissue_code,")) << held;
  in.str(held);
  ASSERT_EQ(run({"-"}), 0) << err.str();
  EXPECT_EQ(out.str(),
            "3 entries added to TEMPZK.DAT, which now holds 3 entries.\n"
            "Combine Databases (7 on the main menu) puts the new entries into the database.\n");
  EXPECT_EQ(dir.read("TEMPZK.DAT"), source.read("TEMPZK.DAT"));
  EXPECT_EQ(dir.read("TEMPZK.NUM"), numberBytes({9411, -7, -7}));
  EXPECT_EQ(exported(dir, "TEMPZK.DAT", {"--bom"}), held);
}

// An input that fails as it is read imports nothing.
class FailingInput : public std::streambuf {
 protected:
  int_type underflow() override { throw std::runtime_error("read failed"); }
};

TEST_F(ImportTest, AStandardInputThatFailsImportsNothing) {
  FailingInput failing;
  in.std::ios::rdbuf(&failing);
  EXPECT_EQ(run({"-"}), 2);
  EXPECT_EQ(err.str(), "zephsearch import: cannot read the standard input: Input/output error\n");
  EXPECT_FALSE(dir.exists("TEMPZK.DAT"));
  EXPECT_FALSE(dir.exists("TEMPZK.NUM"));
}

}  // namespace
}  // namespace zeph::test
