// A thread that keeps putting a FIFO and a regular file in turn in the place
// of one name of a directory, each by rename (so that the name is never
// missing), as a hostile user could while the program opens the file: for
// the tests of what opens a data file by its name.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace zeph::test {

class NameSwapper {
 public:
  // `name` in `dir` is now the regular file `bytes`; from now on it is a
  // FIFO and that file in turn, until stop() or the end of the swapper.
  NameSwapper(const TempDir& dir, const std::string& name, const std::string& bytes)
      : fifo_(dir.file(name + ".fifo")),
        good_(dir.file(name + ".good")),
        next_(dir.file(name + ".next")),
        target_(dir.file(name)) {
    dir.write(name + ".good", bytes);
    ::unlink(fifo_.c_str());
    if (::mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    put(good_);
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        put(fifo_);
        put(good_);
      }
    });
  }
  ~NameSwapper() { stop(); }
  NameSwapper(const NameSwapper&) = delete;
  NameSwapper& operator=(const NameSwapper&) = delete;

  // Ends the swapping, the regular file left in the name's place.
  void stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
  }
  // The times a FIFO has been put in the name's place.
  int64_t fifosPut() const { return fifos_.load(); }
  // The FIFO, whose writer lets go a reader that waits at its opening.
  const std::string& fifo() const { return fifo_; }

 private:
  // A new link to `file` put in the name's place.
  void put(const std::string& file) {
    ::unlink(next_.c_str());
    if (::link(file.c_str(), next_.c_str()) != 0) return;
    if (::rename(next_.c_str(), target_.c_str()) == 0 && file == fifo_) ++fifos_;
  }

  std::string fifo_, good_, next_, target_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> fifos_{0};
  std::thread thread_;
};

}  // namespace zeph::test
