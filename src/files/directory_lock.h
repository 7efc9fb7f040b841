// One copy of the program at a time works on a data directory.  The copy
// that owns it holds an advisory lock on the directory itself (flock) for as
// long as it runs: no lock file is made, it works in a directory that may
// only be read, and the kernel lets go of it when the copy ends, however it
// ends, so a copy that died never keeps the next one out.
#pragma once

#include <string>

#include "base/unique_fd.h"

namespace zeph {

// What a copy that finds the directory owned by another one says, on the
// standard error, before it ends.
inline constexpr const char* kDirectoryInUse =
    "zephsearch: the data in this directory is in use by another copy of zephsearch.\n"
    "End that copy first, or run this one in another directory.\n";

class DirectoryLock {
 public:
  enum class State {
    Owned,       // this copy owns the directory until the lock is dropped
    InUse,       // another copy owns it
    Unavailable  // the directory cannot be locked here (it cannot be opened,
                 // or its file system keeps no locks); nothing is owned
  };

  // Tries to take the lock of `directory` at once, without waiting.
  explicit DirectoryLock(const std::string& directory = ".");
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  State state() const { return state_; }

 private:
  UniqueFd fd_;
  State state_ = State::Unavailable;
};

}  // namespace zeph
