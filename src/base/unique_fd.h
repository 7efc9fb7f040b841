// The one owner of a file descriptor: closed when it goes out of scope,
// moved but never copied, so that no path out of a function leaks one and
// none is closed twice.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace zeph {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  // Gives the descriptor up: it is no longer closed here.
  int release() { return std::exchange(fd_, -1); }
  // Closes the one held (its error, if any, is lost) and holds `fd`.
  void reset(int fd = -1) {
    const int old = std::exchange(fd_, fd);
    if (old >= 0) ::close(old);
  }
  // Closes now, for a caller that reports a failing close: 0, or the
  // errno of the close (EINTR counts as closed, as on Linux it is).
  int close() {
    const int old = std::exchange(fd_, -1);
    if (old < 0 || ::close(old) == 0 || errno == EINTR) return 0;
    return errno;
  }

 private:
  int fd_ = -1;
};

}  // namespace zeph
