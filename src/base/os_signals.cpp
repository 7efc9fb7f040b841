#include "base/os_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <iterator>
#include <stdexcept>

#include "base/posix_compat.h"

namespace zeph {

namespace {

// Faults of the program itself: handled even when they were ignored before.
constexpr std::array<int, 7> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                                              SIGTRAP, SIGSYS, SIGABRT};

// The other signals whose default action ends the process, those of this
// system among them.
constexpr int kOtherEndingSignals[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// The actions from before, by signal number, for the handlers to put back
// or to run, and for giving the signals back.
struct sigaction gPrevious[NSIG];
volatile sig_atomic_t gHavePrevious[NSIG];

// Noted signals, by number, and the first one since clearNotes().
volatile sig_atomic_t gNoted[NSIG];
volatile sig_atomic_t gFirstNoted = 0;

constexpr size_t kMaxEndingActions = 4;
std::array<std::atomic<void (*)()>, kMaxEndingActions> gEndingActions{};
static_assert(std::atomic<void (*)()>::is_always_lock_free);

constexpr size_t kMaxChildGroups = 8;
std::array<std::atomic<pid_t>, kMaxChildGroups> gChildGroups{};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// When a signal ends the program: how long what runs of a child's group has
// after SIGTERM before it is killed, in looks at it.
constexpr int kLookWhileEndingMs = 10;
constexpr int kLooksAtAnEndingProgram = 100;

// The self-pipe of the fallback wait: read end, write end (-1: closed).
volatile sig_atomic_t gWakeRead = -1;
volatile sig_atomic_t gWakeWrite = -1;

bool validSignal(int sig) {
  return sig > 0 && sig < NSIG;
}

// Whether `sig` is a fault of the program itself (SIGSEGV, SIGABRT, ...).
bool isCrashSignal(int sig) {
  return std::find(kCrashSignals.begin(), kCrashSignals.end(), sig) != kCrashSignals.end();
}

// Whether any process of a noted group is left, waiting for those that
// are the program's children.
bool childGroupsLeft() {
  bool left = false;
  for (const auto& slot : gChildGroups) {
    const pid_t group = slot.load();
    if (group <= 0) continue;
    while (waitpid(-group, nullptr, WNOHANG) > 0) {
    }
    if (kill(-group, 0) == 0) left = true;
  }
  return left;
}

void endChildGroups() {
  for (const auto& slot : gChildGroups)
    if (const pid_t group = slot.load(); group > 0) kill(-group, SIGTERM);
  for (int look = 0; look < kLooksAtAnEndingProgram && childGroupsLeft(); ++look)
    poll(nullptr, 0, kLookWhileEndingMs);
  for (const auto& slot : gChildGroups)
    if (const pid_t group = slot.load(); group > 0 && kill(-group, 0) == 0) kill(-group, SIGKILL);
}

// Runs what must happen before the program ends, puts the action from
// before back, and lets the signal end the process the way it would have.
extern "C" void endProgramBySignal(int sig, siginfo_t* info, void* /*context*/) {
  const int savedErrno = errno;
  for (const auto& slot : gEndingActions)
    if (void (*action)() = slot.load()) action();
  endChildGroups();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  const bool known = validSignal(sig) && gHavePrevious[sig];
  sigaction(sig, known ? &gPrevious[sig] : &dfl, nullptr);
  errno = savedErrno;
  // A fault of the program itself happens again as soon as the handler
  // returns, with its own context (for a core dump or a sanitizer's report);
  // any other signal is sent again, delivered once the handler returns.
  const bool fault = info != nullptr && info->si_code > 0 &&
                     (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL);
  if (!fault) raise(sig);
}

extern "C" void noteSignal(int sig) {
  if (!validSignal(sig)) return;
  gNoted[sig] = 1;
  if (gFirstNoted == 0) gFirstNoted = sig;
  signalWakeUp();
}

extern "C" void relaySignalWithWakeUp(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const struct sigaction& before = gPrevious[sig];
  if ((before.sa_flags & SA_SIGINFO) != 0) {
    if (before.sa_sigaction != nullptr) before.sa_sigaction(sig, info, context);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(sig);
  }
  errno = savedErrno;
  signalWakeUp();
}

// Puts `action` into the first free slot of `slots` unless it is there.
template <typename T, size_t N>
void addTo(std::array<std::atomic<T>, N>& slots, T value) {
  for (auto& slot : slots)
    if (slot.load() == value) return;
  for (auto& slot : slots) {
    T empty{};
    if (slot.compare_exchange_strong(empty, value)) return;
  }
  throw std::logic_error("too many at a time for the handler of ending signals");
}

template <typename T, size_t N>
void removeFrom(std::array<std::atomic<T>, N>& slots, T value) {
  for (auto& slot : slots) {
    T expected = value;
    slot.compare_exchange_strong(expected, T{});
  }
}

}  // namespace

std::vector<int> endingSignals() {
  std::vector<int> all(kCrashSignals.begin(), kCrashSignals.end());
  all.insert(all.end(), std::begin(kOtherEndingSignals), std::end(kOtherEndingSignals));
#if ZEPH_HAVE_RT_SIGNALS
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) all.push_back(sig);
#endif
  // Some systems give one signal two of these names: each is there once.
  std::vector<int> list;
  for (const int sig : all)
    if (std::find(list.begin(), list.end(), sig) == list.end()) list.push_back(sig);
  return list;
}

bool isIgnored(int sig) {
  struct sigaction current {};
  return sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void ignoreSignal(int sig) {
  signal(sig, SIG_IGN);
}

void useDefaultAction(int sig) {
  signal(sig, SIG_DFL);
}

void endBySignal(int sig) {
  useDefaultAction(sig);
  raise(sig);
}

void addEndingAction(void (*action)()) {
  addTo(gEndingActions, action);
}

void removeEndingAction(void (*action)()) {
  removeFrom(gEndingActions, action);
}

void noteChildGroup(pid_t group) {
  addTo(gChildGroups, group);
}

void forgetChildGroup(pid_t group) {
  removeFrom(gChildGroups, group);
}

// ---------------------------------------------------------------------------

void SignalActions::take(int sig, const struct sigaction& action) {
  if (!validSignal(sig)) return;
  if (gHavePrevious[sig]) throw std::logic_error("a signal is taken over twice");
  if (sigaction(sig, nullptr, &gPrevious[sig]) != 0) return;
  gHavePrevious[sig] = 1;
  if (sigaction(sig, &action, nullptr) == 0)
    taken_.push_back(sig);
  else
    gHavePrevious[sig] = 0;
}

void SignalActions::takeEndingSignals() {
  sigset_t all;
  sigemptyset(&all);
  const std::vector<int> ending = endingSignals();
  for (const int sig : ending) sigaddset(&all, sig);
  struct sigaction dying {};
  dying.sa_sigaction = endProgramBySignal;
  dying.sa_flags = SA_SIGINFO;
  dying.sa_mask = all;
  for (const int sig : ending)
    if (isCrashSignal(sig) || !isIgnored(sig)) take(sig, dying);
}

void SignalActions::ignore(int sig) {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  take(sig, action);
}

void SignalActions::note(int sig) {
  if (!validSignal(sig)) return;
  gNoted[sig] = 0;
  struct sigaction action {};
  action.sa_handler = noteSignal;
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  take(sig, action);
}

void SignalActions::relayWithWakeUp(int sig) {
  struct sigaction current {};
  if (sigaction(sig, nullptr, &current) != 0) return;
  struct sigaction relay {};
  relay.sa_sigaction = relaySignalWithWakeUp;
  relay.sa_flags = SA_SIGINFO;
  relay.sa_mask = current.sa_mask;
  take(sig, relay);
}

void SignalActions::giveBack() {
  for (auto it = taken_.rbegin(); it != taken_.rend(); ++it) {
    sigaction(*it, &gPrevious[*it], nullptr);
    gHavePrevious[*it] = 0;
  }
  taken_.clear();
}

bool takeNote(int sig) {
  if (!validSignal(sig) || !gNoted[sig]) return false;
  gNoted[sig] = 0;
  return true;
}

int firstNote() {
  return gFirstNoted;
}

void clearNotes() {
  gFirstNoted = 0;
}

// ---------------------------------------------------------------------------

BlockedSignals::BlockedSignals(std::initializer_list<int> signals) {
  sigemptyset(&signals_);
  for (const int sig : signals) sigaddset(&signals_, sig);
  pthread_sigmask(SIG_BLOCK, &signals_, &before_);
}

BlockedSignals::~BlockedSignals() {
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

int BlockedSignals::wait() const {
  int caught = 0;
  sigwait(&signals_, &caught);
  return caught;
}

namespace {

bool isPending(int sig) {
  sigset_t pending;
  return sigpending(&pending) == 0 && sigismember(&pending, sig) == 1;
}

}  // namespace

BlockedSigpipe::BlockedSigpipe() : wasPending_(isPending(SIGPIPE)) {}

BlockedSigpipe::~BlockedSigpipe() {
  if (!wasPending_) discardPendingSignal(SIGPIPE);
}

bool takePending(int sig) {
  if (!isPending(sig)) return false;
  discardPendingSignal(sig);
  return true;
}

void stopLikeAJob(bool wholeGroup) {
  struct sigaction dfl {};
  struct sigaction previous {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &previous);
  sigset_t tstp;
  sigset_t oldMask;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, &oldMask);
  if (wholeGroup)
    kill(0, SIGTSTP);
  else
    raise(SIGTSTP);
  // ... stopped here until SIGCONT ...
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
  sigaction(SIGTSTP, &previous, nullptr);
  discardPendingSignal(SIGCONT);
  gNoted[SIGCONT] = 0;
}

// ---------------------------------------------------------------------------

bool openSignalWakeUp() {
  if (!kSignalWakeUpNeeded || gWakeRead >= 0) return true;
  int fds[2];
  if (pipeWithFlags(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  gWakeRead = fds[0];
  gWakeWrite = fds[1];
  return true;
}

void closeSignalWakeUp() {
  const int readEnd = gWakeRead;
  const int writeEnd = gWakeWrite;
  // No handler writes to the pipe once it is closed.
  gWakeWrite = -1;
  gWakeRead = -1;
  if (readEnd >= 0) close(readEnd);
  if (writeEnd >= 0) close(writeEnd);
}

void signalWakeUp() {
  const int fd = gWakeWrite;
  if (fd < 0) return;
  const int saved = errno;
  const char byte = 0;
  // A full pipe holds a wake-up already: the byte is not needed then.
  while (write(fd, &byte, 1) < 0 && errno == EINTR) {
  }
  errno = saved;
}

int signalWakeUpFd() {
  return gWakeRead;
}

bool takeSignalWakeUp() {
  const int fd = gWakeRead;
  if (fd < 0) return false;
  bool woken = false;
  char buf[64];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      woken = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return woken;
  }
}

}  // namespace zeph
