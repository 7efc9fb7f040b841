// The data files in a real terminal when things go wrong: a search that
// meets a file-size limit, and a second copy of the program started on the
// same data.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/expected_screens.h"
#include "e2e/session_steps.h"
#include "e2e/tmux_session.h"
#include "support/index_fixture.h"

namespace zeph::e2e {
namespace {

namespace fs = std::filesystem;

using test::catalogueRecord;
using test::entryBytes;
using test::initialCatalogue;
using test::TestEntry;

std::map<std::string, std::string> filesIn(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::directory_iterator(dir))
    files[item.path().filename().string()] = readFile(item.path());
  return files;
}

// The row on which `message` stands with "Hit any key to return to system"
// below it, or 0.
int failureRow(const PaneCapture& cap, const std::string& message) {
  for (int row = 1; row < cap.height(); ++row)
    if (cap.textAt(row, 1, static_cast<int>(message.size())) == message &&
        cap.textAt(row + 1, 1, 31) == "Hit any key to return to system")
      return row;
  return 0;
}

// Under a file-size limit the result file cannot grow past a few hundred
// entries.  The write that meets the limit fails ("Disk full") instead of
// killing the program, and what is left on disk is in step: the part record
// is cut off, and the catalogue and the count on the screen tell the entries
// the result file holds.
TEST(Files, ASearchUnderAFileSizeLimitEndsInDiskFullWithTheCatalogueInStep) {
  SessionOptions options;
  // 100 blocks of 512 bytes (dash counts in those), with SIGXFSZ at its
  // default action, which would end the program unless it ignores it itself.
  options.shellSetup = "ulimit -f 100; trap - XFSZ";
  TmuxSession session(options);
  const fs::path dir = session.workDir();
  std::vector<TestEntry> database;
  std::string matches;
  for (int n = 1; n <= 1200; ++n) {
    database.push_back({n % 3 == 0 ? "96Apr" : "96AprZK", "Depot Visit " + std::to_string(n),
                        "Staff Writer", "Engine sheds and turntables",
                        "Part " + std::to_string(n)});
    if (n % 3 != 0) matches += database.back().bytes();
  }
  writeFile(dir / "ZKRDB.DAT", entryBytes(database));
  writeFile(dir / "Infotxt.DAT", initialCatalogue());

  reachMainMenu(session);
  ASSERT_NO_FATAL_FAILURE(openSearchPrompt(session));
  session.sendText("zk");
  session.sendKeys({"Enter"});

  int row = 0;
  ASSERT_TRUE(session.waitFor([&](const PaneCapture& cap) {
    row = failureRow(cap, "Disk full");
    return row > 0;
  })) << session.lastCapture().dump();
  const PaneCapture shown = session.lastCapture();
  session.sendText("x");
  EXPECT_EQ(session.exitStatus(), std::optional<int>(1));

  const std::string result = readFile(dir / "INFOZK01.DAT");
  EXPECT_EQ(result.size() % 190, 0u) << "the part record is cut off";
  const size_t held = result.size() / 190;
  EXPECT_GT(held, 0u);
  EXPECT_LT(result.size(), matches.size()) << "the limit was met";
  EXPECT_TRUE(result == matches.substr(0, result.size())) << "the first entries found";
  std::string catalogue = initialCatalogue();
  catalogue.replace(0, 66, catalogueRecord('Y', 1, "zk", "", static_cast<int>(held)));
  EXPECT_EQ(readFile(dir / "Infotxt.DAT"), catalogue);
  const std::string count = " Entries Found  " + std::to_string(held) + " ";
  EXPECT_EQ(shown.textAt(18, 30, static_cast<int>(count.size())), count) << shown.dump();
  EXPECT_EQ(readFile(dir / "ZKRDB.DAT"), entryBytes(database));
}

// A second copy started on the data of a running one says so and ends,
// changing nothing; the first goes on.  A copy that was killed leaves no
// lock behind.
TEST(Files, ASecondCopyOnTheSameDataSaysItIsInUseAndChangesNothing) {
  TmuxSession first;
  const fs::path dir = first.workDir();
  writeFile(
      dir / "ZKRDB.DAT",
      TestEntry{"95FebZK", "Colorado Passes", "Edwin Tarrow", "Snow sheds", "Part one"}.bytes());
  writeFile(dir / "Infotxt.DAT", initialCatalogue());
  reachMainMenu(first);
  const auto before = filesIn(dir);

  SessionOptions there;
  there.shellSetup = "cd '" + dir.string() + "'";
  {
    TmuxSession second(there);
    EXPECT_TRUE(second.waitFor([](const PaneCapture& cap) {
      return cap.contains("zephsearch: the data in this directory is in use by another copy") &&
             cap.contains("End that copy first, or run this one in another directory.");
    })) << second.lastCapture().dump();
    EXPECT_EQ(second.exitStatus(), std::optional<int>(1));
    EXPECT_FALSE(second.alternateScreenOn());
    EXPECT_FALSE(second.lastCapture().contains("ZEPH SEARCH")) << "the program never started";
  }
  EXPECT_EQ(filesIn(dir), before);

  // The first copy was not disturbed: it still takes keys.
  first.sendText("x");
  EXPECT_TRUE(first.waitForText(19, 40, "x")) << first.lastCapture().dump();

  // Killed, it can let go of nothing itself; the next copy starts all the same.
  const pid_t program = first.programPid();
  ASSERT_GT(program, 0);
  ASSERT_EQ(kill(program, SIGKILL), 0);
  EXPECT_EQ(first.exitStatus(), std::optional<int>(128 + SIGKILL));
  TmuxSession third(there);
  reachMainMenu(third);
  third.sendText("Q");
  EXPECT_EQ(third.exitStatus(), std::optional<int>(0));
}

}  // namespace
}  // namespace zeph::e2e
