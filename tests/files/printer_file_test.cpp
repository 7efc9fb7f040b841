#include "files/printer_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "console/failure.h"
#include "support/failure_of.h"
#include "support/faulty_storage.h"
#include "support/temp_dir.h"

namespace zeph {
namespace {

using test::failureOf;
using test::FaultyStorage;
using test::TempDir;

class PrinterFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  PosixStorage storage{dir.path().string()};
};

TEST_F(PrinterFileTest, AppendsBytesUnchangedAcrossPrinters) {
  dir.write("LPT1.PRN", "earlier listing\r\n");
  const std::string boxed("\xC9\xCD\xBB\0\x0C", 5);
  {
    PrinterFile printer(storage);
    printer.write("ISSUE 95FebZK\r\n");
    printer.write(boxed);
  }
  PrinterFile printer(storage);
  printer.write("\r\n");
  EXPECT_EQ(dir.read("LPT1.PRN"), "earlier listing\r\nISSUE 95FebZK\r\n" + boxed + "\r\n");
}

TEST_F(PrinterFileTest, OpensAtTheFirstWriteUnderAnyLetterCaseAndStaysOpen) {
  FaultyStorage counting(storage);
  PrinterFile printer(counting);
  printer.write("");
  EXPECT_FALSE(dir.exists("LPT1.PRN"));
  EXPECT_EQ(counting.openFiles(), 0);

  dir.write("lpt1.prn", "old ");
  printer.write("one ");
  printer.write("two");
  EXPECT_EQ(counting.openFiles(), 1);
  EXPECT_FALSE(dir.exists("LPT1.PRN"));
  EXPECT_EQ(dir.read("lpt1.prn"), "old one two");

  // After every file was closed the printer opens its file again.
  counting.closeAll();
  printer.write(" three");
  EXPECT_EQ(dir.read("lpt1.prn"), "old one two three");
}

TEST_F(PrinterFileTest, FailuresOfTheFileAreDeviceFaults) {
  {
    std::filesystem::create_directory(dir.path() / "LPT1.PRN");
    PrinterFile printer(storage);
    EXPECT_EQ(failureOf([&] { printer.write("x"); }), "Device fault");
    std::filesystem::remove(dir.path() / "LPT1.PRN");
  }
  FaultyStorage faulty(storage);
  PrinterFile printer(faulty);
  printer.write("first ");
  faulty.failWriteAt(1, ENOSPC);
  EXPECT_EQ(failureOf([&] { printer.write("lost"); }), "Device fault");
  printer.write("after");
  EXPECT_EQ(dir.read("LPT1.PRN"), "first after");

  faulty.closeAll();
  faulty.failOpenOf("LPT1.PRN", EACCES);
  EXPECT_EQ(failureOf([&] { printer.write("x"); }), "Device fault");
}

// The printer file may be a link to a device or a file elsewhere; one that
// leads nowhere is a printer that is not there, never made.
TEST_F(PrinterFileTest, ALinkIsPrintedThroughButADanglingOneIsADeviceFault) {
  TempDir elsewhere;
  elsewhere.write("lp0", "queued ");
  std::filesystem::create_symlink(elsewhere.file("lp0"), dir.file("LPT1.PRN"));
  {
    PrinterFile printer(storage);
    printer.write("page");
  }
  EXPECT_EQ(elsewhere.read("lp0"), "queued page");

  std::filesystem::remove(elsewhere.file("lp0"));
  PrinterFile printer(storage);
  EXPECT_EQ(failureOf([&] { printer.write("x"); }), "Device fault");
  EXPECT_FALSE(elsewhere.exists("lp0"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("LPT1.PRN")));
}

}  // namespace
}  // namespace zeph
