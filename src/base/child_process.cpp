#include "base/child_process.h"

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

#include "base/os_signals.h"
#include "base/posix_compat.h"

extern char** environ;

namespace zeph {
namespace {

using Clock = ChildProcess::Clock;
using std::chrono::milliseconds;

// The longest wait between two looks at a child that is ending.
constexpr milliseconds kLongestLook{50};
// How long the processes of a killed group may take to be gone: only those
// that have ended but whose parent has not waited for them yet, which no
// signal can end sooner, are left so long.
constexpr milliseconds kKilledEnd{200};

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

// A pipe whose two ends are owned here; false (errno set) when it cannot be
// made.
struct Pipe {
  UniqueFd read;
  UniqueFd write;
  bool make() {
    int fds[2];
    if (pipeWithFlags(fds, O_CLOEXEC) != 0) return false;
    read.reset(fds[0]);
    write.reset(fds[1]);
    return true;
  }
};

// What the child gets: its standard input and error from the pipes,
// /dev/null as its standard output and no other descriptor; the default
// action for every signal, none blocked, and a session (or at least a
// process group) of its own.
class SpawnSetup {
 public:
  SpawnSetup(int input, int errors) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_adddup2(&actions_, input, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions_, errors, STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
#endif
    posix_spawnattr_init(&attr_);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr_, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#ifdef POSIX_SPAWN_SETSID
    flags |= POSIX_SPAWN_SETSID;
#else
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr_, 0);
#endif
    posix_spawnattr_setflags(&attr_, flags);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attr_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // posix_spawn's result: 0, or the errno of why it failed.
  int spawn(pid_t& pid, const std::string& program, std::vector<char*>& args) const {
    return posix_spawn(&pid, program.c_str(), &actions_, &attr_, args.data(), environ);
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

}  // namespace

int ChildProcess::start(const std::string& program, std::vector<std::string> argv) {
  errorText_.clear();
  errorTextCut_ = false;
  Pipe in;
  Pipe err;
  if (!in.make() || !err.make()) return errno;
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = 0;
  {
    const SpawnSetup setup(in.read.get(), err.write.get());
    rc = setup.spawn(pid, program, args);
  }
  if (rc != 0) return rc;
  pid_ = pid;
  lost_ = false;
  noteChildGroup(pid);
  input_ = std::move(in.write);
  errors_ = std::move(err.read);
  setNonBlocking(input_.get());
  setNonBlocking(errors_.get());
  return 0;
}

void ChildProcess::readErrors() {
  if (!errors_.valid()) return;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(errors_.get(), chunk, sizeof chunk);
    if (n > 0) {
      const size_t room = errorTextKept_ - std::min(errorTextKept_, errorText_.size());
      errorText_.append(chunk, std::min(room, static_cast<size_t>(n)));
      if (static_cast<size_t>(n) > room) errorTextCut_ = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Its end (or a failure): nothing more is read from it.
    if (!(n < 0 && errno == EAGAIN)) errors_.reset();
    return;
  }
}

void ChildProcess::waitToWrite(Clock::time_point deadline) {
  pollfd fds[2] = {{input_.get(), POLLOUT, 0}, {errors_.get(), POLLIN, 0}};
  const nfds_t count = errors_.valid() ? 2 : 1;
  if (poll(fds, count, msUntil(deadline)) > 0 && count == 2 && fds[1].revents != 0) readErrors();
}

bool ChildProcess::waitForEnd(Clock::time_point deadline) {
  milliseconds look{1};
  while (!ended()) {
    if (Clock::now() >= deadline) return false;
    const int wait = std::min(msUntil(deadline), static_cast<int>(look.count()));
    if (errors_.valid()) {
      pollfd fd{errors_.get(), POLLIN, 0};
      if (poll(&fd, 1, wait) > 0) readErrors();
    } else {
      sleepFor(milliseconds(wait));
    }
    look = std::min(look * 2, kLongestLook);
  }
  readErrors();
  return true;
}

bool ChildProcess::ended() {
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
    return info.si_pid == pid_;
  if (errno == EINTR) return false;
  // Nothing to wait for (the child was waited for elsewhere): its end
  // cannot be told, and its pid may be another process's by now.
  lost_ = true;
  return true;
}

void ChildProcess::signalGroup(int sig) const {
  if (kill(-pid_, sig) != 0) kill(pid_, sig);
}

int ChildProcess::waitStatus() const {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}

int ChildProcess::reap(milliseconds grace) {
  // The child has ended but is not yet waited for, so its pid is still the
  // number of its process group: what it left running there is asked to
  // end before it is waited for.
  if (lost_) return -1;
  signalGroup(SIGTERM);
  const int status = waitStatus();
  if (groupEnded(Clock::now() + grace)) return status;
  kill(-pid_, SIGKILL);
  groupEnded(Clock::now() + kKilledEnd);
  return status;
}

bool ChildProcess::groupEnded(Clock::time_point deadline) {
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

int ChildProcess::stop(milliseconds grace) {
  // The child's pid stays its own until it is waited for, so its process
  // group is still the one it started in while it is signalled.  One waited
  // for elsewhere is signalled no more: its pid may be another process's.
  if (lost_ || (ended() && lost_)) return -1;
  signalGroup(SIGTERM);
  const auto deadline = Clock::now() + grace;
  while (!ended() && Clock::now() < deadline) sleepFor(milliseconds(10));
  if (lost_) return -1;
  // Whatever is left of it, and whatever it started, goes now.
  signalGroup(SIGKILL);
  const int status = waitStatus();
  groupEnded(Clock::now() + kKilledEnd);
  return status;
}

void ChildProcess::forget() {
  input_.reset();
  errors_.reset();
  if (pid_ > 0) forgetChildGroup(pid_);
  pid_ = -1;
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

}  // namespace zeph
