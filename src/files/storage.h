// The one narrow layer through which every file operation of the program
// goes.  Names are plain file names in the current directory, looked up
// without regard to letter case.  Every failure throws Failure with the
// program's message for it ("Disk full", "Path/File access error", ...).
//
// Tests wrap a Storage to inject faults (see tests/support/faulty_storage.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "base/unique_fd.h"

namespace zeph {

// The failure of Storage::openRegularRead for a file that is no regular
// file: the screens' "Device I/O error", with the name that was opened.
class NotRegularFile : public Failure {
 public:
  explicit NotRegularFile(std::string_view name) : Failure("Device I/O error"), name_(name) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// What tells one version of a file from another: its device and inode, its
// length and the time it was last changed.  A file renamed into a name's
// place, cut or written anew has another identity.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;  // nanoseconds since the epoch
  bool operator==(const FileIdentity&) const = default;
};

// An open file, as handed out by Storage.  Handles stay unique: a closed
// handle is never reused.
using FileHandle = int64_t;

class Storage {
 public:
  virtual ~Storage() = default;

  // Opens the file for reading and writing, creating it empty when missing.
  // A file that may only be read is opened for reading; writing to it then
  // fails.  A symbolic link is followed to the file it names, but a missing
  // file is only ever created under its own name: a dangling link fails with
  // "Path/File access error" and its target is not made.
  virtual FileHandle open(std::string_view name) = 0;
  // Opens the file for appending bytes at its end, creating it when missing
  // (links as for open).
  virtual FileHandle openAppend(std::string_view name) = 0;
  // Opens the file for appending as openAppend does, for a file that may be
  // a FIFO or a device: neither the open nor a write waits for good.  The
  // open waits for a FIFO's reader, and each write for the file to take
  // more, at most `stallLimit` without progress, then fails with "Device
  // timeout".  Storages without such files open it as openAppend does.
  virtual FileHandle openAppendWithin(std::string_view name,
                                      std::chrono::milliseconds /*stallLimit*/) {
    return openAppend(name);
  }
  // Opens an existing file for reading only: writing to it fails, and a
  // missing file fails too ("Path/File access error") instead of being
  // created.  Storages that cannot tell the two apart open it as open() does.
  virtual FileHandle openRead(std::string_view name) { return open(name); }
  // Opens an existing regular file for reading only, as openRead does, and
  // never waits: a FIFO, a device, a directory or anything else that is no
  // regular file (through links) throws NotRegularFile and is never read.
  // The file is told by what was opened, not by its name, so that nothing
  // put in the name's place meanwhile can hold the opening.  Storages that
  // hold nothing but regular files open it as openRead does.
  virtual FileHandle openRegularRead(std::string_view name) { return openRead(name); }
  // Creates the file, or cuts an existing one to length 0.  Never through a
  // symbolic link: a name that is one fails with "Path/File access error"
  // and nothing it points at is touched.
  virtual void createEmpty(std::string_view name) = 0;
  // Reads up to `size` bytes at `offset`; returns how many were read (fewer
  // only at the end of the file).
  virtual size_t read(FileHandle h, uint64_t offset, void* data, size_t size) = 0;
  // Writes all `size` bytes at `offset` (or at the end for an append handle).
  virtual void write(FileHandle h, uint64_t offset, const void* data, size_t size) = 0;
  virtual uint64_t size(FileHandle h) = 0;
  // The identity of the open file (of what the handle reads, whatever has
  // since been put under its name).  Storages without devices, inodes and
  // times give its length alone.
  virtual FileIdentity identity(FileHandle h) {
    FileIdentity id;
    id.size = size(h);
    return id;
  }
  // Cuts the file to `size` bytes (or lengthens it with zero bytes).
  virtual void truncate(FileHandle h, uint64_t size) = 0;
  // Forces what was written to the file out to the disk.
  virtual void sync(FileHandle h) = 0;
  virtual void close(FileHandle h) = 0;
  // Closes every open file.
  virtual void closeAll() = 0;
  virtual bool isOpen(FileHandle h) const = 0;

  // Whole-file operations on closed files.
  virtual bool exists(std::string_view name) = 0;
  // True when the name is a symbolic link, dangling or not.
  virtual bool isSymlink(std::string_view name) = 0;
  // True when there is something under the name to remove: a file, or a
  // link, even one that leads nowhere.
  bool isThere(std::string_view name) { return exists(name) || isSymlink(name); }
  // True when the name leads (through links) to a regular file, not to a
  // FIFO, a device or a directory, whose opening or reading may block or
  // never end.  Storages that hold nothing else say whether it exists.
  virtual bool isRegularFile(std::string_view name) { return exists(name); }
  // Copies a whole file to a new one (or over an existing file, never
  // through a symbolic link) and forces the copy out to the disk.  The copy
  // gets the permissions of the original, as matchAccess gives them, before
  // any byte is written into it.
  virtual void copy(std::string_view from, std::string_view to) = 0;
  // Renames in one step: `to` is replaced, never missing for a moment.
  virtual void rename(std::string_view from, std::string_view to) = 0;
  virtual void remove(std::string_view name) = 0;
  // Forces the directory's entries (new, renamed and removed names) out to
  // the disk.
  virtual void syncDirectory() = 0;

  // The name under which `name` is found in the directory (letter case
  // ignored), or `name` itself when there is none.
  virtual std::string resolve(std::string_view name) = 0;

  // Whether the user may change the existing file `name`: its permissions
  // let the user write it (for the superuser, who may write anything, they
  // must let someone write it).  Storages without permissions say yes.
  virtual bool mayWrite(std::string_view name) {
    (void)name;
    return true;
  }
  // Gives the open file the permissions of the existing file `like`: its
  // mode, and its owner and group as far as the user may set them.
  // Storages without permissions do nothing.
  virtual void matchAccess(FileHandle h, std::string_view like) {
    (void)h;
    (void)like;
  }
};

// Storage on POSIX file descriptors in a directory (the current one by
// default).
class PosixStorage : public Storage {
 public:
  explicit PosixStorage(std::string directory = ".");
  ~PosixStorage() override;

  FileHandle open(std::string_view name) override;
  FileHandle openAppend(std::string_view name) override;
  FileHandle openAppendWithin(std::string_view name, std::chrono::milliseconds stallLimit) override;
  FileHandle openRead(std::string_view name) override;
  FileHandle openRegularRead(std::string_view name) override;
  void createEmpty(std::string_view name) override;
  size_t read(FileHandle h, uint64_t offset, void* data, size_t size) override;
  void write(FileHandle h, uint64_t offset, const void* data, size_t size) override;
  uint64_t size(FileHandle h) override;
  FileIdentity identity(FileHandle h) override;
  void truncate(FileHandle h, uint64_t size) override;
  void sync(FileHandle h) override;
  void close(FileHandle h) override;
  void closeAll() override;
  bool isOpen(FileHandle h) const override;
  bool exists(std::string_view name) override;
  bool isSymlink(std::string_view name) override;
  bool isRegularFile(std::string_view name) override;
  void copy(std::string_view from, std::string_view to) override;
  void rename(std::string_view from, std::string_view to) override;
  void remove(std::string_view name) override;
  void syncDirectory() override;
  std::string resolve(std::string_view name) override;
  bool mayWrite(std::string_view name) override;
  void matchAccess(FileHandle h, std::string_view like) override;

 private:
  struct Open {
    FileHandle handle;
    UniqueFd fd;
    bool writable;
    bool append;
    // How long a write may make no progress; zero: as long as it takes.
    std::chrono::milliseconds stallLimit{0};
  };
  Open& find(FileHandle h);
  std::string path(std::string_view name);
  std::string directory_;
  std::vector<Open> open_;
  FileHandle next_ = 1;
};

// The program's message for a failed system call (an errno value).
std::string failureMessage(int error);

}  // namespace zeph
