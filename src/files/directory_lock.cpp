/*
 * Opens the directory and tries flock on that descriptor, which then stays open as long as the
 * lock is owned.
 */
#include "files/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace zeph {

DirectoryLock::DirectoryLock(const std::string& directory) {
  do {
    fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) return;
  int result;
  do {
    result = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    state_ = State::Owned;
    return;
  }
  // errno is read before close, which may change it.
  state_ = errno == EWOULDBLOCK ? State::InUse : State::Unavailable;
  ::close(fd_);
  // Keeps the destructor from closing the descriptor a second time.
  fd_ = -1;
}

DirectoryLock::~DirectoryLock() {
  // Closing the directory lets go of the lock.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace zeph
