// The match test of a search on one entry: the letters a to z without regard
// to case, each padded field on its own, and in a double string search both
// strings anywhere in the entry.  Each rule is checked on the one-entry test,
// on the edit search's own scan (one string) and on a whole search of a
// database holding the entry.
#include <gtest/gtest.h>

#include <string>

#include "index/entry_scan.h"
#include "index/record_scan.h"
#include "search/search.h"
#include "support/program_fixture.h"

namespace zeph::test {
namespace {

const TestEntry kEntry = {"95FebZK", "Harbour Sidings at Port Franco", "Lorna Birch",
                          "A caf\x90 on the quay {N} and a 35 foot long fishing boat model",
                          "Part one of two; see Yard"};

struct MatchCase {
  const char* name;
  int mode;
  std::string string1;
  std::string string2;
  bool matches;
  friend void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }
};

class EntryMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(EntryMatchTest, OnTheSampleEntry) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(EntryMatch(c.mode == 2 ? SearchMode::Double : SearchMode::Single, c.string1, c.string2)
                .matches(kEntry.bytes()),
            c.matches);
  if (c.mode == 1) {
    EXPECT_EQ(
        RecordScanner(indexFieldLayout(), kIndexRecordLength, c.string1).matches(kEntry.bytes()),
        c.matches);
  }

  // And the whole search on a database of this one entry, the strings typed
  // between quotes so that their spaces count.
  TempDir dir;
  writeEntries(dir, "ZKRDB.DAT", {kEntry});
  dir.write("Infotxt.DAT", initialCatalogue());
  PosixStorage storage(dir.path().string());
  ScriptedTerminal term;
  RecordingPrinter paper;
  TextConsole con(term, paper);
  Program program{con, storage, {}};
  program.state.databaseName = "ZKRDB.DAT";
  program.state.catalogueName = "Infotxt.DAT";
  term.type("\"" + c.string1 + "\"\r");
  if (c.mode == 2) term.type("\"" + c.string2 + "\"\r");
  term.keyAfter(5000, keys::kEnter);  // for the not-found screen
  const ScreenId next =
      c.mode == 2 ? doubleStringSearchScreen(program) : singleStringSearchScreen(program);
  EXPECT_EQ(next, c.matches ? ScreenId::SavedSearchList : ScreenId::MainMenu);
  EXPECT_EQ(dir.read("INFOZK01.DAT"), c.matches ? kEntry.bytes() : "");
}

INSTANTIATE_TEST_SUITE_P(
    Rules, EntryMatchTest,
    ::testing::Values(
        // Letter case of a to z is ignored, anywhere in any field.
        MatchCase{"UpperInTitle", 1, "HARBOUR", "", true},
        MatchCase{"LowerInTitle", 1, "harbour", "", true},
        MatchCase{"MixedInAuthor", 1, "lOrNa", "", true},
        MatchCase{"InLine2", 1, "ONE OF", "", true}, MatchCase{"IssueCode", 1, "95feb", "", true},
        MatchCase{"ZkTag", 1, "zk", "", true}, MatchCase{"Absent", 1, "Colorado", "", false},
        // Code page 437 letters keep their case: 0x82 is not 0x90.
        MatchCase{"AccentSameCase", 1, "CAF\x90", "", true},
        MatchCase{"AccentAsciiPartFolded", 1, "caf\x90", "", true},
        MatchCase{"AccentOtherCase", 1, "caf\x82", "", false},
        // Only a to z are folded: braces are not brackets.
        MatchCase{"BracesAreNotBrackets", 1, "[n]", "", false},
        MatchCase{"Braces", 1, "{n}", "", true},
        MatchCase{"BracketsAmongLetters", 1, "quay [n] and", "", false},
        MatchCase{"AccentAmongLetters", 1, "caf\x82 on", "", false},
        // Never across two fields: title ends "co", author starts "Lo";
        // line 1 (80 wide) ends in padding before line 2 starts "Part".
        MatchCase{"TitleIntoAuthor", 1, "colo", "", false},
        MatchCase{"AcrossPaddingIntoNextField", 1,
                  "model" + std::string(80 - kEntry.line1.size(), ' ') + "part", "", false},
        MatchCase{"IssueCodeIntoTitle", 1, "ZK   harbour", "", false},
        // The padding belongs to the field: "Yard" then spaces is in line 2.
        MatchCase{"TrailingPaddingOfAField", 1, "yard   ", "", true},
        MatchCase{"PaddingOfIssueCode", 1, "ZK   ", "", true},
        // A string longer than a field cannot match that field, but a longer
        // one: 35 characters found in line 1.
        MatchCase{"LongerThanTitleFoundInLine1", 1, "and a 35 foot long fishing boat mod", "",
                  true},
        MatchCase{"TitlePlusOne", 1, "Harbour Sidings at Port Francos", "", false},
        MatchCase{"WholeTitle", 1, "harbour sidings at port franco", "", true},
        // A single string search does not look at string 2.
        MatchCase{"SingleIgnoresString2", 1, "Birch", "nowhere at all", true},
        // Double: both strings anywhere, any fields, any order.
        MatchCase{"TitleAndLine2", 2, "sidings", "TWO", true},
        MatchCase{"Line2AndTitle", 2, "two", "Sidings", true},
        MatchCase{"SameField", 2, "port", "franco", true},
        MatchCase{"BothInIssueCode", 2, "95", "FEB", true},
        MatchCase{"SameStringTwice", 2, "quay", "QUAY", true},
        MatchCase{"OnlyFirst", 2, "birch", "Colorado", false},
        MatchCase{"OnlySecond", 2, "Colorado", "birch", false},
        MatchCase{"SecondAcrossFields", 2, "birch", "colo", false}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

TEST(EntryMatchReuseTest, AMatcherAnswersEachEntryAfresh) {
  // The matcher is used for a whole scan; an entry must not keep anything
  // of the one before it.
  const EntryMatch matcher(SearchMode::Double, "colo", "brass");
  const TestEntry both = {"95JunZK", "Colorful Bridges", "", "", "in brass"};
  const TestEntry longer = {"95JunZK", std::string(30, 'x'), std::string(30, 'y'),
                            std::string(80, 'z'), std::string(40, 'w')};
  const TestEntry neither = {"95JunZK", "Bridges", "", "", ""};
  EXPECT_TRUE(matcher.matches(both.bytes()));
  EXPECT_FALSE(matcher.matches(longer.bytes()));
  EXPECT_FALSE(matcher.matches(neither.bytes()));
  EXPECT_TRUE(matcher.matches(both.bytes()));
}

}  // namespace
}  // namespace zeph::test
