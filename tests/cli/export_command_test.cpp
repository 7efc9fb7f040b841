// zephsearch export [--bom] NAME: every entry of a data file as CSV, with
// the holding file's issue numbers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "index/issue_numbers.h"
#include "support/index_fixture.h"
#include "support/name_swapper.h"

namespace zeph::test {
namespace {

const std::string kHeader = "issue_code,title,author,line1,line2\r\n";

class ExportCommandTest : public CliTest {};

TEST_F(ExportCommandTest, EveryEntryAsRfc4180CsvInUtf8) {
  writeEntries(dir, "ZKRDB.DAT",
               {{"95FebZK", "Caf\x82 \"Le Train\"", "Nicolo Ferrante", "Rust, soot and dust",
                 "\x9C 3.50 (\xAB off)"},
                {"94NovZK", " Indented", "", "Line one", ""},
                {"94DecZK", "Signal Towers of the Plains!!!", "\x8E\x99\x9A", "", "Part two"}});
  const CommandRun r = run({"export", "ZKRDB.DAT"});
  EXPECT_EQ(r.status, cli::kFound);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kHeader +
                       "95FebZK,\"Café \"\"Le Train\"\"\",Nicolo Ferrante,\"Rust, soot and dust\","
                       "£ 3.50 (½ off)\r\n"
                       "94NovZK,\" Indented\",,Line one,\r\n"
                       "94DecZK,Signal Towers of the Plains!!!,ÄÖÜ,,Part two\r\n");

  dir.write("INFOZK01.DAT", "");
  EXPECT_EQ(run({"export", "INFOZK01.DAT"}).out, kHeader) << "an empty file: the header alone";

  // --bom puts the UTF-8 byte order mark before the same CSV, and only
  // there; the option may follow the name.
  EXPECT_EQ(run({"export", "ZKRDB.DAT", "--bom"}).out, "\xEF\xBB\xBF" + r.out);
  EXPECT_EQ(run({"export", "--bom", "INFOZK01.DAT"}).out, "\xEF\xBB\xBF" + kHeader);
}

TEST_F(ExportCommandTest, TheHoldingFileHasItsIssueNumbersInASixthColumn) {
  writeEntries(dir, "TEMPZK.DAT",
               {{"95FebZK", "Stored number", "", "", ""},
                {"Special", "Code without a month", "", "", ""},
                {"94NovZK", "Number of its code", "", "", ""}});
  dir.write("TEMPZK.NUM", numberBytes({9503}));
  // The first entry has its stored number; the others have none stored, so
  // the second takes the number of the entry before it (its code gives
  // none), the third that of its code.
  EXPECT_EQ(run({"export", "tempzk.dat"}).out,
            "issue_code,title,author,line1,line2,issue_number\r\n"
            "95FebZK,Stored number,,,,9503\r\n"
            "Special,Code without a month,,,,9503\r\n"
            "94NovZK,Number of its code,,,,9411\r\n");
}

// Fields a spreadsheet would run as formulas (=, +, -, @ first) go out
// byte for byte as they are, from export and from search --csv alike, and
// come back from import unchanged: the data is the magazine's, never
// rewritten for one program's sake.  The README says how to open such a
// file as text.
TEST_F(ExportCommandTest, FieldsThatLookLikeFormulasAreWrittenAsTheyAre) {
  const struct {
    TestEntry entry;
    std::string row;  // as the CSV has it
  } cases[] = {
      {{"95FebZK", "=1+1", "Rhoda Finch", "", ""}, "95FebZK,=1+1,Rhoda Finch,,"},
      {{"95FebZK", "+44 20 7946 0000", "-Anon-", "", ""}, "95FebZK,+44 20 7946 0000,-Anon-,,"},
      {{"95MarZK", "@SUM(A1:A9)", "", "-2+3", "=cmd|' /C calc'!A0"},
       "95MarZK,@SUM(A1:A9),,-2+3,=cmd|' /C calc'!A0"},
      {{"95MarZK", "=HYPERLINK(\"x\")", "=A1,B1", "", ""},
       "95MarZK,\"=HYPERLINK(\"\"x\"\")\",\"=A1,B1\",,"},
      {{"95AprZK", "-", "@", "@home", "+"}, "95AprZK,-,@,@home,+"},
  };
  std::vector<TestEntry> entries;
  std::string csv = kHeader;
  for (const auto& c : cases) {
    entries.push_back(c.entry);
    csv += c.row + "\r\n";
  }
  writeEntries(dir, "ZKRDB.DAT", entries);
  EXPECT_EQ(run({"export", "ZKRDB.DAT"}).out, csv);
  // Every entry holds a "Z" in its issue code.
  EXPECT_EQ(run({"search", "--csv", "Z"}).out, csv);

  // Imported into a holding file of its own, the export gives back the
  // very entries.
  TempDir other;
  PosixStorage otherFiles{other.path().string()};
  other.write("index.csv", csv);
  const CommandRun imported = runCli(otherFiles, {"import", "index.csv"});
  ASSERT_EQ(imported.status, cli::kFound) << imported.err;
  EXPECT_EQ(other.read("TEMPZK.DAT"), entryBytes(entries));
}

TEST_F(ExportCommandTest, APartialLastRecordIsLeftOutAndSaid) {
  dir.write("ZKRDB.DAT", TestEntry{"95FebZK", "Whole", "A", "B", "C"}.bytes() + "95MarZK   Cut");
  const CommandRun r = run({"export", "ZKRDB.DAT"});
  EXPECT_EQ(r.status, cli::kFound);
  EXPECT_EQ(r.out, kHeader + "95FebZK,Whole,A,B,C\r\n");
  EXPECT_EQ(r.err,
            "zephsearch export: 'ZKRDB.DAT' ends in 13 bytes that make no whole entry; they are "
            "left out\n");
}

TEST_F(ExportCommandTest, AFileBeyondRecordNumbersIsExportedWhole) {
  const int entries = 32767 + 400;
  std::string bytes;
  for (int i = 0; i < entries; ++i)
    bytes += TestEntry{"95FebZK", "No. " + std::to_string(i + 1), "", "", ""}.bytes();
  dir.write("ZKRDB.DAT", bytes);
  const CommandRun r = run({"export", "ZKRDB.DAT"});
  EXPECT_EQ(r.status, cli::kFound);
  const std::string last = "95FebZK,No. " + std::to_string(entries) + ",,,\r\n";
  ASSERT_GE(r.out.size(), last.size());
  EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), entries + 1);
}

TEST_F(ExportCommandTest, UsageFaults) {
  dir.write("ZKRDB.DAT", "");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string said;
  };
  const Case cases[] = {
      {"no name", {"export"}, "zephsearch export: give the name of one data file\n"},
      {"two names", {"export", "ZKRDB.DAT", "TEMPZK.DAT"}, "give the name of one data file"},
      {"no such file",
       {"export", "TEMPZK.DAT"},
       "zephsearch export: 'TEMPZK.DAT': No such file or directory\n"},
      {"unknown option", {"export", "--csv", "ZKRDB.DAT"}, "unknown option '--csv'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandRun r = run(c.args);
    EXPECT_EQ(r.status, cli::kError);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
  EXPECT_FALSE(dir.exists("TEMPZK.DAT"));
  const CommandRun help = run({"export", "--help"});
  EXPECT_EQ(help.status, cli::kFound);
  EXPECT_EQ(help.out, cli::helpOf("export"));
}

}  // namespace
}  // namespace zeph::test

namespace zeph::test {
namespace {

// A FIFO would block the commands for ever and a link to /dev/zero give
// output without end: what is no regular file is refused, as the screens
// answer it, and nothing is opened.
TEST_F(ExportCommandTest, WhatIsNoRegularFileIsRefused) {
  ASSERT_EQ(mkfifo(dir.file("FIFO.DAT").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.file("ZERO.DAT"));
  std::filesystem::create_directory(dir.file("DIR.DAT"));
  dir.write("new.csv", kHeader + "95FebZK,T,A,x,y\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"export", "FIFO.DAT"},
       "zephsearch export: 'FIFO.DAT': Device I/O error (it is not a regular file)\n"},
      {{"export", "ZERO.DAT"},
       "zephsearch export: 'ZERO.DAT': Device I/O error (it is not a regular file)\n"},
      {{"export", "DIR.DAT"},
       "zephsearch export: 'DIR.DAT': Device I/O error (it is not a regular file)\n"},
      {{"search", "--file", "FIFO.DAT", "x"},
       "zephsearch search: 'FIFO.DAT': Device I/O error (it is not a regular file)\n"},
      {{"search", "--file", "ZERO.DAT", "x"},
       "zephsearch search: 'ZERO.DAT': Device I/O error (it is not a regular file)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[c.args.size() - 2]);
    const CommandRun r = run(c.args);
    EXPECT_EQ(r.status, cli::kError);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  // The holding file of an import, or its numbers.
  for (const char* name : {"TEMPZK.DAT", "TEMPZK.NUM"}) {
    SCOPED_TRACE(name);
    std::filesystem::rename(dir.file("FIFO.DAT"), dir.file(name));
    const CommandRun r = run({"import", "new.csv"});
    EXPECT_EQ(r.status, cli::kError);
    EXPECT_EQ(r.err, "zephsearch import: '" + std::string(name) +
                         "': Device I/O error (it is not a regular file); nothing was imported\n");
    std::filesystem::rename(dir.file(name), dir.file("FIFO.DAT"));
  }
  // The numbers beside the holding file, read by export and the CSV search.
  dir.write("TEMPZK.DAT", std::string(kIndexRecordLength, ' '));
  std::filesystem::rename(dir.file("FIFO.DAT"), dir.file("TEMPZK.NUM"));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export", "TEMPZK.DAT"},
        std::vector<std::string>{"search", "--csv", "--file", "TEMPZK.DAT", "x"}}) {
    SCOPED_TRACE(args[0] + " beside a FIFO TEMPZK.NUM");
    const CommandRun r = run(args);
    EXPECT_EQ(r.status, cli::kError);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "zephsearch " + args[0] +
                         ": 'TEMPZK.NUM': Device I/O error (it is not a regular file)\n");
  }
}

// A FIFO put in the file's place at any moment, between a look at the name
// and the opening too, is refused by what was opened, without waiting:
// every run of export and search ends at once, with the whole answer or the
// refusal.
TEST_F(ExportCommandTest, FifoSwappedInTheFilesPlaceNeverHoldsTheCommands) {
  const std::string entries = entryBytes(
      {{"95FebZK", "Colorful Cabooses", "Rhoda Finch", "", ""}, {"95MarZK", "Coal", "", "", ""}});
  dir.write("TEMPZK.DAT", entries);
  dir.write("TEMPZK.NUM", encodeIssueNumbers(std::vector<int16_t>{9502, 9503}));
  struct Case {
    std::vector<std::string> args;
    std::string swapped;  // the file a FIFO is put in the place of
  };
  const Case cases[] = {
      {{"export", "DATA.DAT"}, "DATA.DAT"},
      {{"search", "--file", "DATA.DAT", "co"}, "DATA.DAT"},
      {{"export", "TEMPZK.DAT"}, "TEMPZK.NUM"},
      {{"search", "--csv", "--file", "TEMPZK.DAT", "co"}, "TEMPZK.NUM"},
  };
  for (const Case& c : cases) {
    const std::string what = c.args[0] + " with a FIFO for " + c.swapped;
    SCOPED_TRACE(what);
    const std::string bytes = c.swapped == "DATA.DAT" ? entries : dir.read("TEMPZK.NUM");
    dir.write(c.swapped, bytes);
    const CommandRun whole = run(c.args);
    ASSERT_EQ(whole.status, cli::kFound) << whole.err;
    const std::string refusal = "zephsearch " + c.args[0] + ": '" + c.swapped +
                                "': Device I/O error (it is not a regular file)\n";
    int refused = 0;
    int answered = 0;
    NameSwapper swapper(dir, c.swapped, bytes);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    for (int i = 0; i < 20000 && std::chrono::steady_clock::now() < end; ++i) {
      auto command = std::async(std::launch::async, [&] { return run(c.args); });
      if (command.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "run " << i << " waits at the opening of a FIFO";
        // Its writer lets the opening go.
        const int writer = ::open(swapper.fifo().c_str(), O_WRONLY | O_NONBLOCK);
        command.wait();
        if (writer >= 0) ::close(writer);
        break;
      }
      const CommandRun r = command.get();
      if (r.status == cli::kFound) {
        ++answered;
        EXPECT_EQ(r.out, whole.out) << "run " << i;
        EXPECT_EQ(r.err, "") << "run " << i;
      } else {
        ++refused;
        EXPECT_EQ(r.status, cli::kError) << "run " << i;
        EXPECT_EQ(r.out, "") << "run " << i;
        EXPECT_EQ(r.err, refusal) << "run " << i;
      }
    }
    swapper.stop();
    EXPECT_GT(refused, 0) << "a FIFO was put in place " << swapper.fifosPut() << " times";
    EXPECT_GT(answered, 0);
  }
}

}  // namespace
}  // namespace zeph::test
