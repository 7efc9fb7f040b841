// The print command: real commands run through the shell, each printout one
// run, the printout reaching it as UTF-8 with only its own line ends and
// form feeds as control bytes, and
// every way a command can fail ending as a printer fault with the command
// waited for.
#include "files/printer_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/printer_command_fixture.h"
#include "support/failure_of.h"
#include "support/temp_dir.h"

namespace zeph {
namespace {

using test::everyByte;
using test::failureOf;
using test::noChildLeft;
using test::PrinterCommandTest;
using test::quoted;
using test::TempDir;

// The glyphs code page 437 shows for bytes 0 to 31 (0 as a blank) and 127.
const std::string kLowGlyphs =
    " \u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B"
    "\u263C\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F"
    "\u2194\u25B2\u25BC";
const std::string kGlyph127 = "\u2302";

// The UTF-8 characters of `text`, one by one.
std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.push_back(text.substr(at, length));
    at += length;
  }
  return out;
}

// A megabyte of every byte value as printed text, far more than a pipe
// holds: the command gets all of it in UTF-8, bytes 32 to 255 as iconv's
// code page 437 gives them and the control range as its glyphs, so that
// not one byte below 32 reaches it.
TEST_F(PrinterCommandTest, TheCommandReceivesTheTextAsUtf8GlyphsForEveryByte) {
  std::string printable;
  for (int b = 32; b < 256; ++b)
    if (b != 127) printable += static_cast<char>(b);
  dir.write("printable.437", printable);
  ASSERT_EQ(std::system(
                ("iconv -f CP437 -t UTF-8 " + out("printable.437") + " > " + out("printable.utf8"))
                    .c_str()),
            0);
  const std::vector<std::string> high = characters(dir.read("printable.utf8"));
  const std::vector<std::string> low = characters(kLowGlyphs);
  ASSERT_EQ(high.size(), 223u);
  ASSERT_EQ(low.size(), 32u);
  std::vector<std::string> utf8Of(256);
  for (int b = 0; b < 256; ++b)
    utf8Of[static_cast<size_t>(b)] = b < 32 ? low[static_cast<size_t>(b)]
                                     : b == 127
                                         ? kGlyph127
                                         : high[static_cast<size_t>(b < 127 ? b - 32 : b - 33)];

  const std::string printout = everyByte(1 << 20);
  std::string expected;
  for (const char c : printout) expected += utf8Of[static_cast<unsigned char>(c)];
  PrinterCommand printer("cat > " + out("job.bin"));
  EXPECT_EQ(printJob(printer, printout), "(no failure)");
  const std::string job = dir.read("job.bin");
  EXPECT_EQ(job, expected);
  EXPECT_TRUE(std::none_of(job.begin(), job.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 32; }));
  EXPECT_TRUE(printer.problem().empty());
  EXPECT_TRUE(noChildLeft());
}

// Each job is one run of the command, started by its first byte: a job
// with nothing printed starts none.  The listing's own line ends and form
// feeds are its only control bytes, and a job that ends with a form feed
// ends there: the line end after it is not sent.  Each run here writes a
// file of its own.
TEST_F(PrinterCommandTest, EachJobIsOneRunEndedByItsLastFormFeed) {
  PrinterCommand printer("cat > \"$(mktemp " + out("job.XXXXXX") + ")\"");
  printer.write("");
  printer.endJob();
  printer.write("first");
  printer.lineEnd();
  printer.endJob();
  printer.endJob();
  printer.write("page\f");
  printer.lineEnd();
  printer.formFeed();
  printer.lineEnd();
  printer.write("two");
  printer.formFeed();
  printer.lineEnd();
  printer.endJob();
  printer.formFeed();
  printer.lineEnd();
  printer.lineEnd();
  printer.endJob();
  std::vector<std::string> jobs;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    jobs.push_back(dir.read(entry.path().filename().string()));
  std::sort(jobs.begin(), jobs.end());
  EXPECT_EQ(jobs, (std::vector<std::string>{"\f", "first\r\n", "page\u2640\r\n\f\r\ntwo\f"}));
  EXPECT_TRUE(noChildLeft());
}

// A command that takes nothing for the stall limit, or does not end, is
// stopped with everything it started: "Device timeout".
TEST_F(PrinterCommandTest, ACommandThatStallsIsStoppedWithADeviceTimeout) {
  const PrinterCommandSettings quick{"/bin/sh", std::chrono::milliseconds(100)};
  {
    PrinterCommand printer("sleep 30", quick);
    EXPECT_EQ(printJob(printer, everyByte(300'000)), "Device timeout");
    EXPECT_EQ(printer.problem(),
              "the printer command 'sleep 30' took nothing of the printout for 100 ms and was "
              "stopped");
  }
  EXPECT_TRUE(noChildLeft());
  PrinterCommand printer("cat > /dev/null; sleep 30 & wait", quick);
  EXPECT_EQ(printJob(printer, "a short printout"), "Device timeout");
  EXPECT_EQ(printer.problem(),
            "the printer command 'cat > /dev/null; sleep 30 & wait' did not end within 100 ms "
            "after its printout and was stopped");
  EXPECT_TRUE(noChildLeft());
}

// Fields 5 to 7 of /proc/PID/stat: process group, session, terminal.
std::vector<long> groupSessionTerminal(const std::string& stat) {
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string state;
  long ppid = 0, group = 0, session = 0, terminal = 0;
  rest >> state >> ppid >> group >> session >> terminal;
  return {group, session, terminal};
}

// The command starts with the default action for every signal and nothing
// blocked, whatever the program holds; in a session of its own without a
// terminal; and what it writes on its standard output and error never
// reaches the program's.
TEST_F(PrinterCommandTest, TheCommandStartsCleanAndApartFromTheProgram) {
  sigset_t held, before;
  sigemptyset(&held);
  sigaddset(&held, SIGWINCH);
  sigaddset(&held, SIGTSTP);
  sigprocmask(SIG_BLOCK, &held, &before);
  struct sigaction ignore {
  }, pipeBefore{}, hupBefore{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &pipeBefore);
  sigaction(SIGHUP, &ignore, &hupBefore);
  // The program's standard output and error go to a file for the while.
  const int savedOut = dup(STDOUT_FILENO), savedErr = dup(STDERR_FILENO);
  const int scribbles = open(dir.file("scribbles").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(scribbles, STDOUT_FILENO);
  dup2(scribbles, STDERR_FILENO);

  // The shell reads its own signal state with builtins only: while it
  // starts another program it holds its signals for a moment.
  PrinterCommand printer(
      "while read -r key value; do case $key in SigBlk:|SigIgn:) echo $key "
      "$value;; esac; done < /proc/$$/status > " +
      out("signals") + "; cat /proc/$$/stat > " + out("stat") +
      "; echo scribbled; echo scribbled >&2; cat > /dev/null");
  const std::string result = printJob(printer, "page\f");

  dup2(savedOut, STDOUT_FILENO);
  dup2(savedErr, STDERR_FILENO);
  close(savedOut);
  close(savedErr);
  close(scribbles);
  sigaction(SIGPIPE, &pipeBefore, nullptr);
  sigaction(SIGHUP, &hupBefore, nullptr);
  sigprocmask(SIG_SETMASK, &before, nullptr);

  EXPECT_EQ(result, "(no failure)");
  // Signals 1 to 31; the C library keeps its own above them.
  unsigned long long blocked = 1, ignored = 1;
  ASSERT_EQ(
      std::sscanf(dir.read("signals").c_str(), "SigBlk: %llx SigIgn: %llx", &blocked, &ignored), 2);
  EXPECT_EQ(blocked, 0u);
  EXPECT_EQ(ignored & 0x7FFFFFFFu, 0u);
  const std::vector<long> ids = groupSessionTerminal(dir.read("stat"));
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_NE(ids[1], static_cast<long>(getsid(0)));
  EXPECT_EQ(ids[0], ids[1]);  // the command leads its own group and session
  EXPECT_EQ(ids[2], 0);       // and has no terminal
  EXPECT_EQ(dir.read("scribbles"), "");
}

// True while process `pid` runs: it is there and has not ended (an ended
// process whose parent has not waited for it does not run).
bool running(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (pid <= 0 || !std::getline(in, stat)) return false;
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

pid_t pidIn(TempDir& dir, const std::string& name) {
  return static_cast<pid_t>(std::atol(dir.read(name).c_str()));
}

// The processes left running in their parents' place come to the process
// that creates one of these, so that it can wait for them once they end.
class TakingOrphans {
 public:
  TakingOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~TakingOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
  TakingOrphans(const TakingOrphans&) = delete;
  TakingOrphans& operator=(const TakingOrphans&) = delete;
};

// What a command starts and leaves running in its process group ends with
// the printout, whether the command ends well or not, and even when it
// ignores SIGTERM.
TEST_F(PrinterCommandTest, WhatACommandLeavesRunningEndsWithThePrintout) {
  const TakingOrphans orphans;
  const struct {
    std::string command;
    std::string failure;
  } cases[] = {
      {"(sleep 300 & echo $! > left.pid); cat >/dev/null", "(no failure)"},
      {"(sleep 300 & echo $! > left.pid); cat >/dev/null; exit 2", "Device fault"},
      {"(trap '' TERM; exec sleep 300) & echo $! > left.pid; cat >/dev/null", "(no failure)"},
  };
  PrinterCommandSettings quick;
  quick.stopGrace = std::chrono::milliseconds(100);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    PrinterCommand printer("cd " + quoted(dir.path().string()) + "; " + c.command, quick);
    EXPECT_EQ(printJob(printer, "page"), c.failure);
    const pid_t left = pidIn(dir, "left.pid");
    EXPECT_GT(left, 0);
    EXPECT_FALSE(running(left));
    EXPECT_TRUE(noChildLeft());
  }
}

}  // namespace
}  // namespace zeph
