// Printed items: CR LF line ends, the fit rule at 80 columns, the printer's
// own line end after the 80th printable character, control characters that
// take no column, and a printer that fails.

#include <gtest/gtest.h>

#include <string>

#include "base/failure.h"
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

// A port that tells its three kinds of call apart, and may print every byte
// as a character of its own.
struct CallLog : PrinterPort {
  void write(std::string_view text) override { calls += "[" + std::string(text) + "]"; }
  void lineEnd() override { calls += "E"; }
  void formFeed() override { calls += "F"; }
  bool printsEveryByte() const override { return everyByte; }
  bool everyByte = false;
  std::string calls;
};

// The listing's own line ends and form feeds never come as text, so a text's
// bytes 10, 12 and 13 stay text; a port that prints every byte counts each
// as a column.
TEST_F(PrinterTest, LineEndsAndFormFeedsAreCallsOfTheirOwn) {
  for (const bool everyByte : {false, true}) {
    SCOPED_TRACE(everyByte);
    CallLog log;
    log.everyByte = everyByte;
    Printer p(log);
    p.text(fill('a', 79));
    p.text("\r\n\f");  // three columns when every byte is printed: a new line
    p.line("b");
    p.formFeed();
    EXPECT_EQ(p.column(), 0);
    // Without: the "b" fills the line, which the printer ends.
    EXPECT_EQ(log.calls, everyByte ? "[" + fill('a', 79) + "]E[\r\n\f][b]EFE"
                                   : "[" + fill('a', 79) + "][\r\n\f][b]EEFE");
  }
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
