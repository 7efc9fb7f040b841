/*
 * Opens the directory and takes an exclusive flock on it without waiting; the descriptor stays
 * open as long as the object, since closing it would drop the lock.
 */
#include "files/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace zeph {

DirectoryLock::DirectoryLock(const std::string& directory) {
  int fd;
  do {
    fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  fd_.reset(fd);
  int result;
  do {
    result = ::flock(fd_.get(), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    state_ = State::Owned;
    return;
  }
  state_ = errno == EWOULDBLOCK ? State::InUse : State::Unavailable;
  // The state is worked out first, because closing may change errno.
  fd_.reset();
}

// Closing the directory (fd_'s UniqueFd) lets go of the lock.
DirectoryLock::~DirectoryLock() = default;

}  // namespace zeph
