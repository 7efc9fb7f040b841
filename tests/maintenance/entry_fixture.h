// What the data entry and edit screen tests share: the screen-test fixture
// filming every picture, and whole expected screens painted cell by cell.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "maintenance/maintenance.h"
#include "support/program_fixture.h"
#include "support/screen_lines.h"

namespace zeph {

// The edit search's outcome as its number in the messages of failed checks.
inline void PrintTo(EditSearchResult result, std::ostream* os) {
  *os << static_cast<int>(result);
}

}  // namespace zeph

namespace zeph::test {

// Colour pairs as the screen shows them (a background counts with its low
// three bits only).
inline const Attr kBox = Attr::make(1, 7);          // blue on light grey
inline const Attr kWhiteOnRed = Attr::make(15, 4);  // white on red
inline const Attr kOnBlack = Attr::make(14, 0);     // yellow on black
inline const Attr kBanner = Attr::make(15, 0);      // white on black
inline const Attr kLabel = Attr::make(14, 3);       // yellow on cyan
inline const Attr kLetter = Attr::make(0, 3);       // black on cyan
inline const Attr kChoiceKey = Attr::make(15, 3);   // white on cyan
inline const Attr kMark = Attr::make(12, 7);        // light red on light grey
inline const Attr kGreyOnGrey = Attr::make(8, 7);   // dark grey on light grey
inline const Attr kCyanKey = Attr::make(11, 1);     // light cyan on blue
inline const Attr kLightRedOnBlue = Attr::make(12, 1);

// A whole screen as a test expects it, painted the way the program paints.
class Picture {
 public:
  Picture(int fg, int bg) {
    screen_.setColour(fg, bg);
    screen_.clear();
  }
  Picture& put(int row, int col, std::string_view text, int fg, int bg) {
    screen_.setColour(fg, bg);
    for (size_t i = 0; i < text.size(); ++i)
      screen_.setCell(row, col + static_cast<int>(i),
                      Cell{static_cast<uint8_t>(text[i]), Attr::make(fg, bg)});
    return *this;
  }
  const Screen& screen() const { return screen_; }

 private:
  Screen screen_;
};

// Code page 437 line characters as bytes.
inline std::string cp(int code, int times = 1) {
  return std::string(static_cast<size_t>(times), static_cast<char>(code));
}

// A screen cleared to blue on light grey with the standard frame drawn in
// yellow on blue: the double-line box of rows 4 to 20, columns 14 to 68,
// with the title tab " ZEPH SEARCH " above it.
inline Picture framed() {
  Picture p(1, 15);
  p.put(2, 34, cp(213) + cp(205, 13) + cp(184), 14, 1)
      .put(3, 34, cp(179), 14, 1)
      .put(3, 48, cp(179), 14, 1)
      .put(3, 35, " ZEPH SEARCH ", 14, 1)
      .put(4, 14, cp(213) + cp(205, 19) + cp(207) + cp(205, 13) + cp(207) + cp(205, 19) + cp(184),
           14, 1)
      .put(5, 14, cp(179) + std::string(53, ' ') + cp(179), 14, 1)
      .put(6, 14, cp(198) + cp(205, 53) + cp(181), 14, 1)
      .put(20, 14, cp(212) + cp(205, 53) + cp(190), 14, 1);
  for (int row = 7; row <= 19; ++row)
    p.put(row, 14, cp(179) + std::string(53, ' ') + cp(179), 14, 1);
  return p;
}

// Every cell the same, characters and colours; a failure names the rows
// that differ.
inline ::testing::AssertionResult sameScreen(const Screen& actual, const Picture& expected) {
  std::string differences;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const Cell& a = actual.at(row, col);
      const Cell& e = expected.screen().at(row, col);
      if (a == e) continue;
      differences += "row " + std::to_string(row) + " col " + std::to_string(col) + ":\n  shown [" +
                     actual.rowBytes(row) + "]\n  meant [" + expected.screen().rowBytes(row) +
                     "]\n  colours " + std::to_string(a.attr.value) + " for " +
                     std::to_string(e.attr.value) + "\n";
      break;
    }
  }
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences;
}

// The screen-test fixture with the start-up names, filming every picture.
class MaintenanceTest : public SearchTest {
 protected:
  MaintenanceTest() { term.filming = true; }

  using SearchTest::run;
  // The edit screen, with what it keeps between visits in `edit`.
  std::optional<ScreenId> run(ScreenId (*screenFunction)(Program&, EditState&)) {
    try {
      return screenFunction(program, edit);
    } catch (const ScriptEnded&) {
      return std::nullopt;
    }
  }

  void writeHolding(const std::vector<TestEntry>& entries) {
    writeEntries(dir, "TEMPZK.DAT", entries);
  }

  EditState edit;
};

}  // namespace zeph::test
