// A Storage that forwards everything to another one and fails on request:
// the n-th call of a kind of operation from now, every opening of a given
// file, or a disk that fills up after so many more bytes.  Also counts the files it has open, so
// tests can check that nothing is left open, and can run a hook before every operation (a test that
// kills a child process at a given step uses it).
#pragma once

#include <array>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "files/storage.h"

namespace zeph::test {

class FaultyStorage : public Storage {
 public:
  // The kinds of operation that can be made to fail.  Open counts open,
  // openAppend, openAppendWithin, openRead, openRegularRead and createEmpty; Close counts
  // close and closeAll; Access counts matchAccess.
  enum class Op {
    Open,
    Read,
    Write,
    Truncate,
    Sync,
    Close,
    Copy,
    Rename,
    Remove,
    SyncDirectory,
    Access
  };
  static constexpr int kOps = 11;

  explicit FaultyStorage(Storage& inner) : inner_(inner) {}

  // The n-th call of `op` from now on (counted from 1) throws the failure of
  // `error` after doing nothing.  Calls after it go through again.
  void failAt(Op op, int n, int error) {
    left_[index(op)] = n;
    error_[index(op)] = error;
  }
  // The n-th write call from now on fails (see failAt).
  void failWriteAt(int n, int error = ENOSPC) { failAt(Op::Write, n, error); }
  // Opening `name` (letter case ignored) with open, openAppend, openRead,
  // openRegularRead, createEmpty or as either side of copy throws the failure of `error`.
  void failOpenOf(std::string_view name, int error = EACCES) {
    failName_ = std::string(name);
    openError_ = error;
  }
  // From now on the files may grow by `bytes` more in all, as on a disk
  // that is filling up: a write or a copy that would grow them further
  // writes what still fits and fails with "Disk full"; cutting a file gives
  // room back.
  void diskRoom(uint64_t bytes) { room_ = bytes; }
  void clearFaults() {
    left_.fill(0);
    failName_.clear();
    room_.reset();
  }
  // Calls of `op` seen so far, failed ones included.
  int count(Op op) const { return count_[index(op)]; }
  int writeCount() const { return count(Op::Write); }
  // Files opened through this storage and not yet closed.
  int openFiles() const { return static_cast<int>(handles_.size()); }
  // Called before every operation with its kind and its number (from 1)
  // among the calls of that kind.
  std::function<void(Op, int)> before;

  FileHandle open(std::string_view name) override {
    step(Op::Open);
    checkOpen(name);
    return track(inner_.open(name));
  }
  FileHandle openAppend(std::string_view name) override {
    step(Op::Open);
    checkOpen(name);
    FileHandle h = track(inner_.openAppend(name));
    appending_.insert(h);
    return h;
  }
  FileHandle openAppendWithin(std::string_view name,
                              std::chrono::milliseconds stallLimit) override {
    step(Op::Open);
    checkOpen(name);
    FileHandle h = track(inner_.openAppendWithin(name, stallLimit));
    appending_.insert(h);
    return h;
  }
  FileHandle openRead(std::string_view name) override {
    step(Op::Open);
    checkOpen(name);
    return track(inner_.openRead(name));
  }
  FileHandle openRegularRead(std::string_view name) override {
    step(Op::Open);
    checkOpen(name);
    return track(inner_.openRegularRead(name));
  }
  void createEmpty(std::string_view name) override {
    step(Op::Open);
    checkOpen(name);
    inner_.createEmpty(name);
  }
  size_t read(FileHandle h, uint64_t offset, void* data, size_t size) override {
    step(Op::Read);
    return inner_.read(h, offset, data, size);
  }
  void write(FileHandle h, uint64_t offset, const void* data, size_t size) override {
    step(Op::Write);
    if (room_) {
      const uint64_t length = inner_.size(h);
      const uint64_t at = appending_.count(h) ? length : offset;
      const uint64_t limit = length + *room_;  // the file cannot reach past this
      if (at + size > limit) {
        if (at < limit) inner_.write(h, offset, data, static_cast<size_t>(limit - at));
        room_ = 0;
        throw Failure(failureMessage(ENOSPC));
      }
      if (at + size > length) *room_ -= at + size - length;
    }
    inner_.write(h, offset, data, size);
  }
  uint64_t size(FileHandle h) override { return inner_.size(h); }
  FileIdentity identity(FileHandle h) override { return inner_.identity(h); }
  void truncate(FileHandle h, uint64_t size) override {
    step(Op::Truncate);
    if (room_) {
      const uint64_t length = inner_.size(h);
      if (size > length + *room_) throw Failure(failureMessage(ENOSPC));
      room_ = *room_ + length - size;
    }
    inner_.truncate(h, size);
  }
  void sync(FileHandle h) override {
    step(Op::Sync);
    inner_.sync(h);
  }
  void close(FileHandle h) override {
    handles_.erase(h);
    appending_.erase(h);
    // The file is closed underneath even when the close is made to fail, as
    // a real close that reports an error has still let go of the file.
    bool fails = stepFails(Op::Close);
    inner_.close(h);
    if (fails) throw Failure(failureMessage(error_[index(Op::Close)]));
  }
  void closeAll() override {
    handles_.clear();
    appending_.clear();
    bool fails = stepFails(Op::Close);
    inner_.closeAll();
    if (fails) throw Failure(failureMessage(error_[index(Op::Close)]));
  }
  bool isOpen(FileHandle h) const override { return inner_.isOpen(h); }
  bool exists(std::string_view name) override { return inner_.exists(name); }
  bool isSymlink(std::string_view name) override { return inner_.isSymlink(name); }
  bool isRegularFile(std::string_view name) override { return inner_.isRegularFile(name); }
  void copy(std::string_view from, std::string_view to) override {
    step(Op::Copy);
    checkOpen(from);
    checkOpen(to);
    if (room_) {
      // The copy grows `to` from nothing; on a disk without room for all of
      // it, what fits is written before the copy fails.
      const FileHandle in = inner_.openRead(from);
      const uint64_t length = inner_.size(in);
      inner_.close(in);
      if (length > *room_) {
        inner_.copy(from, to);
        const FileHandle out = inner_.open(to);
        inner_.truncate(out, *room_);
        inner_.close(out);
        room_ = 0;
        throw Failure(failureMessage(ENOSPC));
      }
      *room_ -= length;
    }
    inner_.copy(from, to);
  }
  void rename(std::string_view from, std::string_view to) override {
    step(Op::Rename);
    inner_.rename(from, to);
  }
  void remove(std::string_view name) override {
    step(Op::Remove);
    inner_.remove(name);
  }
  void syncDirectory() override {
    step(Op::SyncDirectory);
    inner_.syncDirectory();
  }
  std::string resolve(std::string_view name) override { return inner_.resolve(name); }
  bool mayWrite(std::string_view name) override { return inner_.mayWrite(name); }
  void matchAccess(FileHandle h, std::string_view like) override {
    step(Op::Access);
    inner_.matchAccess(h, like);
  }

 private:
  static constexpr size_t index(Op op) { return static_cast<size_t>(op); }
  static bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
      if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
  }
  // Counts the call, runs the hook and says whether this call is the one to
  // fail.
  bool stepFails(Op op) {
    int n = ++count_[index(op)];
    if (before) before(op, n);
    int& left = left_[index(op)];
    return left > 0 && --left == 0;
  }
  void step(Op op) {
    if (stepFails(op)) throw Failure(failureMessage(error_[index(op)]));
  }
  void checkOpen(std::string_view name) const {
    if (!failName_.empty() && sameName(name, failName_)) throw Failure(failureMessage(openError_));
  }
  FileHandle track(FileHandle h) {
    handles_.insert(h);
    return h;
  }

  Storage& inner_;
  std::array<int, kOps> left_{};
  std::array<int, kOps> error_{};
  std::array<int, kOps> count_{};
  std::string failName_;
  int openError_ = EACCES;
  std::set<FileHandle> handles_;
  std::set<FileHandle> appending_;
  std::optional<uint64_t> room_;
};

}  // namespace zeph::test
