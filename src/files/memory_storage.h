// Files kept in memory behind the Storage seam, with the names of the
// directory storage (letter case ignored, no paths): the fuzz targets hand
// the program any file in microseconds through it, and the sample index
// generator writes its index into it.  A file can be given a size larger
// than the bytes it stores: the rest reads as zero bytes, as in a sparse file
// on disk, so record counts far beyond what fits in memory can be tried.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "files/storage.h"

namespace zeph {

class MemoryStorage : public Storage {
 public:
  // Writes that would store more bytes than this fail with "Disk full".
  static constexpr uint64_t kMaxStored = uint64_t{16} << 20;

  // Puts a file of `bytes`, `size` bytes long in all when that is more.
  void setFile(std::string_view name, std::string_view bytes, uint64_t size = 0);
  bool hasFile(std::string_view name) const;
  uint64_t sizeOf(std::string_view name) const;
  // The first `length` bytes of a file (the zeros of a sparse end included).
  std::string bytesOf(std::string_view name, uint64_t length) const;
  // The whole file; it must not be larger than kMaxStored.
  std::string bytesOf(std::string_view name) const;
  // The whole file, moved out of the storage (which then no longer holds
  // it), so that a large file is never held twice.
  std::string takeFile(std::string_view name);
  int openFiles() const { return static_cast<int>(open_.size()); }

  FileHandle open(std::string_view name) override;
  FileHandle openAppend(std::string_view name) override;
  // Every file here is a regular one; a missing file fails ("Path/File
  // access error") and is not made.
  FileHandle openRegularRead(std::string_view name) override;
  void createEmpty(std::string_view name) override;
  size_t read(FileHandle h, uint64_t offset, void* data, size_t size) override;
  void write(FileHandle h, uint64_t offset, const void* data, size_t size) override;
  uint64_t size(FileHandle h) override;
  void truncate(FileHandle h, uint64_t size) override;
  void sync(FileHandle h) override;
  void close(FileHandle h) override;
  void closeAll() override;
  bool isOpen(FileHandle h) const override;
  bool exists(std::string_view name) override;
  bool isSymlink(std::string_view name) override;
  void copy(std::string_view from, std::string_view to) override;
  void rename(std::string_view from, std::string_view to) override;
  void remove(std::string_view name) override;
  void syncDirectory() override;
  std::string resolve(std::string_view name) override;

 private:
  struct File {
    std::string stored;  // the first bytes; the rest up to `size` are zeros
    uint64_t size = 0;
  };
  struct Open {
    std::string name;
    bool append;
  };
  const File& file(std::string_view name) const;
  File& fileOf(FileHandle h);
  std::string key(std::string_view name) const;
  FileHandle add(std::string_view name, bool append);

  std::map<std::string, File> files_;  // by the name as stored
  std::map<FileHandle, Open> open_;
  FileHandle next_ = 1;
};

}  // namespace zeph
