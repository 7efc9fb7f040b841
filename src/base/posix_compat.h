// The calls that only some systems have, each with a fallback made of plain
// POSIX calls, so that the program builds on Linux, macOS and the BSDs
// alike.  Which one is used is settled when the program is configured (see
// base/posix_config.h): the system's own call where it has one, the fallback
// otherwise or when ZEPH_PORTABLE_FALLBACKS=ON asks for the fallbacks
// everywhere.  No terminal library here: any folder may use it.
#pragma once

#include <poll.h>
#include <signal.h>

#include "base/posix_config.h"

namespace zeph {

// pipe2(fds, flags) for the flags O_CLOEXEC and O_NONBLOCK.  The fallback is
// pipe() and fcntl(): between the two a fork() of another thread would
// inherit the descriptors, which cannot happen in a program that forks
// from its one thread.  On failure nothing is left open and errno says why.
int pipeWithFlags(int fds[2], int flags);

// Takes the signal `sig` while it is pending (so blocked), without running
// its handler.  sigtimedwait() with a zero limit where the system has it
// (not macOS); sigpending() and sigwait() otherwise.
void discardPendingSignal(int sig);

// Waiting for descriptors while signals come in, as ppoll(fds, count,
// timeout, &mask) does: `mask` is the signal mask during the wait only, and
// a signal it lets in ends the wait with -1 and errno EINTR, whether it
// arrives during the wait or was already pending when the wait began.
// Otherwise returns the number of descriptors ready (revents set: POLLIN,
// POLLOUT, and with ppoll also POLLHUP, POLLERR, POLLNVAL), 0 when
// `timeoutMs` is up (-1: no limit), or -1 with errno.
//
// The fallback sets the mask, waits in select() and sets the mask back.  A
// signal let in just before select() began would not end the wait, so the
// handler of every signal the wait lets in calls signalWakeUp(), which
// writes to a pipe that select() watches too (the self-pipe of
// base/os_signals.h): the wait ends at once either way.  select() and not
// poll(), since poll() cannot wait for a terminal on macOS; descriptors from
// FD_SETSIZE on are refused (EINVAL).
int pollWithSignalMask(pollfd* fds, nfds_t count, int timeoutMs, const sigset_t& mask);

// Whether the handlers of the signals pollWithSignalMask lets in must call
// signalWakeUp() (only the fallback needs it; the self-pipe is that of
// base/os_signals.h).
inline constexpr bool kSignalWakeUpNeeded = !ZEPH_HAVE_PPOLL;

}  // namespace zeph
