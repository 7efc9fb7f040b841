// The printer as a print command of the user's (`lp`, `lp -d office`, or
// anything that reads a printout on its standard input): each printout, from
// its first byte to the end of the job, is one run of the command.
//
// The command runs through /bin/sh -c, so it is written the way a user
// writes it at a prompt; nothing of the printout ever goes into its command
// line.  The printout reaches its standard input as it is printed, as UTF-8:
// every byte of the printed text as the character code page 437 shows for
// it (bytes 1 to 31 and 127 as their glyphs, byte 0 as a blank), so that
// the only control bytes are the listing's own CR LF line ends and form
// feeds.  A printout that ends with a form feed ends there: the line end
// after its last form feed is not sent, so that no empty page follows.
// The command starts with the default action for every signal and no signal
// blocked, in a session of its own without the terminal: it cannot write on
// the program's screen, read its keys or change the terminal's modes.  What
// it writes on its standard output is dropped; the start of what it writes
// on its standard error is kept for the message of a failed job.
//
// When the command has ended, or is stopped, what is left of its process
// group (anything it started and left running) is ended too: SIGTERM, and
// SIGKILL for what still runs a moment later.  A signal that ends the
// program ends the running command's group the same way (the child process
// of base/child_process.h).
//
// A command that cannot be started, that ends with a status other than 0 or
// by a signal, or that stops reading before the printout is all written, is
// a printer fault: Failure "Device fault".  A command that takes nothing of
// the printout, or does not end, for a whole stall limit is stopped (its
// whole process group): Failure "Device timeout".  Either way the command
// has ended and been waited for before the failure is thrown.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/child_process.h"
#include "base/printer_port.h"

namespace zeph {

struct PrinterCommandSettings {
  // The shell that runs the command (tests give one that does not exist).
  std::string shell = "/bin/sh";
  // How long a command may take nothing and not end before it is stopped.
  std::chrono::milliseconds stallLimit = kPrinterStallLimit;
  // How long what is left of a command has after SIGTERM before it is
  // killed.
  std::chrono::milliseconds stopGrace = std::chrono::seconds(2);
};

class PrinterCommand : public PrinterPort {
 public:
  explicit PrinterCommand(std::string command, PrinterCommandSettings settings = {});
  // A job still open (the program is ending) is ended and waited for.
  ~PrinterCommand() override;
  PrinterCommand(const PrinterCommand&) = delete;
  PrinterCommand& operator=(const PrinterCommand&) = delete;

  // Each starts the job's command at the first byte of a printout.
  void write(std::string_view text) override;
  void lineEnd() override;
  void formFeed() override;
  bool printsEveryByte() const override { return true; }
  // Gives the command the rest of the printout and the end of its input,
  // waits for it to end and checks how it ended.
  void endJob() override;

  // What went wrong with the last job that failed, in words for the user
  // once the screen is given back: the command, how it ended, and the
  // start of what it wrote on its standard error.  Empty while no job has
  // failed.
  const std::string& problem() const { return problem_; }

 private:
  // Starts the command unless it runs, and sends the line ends held after
  // a form feed: more of the printout follows them.
  void beginOutput();
  void start();
  // Writes what is pending, waiting while the pipe is full.
  void flush();
  // Waits until the command has ended, reading its standard error
  // meanwhile, and ends what is left of its group; a command not ended by
  // the stall limit is stopped.  Returns false when it had to be stopped;
  // `status` is its wait status.
  bool waitForEnd(int& status);
  // Closes the pipes and forgets the job.
  void close();
  // Ends the job on a failure: notes `what` (with the command's standard
  // error) as the problem and throws `message`.
  [[noreturn]] void fail(const std::string& message, const std::string& what);

  std::string command_;
  PrinterCommandSettings settings_;
  ChildProcess child_;
  std::string pending_;
  // Line ends printed after the last form feed, not yet sent: dropped when
  // the job ends next.
  int heldLineEnds_ = 0;
  bool afterFormFeed_ = false;
  std::string problem_;
};

}  // namespace zeph
