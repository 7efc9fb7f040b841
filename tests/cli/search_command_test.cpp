// zephsearch search: it prints each entry found as a line (or CSV, or only
// their number), ends with the status of grep, and never writes or creates a
// file (that it finds what the search screens find is in
// tests/agreement/commands_and_screens_test.cpp).
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "files/storage.h"
#include "index/search_strings.h"
#include "support/faulty_storage.h"
#include "support/index_fixture.h"

namespace zeph::test {
namespace {

// Runs the search command (and export and import, where they share a rule) in process on a
// temporary directory, and checks the exit status, the standard output and the standard error of
// each run. SetUp puts the sample entries in ZKRDB.DAT, the file searched when no --file is given;
// a test that needs other contents writes over it before its first run. The last two tests replace
// what lies under the command, the storage or the output, to see that a failure there ends with an
// error status and one message.
class SearchCommandTest : public CliTest {
 protected:
  void SetUp() override { writeEntries(dir, "ZKRDB.DAT", sampleEntries()); }
};

TEST_F(SearchCommandTest, PrintsEachEntryTrimmedInUtf8AsCsvOrCounted) {
  // The bytes are code page 437, as the database holds them: \x82 is é, \xC9\xCD\xBB is ╔═╗ and
  // \xB0\xDB is ░█. The output is expected in UTF-8.
  const std::vector<TestEntry> entries = {
      {"95FebZK", "Caf\x82 \"Le Train\", Lyon", "", " Starts with a blank",
       "\xC9\xCD\xBB box and \xB0\xDB"},
      {"94NovZK", "Signal Towers", "Harriet Quince", "Three towers", "Plans"},
      {"94JulZK", "Rust", "Kit Olofsson", "", ""},
  };
  writeEntries(dir, "ZKRDB.DAT", entries);
  // Zero bytes at the end of a field show as blanks and go with them.
  std::string bytes = dir.read("ZKRDB.DAT");
  // Records are 190 bytes, so 190 is the start of the second entry, 150 the offset of its last
  // field and 5 the length of "Plans". Three padding bytes right after the word become zeros, and
  // the size of the file stays the same.
  bytes.replace(190 + 150 + 5, 3, std::string(3, '\0'));
  dir.write("ZKRDB.DAT", bytes);

  // The third entry has no "e" in any field and is left out. Blanks are trimmed at the end of a
  // field only: the one before "Starts" stays, and empty fields still get their separators.
  const CommandRun lines = run({"search", "e"});
  EXPECT_EQ(lines.status, cli::kFound);
  EXPECT_EQ(lines.out,
            "95FebZK | Café \"Le Train\", Lyon |  |  Starts with a blank | ╔═╗ box and ░█\n"
            "94NovZK | Signal Towers | Harriet Quince | Three towers | Plans\n");

  // A field is quoted for its comma or its quotes, which are doubled, and also for a leading
  // blank. Lines end in CR LF here, and in LF alone in the plain form.
  const CommandRun csv = run({"search", "--csv", "e"});
  EXPECT_EQ(csv.status, cli::kFound);
  EXPECT_EQ(csv.out,
            "issue_code,title,author,line1,line2\r\n"
            "95FebZK,\"Café \"\"Le Train\"\", Lyon\",,\" Starts with a blank\",╔═╗ box and ░█\r\n"
            "94NovZK,Signal Towers,Harriet Quince,Three towers,Plans\r\n");

  // The CSV header is printed even when nothing is found, so only the status tells the difference.
  const CommandRun nothing = run({"search", "--csv", "QXZ"});
  EXPECT_EQ(nothing.status, cli::kNotFound);
  EXPECT_EQ(nothing.out, "issue_code,title,author,line1,line2\r\n");
  EXPECT_EQ(run({"search", "--count", "QXZ"}).out, "0\n");
}

TEST_F(SearchCommandTest, TheHoldingFileFoundWhateverItsLetterCaseGivesIssueNumbersInCsv) {
  writeEntries(dir, "tempzk.dat",
               {{"95FebZK", "Colour Light Signals", "A", "", ""},
                {"94NovZK", "Plain", "B", "", ""},
                {"94DecZK", "Colorado", "C", "", ""}});
  // One number for three entries. 9503 differs from the 9502 that 95FebZK would give, which shows
  // that the stored number is used; 94DecZK, past the end of the numbers, gets 94 * 100 + 12 =
  // 9412.
  dir.write("TempZK.num", numberBytes({9503}));  // the others take their issue codes' numbers
  const CommandRun csv = run({"search", "--csv", "--file", "TEMPZK.DAT", "colo"});
  EXPECT_EQ(csv.status, cli::kFound);
  EXPECT_EQ(csv.out,
            "issue_code,title,author,line1,line2,issue_number\r\n"
            "95FebZK,Colour Light Signals,A,,,9503\r\n"
            "94DecZK,Colorado,C,,,9412\r\n");
  // Without --csv the issue number is not shown, for the holding file either.
  EXPECT_EQ(run({"search", "--file", "TEMPZK.DAT", "colo"}).out,
            "95FebZK | Colour Light Signals | A |  | \n94DecZK | Colorado | C |  | \n");
}

TEST_F(SearchCommandTest, StatusesAndMessages) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;   // expected exactly, when not empty
    std::string said;  // a piece of what is said on standard error
  };
  const std::string usage = std::string(cli::helpOf("search"));
  const Case cases[] = {
      {"found", {"search", "colorado"}, cli::kFound, "", ""},
      {"nothing found", {"search", "qxzqxz"}, cli::kNotFound, "", ""},
      {"an option after the string", {"search", "colo", "--count"}, cli::kFound, "12\n", ""},
      {"-- ends the options", {"search", "--count", "--", "-scale"}, cli::kFound, "1\n", ""},
      {"no string", {"search"}, cli::kError, "", "give one search string, or two"},
      {"three strings", {"search", "a", "b", "c"}, cli::kError, "", "or two that must both"},
      {"empty string", {"search", ""}, cli::kError, "", "must not be empty"},
      {"empty second string", {"search", "colo", ""}, cli::kError, "", "must not be empty"},
      {"csv and count", {"search", "--csv", "--count", "a"}, cli::kError, "", "do not go together"},
      {"unknown option", {"search", "--colour", "a"}, cli::kError, "", "unknown option '--colour'"},
      {"unknown short option", {"search", "-x"}, cli::kError, "", "unknown option '-x'"},
      {"value for a plain option",
       {"search", "--count=2", "a"},
       cli::kError,
       "",
       "option '--count' takes no value"},
      {"file without its name",
       {"search", "a", "--file"},
       cli::kError,
       "",
       "option '--file' needs a value"},
      {"no such file",
       {"search", "--file", "INFOZK01.DAT", "a"},
       cli::kError,
       "",
       "'INFOZK01.DAT': No such file or directory"},
      {"a path is no file name",
       {"search", "--file", "../ZKRDB.DAT", "a"},
       cli::kError,
       "",
       "'../ZKRDB.DAT' is not the name of a file in this directory"},
      {"no such character", {"search", "5 €"}, cli::kError, "", "code page 437"},
      {"not UTF-8", {"search", "caf\xE9"}, cli::kError, "", "code page 437"},
      {"help", {"search", "--help"}, cli::kFound, usage, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandRun r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    // An empty `out` means the output is not compared, not that it must be empty; the error cases
    // are held to an empty output below.
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out);
    }
    if (c.status == cli::kError) {
      EXPECT_EQ(r.out, "");
      // The message must begin with the program and command name, so rfind from position 0 looks
      // at the start alone; the piece in `said` may stand anywhere.
      EXPECT_EQ(r.err.rfind("zephsearch search: ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

// As long as a line the search screens take, and no longer, as on the web
// page: counted in characters, however many bytes of UTF-8 each takes.
TEST_F(SearchCommandTest, ASearchStringLongerThanTheScreensTakeIsRefused) {
  const std::string longest(kMaxSearchStringLength, 'q');
  std::string accented;
  // 255 characters but 510 bytes, so a limit counted in bytes would refuse it.
  for (int i = 0; i < kMaxSearchStringLength; ++i) accented += "\xC3\xA9";  // é
  for (const std::vector<std::string>& args : {std::vector<std::string>{"search", longest},
                                               {"search", accented},
                                               {"search", "colo", longest}}) {
    const CommandRun r = run(args);
    // Not found, rather than an error, shows that the string was accepted and searched for.
    EXPECT_EQ(r.status, cli::kNotFound) << r.err;
    EXPECT_EQ(r.err, "");
  }
  // One character over the limit, in the first string or in the second.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"search", longest + "q"},
                                               {"search", accented + "e"},
                                               {"search", "--csv", "colo", longest + "q"}}) {
    const CommandRun r = run(args);
    EXPECT_EQ(r.status, cli::kError);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "zephsearch search: a search string must not be longer than 255 characters\n");
  }
}

TEST_F(SearchCommandTest, ADatabaseBeyondRecordNumbersIsRefusedAsOnTheScreens) {
  // The filler makes 32748 whole records, so the limit is passed only while sampleEntries() gives
  // at least 20: 32748 + 20 = 32768.
  dir.write("ZKRDB.DAT", entryBytes(sampleEntries()) + std::string(32748 * 190, 'x'));
  const CommandRun r = run({"search", "--count", "ZK"});
  EXPECT_EQ(r.status, cli::kError);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "zephsearch search: 'ZKRDB.DAT' holds more than 32767 entries; it is not searched\n");
}

TEST_F(SearchCommandTest, APartialRecordAtTheEndIsNoEntry) {
  // 57 bytes are less than a record of 190: the two whole entries are counted and the rest passes
  // without a message.
  dir.write("ZKRDB.DAT", entryBytes(pick({0, 1})) + std::string(57, 'Z'));
  const CommandRun r = run({"search", "--count", "ZK"});
  EXPECT_EQ(r.out, "2\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(SearchCommandTest, WritesNoFileAndCreatesNone) {
  writeEntries(dir, "TEMPZK.DAT", pick({3, 4}));
  dir.write("Infotxt.DAT", initialCatalogue());
  writeEntries(dir, "INFOZK01.DAT", pick({5}));
  // The directory is compared before and after all the commands. Some name files that are not
  // there, and TEMPZK.DAT has no TEMPZK.NUM beside it, so a file created on opening would show up.
  // Statuses are not looked at here.
  const auto before = filesOf(dir);
  const std::vector<std::vector<std::string>> commands = {
      {"search", "colo"},
      {"search", "--csv", "colo", "part"},
      {"search", "--count", "QXZ"},
      {"search", "--csv", "--file", "TEMPZK.DAT", "ZK"},
      {"search", "--file", "infozk01.dat", "ZK"},
      {"search", "--file", "INFOZK02.DAT", "ZK"},
      {"search", "--file", "TEMPZK.NUM", "ZK"},
      {"export", "TEMPZK.DAT"},
      {"export", "INFOZK03.DAT"},
  };
  for (const auto& args : commands) run(args);
  EXPECT_EQ(filesOf(dir), before);

  std::filesystem::remove(dir.path() / "ZKRDB.DAT");
  const CommandRun missing = run({"search", "colo"});
  EXPECT_EQ(missing.status, cli::kError);
  EXPECT_EQ(missing.err, "zephsearch search: 'ZKRDB.DAT': No such file or directory\n");
  EXPECT_FALSE(dir.exists("ZKRDB.DAT"));
}

TEST_F(SearchCommandTest, FileFaultsEndWithStatus2AndTheFileLeftClosed) {
  writeEntries(dir, "TEMPZK.DAT", pick({1, 2}));
  dir.write("TEMPZK.NUM", numberBytes({9411}));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void(FaultyStorage&)> fault;
    std::string said;
  };
  const std::string denied = failureMessage(EACCES);
  const std::string ioError = failureMessage(EIO);
  // A fault in TEMPZK.NUM is reported under the name the user gave, TEMPZK.DAT. A failing close
  // counts as an error too, even though the entries have been read by then.
  const Case cases[] = {
      {"database cannot be opened",
       {"search", "colo"},
       [](FaultyStorage& f) { f.failOpenOf("ZKRDB.DAT"); },
       "zephsearch search: 'ZKRDB.DAT': " + denied},
      {"database cannot be read",
       {"search", "--count", "colo"},
       [](FaultyStorage& f) { f.failAt(FaultyStorage::Op::Read, 1, EIO); },
       "zephsearch search: 'ZKRDB.DAT': " + ioError},
      {"database fails as it is closed",
       {"search", "colo"},
       [](FaultyStorage& f) { f.failAt(FaultyStorage::Op::Close, 1, EIO); },
       "zephsearch search: 'ZKRDB.DAT': " + ioError},
      {"holding file's numbers cannot be read",
       {"search", "--csv", "--file", "TEMPZK.DAT", "colo"},
       [](FaultyStorage& f) { f.failOpenOf("TEMPZK.NUM"); },
       "zephsearch search: 'TEMPZK.DAT': " + denied},
      {"export: file cannot be read",
       {"export", "ZKRDB.DAT"},
       [](FaultyStorage& f) { f.failAt(FaultyStorage::Op::Read, 1, EIO); },
       "zephsearch export: 'ZKRDB.DAT': " + ioError},
      {"export: holding file's numbers cannot be read",
       {"export", "TEMPZK.DAT"},
       [](FaultyStorage& f) { f.failAt(FaultyStorage::Op::Read, 1, EIO); },
       "zephsearch export: 'TEMPZK.DAT': " + ioError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new wrapper for each case, so that no fault or count of calls carries over to the next.
    FaultyStorage faulty(storage);
    c.fault(faulty);
    const CommandRun r = runCli(faulty, c.args);
    EXPECT_EQ(r.status, cli::kError);
    EXPECT_EQ(r.err, c.said + "\n");
    EXPECT_EQ(faulty.openFiles(), 0);
  }
}

TEST_F(SearchCommandTest, AFailingOutputEndsWithStatus2AndSaysSo) {
  // Each command has something to print, even the count of nothing found, which is "0": the failed
  // write then takes the place of the status for not found, and of success for help. Each list
  // needs at least two words, since the trace below reads args[1].
  const std::vector<std::vector<std::string>> commands = {{"search", "ZK"},
                                                          {"search", "--count", "QXZ"},
                                                          {"search", "--csv", "colo"},
                                                          {"export", "ZKRDB.DAT"},
                                                          {"search", "-h"},
                                                          {"export", "--help"},
                                                          {"import", "-h"}};
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const CommandRun r = runCliIntoFailingOutput(storage, args);
    EXPECT_EQ(r.status, cli::kError);
    EXPECT_EQ(r.err, "zephsearch " + args[0] + ": cannot write the output\n");
  }
}

}  // namespace
}  // namespace zeph::test
