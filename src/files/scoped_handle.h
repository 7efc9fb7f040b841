// A file opened for one operation: closed when it goes out of scope (on the
// way out of a failure, where a failing close is not told), or by close(),
// which reports a failing close.
#pragma once

#include "files/storage.h"

namespace zeph {

class ScopedHandle {
 public:
  ScopedHandle(Storage& storage, FileHandle h) : storage_(storage), h_(h) {}
  ~ScopedHandle() {
    if (h_ == 0) return;
    try {
      storage_.close(h_);
    } catch (...) {
      // Only reached on the way out of a failure already being reported.
    }
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  FileHandle get() const { return h_; }
  // Closes now, so that a failing close is reported.
  void close() {
    const FileHandle h = h_;
    h_ = 0;
    storage_.close(h);
  }

 private:
  Storage& storage_;
  FileHandle h_;
};

}  // namespace zeph
