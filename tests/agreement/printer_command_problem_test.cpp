// The print command's problem as the program shows it: how a command that
// failed ended and what it said, through the console's visible text.
#include <gtest/gtest.h>

#include <string>

#include "console/visible_text.h"
#include "files/printer_command.h"
#include "files/printer_command_fixture.h"
#include "support/failure_of.h"

namespace zeph {
namespace {

using test::everyByte;
using test::failureOf;
using test::noChildLeft;
using test::PrinterCommandTest;

// Every way a command fails is a "Device fault", found out at the latest by
// the end of the job, with the command already waited for; the problem
// tells how it ended and what it said on its standard error.  The printout
// is larger than a pipe holds, so a command that stops reading is seen to.
TEST_F(PrinterCommandTest, CommandsThatFailAreDeviceFaults) {
  const struct {
    std::string command;
    std::string problem;  // the start of the problem after the command
  } cases[] = {
      {"exit 1", "exited with status 1"},
      {"zeph-no-such-printer -d office", "exited with status 127:\n"},
      {"kill -9 $$", "was ended by signal 9"},
      {"cat > /dev/null; echo 'out of paper' >&2; exit 3", "exited with status 3:\nout of paper"},
      {"exec 0<&-", "stopped reading before the end of the printout"},
      {"head -c 10 > /dev/null", "stopped reading before the end of the printout"},
      // Words that would clear the terminal: shown, never obeyed.
      {"cat > /dev/null; printf '\\033[2J\\033[?1049h\\033[?25l' >&2; exit 1",
       "exited with status 1:\n^[[2J^[[?1049h^[[?25l"},
  };
  const std::string printout = everyByte(300'000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    PrinterCommand printer(c.command);
    EXPECT_EQ(printJob(printer, printout), "Device fault");
    const std::string told = "the printer command '" + c.command + "' " + c.problem;
    EXPECT_EQ(visibleText(printer.problem(), true).substr(0, told.size()), told);
    EXPECT_TRUE(noChildLeft());
    // The next printout is a job of its own.
    PrinterCommand again("cat > " + out("again.txt"));
    EXPECT_EQ(printJob(again, "fine"), "(no failure)");
  }
  EXPECT_EQ(dir.read("again.txt"), "fine");
  // The shell that runs commands is not there: nothing can start.
  PrinterCommand unstartable("cat > " + out("never.txt"), {"/nonexistent/sh"});
  EXPECT_EQ(failureOf([&] { unstartable.write("x"); }), "Device fault");
  EXPECT_EQ(unstartable.problem(), "the printer command 'cat > " + out("never.txt") +
                                       "' could not be started: No such file or directory");
  EXPECT_FALSE(dir.exists("never.txt"));
  EXPECT_TRUE(noChildLeft());
}

}  // namespace
}  // namespace zeph
