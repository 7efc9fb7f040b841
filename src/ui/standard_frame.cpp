#include "ui/standard_frame.h"

#include <string>

#include "base/cp437.h"
#include "ui/colours.h"

namespace zeph {
namespace {

using namespace colour;
using namespace line;

std::string run(char c, int n) {
  return std::string(static_cast<size_t>(n), c);
}

std::string bodyRow() {
  return kVertical + run(' ', 53) + kVertical;
}

}  // namespace

std::string frameSeparator() {
  return kLeftJoin + run(kDouble, 53) + kRightJoin;
}

void drawStandardFrame(TextConsole& con) {
  con.setColour(kBlue, kWhite);
  con.clearScreen();
  con.setColour(kYellow, kBlue);

  const std::string tabTop = kTopLeft + run(kDouble, 13) + kTopRight;
  const std::string boxTop = kTopLeft + run(kDouble, 19) + kTeeUp + run(kDouble, 13) + kTeeUp +
                             run(kDouble, 19) + kTopRight;
  const std::string side(1, kVertical);

  con.locate(2, 34);
  con.printLine(tabTop);
  con.locate(3, 34);
  con.printLine(side);
  con.locate(3, 48);
  con.printLine(side);
  con.locate(3, 35);
  con.printLine(" ZEPH SEARCH ");
  con.locate(4, 14);
  con.printLine(boxTop);
  con.locate(5, 14);
  con.printLine(bodyRow());
  con.locate(6, 14);
  con.printLine(frameSeparator());
  for (int row = 7; row <= 19; ++row) {
    con.locate(row, 14);
    con.printLine(bodyRow());
  }
  con.locate(20, 14);
  con.printLine(kBottomLeft + run(kDouble, 53) + kBottomRight);
}

}  // namespace zeph
