#include "files/storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <utility>

#include "base/failure.h"
#include "base/unique_fd.h"

namespace zeph {

namespace {

[[noreturn]] void fail(int error) {
  throw Failure(failureMessage(error));
}

// A plain name in the directory: no path, no "." or "..".  A NUL byte would
// silently cut the name short at the system call, so it is refused too.
void checkName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    throw Failure("Bad file name");
}

char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

int openFd(const std::string& path, int flags) {
  for (;;) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EINTR) return -1;
  }
}

// Opens an existing file, following a symbolic link, or creates a missing
// one, but only under its own name: a dangling link's target is never made
// (the open fails with ENOENT).
int openOrCreateFd(const std::string& path, int flags) {
  int fd = openFd(path, flags);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = openFd(path, flags | O_CREAT | O_EXCL);
  if (fd >= 0 || errno != EEXIST) return fd;
  // The name is there after all: a dangling link, or a file just made.
  return openFd(path, flags);
}

size_t readFd(int fd, uint64_t offset, char* data, size_t size) {
  size_t got = 0;
  while (got < size) {
    if (offset + got > kMaxOffset) break;  // nothing can lie that far out
    ssize_t n = ::pread(fd, data + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The longest wait between two looks at a FIFO or device that takes
// nothing.
constexpr milliseconds kLongestLook{50};

int msUntil(Clock::time_point deadline, milliseconds longest) {
  const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp(left, milliseconds(0), longest).count());
}

// Waits until a non-blocking `fd` that took nothing may take more, at most
// until `deadline`; a device that says it is ready and still takes nothing
// is given a moment, so that waiting for it never keeps a processor busy.
void waitToWrite(int fd, Clock::time_point deadline, bool& saidReady) {
  if (Clock::now() >= deadline) fail(ETIMEDOUT);
  const int wait = msUntil(deadline, kLongestLook);
  if (saidReady) {
    ::poll(nullptr, 0, wait);
    saidReady = false;
    return;
  }
  pollfd p{fd, POLLOUT, 0};
  saidReady = ::poll(&p, 1, wait) > 0;
}

// `stallLimit` zero: the descriptor blocks, and a write waits as long as it
// takes.  Otherwise it does not, and a write that makes no progress for the
// limit fails with ETIMEDOUT.
void writeFd(int fd, bool append, uint64_t offset, const char* data, size_t size,
             milliseconds stallLimit = milliseconds(0)) {
  auto deadline = Clock::now() + stallLimit;
  bool saidReady = false;
  while (size > 0) {
    ssize_t n;
    if (append) {
      n = ::write(fd, data, size);
    } else {
      if (offset > kMaxOffset || size > kMaxOffset - offset) fail(EFBIG);
      n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN && stallLimit.count() > 0) {
        waitToWrite(fd, deadline, saidReady);
        continue;
      }
      fail(errno);
    }
    if (n == 0) fail(EIO);  // the device took nothing and gave no reason
    deadline = Clock::now() + stallLimit;
    saidReady = false;
    data += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
}

// Gives the open file `fd` the mode of `like`, and its owner and group where
// the user may set them: the owner only by the superuser, the group by its
// members; what may not be set stays as it is.
void matchAccessFd(int fd, const struct stat& like) {
  struct stat now;
  if (::fstat(fd, &now) != 0) fail(errno);
  if (now.st_uid != like.st_uid || now.st_gid != like.st_gid) {
    if (::fchown(fd, like.st_uid, like.st_gid) != 0) {
      if (errno != EPERM) fail(errno);
      if (now.st_gid != like.st_gid && ::fchown(fd, static_cast<uid_t>(-1), like.st_gid) != 0 &&
          errno != EPERM)
        fail(errno);
    }
  }
  // After the owner, whose change clears the set-id bits.
  if (::fchmod(fd, like.st_mode & 07777) != 0) fail(errno);
}

}  // namespace

std::string failureMessage(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "Disk full";
    case EACCES:
    case EPERM:
    case EROFS:
      return "Permission denied";
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return "Path/File access error";
    case EMFILE:
    case ENFILE:
      return "Too many files";
    case ETIMEDOUT:
      return std::string(kDeviceTimeout);
    default:
      return "Device I/O error";
  }
}

PosixStorage::PosixStorage(std::string directory) : directory_(std::move(directory)) {}

// Every file still open is closed by its UniqueFd.
PosixStorage::~PosixStorage() = default;

PosixStorage::Open& PosixStorage::find(FileHandle h) {
  auto it = std::find_if(open_.begin(), open_.end(), [h](const Open& f) { return f.handle == h; });
  if (it == open_.end()) throw std::logic_error("file handle is not open");
  return *it;
}

bool PosixStorage::isOpen(FileHandle h) const {
  return std::any_of(open_.begin(), open_.end(), [h](const Open& f) { return f.handle == h; });
}

std::string PosixStorage::resolve(std::string_view name) {
  checkName(name);
  std::string exact(name);
  struct stat st;
  if (::fstatat(AT_FDCWD, (directory_ + "/" + exact).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    return exact;

  DIR* dir = ::opendir(directory_.c_str());
  if (dir == nullptr) return exact;  // the open that follows reports the reason
  std::vector<std::string> matches;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view entryName(entry->d_name);
    if (equalIgnoringCase(entryName, name)) matches.emplace_back(entryName);
  }
  ::closedir(dir);
  if (matches.empty()) return exact;
  return *std::min_element(matches.begin(), matches.end());
}

std::string PosixStorage::path(std::string_view name) {
  return directory_ + "/" + resolve(name);
}

FileHandle PosixStorage::open(std::string_view name) {
  const std::string file = path(name);
  bool writable = true;
  int fd = openOrCreateFd(file, O_RDWR);
  if (fd < 0) {
    int error = errno;
    if (error != EACCES && error != EROFS) fail(error);
    // A file we may only read is still opened; writing to it fails later.
    fd = openFd(file, O_RDONLY);
    if (fd < 0) fail(errno == ENOENT ? error : errno);
    writable = false;
  }
  open_.push_back({next_, UniqueFd(fd), writable, false});
  return next_++;
}

FileHandle PosixStorage::openAppend(std::string_view name) {
  int fd = openOrCreateFd(path(name), O_WRONLY | O_APPEND);
  if (fd < 0) fail(errno);
  open_.push_back({next_, UniqueFd(fd), true, true});
  return next_++;
}

FileHandle PosixStorage::openAppendWithin(std::string_view name, milliseconds stallLimit) {
  const std::string file = path(name);
  const auto deadline = Clock::now() + stallLimit;
  milliseconds look{1};
  for (;;) {
    const int fd = openOrCreateFd(file, O_WRONLY | O_APPEND | O_NONBLOCK);
    if (fd >= 0) {
      open_.push_back({next_, UniqueFd(fd), true, true, stallLimit});
      return next_++;
    }
    // Without waiting, a FIFO that nobody reads yet cannot be opened; a
    // device that is not there fails at once.
    const int error = errno;
    struct stat st;
    if (error != ENXIO || ::stat(file.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) fail(error);
    if (Clock::now() >= deadline) fail(ETIMEDOUT);
    ::poll(nullptr, 0, msUntil(deadline, look));
    look = std::min(look * 2, kLongestLook);
  }
}

FileHandle PosixStorage::openRead(std::string_view name) {
  int fd = openFd(path(name), O_RDONLY);
  if (fd < 0) fail(errno);
  open_.push_back({next_, UniqueFd(fd), false, false});
  return next_++;
}

FileHandle PosixStorage::openRegularRead(std::string_view name) {
  // Without O_NONBLOCK the opening of a FIFO waits for a writer, for good;
  // O_NOCTTY: a terminal put in the name's place never becomes the
  // program's own.
  UniqueFd fd(openFd(path(name), O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) fail(errno);
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) fail(errno);
  if (!S_ISREG(st.st_mode)) throw NotRegularFile(name);
  // A regular file never blocks anyway; the flag is cleared all the same,
  // so that the descriptor is an ordinary one.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) fail(errno);
  open_.push_back({next_, std::move(fd), false, false});
  return next_++;
}

void PosixStorage::createEmpty(std::string_view name) {
  UniqueFd fd(openFd(path(name), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW));
  if (fd.get() < 0) fail(errno);
  if (const int error = fd.close()) fail(error);
}

size_t PosixStorage::read(FileHandle h, uint64_t offset, void* data, size_t size) {
  return readFd(find(h).fd.get(), offset, static_cast<char*>(data), size);
}

void PosixStorage::write(FileHandle h, uint64_t offset, const void* data, size_t size) {
  const Open& f = find(h);
  if (!f.writable) fail(EACCES);
  writeFd(f.fd.get(), f.append, offset, static_cast<const char*>(data), size, f.stallLimit);
}

uint64_t PosixStorage::size(FileHandle h) {
  struct stat st;
  if (::fstat(find(h).fd.get(), &st) != 0) fail(errno);
  return static_cast<uint64_t>(st.st_size);
}

FileIdentity PosixStorage::identity(FileHandle h) {
  struct stat st;
  if (::fstat(find(h).fd.get(), &st) != 0) fail(errno);
  FileIdentity id;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  id.size = static_cast<uint64_t>(st.st_size);
  id.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return id;
}

void PosixStorage::truncate(FileHandle h, uint64_t size) {
  const Open& f = find(h);
  if (!f.writable) fail(EACCES);
  if (size > kMaxOffset) fail(EFBIG);
  for (;;) {
    if (::ftruncate(f.fd.get(), static_cast<off_t>(size)) == 0) return;
    if (errno != EINTR) fail(errno);
  }
}

void PosixStorage::sync(FileHandle h) {
  if (::fsync(find(h).fd.get()) != 0) fail(errno);
}

void PosixStorage::close(FileHandle h) {
  const int error = find(h).fd.close();
  std::erase_if(open_, [h](const Open& f) { return f.handle == h; });
  if (error != 0) fail(error);
}

void PosixStorage::closeAll() {
  // Every file is closed even when one of them fails; the first failure is
  // reported afterwards.
  int firstError = 0;
  for (Open& f : open_) {
    const int error = f.fd.close();
    if (firstError == 0) firstError = error;
  }
  open_.clear();
  if (firstError != 0) fail(firstError);
}

bool PosixStorage::exists(std::string_view name) {
  struct stat st;
  return ::fstatat(AT_FDCWD, path(name).c_str(), &st, 0) == 0;
}

bool PosixStorage::isSymlink(std::string_view name) {
  struct stat st;
  return ::fstatat(AT_FDCWD, path(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(st.st_mode);
}

bool PosixStorage::isRegularFile(std::string_view name) {
  struct stat st;
  return ::fstatat(AT_FDCWD, path(name).c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
}

void PosixStorage::copy(std::string_view from, std::string_view to) {
  UniqueFd in(openFd(path(from), O_RDONLY));
  if (in.get() < 0) fail(errno);
  // The target is cut only once it is known not to be the source itself.
  UniqueFd out(openFd(path(to), O_WRONLY | O_CREAT | O_NOFOLLOW));
  if (out.get() < 0) fail(errno);
  struct stat inStat, outStat;
  if (::fstat(in.get(), &inStat) != 0 || ::fstat(out.get(), &outStat) != 0) fail(errno);
  if (inStat.st_dev == outStat.st_dev && inStat.st_ino == outStat.st_ino) return;
  if (::ftruncate(out.get(), 0) != 0) fail(errno);
  matchAccessFd(out.get(), inStat);

  std::vector<char> chunk(64 * 1024);
  uint64_t offset = 0;
  for (;;) {
    size_t n = readFd(in.get(), offset, chunk.data(), chunk.size());
    if (n == 0) break;
    writeFd(out.get(), false, offset, chunk.data(), n);
    offset += n;
  }
  if (::fsync(out.get()) != 0) fail(errno);
  if (const int error = out.close()) fail(error);
}

void PosixStorage::rename(std::string_view from, std::string_view to) {
  if (std::rename(path(from).c_str(), path(to).c_str()) != 0) fail(errno);
}

void PosixStorage::remove(std::string_view name) {
  if (::unlink(path(name).c_str()) != 0) fail(errno);
}

bool PosixStorage::mayWrite(std::string_view name) {
  const std::string file = path(name);
  struct stat st;
  if (::fstatat(AT_FDCWD, file.c_str(), &st, 0) != 0) return errno == ENOENT;
  // The superuser passes every permission check: for it the file's mode
  // alone tells whether it is meant to be changed.
  if (::geteuid() == 0) return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0;
}

void PosixStorage::matchAccess(FileHandle h, std::string_view like) {
  const int fd = find(h).fd.get();
  struct stat st;
  if (::fstatat(AT_FDCWD, path(like).c_str(), &st, 0) != 0) fail(errno);
  matchAccessFd(fd, st);
}

void PosixStorage::syncDirectory() {
  UniqueFd dir(openFd(directory_, O_RDONLY | O_DIRECTORY));
  if (dir.get() < 0) fail(errno);
  if (::fsync(dir.get()) != 0 && errno != EINVAL) fail(errno);
  if (const int error = dir.close()) fail(error);
}

}  // namespace zeph
