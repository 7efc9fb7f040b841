#include "files/printer_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/failure.h"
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

// A printout far larger than a pipe holds, every byte value in it.
std::string bigPrintout() {
  std::string bytes(1 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 256);
  return bytes;
}

// LPT1.PRN may lead to a FIFO.  One that nobody opens, or whose reader takes
// nothing, is a printer that takes nothing: "Device timeout" once the stall
// limit has passed without progress, never a program held for good.
TEST_F(PrinterFileTest, AFifoThatTakesNothingIsADeviceTimeout) {
  ASSERT_EQ(mkfifo(dir.file("LPT1.PRN").c_str(), 0600), 0);
  const std::chrono::milliseconds quick(50);
  {
    PrinterFile printer(storage, quick);
    EXPECT_EQ(failureOf([&] { printer.write("nobody reads this"); }), "Device timeout");
  }
  const int reader = open(dir.file("LPT1.PRN").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  {
    PrinterFile printer(storage, quick);
    const std::string printout = bigPrintout();
    EXPECT_EQ(failureOf([&] {
                for (size_t at = 0; at < printout.size(); at += 4096)
                  printer.write(std::string_view(printout).substr(at, 4096));
              }),
              "Device timeout");
  }
  close(reader);
}

// A FIFO whose reader reads gets every byte, however full the pipe gets.
TEST_F(PrinterFileTest, AFifoThatIsReadGetsEveryByte) {
  ASSERT_EQ(mkfifo(dir.file("LPT1.PRN").c_str(), 0600), 0);
  const int reader = open(dir.file("LPT1.PRN").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) & ~O_NONBLOCK);
  const std::string printout = bigPrintout();
  std::string got;
  {
    PrinterFile printer(storage);
    // Written while nothing reads yet: the pipe holds it.
    printer.write(std::string_view(printout).substr(0, 4096));
    std::thread reading([&] {
      char chunk[8192];
      for (ssize_t n; (n = read(reader, chunk, sizeof chunk)) > 0;)
        got.append(chunk, static_cast<size_t>(n));
    });
    const std::string failure = failureOf([&] {
      for (size_t at = 4096; at < printout.size(); at += 4096)
        printer.write(std::string_view(printout).substr(at, 4096));
    });
    storage.closeAll();  // the end of the FIFO for the reader
    reading.join();
    EXPECT_EQ(failure, "(no failure)");
  }
  close(reader);
  EXPECT_EQ(got.size(), printout.size());
  EXPECT_TRUE(got == printout);
}

}  // namespace
}  // namespace zeph
