// Files of fixed-length records read and written by record number (from 1),
// each record split into fixed-width code page 437 text fields.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "files/storage.h"

namespace zeph {

// One field layout over a record buffer: consecutive fields from byte 0.
class FieldLayout {
 public:
  FieldLayout() = default;
  FieldLayout(std::initializer_list<int> widths);
  int count() const { return static_cast<int>(widths_.size()); }
  int offset(int field) const { return offsets_.at(field); }
  int width(int field) const { return widths_.at(field); }
  int total() const;

 private:
  std::vector<int> widths_;
  std::vector<int> offsets_;
};

class RecordFile {
 public:
  explicit RecordFile(Storage& storage) : storage_(storage) {}
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Opens `name` with records of `recordLength` bytes, creating a missing
  // file empty.  A file already open here is closed first.
  void open(std::string_view name, int recordLength);
  // Opens an existing file for reading only: a missing file fails ("Path/File
  // access error") and is not created, and put() fails.
  void openRead(std::string_view name, int recordLength);
  // As openRead, through Storage::openRegularRead: a file that is no
  // regular file (a FIFO, a device, a directory) throws NotRegularFile,
  // without waiting, and is never read.
  void openRegularRead(std::string_view name, int recordLength);
  // Declares a field layout over the record buffer (widths add up to at most
  // the record length) and returns it.
  FieldLayout fields(std::initializer_list<int> widths) const;

  // Reads record n into the buffer; bytes past the end of the file are zero
  // and atEnd() becomes true.  n <= 0 fails with "Bad record number".
  void get(int n);
  // Reads up to `count` records from record `first` on into `out`, for
  // readers that go through a file in runs; returns the number of whole
  // records read.  Fewer than `count` means the file has ended: atEnd()
  // becomes true, and a partial record at the end is not one of them.
  int getRun(int first, int count, std::string& out);
  // Writes the buffer as record n, making the file longer when needed.
  void put(int n);
  bool atEnd() const { return atEnd_; }
  // Writes out what write-behind holds back, then closes the file.  The
  // file is closed even when that fails; the first failure is thrown.
  void close();
  bool isOpen() const;

  // Number of whole records in the file, and its length in bytes.
  int64_t recordCount();
  uint64_t byteCount();
  // The identity of the open file (Storage::identity).
  FileIdentity identity();
  // Cuts a partial record at the end off the file (after writing out what
  // is held back) and returns the number of whole records it holds.
  int64_t cutToWholeRecords();

  // For files written record after record: puts are collected and written
  // out in runs of up to `bytes`, by flush() and close().  A put of the
  // record last written replaces it in place.  Records still held back when
  // the file is dropped without close() (after a failure) are not written.
  void enableWriteBehind(size_t bytes);
  // Writes out what write-behind holds back.  After a failed write the
  // records held back are dropped, never written later.
  void flush();

  // Field access through a layout: the field's bytes in full width.
  std::string field(const FieldLayout& layout, int index) const;
  std::string_view fieldView(const FieldLayout& layout, int index) const;
  // Copies `text` into the field, padded with spaces or cut to its width.
  void setField(const FieldLayout& layout, int index, std::string_view text);

  std::string& buffer() { return buffer_; }
  const std::string& buffer() const { return buffer_; }
  int recordLength() const { return recordLength_; }
  const std::string& name() const { return name_; }

 private:
  void openWith(std::string_view name, int recordLength,
                FileHandle (Storage::*how)(std::string_view));
  Storage& storage_;
  FileHandle handle_ = 0;
  std::string name_;
  int recordLength_ = 0;
  std::string buffer_;
  bool atEnd_ = false;

  // Write-behind: consecutive bytes to be written at pendingOffset_.
  size_t writeBehind_ = 0;
  std::string pending_;
  uint64_t pendingOffset_ = 0;
};

// Creates the file, or cuts an existing one to length 0.
void createEmpty(Storage& storage, std::string_view name);

// The two-byte text of a 16-bit integer, least significant byte first.
std::string encodeInt(int16_t n);
// The integer in the first two bytes of `text`; a shorter text fails with
// "Illegal function call".
int16_t decodeInt(std::string_view text);

}  // namespace zeph
