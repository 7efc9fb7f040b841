// The scan of the database and the writing of the results: which entries a
// search copies into its result file, what the catalogue says about them,
// the running count and the closing pause, and what happens with missing,
// short, huge or unwritable files.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "search/search.h"
#include "support/failure_of.h"
#include "support/faulty_storage.h"
#include "support/program_fixture.h"

namespace zeph::test {
namespace {

const Attr kText = Attr::make(14, 1);
const Attr kRed = Attr::make(14, 4);

std::vector<TestEntry> pick(const std::vector<TestEntry>& all, std::initializer_list<int> at) {
  std::vector<TestEntry> out;
  for (int i : at) out.push_back(all[static_cast<size_t>(i)]);
  return out;
}

class ExecuteSearchTest : public SearchTest {
 protected:
  void SetUp() override {
    writeDatabase(sampleEntries());
    writeCatalogue(initialCatalogue());
  }
  // Runs the single string search screen on `keys` and returns the screen
  // that follows it.
  ScreenId single(const std::string& keys) {
    term.type(keys);
    return singleStringSearchScreen(program);
  }
  ScreenId twoStrings(const std::string& keys) {
    term.type(keys);
    return doubleStringSearchScreen(program);
  }
};

TEST_F(ExecuteSearchTest, FirstSearchFillsSlot1WithCopiesInDatabaseOrder) {
  EXPECT_EQ(single("COLO\r"), ScreenId::SavedSearchList);

  const std::string slot1 = std::string("YINFOZK01.DAT") + "COLO" + std::string(21, ' ') +
                            std::string(25, ' ') + std::string("\x0C\x00\x20", 3);
  EXPECT_EQ(catalogueRecordOf(1), slot1);
  EXPECT_EQ(catalogue().substr(66), initialCatalogue().substr(66)) << "slots 2 to 8 untouched";

  const std::string result = dir.read("INFOZK01.DAT");
  EXPECT_EQ(result.size(), 2280u);
  EXPECT_EQ(result, entryBytes(sampleColoEntries()));

  EXPECT_EQ(program.state.resultFileName, "INFOZK01.DAT");
  EXPECT_TRUE(program.state.justSearched);
  EXPECT_EQ(program.state.listMode, ListMode::View);
  EXPECT_EQ(program.state.searchMode, SearchMode::Single);
  // The count was rewritten in place: " 12 " right after the label.
  EXPECT_EQ(text(18, 30, 20), " Entries Found  12  ");
  EXPECT_EQ(attr(18, 30), kRed);
  EXPECT_EQ(attr(18, 47), kRed);
  EXPECT_EQ(attr(18, 49), kText);
}

TEST_F(ExecuteSearchTest, LetterCaseOfTheStringDoesNotMatterAndSlotsFillInTurn) {
  const std::string typed[] = {"colo", "COLO", "Colo"};
  for (int slot = 1; slot <= 3; ++slot) {
    const std::string& s = typed[slot - 1];
    SCOPED_TRACE(s);
    EXPECT_EQ(single(s + "\r"), ScreenId::SavedSearchList);
    const std::string name = "INFOZK0" + std::to_string(slot) + ".DAT";
    EXPECT_EQ(dir.read(name), entryBytes(sampleColoEntries()));
    EXPECT_EQ(catalogueRecordOf(slot), catalogueRecord('Y', slot, s, "", 12)) << "kept as typed";
  }
  EXPECT_EQ(catalogue().substr(3 * 66), initialCatalogue().substr(3 * 66));
}

TEST_F(ExecuteSearchTest, FindsWhatTheStringsSelect) {
  const std::vector<TestEntry> all = sampleEntries();
  struct Case {
    const char* name;
    int mode;
    std::string string1, string2;
    std::vector<TestEntry> found;
  };
  const Case cases[] = {
      {"ZkIsInEveryIssueCode", 1, "ZK", "", all},
      {"IssueCode", 1, "95Feb", "", pick(all, {6, 7, 8})},
      {"OtherMonthCase", 1, "95JUL", "", pick(all, {17, 18})},
      {"ThreeOfColou", 1, "colou", "", pick(all, {5, 6, 13})},
      {"BothInOneEntry", 2, "colo", "part", pick(all, {9, 16})},
      {"EitherOrder", 2, "PART", "colo", pick(all, {9, 16})},
      {"BothInTheIssueCode", 2, "95", "FEB", pick(all, {6, 7, 8})},
      {"TitleAndLine2", 2, "Colorado", "track plan", pick(all, {1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeCatalogue(initialCatalogue());
    const std::string keys = c.string1 + "\r" + (c.mode == 2 ? c.string2 + "\r" : std::string());
    EXPECT_EQ(c.mode == 1 ? single(keys) : twoStrings(keys), ScreenId::SavedSearchList);
    EXPECT_EQ(dir.read("INFOZK01.DAT"), entryBytes(c.found));
    EXPECT_EQ(catalogueRecordOf(1),
              catalogueRecord('Y', 1, c.string1, c.string2, static_cast<int>(c.found.size())));
    EXPECT_EQ(program.state.searchMode, c.mode == 1 ? SearchMode::Single : SearchMode::Double);
  }
}

TEST_F(ExecuteSearchTest, AnEntryIsWrittenOnceHoweverManyFieldsMatch) {
  const std::vector<TestEntry> db = {
      {"95ColoZK", "Colo Colo", "Nicolo Colombo", "colo, COLO and Colo again", "COLOCOLO"},
      {"95AprZK", "Nothing here", "Anyone", "Brass and wood", "Part two"},
      {"95AprZK", "Colorful", "Colombo", "", ""},
  };
  writeDatabase(db);
  EXPECT_EQ(single("colo\r"), ScreenId::SavedSearchList);
  EXPECT_EQ(dir.read("INFOZK01.DAT"), entryBytes(pick(db, {0, 2})));
  EXPECT_EQ(twoStrings("COLO\rcolo\r"), ScreenId::SavedSearchList);
  EXPECT_EQ(dir.read("INFOZK02.DAT"), entryBytes(pick(db, {0, 2})));
  EXPECT_EQ(catalogueRecordOf(2), catalogueRecord('Y', 2, "COLO", "colo", 2));
}

TEST_F(ExecuteSearchTest, ALongStringIsRecordedCutTo25ButSearchedInFull) {
  const std::vector<TestEntry> db = {
      {"95JanZK", "Signals", "Bram Oduya", "Wiring three-aspect heads to desks", ""},
      {"95JanZK", "Signals", "Bram Oduya", "Wiring three-aspect heads to panels", ""},
  };
  writeDatabase(db);
  const std::string typed = "wiring THREE-aspect heads to p";
  ASSERT_EQ(typed.size(), 30u);
  EXPECT_EQ(single(typed + "\r"), ScreenId::SavedSearchList);
  EXPECT_EQ(dir.read("INFOZK01.DAT"), db[1].bytes());
  EXPECT_EQ(catalogueRecordOf(1), std::string("YINFOZK01.DAT") + "wiring THREE-aspect heads" +
                                      std::string(25, ' ') + std::string("\x01\x00\x20", 3));

  // The second string likewise.
  EXPECT_EQ(twoStrings("Bram\r" + typed + "\r"), ScreenId::SavedSearchList);
  EXPECT_EQ(catalogueRecordOf(2), catalogueRecord('Y', 2, "Bram", typed, 1));
  EXPECT_EQ(catalogueRecordOf(2).substr(38, 25), "wiring THREE-aspect heads");
}

TEST_F(ExecuteSearchTest, TheFirstEntryFoundEmptiesTheSlotsOldFile) {
  dir.write("INFOZK01.DAT", entryBytes(sampleEntries()));
  EXPECT_EQ(single("colou\r"), ScreenId::SavedSearchList);
  EXPECT_EQ(dir.read("INFOZK01.DAT"), entryBytes(pick(sampleEntries(), {5, 6, 13})));
}

TEST_F(ExecuteSearchTest, TheCountRunsOnRow18InYellowOnRed) {
  term.filming = true;
  EXPECT_EQ(single("colou\r"), ScreenId::SavedSearchList);
  // The screen as the closing pause shows it.
  const Screen* shot = lastShotWith(18, 30, " Entries Found ");
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->rowBytes(18).substr(29, 19), " Entries Found  3  ");
  for (int col = 30; col <= 47; ++col) EXPECT_EQ(shot->at(18, col).attr, kRed) << col;
  EXPECT_EQ(shot->at(18, 48).attr, kText);
  EXPECT_EQ(shot->at(18, 68).ch, 0xB3) << "the frame stays";
  EXPECT_EQ(catalogueRecordOf(1).substr(63), std::string("\x03\x00\x20", 3));
  EXPECT_EQ(dir.read("INFOZK01.DAT").size(), 3u * 190);
}

TEST_F(ExecuteSearchTest, AKeyDuringTheClosingPauseShortensIt) {
  struct Case {
    const char* name;
    int keyAtMs;  // -1: typed with the string, before the pause
    int64_t endsAtMs;
  };
  const Case cases[] = {{"NoKey", 0, 2000},
                        {"After500", 500, 500},
                        {"After1999", 1999, 1999},
                        {"TypedAhead", -1, 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilmingTerminal t;
    RecordingPrinter paper;
    TextConsole con(t, paper);
    Program p{con, storage, program.state};
    t.type(c.keyAtMs < 0 ? "colou\rx" : "colou\r");
    if (c.keyAtMs > 0) t.keyAfter(c.keyAtMs, "x");
    EXPECT_EQ(singleStringSearchScreen(p), ScreenId::SavedSearchList);
    EXPECT_EQ(t.nowMs(), c.endsAtMs);
    // The key is not consumed by the pause: the next key loop gets it.
    if (c.keyAtMs != 0) {
      EXPECT_EQ(con.pollKey(), "x");
    }
    writeCatalogue(initialCatalogue());
  }
}

TEST_F(ExecuteSearchTest, ASearchThatFindsNothingChangesNoFile) {
  std::string cat = catalogueRecord('Y', 1, "Signals", "", 1) +
                    catalogueRecord('N', 2, "brass", "wood", 2) + initialCatalogue().substr(132);
  writeCatalogue(cat);
  dir.write("INFOZK01.DAT", sampleEntries()[4].bytes());
  dir.write("INFOZK02.DAT", entryBytes(pick(sampleEntries(), {12, 15})));
  const auto before = filesOf(dir);

  struct Case {
    const char* name;
    int mode;
    std::string keys;
  };
  const Case cases[] = {
      {"Single", 1, "wxyz\r"},
      {"DoubleEachAloneButNotTogether", 2, "Colorado\rbrass\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program.state.justSearched = true;
    term.filming = true;
    term.shots.clear();
    typeAfter(5000, "\r");  // Enter on the not-found screen, once it waits
    EXPECT_EQ(c.mode == 1 ? single(c.keys) : twoStrings(c.keys), ScreenId::MainMenu);
    EXPECT_EQ(filesOf(dir), before);
    EXPECT_NE(lastShotWith(9, 16, "                  Was Not Found. "), nullptr);
    EXPECT_FALSE(program.state.justSearched);
    EXPECT_EQ(program.state.searchString1, "");
    EXPECT_EQ(program.state.resultFileName, "INFOZK02.DAT")
        << "the slot stays free for the next search";
  }
}

TEST_F(ExecuteSearchTest, AMissingDatabaseIsCreatedEmptyAndFindsNothing) {
  std::filesystem::remove(dir.file("ZKRDB.DAT"));
  term.type("ZK\r\r");
  EXPECT_FALSE(runFrom(ScreenId::SingleStringSearch));
  EXPECT_TRUE(dir.exists("ZKRDB.DAT"));
  EXPECT_EQ(dir.read("ZKRDB.DAT"), "");
  EXPECT_EQ(catalogue(), initialCatalogue());
  EXPECT_FALSE(dir.exists("INFOZK01.DAT"));
  EXPECT_EQ(text(5, 30, 23), " ZEPH SEARCH MAIN MENU ");
}

TEST_F(ExecuteSearchTest, AMissingOrShortCatalogueIsCompletedToEightRecords) {
  const std::string kept = catalogueRecord('Y', 1, "Signals", "", 1) +
                           catalogueRecord('y', 2, "brass", "wood", 2) +
                           catalogueRecord('N', 3, "older", "", 7);
  struct Case {
    const char* name;
    bool present;
    std::string bytes;
    std::string search;
    std::string expected;
  };
  const std::string colou = catalogueRecord('Y', 1, "colou", "", 3);
  const Case cases[] = {
      {"MissingNothingFound", false, "", "wxyz\r\r", initialCatalogue()},
      {"Missing", false, "", "colou\r", colou + initialCatalogue().substr(66)},
      {"Empty", true, "", "colou\r", colou + initialCatalogue().substr(66)},
      {"ThreeRecordsAndABit", true, kept + "Nju", "colou\r",
       kept.substr(0, 132) + catalogueRecord('Y', 3, "colou", "", 3) +
           initialCatalogue().substr(3 * 66)},
      {"ThreeRecordsNothingFound", true, kept + "Nju", "wxyz\r\r",
       kept + initialCatalogue().substr(3 * 66)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.file("Infotxt.DAT"));
    if (c.present) writeCatalogue(c.bytes);
    single(c.search);
    EXPECT_EQ(catalogue(), c.expected);
  }
}

TEST_F(ExecuteSearchTest, EveryEntryIsReadWhateverTheSizeOfTheDatabase) {
  for (int size : {1, 2, 343, 344, 345, 689, 1024}) {
    SCOPED_TRACE(size);
    std::vector<TestEntry> db;
    for (int i = 1; i <= size; ++i)
      db.push_back({"97JanZK", "Club news " + std::to_string(i), "", "", ""});
    db.back().line2 = "The finale";
    writeDatabase(db);
    writeCatalogue(initialCatalogue());
    EXPECT_EQ(single("zk\r"), ScreenId::SavedSearchList);
    EXPECT_EQ(dir.read("INFOZK01.DAT"), entryBytes(db));
    EXPECT_EQ(catalogueRecordOf(1), catalogueRecord('Y', 1, "zk", "", size));
    EXPECT_EQ(twoStrings("finale\rclub\r"), ScreenId::SavedSearchList);
    EXPECT_EQ(dir.read("INFOZK02.DAT"), db.back().bytes());
  }
}

TEST_F(ExecuteSearchTest, APartRecordAtTheEndOfTheDatabaseIsNoEntry) {
  const TestEntry part = {"99DecZK", "The Last Quarry Layout", "Vera Lindqvist", "", ""};
  dir.write("ZKRDB.DAT", entryBytes(pick(sampleEntries(), {0, 1})) + part.bytes().substr(0, 100));
  term.keyAfter(5000, keys::kEnter);  // for the not-found screen
  EXPECT_EQ(single("quarry\r"), ScreenId::MainMenu);
  EXPECT_FALSE(dir.exists("INFOZK01.DAT"));
  EXPECT_EQ(single("ZK\r"), ScreenId::SavedSearchList);
  EXPECT_EQ(dir.read("INFOZK01.DAT"), entryBytes(pick(sampleEntries(), {0, 1})));
  EXPECT_EQ(catalogueRecordOf(1), catalogueRecord('Y', 1, "ZK", "", 2));
}

// A result file is emptied and written, so never through a symbolic link;
// the database, only read, and the catalogue, only rewritten in place, may
// be links to files elsewhere.
TEST_F(ExecuteSearchTest, AResultFileThatIsASymbolicLinkIsRefusedAndNothingElsewhereTouched) {
  namespace fs = std::filesystem;
  TempDir elsewhere;
  elsewhere.write("notes.txt", "not for overwriting");
  for (const char* target : {"notes.txt", "missing.txt"}) {
    SCOPED_TRACE(target);
    fs::remove(dir.file("INFOZK01.DAT"));
    fs::create_symlink(elsewhere.file(target), dir.file("INFOZK01.DAT"));
    EXPECT_EQ(failureOf([&] { single("colou\r"); }), "Path/File access error");
    EXPECT_EQ(elsewhere.read("notes.txt"), "not for overwriting");
    EXPECT_FALSE(elsewhere.exists("missing.txt"));
    EXPECT_TRUE(fs::is_symlink(dir.file("INFOZK01.DAT")));
    EXPECT_EQ(catalogue(), initialCatalogue());
  }
}

TEST_F(ExecuteSearchTest, TheDatabaseAndTheCatalogueMayBeSymbolicLinks) {
  namespace fs = std::filesystem;
  TempDir elsewhere;
  writeEntries(elsewhere, "index.dat", sampleEntries());
  elsewhere.write("catalogue.dat", initialCatalogue());
  fs::remove(dir.file("ZKRDB.DAT"));
  fs::remove(dir.file("Infotxt.DAT"));
  fs::create_symlink(elsewhere.file("index.dat"), dir.file("ZKRDB.DAT"));
  fs::create_symlink(elsewhere.file("catalogue.dat"), dir.file("Infotxt.DAT"));

  EXPECT_EQ(single("colou\r"), ScreenId::SavedSearchList);
  EXPECT_EQ(dir.read("INFOZK01.DAT"), entryBytes(pick(sampleEntries(), {5, 6, 13})));
  EXPECT_EQ(elsewhere.read("catalogue.dat").substr(0, 66), catalogueRecord('Y', 1, "colou", "", 3));
  EXPECT_TRUE(fs::is_symlink(dir.file("ZKRDB.DAT")));
  EXPECT_TRUE(fs::is_symlink(dir.file("Infotxt.DAT")));
  EXPECT_EQ(elsewhere.read("index.dat"), entryBytes(sampleEntries()));
}

// The name and size of every file of a directory, for files too large to
// compare whole.
std::map<std::string, uintmax_t> sizesOf(const TempDir& dir) {
  std::map<std::string, uintmax_t> sizes;
  for (const auto& item : std::filesystem::directory_iterator(dir.path()))
    sizes[item.path().filename().string()] = item.file_size();
  return sizes;
}

TEST_F(ExecuteSearchTest, ADatabaseOfMoreThan32767EntriesIsNotSearched) {
  // Sizes whose record counts, cut to 32 or 16 bits, would look small.
  const uint64_t records[] = {32768, (1ull << 16) + 5, 1ull << 31, (1ull << 32) + 1};
  for (uint64_t n : records) {
    SCOPED_TRACE(n);
    const int bells = term.bells();
    std::filesystem::resize_file(dir.file("ZKRDB.DAT"), n * 190);
    const auto before = sizesOf(dir);
    term.type("ZK\r\r");
    EXPECT_EQ(singleStringSearchScreen(program), ScreenId::MainMenu);
    EXPECT_EQ(term.bells(), bells + 1);
    EXPECT_EQ(text(18, 16, 45), " The Database holds more than 32767 entries. ");
    EXPECT_EQ(text(19, 25, 26), "  Press Enter to Continue ");
    EXPECT_EQ(sizesOf(dir), before);
    EXPECT_EQ(catalogue(), initialCatalogue());
    EXPECT_FALSE(program.state.justSearched);
  }
}

// Only the first bytes of a file, for files too large to read whole.
std::string headOf(const TempDir& dir, const std::string& name, size_t bytes) {
  std::ifstream in(dir.file(name), std::ios::binary);
  std::string head(bytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(bytes));
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

TEST_F(ExecuteSearchTest, AHugeCatalogueKeepsItsEightSlotsWhateverItsSize) {
  // Every slot holds a search but slot 5; the file goes on far past them.
  std::string slots;
  for (int slot = 1; slot <= 8; ++slot)
    slots +=
        catalogueRecord(slot == 5 ? 'N' : 'Y', slot, "search " + std::to_string(slot), "", slot);
  const uint64_t records[] = {(1ull << 32) + 3, 1ull << 31, 1ull << 32, (1ull << 16) + 2};
  for (uint64_t n : records) {
    SCOPED_TRACE(n);
    writeCatalogue(slots);
    std::filesystem::resize_file(dir.file("Infotxt.DAT"), n * 66 + 17);
    EXPECT_EQ(single("colou\r"), ScreenId::SavedSearchList);
    EXPECT_EQ(program.state.resultFileName, "INFOZK05.DAT");
    std::string expected = slots;
    expected.replace(4 * 66, 66, catalogueRecord('Y', 5, "colou", "", 3));
    EXPECT_EQ(headOf(dir, "Infotxt.DAT", 8 * 66), expected);
    EXPECT_EQ(headOf(dir, "Infotxt.DAT", 9 * 66).substr(8 * 66), std::string(66, '\0'));
    EXPECT_EQ(std::filesystem::file_size(dir.file("Infotxt.DAT")), n * 66 + 17);
    EXPECT_EQ(dir.read("INFOZK05.DAT"), entryBytes(pick(sampleEntries(), {5, 6, 13})));
  }
}

TEST_F(ExecuteSearchTest, ADatabaseOfExactly32767EntriesIsSearchedToItsLastEntry) {
  const TestEntry last = {"99DecZK", "The Last Quarry Layout", "Vera Lindqvist",
                          "A quarry railway in a corner", "The end"};
  dir.write("ZKRDB.DAT", "");
  std::filesystem::resize_file(dir.file("ZKRDB.DAT"), 32766u * 190);
  {
    std::ofstream out(dir.file("ZKRDB.DAT"), std::ios::binary | std::ios::app);
    out << last.bytes();
  }
  ASSERT_EQ(std::filesystem::file_size(dir.file("ZKRDB.DAT")), 32767u * 190);
  EXPECT_EQ(single("quarry\r"), ScreenId::SavedSearchList);
  EXPECT_EQ(dir.read("INFOZK01.DAT"), last.bytes());
  EXPECT_EQ(catalogueRecordOf(1), catalogueRecord('Y', 1, "quarry", "", 1));
  EXPECT_EQ(term.bells(), 0);
}

// A failure while the results are written or the database is read: the
// program ends through its failure path, and first the disk is put in step
// with what was found.  Whatever operation failed, the catalogue counts
// exactly the whole records the result file holds, and those are the first
// matches in database order.
class FailedSearchTest : public ::testing::Test {
 protected:
  using Op = FaultyStorage::Op;

  // The storage the program runs on; it remembers where each read began,
  // and how many operations of each kind the search itself made: the result
  // file's second opening is the viewer's, after the search has ended.
  class Disk : public FaultyStorage {
   public:
    using FaultyStorage::FaultyStorage;
    size_t read(FileHandle h, uint64_t offset, void* data, size_t size) override {
      lastReadAt = offset;
      return FaultyStorage::read(h, offset, data, size);
    }
    FileHandle open(std::string_view name) override {
      if (name == "INFOZK01.DAT" && ++resultOpens == 2)
        searchCounts = {count(Op::Write), count(Op::Read), count(Op::Close)};
      return FaultyStorage::open(name);
    }
    uint64_t lastReadAt = 0;
    int resultOpens = 0;
    std::optional<std::array<int, 3>> searchCounts;
  };

  struct Outcome {
    int status = 0;
    int writes = 0;
    int reads = 0;
    int closes = 0;
    uint64_t lastReadAt = 0;
    std::vector<std::string> rows;
    std::string catalogue;
    bool resultExists = false;
    std::string result;
  };

  // 700 entries, every seventh without the "ZK" tag.
  static std::vector<TestEntry> database() {
    std::vector<TestEntry> db;
    for (int i = 1; i <= 700; ++i)
      db.push_back({i % 7 == 0 ? "96Mar" : "96MarZK", "Layout tour number " + std::to_string(i),
                    "Staff writer", "Photographs and a track plan", "Part " + std::to_string(i)});
    return db;
  }
  static std::vector<TestEntry> found() {
    std::vector<TestEntry> all;
    for (const TestEntry& e : database())
      if (e.issue == "96MarZK") all.push_back(e);
    return all;
  }

  // The whole program: title, menu choice 1, the search for "ZK", on a
  // storage that `arrange` sets up to fail.
  static Outcome run(const std::function<void(Disk&)>& arrange = {}) {
    TempDir dir;
    writeEntries(dir, "ZKRDB.DAT", database());
    dir.write("Infotxt.DAT", initialCatalogue());
    PosixStorage disk(dir.path().string());
    Disk faulty(disk);
    ScriptedTerminal term;
    RecordingPrinter paper;
    TextConsole con(term, paper);
    if (arrange) arrange(faulty);
    term.type("\r1ZK\rk");
    Outcome out;
    try {
      out.status = runProgram(con, faulty);
    } catch (const ScriptEnded&) {
      out.status = -1;
    }
    const std::array<int, 3> counts = faulty.searchCounts.value_or(std::array<int, 3>{
        faulty.count(Op::Write), faulty.count(Op::Read), faulty.count(Op::Close)});
    out.writes = counts[0];
    out.reads = counts[1];
    out.closes = counts[2];
    out.lastReadAt = faulty.lastReadAt;
    for (int row = 1; row <= kRows; ++row) out.rows.push_back(con.screen().rowText(row));
    out.catalogue = dir.read("Infotxt.DAT");
    out.resultExists = dir.exists("INFOZK01.DAT");
    out.result = dir.read("INFOZK01.DAT");
    EXPECT_EQ(faulty.openFiles(), 0) << "every file closed";
    return out;
  }

  // The failure's message, then "Hit any key to return to system".
  static bool shows(const Outcome& out, const std::string& message) {
    for (size_t r = 0; r + 1 < out.rows.size(); ++r)
      if (out.rows[r].starts_with(message) &&
          out.rows[r + 1].starts_with("Hit any key to return to system"))
        return true;
    return false;
  }

  // The program ended on `message` with the catalogue and the result file in
  // step; returns the number of entries they hold.
  static size_t expectInStep(const Outcome& out, const std::string& message) {
    EXPECT_EQ(out.status, 1);
    EXPECT_TRUE(shows(out, message)) << message;
    EXPECT_EQ(out.catalogue.size(), 8u * 66);
    EXPECT_EQ(out.catalogue.substr(66), initialCatalogue().substr(66));
    const std::string slot1 = out.catalogue.substr(0, 66);
    if (!out.resultExists) {
      EXPECT_EQ(slot1, catalogueRecord('N', 1)) << "no result file, no change";
      return 0;
    }
    EXPECT_EQ(out.result.size() % 190, 0u) << "no partial record";
    const size_t held = out.result.size() / 190;
    // A slot that kept nothing stays free for the next search.
    EXPECT_EQ(slot1, catalogueRecord(held > 0 ? 'Y' : 'N', 1, "ZK", "", static_cast<int>(held)));
    EXPECT_EQ(out.result, entryBytes(found()).substr(0, out.result.size())) << "first matches";
    // The count on the screen is the one kept.
    EXPECT_EQ(out.rows[17].substr(29, 15), " Entries Found ");
    EXPECT_EQ(out.rows[17].substr(44, 2 + std::to_string(held).size()),
              " " + std::to_string(held) + " ");
    return held;
  }
};

TEST_F(FailedSearchTest, AtEveryWriteThatFailsTheCatalogueCountsWhatTheResultFileHolds) {
  const Outcome clean = run();
  ASSERT_EQ(clean.status, -1) << "ends waiting in the viewer";
  ASSERT_EQ(clean.result, entryBytes(found()));
  ASSERT_EQ(clean.catalogue.substr(0, 66), catalogueRecord('Y', 1, "ZK", "", 600));
  ASSERT_GE(clean.writes, 2);

  for (int n = 1; n <= clean.writes; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(clean.writes));
    expectInStep(run([n](Disk& d) { d.failWriteAt(n); }), "Disk full");
  }
}

TEST_F(FailedSearchTest, ADiskThatFillsUpKeepsTheWholeRecordsThatFit) {
  // The disk takes k records and some bytes of the next one: the part
  // record is cut off, and k entries are kept and counted.
  for (size_t k : {0, 1, 2, 255, 256, 257, 511, 599}) {
    for (size_t extra : {0, 1, 189}) {
      SCOPED_TRACE("room for " + std::to_string(k) + " records and " + std::to_string(extra));
      const Outcome out = run([&](Disk& d) { d.diskRoom(k * 190 + extra); });
      EXPECT_EQ(expectInStep(out, "Disk full"), k);
    }
  }
}

TEST_F(FailedSearchTest, AReadFailureInTheMiddleOfTheDatabaseKeepsEverythingFoundBefore) {
  const Outcome clean = run();
  // Read 1 is the catalogue's free slot scan; the database follows.
  ASSERT_GE(clean.reads, 3) << "the database is read in more than one run";
  for (int n = 2; n <= clean.reads; ++n) {
    SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(clean.reads));
    const Outcome out = run([n](Disk& d) { d.failAt(Op::Read, n, EIO); });
    const size_t held = expectInStep(out, "Device I/O error");
    // Every match in the records read before the failed one.
    size_t before = 0;
    const auto db = database();
    for (size_t r = 0; r < out.lastReadAt / 190; ++r) before += db[r].issue == "96MarZK";
    EXPECT_EQ(held, before);
    EXPECT_EQ(out.resultExists, before > 0);
  }
}

TEST_F(FailedSearchTest, AFailingCloseEndsInTheFailurePathWithTheFilesInStep) {
  const int closes = run().closes;
  ASSERT_GE(closes, 3);
  for (int n = 1; n <= closes; ++n) {
    SCOPED_TRACE("close " + std::to_string(n) + " of " + std::to_string(closes));
    const Outcome out = run([n](Disk& d) { d.failAt(Op::Close, n, EIO); });
    EXPECT_EQ(expectInStep(out, "Device I/O error"), out.resultExists ? 600u : 0u);
  }
}

TEST_F(FailedSearchTest, TheFirstFailureIsTheOneShownWhicheverCloseFailsAfterIt) {
  // A write in the middle of the search fails; on the way out one close
  // after another is made to fail too, the failure path's own included.
  const int failing = (run().writes + 1) / 2;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("close " + std::to_string(n) + " after the failure");
    int closesBefore = -1;
    const Outcome out = run([&closesBefore, failing, n](Disk& d) {
      d.failWriteAt(failing, ENOSPC);
      d.before = [&d, &closesBefore, failing, n](Op op, int count) {
        if (op != Op::Write || count != failing) return;
        closesBefore = d.count(Op::Close);
        d.failAt(Op::Close, n, EIO);
      };
    });
    ASSERT_GE(closesBefore, 0);
    EXPECT_FALSE(shows(out, "Device I/O error"));
    const size_t held = expectInStep(out, "Disk full");
    EXPECT_GT(held, 0u);
    EXPECT_LT(held, 600u);
    if (out.closes - closesBefore <= n) break;  // the last close has failed
  }
}

TEST_F(FailedSearchTest, AResultFileThatCannotBeCreatedLeavesTheCatalogueAsItWas) {
  const Outcome out = run([](Disk& d) { d.failOpenOf("INFOZK01.DAT", EACCES); });
  EXPECT_EQ(out.status, 1);
  bool shown = false;
  for (const std::string& row : out.rows) shown = shown || row.starts_with(failureMessage(EACCES));
  EXPECT_TRUE(shown);
  EXPECT_EQ(out.catalogue, initialCatalogue());
  EXPECT_EQ(out.result, "");
}

}  // namespace
}  // namespace zeph::test
