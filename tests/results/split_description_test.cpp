// The description's first line broken into the three pieces of the
// right-hand column: at the first blank from the 25th character on, and
// after 40 characters where there is none.
#include <gtest/gtest.h>

#include <string>

#include "results/results.h"
#include "support/index_fixture.h"

namespace zeph::test {
namespace {

std::string line80(std::string text) {
  text.resize(80, ' ');
  return text;
}

// A 45-letter word: no blank anywhere in the first 40 characters.
const std::string kLongWord = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrs";

struct SplitCase {
  const char* name;
  std::string line1;
  std::string piece1, piece2, piece3;
  friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class SplitDescriptionTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitDescriptionTest, GivesThePieces) {
  const SplitCase& c = GetParam();
  const DescriptionPieces pieces = splitDescription(c.line1);
  EXPECT_EQ(pieces.piece1, c.piece1);
  EXPECT_EQ(pieces.piece2, c.piece2);
  EXPECT_EQ(pieces.piece3, c.piece3);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SplitDescriptionTest,
    ::testing::Values(
        // The blank at 30 ends piece 1 and begins piece 2; piece 3 starts
        // right after the blank that ends piece 2.
        SplitCase{"BlankAt30",
                  line80("Weathering with chalks, paint and powder on freight stock, hoppers "
                         "and vans"),
                  "Weathering with chalks, paint ", " and powder on freight stock, ",
                  "hoppers and vans     "},
        // Blanks at 24 do not count; the first looked at is the 25th.
        SplitCase{"BlankAt25", line80("Plans for a shelf layout with photobackdrops and more"),
                  "Plans for a shelf layout ", " with photobackdrops and ",
                  "more" + repeat(' ', 27)},
        SplitCase{"BlankAt39",
                  line80("Wiring a control panel: electromagnets for points and signals"),
                  "Wiring a control panel: electromagnets ", " for points and signals  ",
                  repeat(' ', 17)},
        // Blanks at 40 in both: piece 3 is the 80th character alone.
        SplitCase{"BlankAt40InBoth",
                  line80("Wiring a control panel: electromagnetic relays and diodes; "
                         "stall-motor-drivers"),
                  "Wiring a control panel: electromagnetic ",
                  " relays and diodes; stall-motor-drivers ", " "},
        SplitCase{"NoBlankInThe40", line80(kLongWord + " and the words after it"),
                  "abcdefghijklmnopqrstuvwxyzabcdefghijklmn", "opqrs and the words after ",
                  "it" + repeat(' ', 12)},
        SplitCase{"NoBlankInTheSecondPiece",
                  line80("Timber trestles for a logging line, see velmarrow.example/"
                         "trestle-templates"),
                  "Timber trestles for a logging ", " line, see velmarrow.example/trestle-tem",
                  "plates     "},
        SplitCase{"AllBlank", repeat(' ', 80), repeat(' ', 25), repeat(' ', 25), repeat(' ', 31)},
        SplitCase{"ZeroBytes", std::string(80, '\0'), std::string(40, '\0'), std::string(40, '\0'),
                  ""}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zeph::test
