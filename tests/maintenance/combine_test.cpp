// Combining the holding file into the main database: the confirmation, the
// order of the new database and its numbers, the progress marks, the pauses
// and the count, what makes the combine refuse to start, and what is left on
// disk when any step of it fails or the program is killed there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "index/holding_file.h"
#include "index/issue_numbers.h"
#include "maintenance/maintenance.h"
#include "support/failure_of.h"
#include "support/faulty_storage.h"
#include "support/program_fixture.h"
#include "support/screen_lines.h"

namespace zeph::test {
namespace {

const Attr kLightRedText = Attr::make(12, 1);

TestEntry entry(const std::string& issue, const std::string& title) {
  return {issue, title, "Author of " + title, "About " + title, "Second line"};
}

// `count` entries of one issue, told apart by their titles.
std::vector<TestEntry> entriesOf(const std::string& issue, int count, const std::string& tag) {
  std::vector<TestEntry> out;
  for (int i = 1; i <= count; ++i) out.push_back(entry(issue, tag + " " + std::to_string(i)));
  return out;
}

std::vector<TestEntry> operator+(std::vector<TestEntry> a, const std::vector<TestEntry>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The confirmation screen as it is drawn, before any key.
std::vector<Line> confirmationLines() {
  return {
      {5, 30, "   COMBINING NEW DATA   ", {kRed}},
      {7, 23, " BE PATIENT This Function Takes Time ", {kRed}},
      {8, 17, repeat(' ', 49), {kText}},
      {9, 17, "  ZEPH SEARCH is about to read the ", {kText}},
      {9, 52, "New Data", {kWhite}},
      {9, 60, ",     ", {kText}},
      {10, 17, "  you have entered. It will be ", {kText}},
      {10, 48, "COMBINED", {kWhite}},
      {10, 56, " with    ", {kText}},
      {11, 17, "  your Current Database and be in Numerical     ", {kText}},
      {12, 17, "  Order according to Year/Month. This is why the", {kText}},
      {13, 17, "  ", {kText}},
      {13, 19, "First Prompt", {kWhite}},
      {13, 31, " on Data Entry is so ", {kText}},
      {13, 52, "IMPORTANT", {kWhite}},
      {13, 61, ".   ", {kText}},
      {14, 17, "    A New Database will be created and the      ", {kText}},
      {15, 17, "  New Information File will be ", {kText}},
      {15, 48, "DELETED", {kWhite}},
      {15, 55, ". Are     ", {kText}},
      {16, 17, "  you POSITIVE we should continue ? Press ", {kText}},
      {16, 59, "ENTER", {kWhite}},
      {16, 64, " ", {kText}},
      {17, 17, "  to Continue or choose (Q) to perhaps ", {kText}},
      {17, 56, "REVIEW", {kWhite}},
      {17, 62, "   ", {kText}},
      {18, 17, "  the New Data File for Errors.                ", {kText}},
      {19, 18, "          Choices Enter or (Q)uit               ", {kText}},
  };
}

class CombineTest : public ProgramTest {
 protected:
  CombineTest() { program.state.databaseName = "ZKRDB.DAT"; }

  void writeMain(const std::vector<TestEntry>& entries,
                 std::optional<std::vector<int>> numbers = std::nullopt) {
    writeEntries(dir, "ZKRDB.DAT", entries);
    if (numbers) dir.write("ZKRDB.NUM", numberBytes(*numbers));
  }
  void writeNew(const std::vector<TestEntry>& entries,
                std::optional<std::vector<int>> numbers = std::nullopt) {
    writeEntries(dir, "TEMPZK.DAT", entries);
    if (numbers) dir.write("TEMPZK.NUM", numberBytes(*numbers));
  }
  // Runs the combine screen on `keys`; true when it returned to the main
  // menu, false when the script ran out of keys first.
  bool combine(const std::string& keys) {
    term.type(keys);
    try {
      EXPECT_EQ(combineScreen(program), ScreenId::MainMenu);
      return true;
    } catch (const ScriptEnded&) {
      return false;
    }
  }
  // The first picture shown (with the virtual time it was shown at) in
  // which the row holds `text` from `col`.
  std::optional<int64_t> firstShownAt(int row, int col, const std::string& text) const {
    for (const auto& shot : term.shots)
      if (shot.screen.rowBytes(row).substr(static_cast<size_t>(col - 1), text.size()) == text)
        return shot.atMs;
    return std::nullopt;
  }
};

// Main database: October 1994, January 1995, March 1995; typed: February
// 1995, then November 1994.
const TestEntry kOct94 = entry("94OctZK", "Autumn Layouts");
const TestEntry kJan95 = entry("95JanZK", "Winter Scenery");
const TestEntry kMar95 = entry("95MarZK", "Spring Cleaning");
const TestEntry kFeb95 = entry("95FebZK", "Snow Plows");
const TestEntry kNov94 = entry("94NovZK", "Signal Towers");

TEST_F(CombineTest, FiveEntriesGoIntoIssueOrderAndTheHoldingFileGoes) {
  writeMain({kOct94, kJan95, kMar95});
  writeNew({kFeb95, kNov94}, std::vector<int>{9502, 9411});
  term.filming = true;
  // The Enter that leads back comes once the work is done.
  term.keyAfter(60000, keys::kEnter);
  ASSERT_TRUE(combine("\r"));

  EXPECT_EQ(dir.read("ZKRDB.DAT"), entryBytes({kOct94, kNov94, kJan95, kFeb95, kMar95}));
  EXPECT_EQ(dir.read("ZKRDB.NUM"), numberBytes({9410, 9411, 9501, 9502, 9503}));
  EXPECT_EQ(dir.read("ZKRDB.BAK"), entryBytes({kOct94, kJan95, kMar95}));
  for (const char* gone : {"TEMPZK.DAT", "TEMPZK.NUM", "TEMPZKDB.DAT", "TEMPZKDB.NUM"})
    EXPECT_FALSE(dir.exists(gone)) << gone;
  EXPECT_EQ(program.state.contextCode, Context{0});

  expectLines(screen(), {
                            {5, 30, "   COMBINING NEW DATA   ", {kRed}},
                            {7, 23, " BE PATIENT This Function Takes Time ", {kRed}},
                            {10, 25, " Reading and Sorting Database ", {kWhite}},
                            {14, 20, "   New Database Successfully Written ", {kText}},
                            {15, 20, " Copying New Data to Permanent Database ", {kText}},
                            {16, 35, "  Successful  ", {kLightRedText}},
                            {17, 25, " Database Contains : 5  Entries ", {kText}},
                            {19, 25, " Hit Enter to Return to Main Menu  ", {kText}},
                        });
  // Nothing of the confirmation is left.
  EXPECT_EQ(text(9, 17, 49), repeat(' ', 49));

  // Two seconds after the reading, the new database is written; two more,
  // the copying; two more, the success.
  const auto reading = firstShownAt(10, 25, " Reading and Sorting Database ");
  const auto written = firstShownAt(14, 20, "   New Database Successfully Written ");
  const auto copying = firstShownAt(15, 20, " Copying New Data to Permanent Database ");
  const auto successful = firstShownAt(16, 35, "  Successful  ");
  ASSERT_TRUE(reading && written && copying && successful);
  EXPECT_EQ(*written - *reading, 2000);
  EXPECT_EQ(*copying - *written, 2000);
  EXPECT_EQ(*successful - *copying, 2000);
}

TEST_F(CombineTest, TheConfirmationIsAsDrawnAndEchoesOtherKeys) {
  writeMain({kOct94});
  writeNew({kFeb95});
  EXPECT_FALSE(combine(""));
  expectLines(screen(), confirmationLines());
  EXPECT_EQ(text(20, 1, 1), " ");

  EXPECT_FALSE(combine("x"));
  expectLines(screen(), {{20, 1, "x", {kText}}});
  // A cursor key is no choice either.
  term.key(keys::scan(keys::kDown));
  EXPECT_FALSE(combine(""));
  EXPECT_EQ(dir.read("ZKRDB.DAT"), entryBytes({kOct94}));
}

TEST_F(CombineTest, QuitOnTheConfirmationChangesNothing) {
  for (const std::string keys : {"Q", "q", "xQ"}) {
    SCOPED_TRACE(keys);
    writeMain({kOct94, kJan95}, std::vector<int>{9410, 9501});
    writeNew({kFeb95}, std::vector<int>{9502});
    const auto before = filesOf(dir);
    program.state.contextCode = Context{5};
    ASSERT_TRUE(combine(keys));
    EXPECT_EQ(filesOf(dir), before);
    EXPECT_EQ(program.state.contextCode, Context{0});
    EXPECT_EQ(term.pending(), 0u);
  }
}

TEST_F(CombineTest, MainMenuChoice7OpensTheCombine) {
  writeMain({kOct94, kMar95});
  writeNew({kFeb95});
  term.type("7\r\r");
  EXPECT_FALSE(runFrom(ScreenId::MainMenu));
  EXPECT_EQ(dir.read("ZKRDB.DAT"), entryBytes({kOct94, kFeb95, kMar95}));
  EXPECT_EQ(text(5, 30, 23), " ZEPH SEARCH MAIN MENU ");
}

TEST_F(CombineTest, EntriesAreOrderedByTheirIssueNumbers) {
  const TestEntry a = entry("95FebZK", "A"), b = entry("95FebZK", "B"), c = entry("95FebZK", "C"),
                  d = entry("95JanZK", "D"), e = entry("95FebZK", "E");
  const TestEntry special = entry("Special", "Annual");
  const struct {
    const char* what;
    std::vector<TestEntry> main;
    std::optional<std::vector<int>> mainNumbers;
    std::vector<TestEntry> typed;
    std::optional<std::vector<int>> typedNumbers;
    std::vector<TestEntry> expected;
    std::vector<int> expectedNumbers;
  } cases[] = {
      {"equal numbers: the database's first, then new ones as typed",
       {a, b},
       std::nullopt,
       {c, d, e},
       std::nullopt,
       {d, a, b, c, e},
       {9501, 9502, 9502, 9502, 9502}},
      {"typed numbers count, not the codes; an unreadable code takes the one before",
       {kOct94, kJan95},
       std::nullopt,
       {kMar95, special},
       std::vector<int>{9412},
       {kOct94, kMar95, special, kJan95},
       {9410, 9412, 9412, 9501}},
      {"the database's stored numbers count",
       {kMar95, kJan95},
       std::vector<int>{9401, 9501},
       {kOct94},
       std::nullopt,
       {kMar95, kOct94, kJan95},
       {9401, 9410, 9501}},
      {"stored numbers of another length do not",
       {kMar95, kJan95},
       std::vector<int>{9401},
       {kOct94},
       std::nullopt,
       {kOct94, kMar95, kJan95},
       {9410, 9503, 9501}},
      {"new entries past the last go at the end",
       {kOct94},
       std::nullopt,
       {kMar95, kJan95},
       std::nullopt,
       {kOct94, kJan95, kMar95},
       {9410, 9501, 9503}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.path() / "ZKRDB.NUM");
    writeMain(c.main, c.mainNumbers);
    writeNew(c.typed, c.typedNumbers);
    ASSERT_TRUE(combine("\r\r"));
    EXPECT_EQ(dir.read("ZKRDB.DAT"), entryBytes(c.expected));
    EXPECT_EQ(dir.read("ZKRDB.NUM"), numberBytes(c.expectedNumbers));
    EXPECT_EQ(text(17, 25, 32),
              " Database Contains : " + std::to_string(c.expected.size()) + "  Entries ");
  }
}

TEST_F(CombineTest, WithoutADatabaseTheNewEntriesBecomeIt) {
  writeNew({kMar95, kOct94});
  ASSERT_TRUE(combine("\r\r"));
  EXPECT_EQ(dir.read("ZKRDB.DAT"), entryBytes({kOct94, kMar95}));
  EXPECT_EQ(dir.read("ZKRDB.NUM"), numberBytes({9410, 9503}));
  EXPECT_FALSE(dir.exists("ZKRDB.BAK"));
  EXPECT_FALSE(dir.exists("TEMPZK.DAT"));
  EXPECT_EQ(text(17, 25, 32), " Database Contains : 2  Entries ");
}

TEST_F(CombineTest, APartRecordIsNoEntry) {
  writeMain({kOct94, kMar95});
  dir.write("ZKRDB.DAT", dir.read("ZKRDB.DAT") + "half a record");
  writeNew({kJan95});
  dir.write("TEMPZK.DAT", dir.read("TEMPZK.DAT") + "and another");
  ASSERT_TRUE(combine("\r\r"));
  EXPECT_EQ(dir.read("ZKRDB.DAT"), entryBytes({kOct94, kJan95, kMar95}));
  EXPECT_EQ(text(17, 25, 32), " Database Contains : 3  Entries ");
  // The backup keeps the old file as it was.
  EXPECT_EQ(dir.read("ZKRDB.BAK"), entryBytes({kOct94, kMar95}) + "half a record");
}

TEST_F(CombineTest, AMarkAfterEvery50RecordsOfTheDatabase) {
  const struct {
    int records;
    std::string row11;  // columns 25 to 54 at the end
  } cases[] = {
      {49, repeat(' ', 30)},
      {120, "**" + repeat(' ', 28)},
      {1500, repeat(' ', 30)},  // the 30th mark, at column 54, wiped at once
      {1550, "*" + repeat(' ', 29)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    writeMain(entriesOf("94JanZK", c.records, "Old"));
    writeNew({kFeb95});
    term.shots.clear();
    term.filming = true;
    ASSERT_TRUE(combine("\r\r"));
    EXPECT_EQ(text(11, 25, 30), c.row11);
    EXPECT_EQ(text(11, 24, 1), " ");
    EXPECT_EQ(text(11, 55, 1), " ");
    EXPECT_EQ(attr(11, 25), kText);
    const std::string count =
        " Database Contains : " + std::to_string(c.records + 1) + "  Entries ";
    EXPECT_EQ(text(17, 25, static_cast<int>(count.size())), count);
    // Thirty marks stood in the row before the wipe, never more.
    const bool full = firstShownAt(11, 25, repeat('*', 30)).has_value();
    EXPECT_EQ(full, c.records >= 1500);
    EXPECT_FALSE(firstShownAt(11, 25, repeat('*', 31)).has_value());
  }
}

TEST_F(CombineTest, NothingIsChangedWhenThereIsNothingToCombineOrNoWayToDoItSafely) {
  const std::vector<TestEntry> full = entriesOf("94JanZK", 32760, "Old");
  const struct {
    const char* what;
    std::function<void()> prepare;
    std::vector<std::string> message;  // rows 10 to 12 from column 17
    bool bell;
  } cases[] = {
      {"no holding file",
       [&] { writeMain({kOct94}); },
       {"     There is no New Data in TEMPZK.DAT.     ", "",
        "     Enter New Magazine Data first (5).      "},
       false},
      {"an empty holding file",
       [&] {
         writeMain({kOct94});
         dir.write("TEMPZK.DAT", "");
       },
       {"     There is no New Data in TEMPZK.DAT.     ", "",
        "     Enter New Magazine Data first (5).      "},
       false},
      {"a holding file shorter than an entry",
       [&] {
         writeMain({kOct94});
         dir.write("TEMPZK.DAT", "95FebZK   Half");
       },
       {"     There is no New Data in TEMPZK.DAT.     ", "",
        "     Enter New Magazine Data first (5).      "},
       false},
      {"a database that is a symbolic link",
       [&] {
         writeEntries(dir, "REAL.DAT", {kOct94});
         std::filesystem::create_symlink("REAL.DAT", dir.path() / "ZKRDB.DAT");
         writeNew({kFeb95});
       },
       {"  ZKRDB.DAT is a symbolic link: the New        ",
        "  Database would replace the link, not the     ",
        "  file it points to. Nothing has been changed. "},
       true},
      {"more than 32767 entries",
       [&] {
         writeMain(full);
         writeNew(entriesOf("95FebZK", 8, "New"));
       },
       {"  The Combined Database would hold more than   ",
        "  32767 Entries, more than ZEPH SEARCH can     ",
        "  handle. Nothing has been changed.            "},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& item : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove(item.path());
    c.prepare();
    const auto before = filesOf(dir);
    const int bells = term.bells();
    EXPECT_FALSE(combine("xQ "));
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(text(10 + i, 17, static_cast<int>(c.message[i].size())), c.message[i]);
    EXPECT_EQ(text(5, 30, 24), "   COMBINING NEW DATA   ");
    EXPECT_EQ(text(19, 25, 34), " Hit Enter to Return to Main Menu ");
    EXPECT_EQ(term.bells() - bells, c.bell ? 1 : 0);
    // Only Enter leads back, and nothing has changed on the way.
    ASSERT_TRUE(combine("\r"));
    EXPECT_EQ(filesOf(dir), before);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "ZKRDB.DAT") ==
                (std::string(c.what) == "a database that is a symbolic link"));
  }

  // Up to 32767 entries in all are combined.
  writeNew(entriesOf("95FebZK", 7, "New"));
  ASSERT_TRUE(combine("\r\r"));
  EXPECT_EQ(dir.read("ZKRDB.DAT"), entryBytes(full + entriesOf("95FebZK", 7, "New")));
  EXPECT_EQ(text(17, 25, 36), " Database Contains : 32767  Entries ");
}

// What a combine stopped after its new database took over leaves: the new
// database, its numbers still in TEMPZKDB.NUM, and the holding file, or part
// of it, still there.  Whatever its entries are, the holding file is in the
// database: it goes, and the numbers take their place.
TEST_F(CombineTest, ACombineStoppedAfterItsSwitchIsFinishedNotRepeated) {
  const std::vector<TestEntry> combined = {kOct94, kNov94, kJan95, kFeb95, kMar95};
  const std::vector<int> combinedNumbers = {9410, 9411, 9501, 9502, 9503};
  const struct {
    const char* what;
    bool holding, holdingNumbers;
    std::vector<TestEntry> expected;  // empty: the holding file is only removed
  } cases[] = {
      {"the holding file is still there", true, true, {}},
      {"its numbers are still there", false, true, combined},
      {"the holding file and its numbers have gone", false, false, combined},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeMain(combined, std::vector<int>{9410, 9501, 9503});
    dir.write("TEMPZKDB.NUM", numberBytes(combinedNumbers));
    if (c.holding) writeEntries(dir, "TEMPZK.DAT", {kFeb95, kNov94});
    if (c.holdingNumbers) dir.write("TEMPZK.NUM", numberBytes({9502, 9411}));
    EXPECT_FALSE(combine(""));
    if (c.expected.empty()) {
      EXPECT_EQ(text(10, 17, 48), "  The New Data in TEMPZK.DAT is already in the  ");
      EXPECT_EQ(text(11, 17, 48), "  Database: an earlier Combine stopped before   ");
      EXPECT_EQ(text(12, 17, 48), "  it could delete TEMPZK.DAT. It is deleted now.");
    } else {
      EXPECT_EQ(text(10, 17, 45), "     There is no New Data in TEMPZK.DAT.     ");
    }
    EXPECT_EQ(text(19, 25, 34), " Hit Enter to Return to Main Menu ");
    ASSERT_TRUE(combine("\r"));
    EXPECT_EQ(dir.read("ZKRDB.DAT"), entryBytes(combined));
    EXPECT_EQ(dir.read("ZKRDB.NUM"), numberBytes(combinedNumbers));
    for (const char* gone : {"TEMPZK.DAT", "TEMPZK.NUM", "TEMPZKDB.NUM"})
      EXPECT_FALSE(dir.exists(gone)) << gone;
  }

  // Numbers of another count were not written with this database: they are
  // no sign of a switch, and the holding file is combined.
  writeMain({kOct94, kJan95, kMar95}, std::vector<int>{9410, 9501, 9503});
  dir.write("TEMPZKDB.NUM", numberBytes(combinedNumbers));
  writeNew({kFeb95, kNov94}, std::vector<int>{9502, 9411});
  ASSERT_TRUE(combine("\r\r"));
  EXPECT_EQ(dir.read("ZKRDB.DAT"), entryBytes(combined));
  EXPECT_EQ(dir.read("ZKRDB.NUM"), numberBytes(combinedNumbers));
  EXPECT_FALSE(dir.exists("TEMPZKDB.NUM"));

  // Stopped between its last two removals, a combine leaves the numbers
  // alone; they go, and there is no new data.
  writeMain({kOct94});
  dir.write("TEMPZK.NUM", numberBytes({9502}));
  ASSERT_TRUE(combine("\r"));
  EXPECT_EQ(text(10, 17, 45), "     There is no New Data in TEMPZK.DAT.     ");
  EXPECT_FALSE(dir.exists("TEMPZK.NUM"));
  EXPECT_EQ(dir.read("ZKRDB.DAT"), entryBytes({kOct94}));
}

// Which entries are in the database is never guessed from what they hold:
// a holding file beside a switched combine goes whatever its numbers, and
// the same entries typed or imported again after a combine, in the same
// order and with the same numbers, are combined again, as typed entries
// always are.
TEST_F(CombineTest, EntriesTypedAgainAfterACombineAreCombinedAgain) {
  const TestEntry x = entry("95JanZK", "X"), y = entry("95JanZK", "Y"), z = entry("95JanZK", "Z");
  const struct {
    const char* what;
    std::vector<TestEntry> main;
    std::optional<std::vector<int>> mainNumbers;
    std::vector<TestEntry> typed;
    std::vector<int> typedNumbers;
  } cases[] = {
      {"a new entry equal to a database entry of a higher number",
       {x},
       std::nullopt,
       {x, y},
       {9401, 9402}},
      {"duplicates on both sides, equal numbers",
       {x, x, y},
       std::vector<int>{9501, 9501, 9501},
       {y, x, x},
       {9501, 9501, 9501}},
      {"numbers in every order",
       {x, y, z, x},
       std::vector<int>{9503, 9401, 9502, 9300},
       {z, x, y, x, y},
       {9502, 9600, 9100, 9401, 9503}},
      {"no database before", {}, std::nullopt, {y, x}, {9502, 9501}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& item : std::filesystem::directory_iterator(dir.path()))
      std::filesystem::remove(item.path());
    if (!c.main.empty()) writeMain(c.main, c.mainNumbers);
    writeNew(c.typed, c.typedNumbers);
    const std::string typed = dir.read("TEMPZK.DAT"), typedNumbers = dir.read("TEMPZK.NUM");
    const std::optional<std::string> oldNumbers =
        dir.exists("ZKRDB.NUM") ? std::optional(dir.read("ZKRDB.NUM")) : std::nullopt;
    ASSERT_TRUE(combine("\r\r"));
    const auto combined = filesOf(dir);
    ASSERT_EQ(dir.read("ZKRDB.DAT").size(), (c.main.size() + c.typed.size()) * kIndexRecordLength);

    // Stopped after the switch, before the holding file went: the next
    // combine only deletes it.
    dir.write("TEMPZK.DAT", typed);
    dir.write("TEMPZK.NUM", typedNumbers);
    dir.write("TEMPZKDB.NUM", dir.read("ZKRDB.NUM"));
    if (oldNumbers)
      dir.write("ZKRDB.NUM", *oldNumbers);
    else
      std::filesystem::remove(dir.path() / "ZKRDB.NUM");
    EXPECT_FALSE(combine(""));
    EXPECT_EQ(text(10, 17, 48), "  The New Data in TEMPZK.DAT is already in the  ");
    ASSERT_TRUE(combine("\r"));
    EXPECT_EQ(filesOf(dir), combined);

    // Typed again after the combine ended: combined again, each twice.
    const std::string once = dir.read("ZKRDB.DAT");
    dir.write("TEMPZK.DAT", typed);
    dir.write("TEMPZK.NUM", typedNumbers);
    ASSERT_TRUE(combine("\r\r"));
    EXPECT_EQ(dir.read("ZKRDB.DAT").size(),
              (c.main.size() + 2 * c.typed.size()) * kIndexRecordLength);
    EXPECT_EQ(dir.read("ZKRDB.BAK"), once);
    EXPECT_FALSE(dir.exists("TEMPZK.DAT"));
  }
}

TEST_F(CombineTest, TheNewDatabaseKeepsThePermissionsOfTheOldOne) {
  namespace fs = std::filesystem;
  const bool superuser = geteuid() == 0;
  writeMain({kOct94, kMar95}, std::vector<int>{9410, 9503});
  writeNew({kFeb95});
  const std::string database = (dir.path() / "ZKRDB.DAT").string();
  const std::string numbers = (dir.path() / "ZKRDB.NUM").string();
  ASSERT_EQ(chmod(database.c_str(), 0640), 0);
  ASSERT_EQ(chmod(numbers.c_str(), 0600), 0);
  // Another owner and group only where the test may give them.
  const uid_t owner = superuser ? 1234 : geteuid();
  const gid_t group = superuser ? 100 : getegid();
  ASSERT_EQ(chown(database.c_str(), owner, group), 0);
  ASSERT_EQ(chown(numbers.c_str(), owner, group), 0);
  ASSERT_TRUE(combine("\r\r"));
  ASSERT_EQ(dir.read("ZKRDB.DAT"), entryBytes({kOct94, kFeb95, kMar95}));
  for (const auto& [name, mode] : {std::pair{"ZKRDB.DAT", 0640}, std::pair{"ZKRDB.NUM", 0600},
                                   std::pair{"ZKRDB.BAK", 0640}, std::pair{"ZKRDBBAK.NUM", 0600}}) {
    SCOPED_TRACE(name);
    struct stat st {};
    ASSERT_EQ(stat((dir.path() / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(mode));
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
  }

  // A database nobody may write is not replaced.
  writeNew({kJan95});
  ASSERT_EQ(chmod(database.c_str(), 0444), 0);
  const auto before = filesOf(dir);
  term.type("\r\r");
  EXPECT_EQ(failureOf([&] { combineScreen(program); }), "Permission denied");
  EXPECT_EQ(filesOf(dir), before);
  EXPECT_EQ(fs::status(database).permissions(), fs::perms(0444));
}

// A storage that remembers every file opened in a way that may write to it.
class WatchingStorage : public FaultyStorage {
 public:
  using FaultyStorage::FaultyStorage;
  FileHandle open(std::string_view name) override {
    writable.insert(std::string(name));
    return FaultyStorage::open(name);
  }
  FileHandle openAppend(std::string_view name) override {
    writable.insert(std::string(name));
    return FaultyStorage::openAppend(name);
  }
  void createEmpty(std::string_view name) override {
    writable.insert(std::string(name));
    FaultyStorage::createEmpty(name);
  }
  std::set<std::string> writable;
};

TEST_F(CombineTest, TheOldDatabaseAndTheHoldingFileAreOnlyRead) {
  writeMain({kOct94, kMar95}, std::vector<int>{9410, 9503});
  writeNew({kFeb95}, std::vector<int>{9502});
  WatchingStorage watching(storage);
  Program watched{console, watching, program.state};
  term.type("\r\r");
  EXPECT_EQ(combineScreen(watched), ScreenId::MainMenu);
  EXPECT_EQ(watching.writable,
            (std::set<std::string>{"TEMPZKBK.NUM", "TEMPZKDB.DAT", "TEMPZKDB.NUM"}));
  EXPECT_EQ(watching.openFiles(), 0);
  EXPECT_EQ(watching.count(FaultyStorage::Op::Sync), 3)
      << "the backup's numbers, the new database and its numbers";
}

// The crash-safety rig: a 700-entry database with an earlier backup beside
// it, and three typed entries, one for before, one for the middle and one
// for after the database's entries, in a directory of their own.  The typed
// numbers are not those of the entries' issue codes, so an entry that lost
// its number shows.
struct Rig {
  Rig() : posix(dir.path().string()), faulty(posix), console(term, printer) {
    writeEntries(dir, "ZKRDB.DAT", oldEntries());
    dir.write("ZKRDB.NUM", numberBytes(oldNumbers()));
    writeEntries(dir, "ZKRDB.BAK", earlierBackup());
    writeEntries(dir, "TEMPZK.DAT", typedEntries());
    dir.write("TEMPZK.NUM", numberBytes(typedNumbers()));
  }
  static std::vector<TestEntry> oldEntries() {
    return entriesOf("94JanZK", 350, "Old") + entriesOf("96JanZK", 350, "Old");
  }
  static std::vector<int> oldNumbers() {
    return std::vector<int>(350, 9401) + std::vector<int>(350, 9601);
  }
  static std::vector<TestEntry> earlierBackup() { return entriesOf("93JanZK", 5, "Earlier"); }
  static std::vector<TestEntry> typedEntries() {
    return {entry("95JanZK", "Middle"), entry("93JanZK", "First"), entry("97JanZK", "Last")};
  }
  static std::vector<int> typedNumbers() { return {9502, 9302, 9702}; }
  static std::string newDatabase() {
    const std::vector<TestEntry> typed = typedEntries();
    return entryBytes(std::vector<TestEntry>{typed[1]} + entriesOf("94JanZK", 350, "Old") +
                      std::vector<TestEntry>{typed[0]} + entriesOf("96JanZK", 350, "Old") +
                      std::vector<TestEntry>{typed[2]});
  }
  static std::vector<int> newNumbers() {
    return std::vector<int>{9302} + std::vector<int>(350, 9401) + std::vector<int>{9502} +
           std::vector<int>(350, 9601) + std::vector<int>{9702};
  }
  // The whole program: through the title screen and menu choice 7 to the
  // combine, and a key for the failure message should there be one.
  int run() { return runOn(term, console); }
  int runOn(ScriptedTerminal& keys, TextConsole& screen, const std::string& typed = "\r7\r\rk") {
    keys.type(typed);
    try {
      return runProgram(screen, faulty);
    } catch (const ScriptEnded&) {
      return -1;
    }
  }
  // The failure path: a row that starts with the message, and "Hit any key
  // to return to system" on the row below.
  bool failureShown(const std::string& message) const {
    const Screen& screen = console.screen();
    for (int row = 1; row < kRows; ++row)
      if (screen.rowText(row).starts_with(message) &&
          screen.rowText(row + 1).starts_with("Hit any key to return to system"))
        return true;
    return false;
  }
  bool leftTemporaryFiles() const {
    for (const char* name : {"TEMPZKDB.DAT", "TEMPZKDB.NUM", "TEMPZKDB.BAK", "TEMPZKBK.NUM"})
      if (dir.exists(name)) return true;
    return false;
  }
  // The numbers ZKRDB.NUM holds for ZKRDB.DAT: empty unless it holds one
  // for each entry.
  std::vector<int> storedNumbers() const {
    const std::string bytes = dir.exists("ZKRDB.NUM") ? dir.read("ZKRDB.NUM") : std::string();
    if (bytes.size() / 2 * kIndexRecordLength != dir.read("ZKRDB.DAT").size()) return {};
    std::vector<int> numbers;
    for (size_t at = 0; at + 1 < bytes.size(); at += 2)
      numbers.push_back(decodeInt(bytes.substr(at)));
    return numbers;
  }
  // ZKRDB.DAT is the complete old or the complete new database; with the
  // old one the typed entries are still in the holding file, with the new
  // one the backup holds the old database.  The backup is the earlier one
  // or the complete old database, never a part of one.
  void expectOldOrNew() const {
    const std::string database = dir.read("ZKRDB.DAT");
    const bool isNew = database == newDatabase();
    ASSERT_TRUE(isNew || database == entryBytes(oldEntries()));
    const std::string backup = dir.read("ZKRDB.BAK");
    EXPECT_TRUE(backup == entryBytes(oldEntries()) ||
                (!isNew && backup == entryBytes(earlierBackup())))
        << "the backup, " << backup.size() << " bytes";
    if (!isNew) {
      EXPECT_EQ(dir.read("TEMPZK.DAT"), entryBytes(typedEntries()));
      EXPECT_EQ(dir.read("TEMPZK.NUM"), numberBytes(typedNumbers()));
    }
  }
  // A new start of the program, on a terminal of its own, quit at the title.
  void restart() {
    faulty.clearFaults();
    faulty.before = nullptr;
    ScriptedTerminal again;
    RecordingPrinter paper;
    TextConsole screen(again, paper);
    EXPECT_EQ(runOn(again, screen, "q"), 0);
  }
  // Once the program has started again, ZKRDB.NUM holds the numbers of the
  // database beside it, old or new, and nothing temporary is left.
  void expectNumbersBelongAfterARestart() {
    restart();
    const bool isNew = dir.read("ZKRDB.DAT") == newDatabase();
    EXPECT_EQ(storedNumbers(), isNew ? newNumbers() : oldNumbers())
        << (isNew ? "the new database" : "the old database");
    EXPECT_FALSE(leftTemporaryFiles());
  }

  // Whatever the interrupted combine left, the next one ends with every
  // entry in the database once, with its number, and the holding file gone.
  void expectCombinedOnceByTheNextCombine() {
    faulty.clearFaults();
    faulty.before = nullptr;
    // A new start of the program, on a terminal of its own.
    ScriptedTerminal again;
    RecordingPrinter paper;
    TextConsole screen(again, paper);
    const int status = runOn(again, screen);
    // 0: the holding file was found combined already, and Enter at the main
    // menu ended the program; -1: a whole combine ran.
    EXPECT_TRUE(status == 0 || status == -1) << status;
    EXPECT_TRUE(dir.read("ZKRDB.DAT") == newDatabase()) << "each entry once, in order";
    EXPECT_EQ(storedNumbers(), newNumbers());
    EXPECT_FALSE(dir.exists("TEMPZK.DAT"));
    EXPECT_FALSE(dir.exists("TEMPZK.NUM"));
    EXPECT_FALSE(leftTemporaryFiles());
  }

  TempDir dir;
  PosixStorage posix;
  FaultyStorage faulty;
  ScriptedTerminal term;
  RecordingPrinter printer;
  TextConsole console;
};

using Step = std::pair<FaultyStorage::Op, int>;

// Every file operation of a successful combine, in order.
std::vector<Step> stepsOfACombine() {
  Rig rig;
  std::vector<Step> steps;
  rig.faulty.before = [&](FaultyStorage::Op op, int n) { steps.emplace_back(op, n); };
  EXPECT_EQ(rig.run(), -1);
  EXPECT_TRUE(rig.dir.read("ZKRDB.DAT") == Rig::newDatabase());
  return steps;
}

TEST(CombineSafetyTest, AFailureAtAnyStepLeavesTheOldOrTheNewDatabaseWhole) {
  const std::vector<Step> steps = stepsOfACombine();
  std::set<FaultyStorage::Op> kinds;
  for (const Step& s : steps) kinds.insert(s.first);
  using Op = FaultyStorage::Op;
  for (Op op : {Op::Copy, Op::Write, Op::Sync, Op::Rename, Op::Remove, Op::SyncDirectory})
    EXPECT_TRUE(kinds.count(op)) << static_cast<int>(op);

  int toldAfterTheSwitch = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("operation " + std::to_string(static_cast<int>(step.first)) + " call " +
                 std::to_string(step.second));
    Rig rig;
    rig.faulty.failAt(step.first, step.second, EIO);
    EXPECT_EQ(rig.run(), 1);
    EXPECT_TRUE(rig.failureShown("Device I/O error"));
    rig.expectOldOrNew();
    const bool isNew = rig.dir.read("ZKRDB.DAT") == Rig::newDatabase();
    // Before the switch, what the combine wrote is gone at once; after it,
    // the message says that the new database is in place while there is
    // still something to finish.
    if (!isNew) {
      EXPECT_FALSE(rig.leftTemporaryFiles());
    }
    if (isNew && (rig.dir.exists("TEMPZK.DAT") || rig.dir.exists("TEMPZKDB.NUM"))) {
      EXPECT_TRUE(rig.failureShown(
          "Device I/O error: the New Database is in place; Combine again to finish"));
      ++toldAfterTheSwitch;
    }
    rig.expectNumbersBelongAfterARestart();
    rig.expectCombinedOnceByTheNextCombine();
  }
  // The steps after the new database took over: the numbers' rename, the
  // directory flush and the removal of the holding file.
  EXPECT_GE(toldAfterTheSwitch, 3);
}

TEST(CombineSafetyTest, AFullDiskLeavesNoPartOfAFileAndTheEarlierBackupWhole) {
  const uint64_t backup = 700 * kIndexRecordLength, backupNumbers = 700 * 2,
                 database = 703 * kIndexRecordLength;
  for (const uint64_t room :
       {uint64_t{0}, uint64_t{1000}, backup - 1, backup + 700, backup + backupNumbers + 1000,
        backup + backupNumbers + database, backup + backupNumbers + database + 1000}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    Rig rig;
    rig.faulty.diskRoom(room);
    EXPECT_EQ(rig.run(), 1);
    EXPECT_TRUE(rig.failureShown("Disk full"));
    EXPECT_EQ(rig.dir.read("ZKRDB.DAT"), entryBytes(Rig::oldEntries()));
    rig.expectOldOrNew();
    // Whatever the combine wrote is gone with the failure, not only at the
    // next start.
    EXPECT_FALSE(rig.leftTemporaryFiles());
    rig.expectCombinedOnceByTheNextCombine();
  }
}

TEST(CombineSafetyTest, AProgramKilledAtAnyStepLeavesTheOldOrTheNewDatabaseWhole) {
  const std::vector<Step> steps = stepsOfACombine();
  for (size_t i = 0; i <= steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    Rig rig;
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      // Killed just before step i, or (past the last step) not at all.
      if (i < steps.size()) {
        const Step at = steps[i];
        rig.faulty.before = [at](FaultyStorage::Op op, int n) {
          if (op == at.first && n == at.second) _exit(0);
        };
      }
      _exit(rig.run() == -1 ? 3 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), i < steps.size() ? 0 : 3);
    rig.expectOldOrNew();
    rig.expectNumbersBelongAfterARestart();
    rig.expectCombinedOnceByTheNextCombine();
  }
}

// The program in `dir` on keys of its own, each file operation shown to
// `before` first; -1 when the keys ran out.
int runIn(const TempDir& dir, const std::string& keys,
          std::function<void(FaultyStorage::Op, int)> before = nullptr) {
  PosixStorage posix(dir.path().string());
  FaultyStorage faulty(posix);
  faulty.before = std::move(before);
  ScriptedTerminal term;
  RecordingPrinter printer;
  TextConsole console(term, printer);
  term.type(keys);
  try {
    return runProgram(console, faulty);
  } catch (const ScriptEnded&) {
    return -1;
  }
}

// Through the title and menu choice 7 to the combine, Enter for its end, a
// key for a failure.
const std::string kCombineKeys = "\r7\r\rk";

// Every file operation of a program that combines in `dir`, done on a copy.
std::vector<Step> stepsIn(const TempDir& dir) {
  TempDir copy;
  for (const auto& item : std::filesystem::directory_iterator(dir.path()))
    std::filesystem::copy_file(item.path(), copy.path() / item.path().filename());
  std::vector<Step> steps;
  runIn(copy, kCombineKeys, [&](FaultyStorage::Op op, int n) { steps.emplace_back(op, n); });
  return steps;
}

void copyAll(const TempDir& from, const TempDir& to) {
  for (const auto& item : std::filesystem::directory_iterator(to.path()))
    std::filesystem::remove(item.path());
  for (const auto& item : std::filesystem::directory_iterator(from.path()))
    std::filesystem::copy_file(item.path(), to.path() / item.path().filename());
}

// A program that combines in `dir`, killed just before step `at` (none:
// not killed).
void combineKilledAt(const TempDir& dir, std::optional<Step> at) {
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    runIn(dir, kCombineKeys, [at](FaultyStorage::Op op, int n) {
      if (at && op == at->first && n == at->second) _exit(0);
    });
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), at ? 0 : 3);
}

// Typed at data entry, after a new start of the program.
void typeAfterAStart(const TempDir& dir, const std::vector<std::pair<TestEntry, int>>& entries) {
  EXPECT_EQ(runIn(dir, "q"), 0);
  PosixStorage posix(dir.path().string());
  HoldingFile holding(posix);
  for (const auto& [e, number] : entries)
    holding.append({e.issue, e.title, e.author, e.line1, e.line2}, static_cast<int16_t>(number));
  holding.close();
}

// Two combines stopped in a row, with the whole program on real files (the
// table of every pair of stops is in tests/index/combine_test.cpp, on files
// in memory): the first killed at its first step, at the removal of
// TEMPZK.DAT after its switch, at the rename of the numbers once the
// holding file has gone, or not at all; entries typed, one the same as one
// combined; the second killed before any step that changes a file; more
// typed; a last combine.  Each typed entry is in the database once.
TEST(CombineSafetyTest, TwoProgramsKilledInARowPutEachTypedEntryInOnce) {
  using Op = FaultyStorage::Op;
  const TestEntry old1 = entry("93DecZK", "Old 1"), old2 = entry("94JanZK", "Old 2"),
                  typedNew = entry("94JanZK", "New"), later3 = entry("93DecZK", "Later 3"),
                  later4 = entry("94FebZK", "Later 4");
  TempDir start;
  writeEntries(start, "ZKRDB.DAT", {old1, old2});
  start.write("ZKRDB.NUM", numberBytes({9312, 9401}));
  typeAfterAStart(start, {{typedNew, 9401}});
  const std::vector<TestEntry> expected = {old1, later3, old2, typedNew, typedNew, later4};
  const std::vector<int> expectedNumbers = {9312, 9312, 9401, 9401, 9401, 9402};

  const std::vector<Step> first = stepsIn(start);
  ASSERT_NE(std::find(first.begin(), first.end(), Step{Op::Rename, 4}), first.end());
  const std::vector<std::optional<Step>> firstStops = {first.front(), Step{Op::Remove, 1},
                                                       Step{Op::Rename, 4}, std::nullopt};
  // A kill before a step that only reads, closes or forces to disk leaves
  // the files as a kill before the next one that changes them does.
  const auto changes = [](const Step& step) {
    return step.first == Op::Open || step.first == Op::Write || step.first == Op::Truncate ||
           step.first == Op::Copy || step.first == Op::Rename || step.first == Op::Remove;
  };

  TempDir afterFirst, files;
  int runs = 0;
  for (const std::optional<Step>& i : firstStops) {
    copyAll(start, afterFirst);
    combineKilledAt(afterFirst, i);
    typeAfterAStart(afterFirst, {{later3, 9312}, {typedNew, 9401}});
    const std::vector<Step> second = stepsIn(afterFirst);
    for (size_t j = 0; j <= second.size(); ++j) {
      if (j < second.size() && !changes(second[j])) continue;
      SCOPED_TRACE("first killed at " +
                   (i ? std::to_string(static_cast<int>(i->first)) + "/" + std::to_string(i->second)
                      : std::string("none")) +
                   ", second at step " + std::to_string(j));
      copyAll(afterFirst, files);
      combineKilledAt(files, j < second.size() ? std::optional(second[j]) : std::nullopt);
      typeAfterAStart(files, {{later4, 9402}});
      runIn(files, kCombineKeys);
      ASSERT_EQ(files.read("ZKRDB.DAT"), entryBytes(expected));
      ASSERT_EQ(files.read("ZKRDB.NUM"), numberBytes(expectedNumbers));
      for (const char* gone : {"TEMPZK.DAT", "TEMPZK.NUM", "TEMPZKDB.DAT", "TEMPZKDB.NUM",
                               "TEMPZKDB.BAK", "TEMPZKBK.NUM"})
        ASSERT_FALSE(files.exists(gone)) << gone;
      ++runs;
    }
  }
  EXPECT_GT(runs, 80);
}

}  // namespace
}  // namespace zeph::test
