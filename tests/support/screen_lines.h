// Lines of a screen with their colours, for screen tests that check texts
// cell by cell.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.h"

namespace zeph::test {

// The colour pairs of the standard screens.
inline const Attr kText = Attr::make(14, 1);
inline const Attr kRed = Attr::make(14, 4);
inline const Attr kCyan = Attr::make(11, 1);
inline const Attr kWhite = Attr::make(15, 1);
inline const Attr kGreyBox = Attr::make(0, 7);

// One line of a screen with its colours: `colours` holds one Attr for the
// whole text, or one for each cell.
struct Line {
  int row;
  int col;
  std::string text;
  std::vector<Attr> colours;
};

inline void expectLines(const Screen& screen, const std::vector<Line>& lines) {
  for (const Line& l : lines) {
    SCOPED_TRACE("row " + std::to_string(l.row) + " col " + std::to_string(l.col));
    EXPECT_EQ(screen.rowBytes(l.row).substr(static_cast<size_t>(l.col - 1), l.text.size()), l.text);
    for (size_t i = 0; i < l.text.size(); ++i) {
      const Attr want = l.colours.size() == 1 ? l.colours[0] : l.colours.at(i);
      EXPECT_EQ(screen.at(l.row, l.col + static_cast<int>(i)).attr, want) << "cell " << i;
    }
  }
}

}  // namespace zeph::test
