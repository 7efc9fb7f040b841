/*
 * Gathers printed text as UTF-8 in pending_ and feeds it through a pipe to one child process per
 * print job. The first output starts the child through beginOutput, flush empties pending_ once it
 * reaches 16 KiB, and endJob sends the rest, closes the pipe and judges the exit status. A job
 * that goes wrong ends in fail, which keeps the explanation in problem_, resets the job's state
 * and throws, so that the next output starts a fresh run.
 */
#include "files/printer_command.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/cp437.h"
#include "base/failure.h"
#include "base/os_signals.h"

namespace zeph {
namespace {

using Clock = ChildProcess::Clock;
using std::chrono::milliseconds;

// Bytes gathered before they are written to the command: a long listing
// streams out in pieces of this size, never held whole.
constexpr size_t kWriteAt = 16 * 1024;
// How much of the command's standard error is kept for the message.
constexpr size_t kErrorTextKept = 2000;

std::string seconds(milliseconds span) {
  const auto whole = span.count() / 1000;
  // Seconds are used only when nothing is lost: 2000 ms gives "2 seconds", while 1500 ms gives
  // whole = 1, fails the test and is shown as "1500 ms".
  if (whole * 1000 == span.count()) return std::to_string(whole) + " seconds";
  return std::to_string(span.count()) + " ms";
}

}  // namespace

PrinterCommand::PrinterCommand(std::string command, PrinterCommandSettings settings)
    : command_(std::move(command)), settings_(std::move(settings)), child_(kErrorTextKept) {}

PrinterCommand::~PrinterCommand() {
  if (!child_.running()) return;
  // Closing the pipe is what tells the command that its input has ended; one that reads to the end
  // would otherwise sit there until the stall limit. Text still in pending_ is dropped here, not
  // written.
  child_.input().reset();
  int status = 0;
  waitForEnd(status);
  close();
}

void PrinterCommand::beginOutput() {
  if (!child_.running()) start();
  // The held line ends go in ahead of the new output: a form feed, two line ends and a word still
  // put the word on the third line of the page.
  for (; heldLineEnds_ > 0; --heldLineEnds_) pending_ += kPrinterLineEnd;
  afterFormFeed_ = false;
}

void PrinterCommand::write(std::string_view text) {
  if (text.empty()) return;
  beginOutput();
  appendCp437AsUtf8(pending_, text);
  if (pending_.size() >= kWriteAt) flush();
}

void PrinterCommand::lineEnd() {
  if (afterFormFeed_) {
    ++heldLineEnds_;
    return;
  }
  beginOutput();
  pending_ += kPrinterLineEnd;
  if (pending_.size() >= kWriteAt) flush();
}

void PrinterCommand::formFeed() {
  beginOutput();
  pending_ += kPrinterFormFeed;
  afterFormFeed_ = true;
  if (pending_.size() >= kWriteAt) flush();
}

void PrinterCommand::endJob() {
  heldLineEnds_ = 0;
  afterFormFeed_ = false;
  // A job that printed nothing has no command running, so ending it neither starts one nor can
  // fail.
  if (!child_.running()) return;
  flush();
  child_.input().reset();
  int status = 0;
  if (!waitForEnd(status))
    fail(std::string(kDeviceTimeout), "did not end within " + seconds(settings_.stallLimit) +
                                          " after its printout and was stopped");
  if (!endedWell(status)) fail("Device fault", howItEnded(status));
  close();
}

void PrinterCommand::start() {
  pending_.clear();
  const int error = child_.start(settings_.shell, {"sh", "-c", command_});
  if (error != 0)
    fail("Device fault", std::string("could not be started: ") + std::strerror(error));
}

void PrinterCommand::flush() {
  if (pending_.empty()) return;
  // With SIGPIPE held back, writing to a command that no longer reads returns EPIPE to the code
  // below instead of ending the program.
  const BlockedSigpipe held;
  size_t done = 0;
  auto deadline = Clock::now() + settings_.stallLimit;
  while (done < pending_.size()) {
    const ssize_t n = ::write(child_.input().get(), pending_.data() + done, pending_.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      // The limit counts from the last progress, so a slow command that keeps taking bytes may
      // need far longer than the limit in total.
      deadline = Clock::now() + settings_.stallLimit;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (Clock::now() >= deadline) {
        child_.stop(settings_.stopGrace);
        fail(std::string(kDeviceTimeout), "took nothing of the printout for " +
                                              seconds(settings_.stallLimit) + " and was stopped");
      }
      child_.waitToWrite(deadline);
      continue;
    }
    // The command no longer reads: how it ended tells why, if it failed.
    const int error = n < 0 ? errno : EIO;
    child_.input().reset();
    int status = 0;
    if (!waitForEnd(status)) fail(std::string(kDeviceTimeout), "stopped reading and did not end");
    if (!endedWell(status)) fail("Device fault", howItEnded(status));
    fail("Device fault", error == EPIPE
                             ? "stopped reading before the end of the printout"
                             : std::string("could not be written to: ") + std::strerror(error));
  }
  pending_.clear();
}

bool PrinterCommand::waitForEnd(int& status) {
  if (!child_.waitForEnd(Clock::now() + settings_.stallLimit)) {
    status = child_.stop(settings_.stopGrace);
    return false;
  }
  status = child_.reap(settings_.stopGrace);
  return true;
}

void PrinterCommand::close() {
  child_.forget();
  pending_.clear();
  heldLineEnds_ = 0;
  afterFormFeed_ = false;
}

void PrinterCommand::fail(const std::string& message, const std::string& what) {
  // The error text has to be gathered before close() forgets the child, and problem_ is set before
  // the throw so that whoever catches the Failure can read it.
  child_.readErrors();
  problem_ = "the printer command '" + command_ + "' " + what;
  std::string errorText = child_.errorText();
  while (!errorText.empty() && (errorText.back() == '\n' || errorText.back() == '\r'))
    errorText.pop_back();
  if (!errorText.empty()) problem_ += ":\n" + errorText + (child_.errorTextCut() ? "\n..." : "");
  close();
  throw Failure(message);
}

}  // namespace zeph
