// Printed items: CR LF line ends, the fit rule at 80 columns, the printer's
// own line end after the 80th printable character, control characters that
// take no column, and a printer that fails.

#include <gtest/gtest.h>

#include <string>

#include "console/failure.h"
#include "support/console_fixture.h"

namespace zeph::test {
namespace {

class PrinterTest : public ConsoleTest {};

TEST_F(PrinterTest, LinesEndWithCrLfAndItemsFollowTheFitRule) {
  con.printerText("Issue");
  con.printerNumber(-12);
  con.printerLine("end");
  con.printerLine();
  con.printerText(fill('a', 70));
  con.printerText(fill('b', 11));  // 10 columns left: a new line first
  con.printerLine(fill('c', 69));  // fills the line exactly: the printer ends it
  EXPECT_EQ(printer.bytes(), "Issue-12 end\r\n\r\n" + fill('a', 70) + "\r\n" + fill('b', 11) +
                                 fill('c', 69) + "\r\n\r\n");
}

TEST_F(PrinterTest, AnEightyCharacterLineIsFollowedByAnEmptyLine) {
  Printer p(printer);
  p.line(fill('x', 80));
  p.line(fill('y', 85));  // the printer's line end after 80, then the rest
  p.text("z");
  EXPECT_EQ(p.column(), 1);
  EXPECT_EQ(printer.bytes(),
            fill('x', 80) + "\r\n\r\n" + fill('y', 80) + "\r\n" + fill('y', 5) + "\r\nz");
}

TEST_F(PrinterTest, ControlCharactersAreSentButTakeNoColumn) {
  Printer p(printer);
  p.text("\f" + fill('a', 79));
  EXPECT_EQ(p.column(), 79);
  p.text("\f\x1b");  // no printable column: fits
  p.text("b");
  EXPECT_EQ(p.column(), 0);
  p.text(fill('c', 79));
  p.line("\f" + fill('d', 1));
  EXPECT_EQ(printer.bytes(),
            "\f" + fill('a', 79) + "\f\x1b" + "b\r\n" + fill('c', 79) + "\fd\r\n\r\n");
}

TEST_F(PrinterTest, APrinterThatIsNotReadyFailsWithItsMessage) {
  printer.failWith("Out of paper");
  try {
    con.printerLine("listing");
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_STREQ(f.what(), "Out of paper");
  }
  EXPECT_EQ(printer.bytes(), "");
}

}  // namespace
}  // namespace zeph::test
