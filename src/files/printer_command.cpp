#include "files/printer_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "base/cp437.h"
#include "base/failure.h"
#include "base/posix_compat.h"

extern char** environ;

namespace zeph {
namespace {

using Clock = std::chrono::steady_clock;

using std::chrono::milliseconds;

// Bytes gathered before they are written to the command: a long listing
// streams out in pieces of this size, never held whole.
constexpr size_t kWriteAt = 16 * 1024;
// How much of the command's standard error is kept for the message.
constexpr size_t kErrorTextKept = 2000;
// The longest wait between two looks at a command that is ending.
constexpr milliseconds kLongestLook{50};
// How long the processes of a killed group may take to be gone: only those
// that have ended but whose parent has not waited for them yet, which no
// signal can end sooner, are left so long.
constexpr milliseconds kKilledEnd{200};
// When a signal ends the program: how long what runs of the command has
// after SIGTERM before it is killed, in looks at it.
constexpr milliseconds kLookWhileEnding{10};
constexpr int kLooksAtAnEndingProgram = 100;

// SIGPIPE is held back while the program writes to the command, so that a
// command that stops reading is a failed write (EPIPE) and never ends the
// program, whatever SIGPIPE's action is; a SIGPIPE the writes raised is
// taken before the mask is put back.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~SigpipeHeld() {
    if (!wasPending_) discardPendingSignal(SIGPIPE);
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;

 private:
  sigset_t pipe_;
  sigset_t previous_;
  bool wasPending_ = false;
};

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void setNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int msUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

void sleepFor(milliseconds span) {
  timespec t{static_cast<time_t>(span.count() / 1000),
             static_cast<long>((span.count() % 1000) * 1'000'000)};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

bool endedWell(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string howItEnded(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* name = strsignal(sig);
    return "was ended by signal " + std::to_string(sig) +
           (name != nullptr ? std::string(" (") + name + ")" : std::string());
  }
  return "ended in an unknown way";
}

std::string seconds(milliseconds span) {
  const auto whole = span.count() / 1000;
  if (whole * 1000 == span.count()) return std::to_string(whole) + " seconds";
  return std::to_string(span.count()) + " ms";
}

// The process group of the command that runs now, for a signal that ends
// the program: 0 while none runs.
volatile sig_atomic_t gRunningGroup = 0;

}  // namespace

void endRunningPrinterCommand() {
  const pid_t group = gRunningGroup;
  if (group <= 0) return;
  const int savedErrno = errno;
  kill(-group, SIGTERM);
  for (int look = 0; look < kLooksAtAnEndingProgram; ++look) {
    while (waitpid(-group, nullptr, WNOHANG) > 0) {
    }
    if (kill(-group, 0) != 0) break;
    poll(nullptr, 0, static_cast<int>(kLookWhileEnding.count()));
  }
  if (kill(-group, 0) == 0) kill(-group, SIGKILL);
  errno = savedErrno;
}

PrinterCommand::PrinterCommand(std::string command, PrinterCommandSettings settings)
    : command_(std::move(command)), settings_(std::move(settings)) {}

PrinterCommand::~PrinterCommand() {
  if (pid_ < 0) return;
  closeFd(input_);
  int status = 0;
  waitForEnd(status);
  close();
}

void PrinterCommand::beginOutput() {
  if (pid_ < 0) start();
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
  if (pid_ < 0) return;
  flush();
  closeFd(input_);
  int status = 0;
  if (!waitForEnd(status))
    fail(std::string(kDeviceTimeout), "did not end within " + seconds(settings_.stallLimit) +
                                          " after its printout and was stopped");
  if (!endedWell(status)) fail("Device fault", howItEnded(status));
  close();
}

void PrinterCommand::start() {
  errorText_.clear();
  errorTextCut_ = false;
  pending_.clear();
  int in[2];
  int err[2];
  if (pipeWithFlags(in, O_CLOEXEC) != 0)
    fail("Device fault", std::string("could not be started: ") + std::strerror(errno));
  if (pipeWithFlags(err, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(in[0]);
    ::close(in[1]);
    fail("Device fault", std::string("could not be started: ") + std::strerror(error));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attr, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#ifdef POSIX_SPAWN_SETSID
  flags |= POSIX_SPAWN_SETSID;
#else
  flags |= POSIX_SPAWN_SETPGROUP;
  posix_spawnattr_setpgroup(&attr, 0);
#endif
  posix_spawnattr_setflags(&attr, flags);

  std::string shellName = "sh";
  std::string dashC = "-c";
  char* argv[] = {shellName.data(), dashC.data(), command_.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, settings_.shell.c_str(), &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(err[0]);
    fail("Device fault", std::string("could not be started: ") + std::strerror(rc));
  }
  pid_ = pid;
  lost_ = false;
  gRunningGroup = pid;
  input_ = in[1];
  errors_ = err[0];
  setNonBlocking(input_);
  setNonBlocking(errors_);
}

void PrinterCommand::flush() {
  if (pending_.empty()) return;
  const SigpipeHeld held;
  size_t done = 0;
  auto deadline = Clock::now() + settings_.stallLimit;
  while (done < pending_.size()) {
    const ssize_t n = ::write(input_, pending_.data() + done, pending_.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      deadline = Clock::now() + settings_.stallLimit;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (Clock::now() >= deadline) {
        int status = 0;
        stop(status);
        fail(std::string(kDeviceTimeout), "took nothing of the printout for " +
                                              seconds(settings_.stallLimit) + " and was stopped");
      }
      pollfd fds[2] = {{input_, POLLOUT, 0}, {errors_, POLLIN, 0}};
      const nfds_t count = errors_ >= 0 ? 2 : 1;
      if (poll(fds, count, msUntil(deadline)) > 0 && count == 2 && fds[1].revents != 0 &&
          !readErrors())
        closeFd(errors_);
      continue;
    }
    // The command no longer reads: how it ended tells why, if it failed.
    const int error = n < 0 ? errno : EIO;
    closeFd(input_);
    int status = 0;
    if (!waitForEnd(status)) fail(std::string(kDeviceTimeout), "stopped reading and did not end");
    if (!endedWell(status)) fail("Device fault", howItEnded(status));
    fail("Device fault", error == EPIPE
                             ? "stopped reading before the end of the printout"
                             : std::string("could not be written to: ") + std::strerror(error));
  }
  pending_.clear();
}

bool PrinterCommand::readErrors() {
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(errors_, chunk, sizeof chunk);
    if (n > 0) {
      const size_t room = kErrorTextKept - std::min(kErrorTextKept, errorText_.size());
      errorText_.append(chunk, std::min(room, static_cast<size_t>(n)));
      if (static_cast<size_t>(n) > room) errorTextCut_ = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

bool PrinterCommand::ended() {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
    return info.si_pid == pid_;
  if (errno == EINTR) return false;
  // Nothing to wait for (the command was waited for elsewhere): its end
  // cannot be told, and its pid may be another process's by now.
  lost_ = true;
  return true;
}

void PrinterCommand::signalGroup(int sig) const {
  if (kill(-pid_, sig) != 0) kill(pid_, sig);
}

bool PrinterCommand::waitForEnd(int& status) {
  const auto deadline = Clock::now() + settings_.stallLimit;
  milliseconds look{1};
  while (!ended()) {
    if (Clock::now() >= deadline) {
      stop(status);
      return false;
    }
    const int wait = std::min(msUntil(deadline), static_cast<int>(look.count()));
    if (errors_ >= 0) {
      pollfd fd{errors_, POLLIN, 0};
      if (poll(&fd, 1, wait) > 0 && !readErrors()) closeFd(errors_);
    } else {
      sleepFor(milliseconds(wait));
    }
    look = std::min(look * 2, kLongestLook);
  }
  if (errors_ >= 0) readErrors();
  endTheRest(status);
  return true;
}

void PrinterCommand::endTheRest(int& status) {
  // The command has ended but is not yet waited for, so its pid is still
  // the number of its process group: what the command left running there
  // is asked to end before the command is waited for.
  if (lost_) {
    status = -1;
    return;
  }
  signalGroup(SIGTERM);
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) {
      status = -1;
      break;
    }
  }
  if (groupEnded(Clock::now() + settings_.stopGrace)) return;
  kill(-pid_, SIGKILL);
  groupEnded(Clock::now() + kKilledEnd);
}

bool PrinterCommand::groupEnded(Clock::time_point deadline) {
  for (milliseconds look{1};; look = std::min(look * 2, kLongestLook)) {
    // Those that came to the program as their parent ended are its to wait
    // for.
    while (waitpid(-pid_, nullptr, WNOHANG) > 0) {
    }
    if (kill(-pid_, 0) != 0) return true;
    if (Clock::now() >= deadline) return false;
    sleepFor(std::min(look, milliseconds(msUntil(deadline))));
  }
}

void PrinterCommand::stop(int& status) {
  // The command's pid stays its own until it is waited for, so its process
  // group is still the one it started in while it is signalled.
  if (lost_) {
    status = -1;
    return;
  }
  signalGroup(SIGTERM);
  const auto deadline = Clock::now() + settings_.stopGrace;
  while (!ended() && Clock::now() < deadline) sleepFor(milliseconds(10));
  // Whatever is left of it, and whatever it started, goes now.
  signalGroup(SIGKILL);
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  groupEnded(Clock::now() + kKilledEnd);
}

void PrinterCommand::close() {
  closeFd(input_);
  closeFd(errors_);
  if (pid_ > 0 && gRunningGroup == pid_) gRunningGroup = 0;
  pid_ = -1;
  pending_.clear();
  heldLineEnds_ = 0;
  afterFormFeed_ = false;
}

void PrinterCommand::fail(const std::string& message, const std::string& what) {
  if (errors_ >= 0) readErrors();
  problem_ = "the printer command '" + command_ + "' " + what;
  std::string errorText = errorText_;
  while (!errorText.empty() && (errorText.back() == '\n' || errorText.back() == '\r'))
    errorText.pop_back();
  if (!errorText.empty()) problem_ += ":\n" + errorText + (errorTextCut_ ? "\n..." : "");
  close();
  throw Failure(message);
}

}  // namespace zeph
