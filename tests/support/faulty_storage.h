// A Storage that forwards everything to another one and fails on request:
// the n-th write from now, or every opening of a given file.  Also counts
// the files it has open, so tests can check that nothing is left open.
#pragma once

#include <cerrno>
#include <set>
#include <string>
#include <string_view>

#include "console/failure.h"
#include "files/storage.h"

namespace zeph::test {

class FaultyStorage : public Storage {
 public:
  explicit FaultyStorage(Storage& inner) : inner_(inner) {}

  // The n-th write call from now on (counted from 1) throws the failure of
  // `error` after writing nothing.  Writes after it go through again.
  void failWriteAt(int n, int error = ENOSPC) {
    writesLeft_ = n;
    writeError_ = error;
  }
  // Opening `name` (letter case ignored) with open, openAppend, createEmpty
  // or as either side of copy throws the failure of `error`.
  void failOpenOf(std::string_view name, int error = EACCES) {
    failName_ = std::string(name);
    openError_ = error;
  }
  void clearFaults() {
    writesLeft_ = 0;
    failName_.clear();
  }
  // Write calls seen so far, failed ones included.
  int writeCount() const { return writes_; }
  // Files opened through this storage and not yet closed.
  int openFiles() const { return static_cast<int>(handles_.size()); }

  FileHandle open(std::string_view name) override {
    checkOpen(name);
    return track(inner_.open(name));
  }
  FileHandle openAppend(std::string_view name) override {
    checkOpen(name);
    return track(inner_.openAppend(name));
  }
  void createEmpty(std::string_view name) override {
    checkOpen(name);
    inner_.createEmpty(name);
  }
  size_t read(FileHandle h, uint64_t offset, void* data, size_t size) override {
    return inner_.read(h, offset, data, size);
  }
  void write(FileHandle h, uint64_t offset, const void* data, size_t size) override {
    ++writes_;
    if (writesLeft_ > 0 && --writesLeft_ == 0) throw Failure(failureMessage(writeError_));
    inner_.write(h, offset, data, size);
  }
  uint64_t size(FileHandle h) override { return inner_.size(h); }
  void close(FileHandle h) override {
    handles_.erase(h);
    inner_.close(h);
  }
  void closeAll() override {
    handles_.clear();
    inner_.closeAll();
  }
  bool isOpen(FileHandle h) const override { return inner_.isOpen(h); }
  bool exists(std::string_view name) override { return inner_.exists(name); }
  void copy(std::string_view from, std::string_view to) override {
    checkOpen(from);
    checkOpen(to);
    inner_.copy(from, to);
  }
  void rename(std::string_view from, std::string_view to) override { inner_.rename(from, to); }
  void remove(std::string_view name) override { inner_.remove(name); }
  std::string resolve(std::string_view name) override { return inner_.resolve(name); }

 private:
  static bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
      if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
  }
  void checkOpen(std::string_view name) const {
    if (!failName_.empty() && sameName(name, failName_)) throw Failure(failureMessage(openError_));
  }
  FileHandle track(FileHandle h) {
    handles_.insert(h);
    return h;
  }

  Storage& inner_;
  int writesLeft_ = 0;
  int writeError_ = ENOSPC;
  int writes_ = 0;
  std::string failName_;
  int openError_ = EACCES;
  std::set<FileHandle> handles_;
};

}  // namespace zeph::test
