/*
 * Holds files in a map under their stored names and gives out numbered handles. Calls that take a
 * name pass it through key(), which checks it and finds an existing spelling, while calls on a
 * handle go through fileOf(), which looks the handle up and then the file by name. A file has
 * stored bytes and a size that may be larger; reads make up the difference with zeros, and each
 * change must keep the size at least as large as the stored bytes.
 */
#include "files/memory_storage.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/failure.h"

namespace zeph {
namespace {

char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

// The same rule as the directory storage: a plain name, no path.
void checkName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    throw Failure("Bad file name");
}

}  // namespace

// Returns the spelling already in the map when one matches without regard to case, otherwise the
// name as given. With "Data.txt" stored, "DATA.TXT" gives "Data.txt", so two spellings never
// become two files. Throws Failure for a name that is empty, a dot name or contains a slash or
// zero byte.
std::string MemoryStorage::key(std::string_view name) const {
  checkName(name);
  for (const auto& [stored, unused] : files_)
    if (sameName(stored, name)) return stored;
  return std::string(name);
}

void MemoryStorage::setFile(std::string_view name, std::string_view bytes, uint64_t size) {
  File& f = files_[key(name)];
  f.stored.assign(bytes);
  // The default size of 0 gives the length of the bytes.
  f.size = std::max<uint64_t>(size, bytes.size());
}

bool MemoryStorage::hasFile(std::string_view name) const {
  return files_.count(key(name)) != 0;
}

const MemoryStorage::File& MemoryStorage::file(std::string_view name) const {
  const auto it = files_.find(key(name));
  if (it == files_.end()) throw std::logic_error("no such file in memory: " + std::string(name));
  return it->second;
}

uint64_t MemoryStorage::sizeOf(std::string_view name) const {
  return file(name).size;
}

std::string MemoryStorage::bytesOf(std::string_view name, uint64_t length) const {
  const File& f = file(name);
  length = std::min(length, f.size);
  // Tested after the cut to the file's size, so a huge length is fine for a small file.
  if (length > kMaxStored) throw std::logic_error("too much to look at");
  std::string out = f.stored.substr(0, static_cast<size_t>(length));
  out.resize(static_cast<size_t>(length), '\0');
  return out;
}

std::string MemoryStorage::bytesOf(std::string_view name) const {
  return bytesOf(name, sizeOf(name));
}

std::string MemoryStorage::takeFile(std::string_view name) {
  const auto it = files_.find(key(name));
  if (it == files_.end()) throw Failure("Path/File access error");
  std::string out = std::move(it->second.stored);
  out.resize(static_cast<size_t>(it->second.size), '\0');
  files_.erase(it);
  return out;
}

FileHandle MemoryStorage::add(std::string_view name, bool append) {
  const std::string k = key(name);
  // Makes an empty file when the name is new and leaves an existing one untouched.
  files_.try_emplace(k);
  open_.emplace(next_, Open{k, append});
  return next_++;
}

FileHandle MemoryStorage::open(std::string_view name) {
  return add(name, false);
}

FileHandle MemoryStorage::openAppend(std::string_view name) {
  return add(name, true);
}

FileHandle MemoryStorage::openRegularRead(std::string_view name) {
  if (!hasFile(name)) throw Failure("Path/File access error");
  return add(name, false);
}

void MemoryStorage::createEmpty(std::string_view name) {
  files_[key(name)] = File{};
}

MemoryStorage::File& MemoryStorage::fileOf(FileHandle h) {
  const auto it = open_.find(h);
  if (it == open_.end()) throw std::logic_error("file handle is not open");
  return files_.at(it->second.name);
}

// The result is cut at the file's size, and bytes beyond the stored ones are zeros. With 10 bytes
// stored and a size of 100, reading 20 at offset 5 returns 20: 5 stored bytes, then 15 zeros.
size_t MemoryStorage::read(FileHandle h, uint64_t offset, void* data, size_t size) {
  const File& f = fileOf(h);
  if (offset >= f.size) return 0;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(size, f.size - offset));
  auto* out = static_cast<char*>(data);
  std::memset(out, 0, n);
  if (offset < f.stored.size()) {
    const size_t stored = std::min(n, f.stored.size() - static_cast<size_t>(offset));
    std::memcpy(out, f.stored.data() + offset, stored);
  }
  return n;
}

void MemoryStorage::write(FileHandle h, uint64_t offset, const void* data, size_t size) {
  File& f = fileOf(h);
  // An append handle ignores the caller's offset and writes at the full size, the sparse end
  // included.
  if (open_.at(h).append) offset = f.size;
  // The offset is tested first so that the subtraction cannot wrap, and subtracting avoids an
  // overflow in offset + size.
  if (offset > kMaxStored || size > kMaxStored - offset) throw Failure("Disk full");
  const uint64_t end = offset + size;
  // A gap before the offset becomes real stored zeros, so it counts towards kMaxStored.
  if (f.stored.size() < end) f.stored.resize(static_cast<size_t>(end), '\0');
  std::memcpy(f.stored.data() + offset, data, size);
  f.size = std::max(f.size, end);
}

uint64_t MemoryStorage::size(FileHandle h) {
  return fileOf(h).size;
}

void MemoryStorage::truncate(FileHandle h, uint64_t size) {
  File& f = fileOf(h);
  // Only growth past the limit fails; a sparse file already larger than the limit can still be
  // shortened.
  if (size > kMaxStored && size > f.size) throw Failure("Disk full");
  // Cut bytes are dropped, so growing the file again shows zeros there. Growing stores nothing and
  // only raises the size.
  if (f.stored.size() > size) f.stored.resize(static_cast<size_t>(size));
  f.size = size;
}

void MemoryStorage::sync(FileHandle h) {
  // Nothing to flush; the lookup is kept because it throws when the handle is not open.
  fileOf(h);
}

void MemoryStorage::close(FileHandle h) {
  if (open_.erase(h) == 0) throw std::logic_error("file handle is not open");
}

void MemoryStorage::closeAll() {
  open_.clear();
}

bool MemoryStorage::isOpen(FileHandle h) const {
  return open_.count(h) != 0;
}

bool MemoryStorage::exists(std::string_view name) {
  return hasFile(name);
}

bool MemoryStorage::isSymlink(std::string_view name) {
  checkName(name);
  return false;
}

void MemoryStorage::copy(std::string_view from, std::string_view to) {
  const File source = file(from);
  files_[key(to)] = source;
}

void MemoryStorage::rename(std::string_view from, std::string_view to) {
  const std::string k = key(from);
  const auto it = files_.find(k);
  if (it == files_.end()) throw Failure("Path/File access error");
  File moved = std::move(it->second);
  // The old entry goes before key(to) is looked up; otherwise renaming "a.txt" to "A.TXT" would
  // find the old spelling and keep it.
  files_.erase(it);
  files_[key(to)] = std::move(moved);
}

void MemoryStorage::remove(std::string_view name) {
  if (files_.erase(key(name)) == 0) throw Failure("Path/File access error");
}

void MemoryStorage::syncDirectory() {}

std::string MemoryStorage::resolve(std::string_view name) {
  return key(name);
}

}  // namespace zeph
