#include "web/acceptor.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "web/library.h"
#include "web/reply.h"

namespace zeph::web {
namespace {

// A refused connection is read (and what it sends thrown away) for this long
// after its answer, so that the answer is not lost to a reset from more of
// its request coming in.
constexpr auto kLinger = std::chrono::seconds(2);

// Woken once `fd` has more than `bytes` to read.
void wakeAfter(const UniqueFd& fd, size_t bytes) {
  const int more = static_cast<int>(bytes + 1);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVLOWAT, &more, sizeof more);
}

}  // namespace

Acceptor::Acceptor(Server& server, MHD_Daemon* daemon, UniqueFd listener, int wake)
    : server_(server),
      settings_(server.settings()),
      daemon_(daemon),
      listener_(std::move(listener)),
      wake_(wake),
      bytes_(settings_.longestHead + 1) {}

void Acceptor::run() {
  for (;;) {
    const Clock::time_point now = Clock::now();
    // The earliest deadline bounds the wait.
    Clock::time_point wake = dropLate(now);
    const bool listening =
        pending_.size() + server_.connections() < server_.room() && now >= pausedUntil_;
    if (!listening && now < pausedUntil_) wake = std::min(wake, pausedUntil_);
    polled_.clear();
    polled_.push_back({wake_, POLLIN, 0});
    polled_.push_back({listening ? listener_.get() : -1, POLLIN, 0});
    for (const Pending& p : pending_) polled_.push_back({p.fd.get(), POLLIN, 0});
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    if (::poll(polled_.data(), polled_.size(), static_cast<int>(wait)) < 0 && errno != EINTR) break;
    if (polled_[0].revents != 0) break;
    lookAtHeads();
    if (listening && polled_[1].revents != 0) takeNew();
  }
  pending_.clear();
  listener_.reset();
}

Acceptor::Clock::time_point Acceptor::dropLate(Clock::time_point now) {
  Clock::time_point wake = now + std::chrono::hours(1);
  for (size_t i = 0; i < pending_.size();) {
    if (pending_[i].deadline <= now) {
      drop(i);
      continue;
    }
    wake = std::min(wake, pending_[i].deadline);
    ++i;
  }
  return wake;
}

void Acceptor::drop(size_t i) {
  pending_[i].fd.reset();
  if (i + 1 != pending_.size()) pending_[i] = std::move(pending_.back());
  pending_.pop_back();
}

void Acceptor::lookAtHeads() {
  // In the order of the entries polled, from the back, so that dropping one
  // leaves the rest in place.
  for (size_t i = pending_.size(); i-- > 0;)
    if (polled_[i + 2].revents != 0) lookAt(i);
}

void Acceptor::lookAt(size_t i) {
  Pending& p = pending_[i];
  if (p.refused) {
    if (::recv(p.fd.get(), bytes_.data(), bytes_.size(), 0) <= 0) drop(i);
    return;
  }
  const ssize_t n = ::recv(p.fd.get(), bytes_.data(), bytes_.size(), MSG_PEEK);
  if (n <= 0) {
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) drop(i);
    return;
  }
  // Readable with nothing new: the client has ended its side before its
  // head was whole.
  if (static_cast<size_t>(n) == p.seen) {
    drop(i);
    return;
  }
  const HeadCheck check = checkRequestHead(std::string_view(bytes_.data(), static_cast<size_t>(n)),
                                           settings_.longestHead);
  switch (check.verdict) {
    case HeadCheck::Incomplete:
      // Woken again once more than this has come.
      p.seen = static_cast<size_t>(n);
      p.deadline = std::min(p.headDeadline, Clock::now() + settings_.idleTimeout);
      wakeAfter(p.fd, p.seen);
      break;
    case HeadCheck::Bad:
      refuse(p, kBadRequest, check, "the request is malformed: " + check.problem);
      break;
    case HeadCheck::Version:
      refuse(p, kVersionNotSupported, check, "only HTTP/1.0 and HTTP/1.1 are answered here");
      break;
    case HeadCheck::TooLong:
      refuse(p, kHeadTooLarge, check,
             !check.problem.empty() ? check.problem
                                    : "the request head is longer than " +
                                          std::to_string(settings_.longestHead) + " bytes");
      break;
    case HeadCheck::Good:
      wakeAfter(p.fd, 0);
      handOver(daemon_, std::move(p.fd), p.address, p.length);
      drop(i);
      break;
  }
}

void Acceptor::refuse(Pending& p, int status, const HeadCheck& check, const std::string& reason) {
  const Reply reply = refusal(routeOfTarget(check.target), status, reason);
  const std::string answer = rawAnswer(reply, check.head);
  // What has come of the request is thrown away, so that closing the
  // connection does not reset it before the answer is read.
  for (int reads = 0; reads < 16 && ::recv(p.fd.get(), bytes_.data(), bytes_.size(), 0) > 0;
       ++reads) {
  }
  ::send(p.fd.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
  ::shutdown(p.fd.get(), SHUT_WR);
  wakeAfter(p.fd, 0);
  p.refused = true;
  p.deadline = Clock::now() + kLinger;
}

void Acceptor::takeNew() {
  for (unsigned taken = server_.connections(); pending_.size() + taken < server_.room();) {
    Pending p;
    p.length = sizeof p.address;
    p.fd.reset(::accept(listener_.get(), reinterpret_cast<sockaddr*>(&p.address), &p.length));
    if (!p.fd) {
      // Out of descriptors: the new connections wait in the listener's
      // queue a while.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        pausedUntil_ = Clock::now() + std::chrono::milliseconds(100);
      break;
    }
    ::fcntl(p.fd.get(), F_SETFD, FD_CLOEXEC);
    ::fcntl(p.fd.get(), F_SETFL, ::fcntl(p.fd.get(), F_GETFL) | O_NONBLOCK);
    p.headDeadline = Clock::now() + settings_.headDeadline;
    p.deadline = std::min(p.headDeadline, Clock::now() + settings_.idleTimeout);
    pending_.push_back(std::move(p));
  }
}

}  // namespace zeph::web
