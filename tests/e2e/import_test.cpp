// The real `zephsearch import` beside a running copy of the program in a
// real terminal: refused while that copy runs, and once it has ended the
// imported rows wait in the holding file, which the combine of the next
// copy merges into the database.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "e2e/session_steps.h"
#include "e2e/tmux_session.h"
#include "support/index_fixture.h"

namespace zeph::e2e {
namespace {

namespace fs = std::filesystem;

using test::entryBytes;
using test::initialCatalogue;
using test::TestEntry;

const TestEntry kOct94{"94OctZK", "Trestle Bridges", "Harriet Quince",
                       "Timber trestles for a logging line", "Plans on page 12"};
const TestEntry kMar95{"95MarZK", "Polo Field Diorama", "Cecil Olofsson",
                       "A country estate with a stable block", "Figures painted by hand"};
const TestEntry kFeb95{"95FebZK", "\x90tude in Brass", "Nicol\x95 Ferrante", "Snow sheds, in brass",
                       "Part one"};
const TestEntry kNov94{"94NovZK", "Snow Plows", "Ida Marsh", "Wedge and rotary plows", ""};

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `zephsearch import FILE` in `dir`.
Outcome runImport(const fs::path& dir, const std::string& file) {
  const fs::path errFile = dir.parent_path() / "import.err";
  const std::string command = "cd '" + dir.string() + "' && '" + ZEPHSEARCH_BINARY + "' import '" +
                              file + "' 2>'" + errFile.string() + "'";
  const ShellRun run = runShell(command);
  return {run.status, run.out, readFile(errFile)};
}

TEST(Import, RefusedBesideARunningCopyThenCombinedByTheNext) {
  TmuxSession first;
  const fs::path dir = first.workDir();
  writeFile(dir / "ZKRDB.DAT", entryBytes({kOct94, kMar95}));
  writeFile(dir / "Infotxt.DAT", initialCatalogue());
  // UTF-8, rows out of issue order, the second numbered by its code.
  writeFile(dir / "new.csv",
            "issue_code,title,author,line1,line2,issue_number\r\n"
            "95FebZK,\xC3\x89tude in Brass,Nicol\xC3\xB2 Ferrante,\"Snow sheds, in brass\",Part "
            "one,9502\r\n"
            "94NovZK,Snow Plows,Ida Marsh,Wedge and rotary plows,,\r\n");
  ASSERT_NO_FATAL_FAILURE(reachMainMenu(first));

  const Outcome refused = runImport(dir, "new.csv");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(
      refused.err,
      "zephsearch import: the data in this directory is in use by another copy of zephsearch.\n"
      "End that copy first, or run this one in another directory.\n");
  EXPECT_FALSE(fs::exists(dir / "TEMPZK.DAT"));
  first.sendText("Q");
  ASSERT_EQ(first.exitStatus(), std::optional<int>(0));

  const Outcome imported = runImport(dir, "new.csv");
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out,
            "2 entries added to TEMPZK.DAT, which now holds 2 entries.\n"
            "Combine Databases (7 on the main menu) puts the new entries into the database.\n");
  EXPECT_EQ(readFile(dir / "TEMPZK.DAT"), entryBytes({kFeb95, kNov94}));

  SessionOptions there;
  there.shellSetup = "cd '" + dir.string() + "'";
  TmuxSession second(there);
  ASSERT_NO_FATAL_FAILURE(reachMainMenu(second));
  second.sendText("7");
  ASSERT_TRUE(showsText(second, 19, 28, "Choices Enter or (Q)uit"));
  second.sendKeys({"Enter"});
  ASSERT_TRUE(showsText(second, 17, 25, " Database Contains : 4  Entries "));
  EXPECT_EQ(readFile(dir / "ZKRDB.DAT"), entryBytes({kOct94, kNov94, kFeb95, kMar95}));
  EXPECT_FALSE(fs::exists(dir / "TEMPZK.DAT"));
  second.sendKeys({"Enter"});
  ASSERT_TRUE(showsText(second, 5, 30, " ZEPH SEARCH MAIN MENU "));
  second.sendText("Q");
  EXPECT_EQ(second.exitStatus(), std::optional<int>(0));
}

}  // namespace
}  // namespace zeph::e2e
