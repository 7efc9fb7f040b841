// The fixture of the list, viewer and printer tests: a program with the
// names start-up gives, result files and a catalogue written for the test,
// and helpers that read the screen back.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "results/results.h"
#include "support/program_fixture.h"
#include "support/screen_lines.h"

namespace zeph::test {

// Black on light grey: the highlighted row, the labels and counts.
inline const Attr kBlackOnGrey = Attr::make(0, 7);
inline const Attr kGreyOnGrey = Attr::make(8, 7);

// The result file of slot n.
inline std::string slotFile(int slot) {
  return "INFOZK0" + std::to_string(slot) + ".DAT";
}

// `count` entries, numbered from `first`, whose texts say which they are;
// the descriptions break at blanks well before 40 characters.
inline std::vector<TestEntry> numberedEntries(int count, int first = 1) {
  std::vector<TestEntry> entries;
  for (int n = first; n < first + count; ++n) {
    const std::string k = std::to_string(n);
    entries.push_back({"95FebZK", "Layout Number " + k, "Writer " + k,
                       "Description of entry number " + k + " with words of plain length",
                       "Second line of " + k});
  }
  return entries;
}

class ResultsTest : public SearchTest {
 protected:
  ResultsTest() { program.state.listMode = ListMode::View; }
  void SetUp() override { writeCatalogue(initialCatalogue()); }

  // Slot `slot` holds `entries`, and its catalogue record says `count` of
  // them (as many as there are when not given).
  void writeSlot(int slot, const std::vector<TestEntry>& entries, std::string_view string1 = "colo",
                 std::string_view string2 = {}, std::optional<int> count = {}) {
    writeEntries(dir, slotFile(slot), entries);
    std::string bytes = catalogue();
    bytes.replace(static_cast<size_t>(slot - 1) * 66, 66,
                  catalogueRecord('Y', slot, string1, string2,
                                  count.value_or(static_cast<int>(entries.size()))));
    writeCatalogue(bytes);
  }
  // The state a search that found entries in `slot` leaves.
  void justSearchedInto(int slot) {
    program.state.justSearched = true;
    program.state.listMode = ListMode::View;
    program.state.resultFileName = slotFile(slot);
  }
  // Runs from the list until the script runs out of keys.
  void runList(const std::string& keys) {
    term.type(keys);
    EXPECT_FALSE(runFrom(ScreenId::SavedSearchList));
  }
  bool showsList() const { return text(8, 39, 14) == " Searched For "; }
  std::string row(int r) const { return screen().rowBytes(r); }
};

}  // namespace zeph::test
