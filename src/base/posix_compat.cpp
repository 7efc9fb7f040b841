/*
 * Makes pipes with flags, takes pending signals and waits for descriptors under a temporary signal
 * mask, choosing at compile time between a system call and a plain POSIX replacement. The
 * replacement wait depends on the self-pipe: handlers write to it, select() watches it, and the
 * wait empties it before reporting an interruption.
 */
#include "base/posix_compat.h"

#include "base/os_signals.h"

#include <fcntl.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zeph {

namespace {

// Keeps the errno of the failed fcntl() for the caller, since close() may overwrite it.
[[maybe_unused]] void closeKeepingErrno(int fd) {
  const int saved = errno;
  close(fd);
  errno = saved;
}

#if !ZEPH_HAVE_PPOLL
// Sets the revents of `fds` from what select() found ready; how many are.
int noteReady(pollfd* fds, nfds_t count, fd_set& readable, fd_set& writable) {
  // Counts descriptors, not conditions: one that is both readable and writable adds 2 to
  // select()'s result but 1 here. The caller has zeroed revents beforehand.
  int ready = 0;
  for (nfds_t i = 0; i < count; ++i) {
    const int fd = fds[i].fd;
    if (fd < 0) continue;
    if (FD_ISSET(fd, &readable)) fds[i].revents |= POLLIN;
    if (FD_ISSET(fd, &writable)) fds[i].revents |= POLLOUT;
    if (fds[i].revents != 0) ++ready;
  }
  return ready;
}
#endif

}  // namespace

int pipeWithFlags(int fds[2], int flags) {
#if ZEPH_HAVE_PIPE2
  return pipe2(fds, flags);
#else
  if ((flags & ~(O_CLOEXEC | O_NONBLOCK)) != 0) {
    errno = EINVAL;
    return -1;
  }
  if (pipe(fds) != 0) return -1;
  for (int i = 0; i < 2; ++i) {
    bool done = true;
    if ((flags & O_CLOEXEC) != 0) done = fcntl(fds[i], F_SETFD, FD_CLOEXEC) == 0;
    if (done && (flags & O_NONBLOCK) != 0) {
      const int status = fcntl(fds[i], F_GETFL);
      done = status >= 0 && fcntl(fds[i], F_SETFL, status | O_NONBLOCK) == 0;
    }
    if (!done) {
      closeKeepingErrno(fds[0]);
      closeKeepingErrno(fds[1]);
      return -1;
    }
  }
  return 0;
#endif
}

void discardPendingSignal(int sig) {
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
#if ZEPH_HAVE_SIGTIMEDWAIT
  const struct timespec zero {};
  while (sigtimedwait(&one, nullptr, &zero) > 0) {
  }
#else
  sigset_t pending;
  // sigwait() would block with nothing pending, so each round checks first.
  while (sigpending(&pending) == 0 && sigismember(&pending, sig) == 1) {
    int taken = 0;
    if (sigwait(&one, &taken) != 0) break;
  }
#endif
}

int pollWithSignalMask(pollfd* fds, nfds_t count, int timeoutMs, const sigset_t& mask) {
#if ZEPH_HAVE_PPOLL
  struct timespec limit {};
  // 2500 ms becomes 2 s and 500000000 ns; a negative timeout passes a null limit instead, which
  // waits without end.
  limit.tv_sec = timeoutMs / 1000;
  limit.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
  return ppoll(fds, count, timeoutMs < 0 ? nullptr : &limit, &mask);
#else
  fd_set readable;
  fd_set writable;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  int top = -1;
  for (nfds_t i = 0; i < count; ++i) {
    fds[i].revents = 0;
    const int fd = fds[i].fd;
    if (fd < 0) continue;  // left out, as poll() does
    if (fd >= FD_SETSIZE) {
      errno = EINVAL;
      return -1;
    }
    if ((fds[i].events & POLLIN) != 0) FD_SET(fd, &readable);
    if ((fds[i].events & POLLOUT) != 0) FD_SET(fd, &writable);
    top = std::max(top, fd);
  }
  const int wake = signalWakeUpFd();
  if (wake >= 0 && wake < FD_SETSIZE) {
    FD_SET(wake, &readable);
    top = std::max(top, wake);
  }
  struct timeval limit {};
  limit.tv_sec = timeoutMs / 1000;
  limit.tv_usec = static_cast<suseconds_t>(timeoutMs % 1000) * 1000;

  sigset_t before;
  sigprocmask(SIG_SETMASK, &mask, &before);
  // A signal let in here runs its handler now, which writes to the pipe:
  // select() then returns at once.
  const int n = select(top + 1, &readable, &writable, nullptr, timeoutMs < 0 ? nullptr : &limit);
  // Saved at once, because restoring the mask and emptying the pipe make calls that can change
  // errno.
  const int selectError = errno;
  sigprocmask(SIG_SETMASK, &before, nullptr);

  // Every handler that ran did so before the mask was set back, so its
  // byte is in the pipe by now.
  if (wake >= 0 && takeSignalWakeUp()) {
    errno = EINTR;
    return -1;
  }
  if (n < 0) {
    errno = selectError;
    return -1;
  }
  return n > 0 ? noteReady(fds, count, readable, writable) : 0;
#endif
}

}  // namespace zeph
