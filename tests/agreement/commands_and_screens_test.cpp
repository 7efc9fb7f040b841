// The commands against the screens: `zephsearch search` finds exactly what
// the search screens find, and the rows `zephsearch import` adds are
// combined on the screens into the database in issue order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "base/text.h"
#include "cli/cli_fixture.h"
#include "cli/import_fixture.h"
#include "console/scripted_terminal.h"
#include "console/text_console.h"
#include "maintenance/maintenance.h"
#include "shell/hub.h"
#include "support/index_fixture.h"
#include "support/program_fixture.h"

namespace zeph::test {
namespace {

std::vector<std::string> titlesOf(const std::vector<TestEntry>& entries) {
  std::vector<std::string> titles;
  for (const TestEntry& e : entries) titles.push_back(e.title);
  return titles;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
    lines.push_back(text.substr(from, end - from));
  EXPECT_EQ(from, text.size()) << "the output ends with a line end";
  return lines;
}

// The second of the " | "-separated parts of each line: the title.
std::vector<std::string> titlesOfLines(const std::string& out) {
  std::vector<std::string> titles;
  for (const std::string& line : splitLines(out)) {
    const size_t start = line.find(" | ");
    const size_t end = line.find(" | ", start + 3);
    titles.push_back(line.substr(start + 3, end - start - 3));
  }
  return titles;
}

// What a text typed at a search prompt must be so that the prompt reads it
// as it is: a text with a comma goes between double quotes.
std::string typed(const std::string& text) {
  return (text.find(',') == std::string::npos ? text : "\"" + text + "\"") + "\r";
}

class SameAsScreensTest : public SearchTest {
 protected:
  // Runs the whole program from its title screen: Enter, menu choice 1 (or
  // 2 for two strings), the strings typed; returns the titles of the
  // entries the search put into its result file.
  std::vector<std::string> searchOnTheScreens(const std::vector<std::string>& strings) {
    writeCatalogue(initialCatalogue());
    std::filesystem::remove(dir.path() / "INFOZK01.DAT");
    ScriptedTerminal keyboard;
    RecordingPrinter paper;
    TextConsole con(keyboard, paper);
    std::string keys = strings.size() == 1 ? "\r1" : "\r2";
    for (const std::string& s : strings) keys += typed(s);
    keyboard.type(keys);
    try {
      runProgram(con, storage);
    } catch (const ScriptEnded&) {
      // The program waits on the viewer (or the main menu) for a key.
    }
    std::vector<std::string> titles;
    const std::string result = dir.exists("INFOZK01.DAT") ? dir.read("INFOZK01.DAT") : "";
    for (size_t at = 0; at + 190 <= result.size(); at += 190) {
      titles.emplace_back(trimTrailingBlanks(std::string_view(result).substr(at + 10, 30)));
    }
    return titles;
  }
};

TEST_F(SameAsScreensTest, FindsExactlyWhatTheSearchScreensFind) {
  writeDatabase(sampleEntries());
  struct Case {
    const char* name;
    std::vector<std::string> strings;  // code page 437, as typed on the screen
    std::vector<TestEntry> found;
  };
  const Case cases[] = {
      {"lower case", {"colo"}, sampleColoEntries()},
      {"upper case", {"COLO"}, sampleColoEntries()},
      {"in every issue code", {"ZK"}, sampleEntries()},
      {"an issue", {"95Feb"}, pick({6, 7, 8})},
      {"nothing", {"QXZQXZ"}, {}},
      {"accented letter", {"\x82tude"}, pick({8})},
      {"accented capital is another letter", {"\x90TUDE"}, {}},
      {"longer than the title, within line 1",
       {"switchbacks, snow sheds and a helix hidden"},
       pick({1})},
      {"never across two fields", {"FrancoLorna"}, {}},
      {"both in one entry", {"colo", "part"}, pick({9, 16})},
      {"either order", {"PART", "colo"}, pick({9, 16})},
      {"both within the issue code", {"95", "FEB"}, pick({6, 7, 8})},
      {"title and line 2", {"Colorado", "track plan"}, pick({1})},
      {"only one of the two", {"colo", "QXZ"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> onScreens = searchOnTheScreens(c.strings);
    std::vector<std::string> args = {"search"};
    for (const std::string& s : c.strings) args.push_back(cp437ToUtf8(s));
    const CommandRun lines = runCli(storage, args);
    const std::vector<std::string> expected = titlesOf(c.found);
    EXPECT_EQ(onScreens, expected);
    EXPECT_EQ(titlesOfLines(lines.out), onScreens);
    EXPECT_EQ(lines.status, c.found.empty() ? cli::kNotFound : cli::kFound);
    EXPECT_EQ(lines.err, "");

    args.insert(args.begin() + 1, "--count");
    const CommandRun count = runCli(storage, args);
    EXPECT_EQ(count.out, std::to_string(onScreens.size()) + "\n");
    EXPECT_EQ(count.status, lines.status);
  }
}

class ImportTest : public ImportFixture<ProgramTest> {
 protected:
  ImportTest() { program.state.databaseName = "ZKRDB.DAT"; }

  // The combine screen run to its end through the scripted terminal.
  void combine() {
    term.type("\r");
    term.keyAfter(60000, keys::kEnter);
    ASSERT_EQ(combineScreen(program), ScreenId::MainMenu);
  }
};

// Rows imported in any order are merged into the database in issue order,
// after the database's own entries of the same issue, in the order of the
// file.
TEST_F(ImportTest, TheCombineMergesImportedRowsInIssueOrder) {
  writeEntries(dir, "ZKRDB.DAT", {kOct94, kJan95, kMar95});
  const TestEntry laterJan95{"95JanZK", "Second January", "C", "D", "E"};
  ASSERT_EQ(import(kNumberedHeader + row(kFeb95, "9502", true) + row(kNov94, "", true) +
                   row(laterJan95, "9501", true)),
            0)
      << err.str();
  ASSERT_NO_FATAL_FAILURE(combine());
  EXPECT_EQ(dir.read("ZKRDB.DAT"),
            entryBytes({kOct94, kNov94, kJan95, laterJan95, kFeb95, kMar95}));
  EXPECT_EQ(dir.read("ZKRDB.NUM"), numberBytes({9410, 9411, 9501, 9501, 9502, 9503}));
}

// A database exported, imported into an empty directory and combined there
// comes back byte for byte; so does a holding file with its numbers, some of
// them not those of the codes.
TEST_F(ImportTest, ExportThenImportRoundTripsTheDataFiles) {
  std::vector<TestEntry> entries = sampleEntries();
  entries.push_back({"95AugZK", "Quotes \"and\", commas", "  Leading Blanks", repeat('x', 80),
                     "Ends in blanks    "});
  entries.push_back({"95SepZK", "\x01\xAB\xE0\xCD\xFF", "A", "", "  "});
  TempDir source;
  writeEntries(source, "ZKRDB.DAT", entries);
  ASSERT_EQ(import(exported(source, "ZKRDB.DAT"), "database.csv"), 0) << err.str();
  ASSERT_NO_FATAL_FAILURE(combine());
  EXPECT_TRUE(dir.read("ZKRDB.DAT") == entryBytes(entries));

  // Data entry stores an issue code left blank as blanks, with the typed
  // number; the last entry has no stored number, and takes the one before.
  const std::string numbers = numberBytes({9411, 9502, -7, 0, 9412});
  writeEntries(source, "TEMPZK.DAT",
               {kNov94,
                kFeb95,
                kMar95,
                {"Winter", "T", "A", "", ""},
                {"", "Blank", "B", "", ""},
                {"", "Blank too", "C", "", ""}});
  source.write("TEMPZK.NUM", numbers);
  const std::string held = exported(source, "TEMPZK.DAT");
  ASSERT_EQ(import(held, "holding.csv"), 0) << err.str();
  EXPECT_EQ(dir.read("TEMPZK.DAT"), source.read("TEMPZK.DAT"));
  EXPECT_EQ(dir.read("TEMPZK.NUM"), numbers + numberBytes({9412}));
  EXPECT_EQ(exported(dir, "TEMPZK.DAT"), held);

  // Rows with a blank code and no number take the number of the entry
  // before: the last one held, then the row before.
  removeHoldingFile();
  writeEntries(dir, "TEMPZK.DAT", {kOct94});
  ASSERT_EQ(import(kNumberedHeader + ",A,,,,\r\n" + row(kFeb95, "9413", true) + ",B,,,,\r\n"), 0)
      << err.str();
  EXPECT_EQ(dir.read("TEMPZK.NUM"), numberBytes({9410, 9410, 9413, 9413}));
}

}  // namespace
}  // namespace zeph::test
