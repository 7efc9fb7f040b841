/*
 * Maps record numbers to byte offsets in a Storage file and keeps one record in buffer_, which get
 * fills, the field methods read or change, and put writes. With write-behind on, put gathers
 * adjoining records in pending_ as one run that starts at pendingOffset_; reading, sizing, cutting
 * and closing flush that run first, so that they work on the file as put left it. Opening turns
 * write-behind off, so enableWriteBehind has to follow each open. The Storage is held by reference
 * and must outlive the object.
 */
#include "files/record_file.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "base/failure.h"

namespace zeph {

FieldLayout::FieldLayout(std::initializer_list<int> widths) : widths_(widths) {
  int offset = 0;
  for (int width : widths_) {
    if (width < 0) throw std::logic_error("negative field width");
    // Each field starts where the one before it ends: widths 4, 25 and 2 get offsets 0, 4 and 29.
    // A width of 0 is accepted and shares its offset with the next field.
    offsets_.push_back(offset);
    offset += width;
  }
}

int FieldLayout::total() const {
  return std::accumulate(widths_.begin(), widths_.end(), 0);
}

RecordFile::~RecordFile() {
  // Dropped without close(): on the way out after a failure.  What
  // write-behind still holds is left unwritten, so that nothing reaches the
  // disk after the write that failed.
  pending_.clear();
  try {
    close();
  } catch (...) {
    // A failing close cannot be reported from here; the failure the program
    // is leaving on is the one to tell.
  }
}

void RecordFile::open(std::string_view name, int recordLength) {
  openWith(name, recordLength, &Storage::open);
}

void RecordFile::openRead(std::string_view name, int recordLength) {
  openWith(name, recordLength, &Storage::openRead);
}

void RecordFile::openRegularRead(std::string_view name, int recordLength) {
  openWith(name, recordLength, &Storage::openRegularRead);
}

void RecordFile::openWith(std::string_view name, int recordLength,
                          FileHandle (Storage::*how)(std::string_view)) {
  // Tested before close(), so a bad length leaves a file that is already open as it was.
  if (recordLength <= 0) throw std::logic_error("record length must be positive");
  close();
  // If the opening throws, handle_ is still 0 from close() and the object counts as closed, though
  // name_, recordLength_ and buffer_ keep their earlier values.
  handle_ = (storage_.*how)(name);
  name_ = std::string(name);
  recordLength_ = recordLength;
  buffer_.assign(static_cast<size_t>(recordLength), '\0');
  atEnd_ = false;
  writeBehind_ = 0;
  pending_.clear();
}

void RecordFile::enableWriteBehind(size_t bytes) {
  // With a limit of 0, put writes straight to the file and does not look at pending_, so nothing
  // may be left there when the limit changes.
  flush();
  writeBehind_ = bytes;
}

void RecordFile::flush() {
  if (pending_.empty()) return;
  // Taken out first: after a failed write nothing of it is tried again.
  std::string run = std::move(pending_);
  pending_.clear();
  if (isOpen()) storage_.write(handle_, pendingOffset_, run.data(), run.size());
}

FieldLayout RecordFile::fields(std::initializer_list<int> widths) const {
  FieldLayout layout(widths);
  if (layout.total() > recordLength_)
    throw std::logic_error("field widths exceed the record length of " + name_);
  return layout;
}

bool RecordFile::isOpen() const {
  return handle_ != 0 && storage_.isOpen(handle_);
}

void RecordFile::close() {
  if (handle_ == 0) return;
  // The handle is let go whatever happens; the first failure, of the last
  // write or of the close itself, is the one reported.
  std::exception_ptr first;
  try {
    flush();
  } catch (...) {
    first = std::current_exception();
  }
  // The handle may already have gone with Storage::closeAll().
  const FileHandle h = std::exchange(handle_, 0);
  pending_.clear();
  try {
    if (storage_.isOpen(h)) storage_.close(h);
  } catch (...) {
    if (!first) first = std::current_exception();
  }
  if (first) std::rethrow_exception(first);
}

int64_t RecordFile::cutToWholeRecords() {
  if (!isOpen()) throw std::logic_error("cutToWholeRecords on a closed record file");
  flush();
  const auto length = static_cast<uint64_t>(recordLength_);
  const uint64_t bytes = storage_.size(handle_);
  const uint64_t whole = bytes / length;
  // With 66-byte records a file of 150 bytes has 2 whole records and is cut to 132. A file that
  // ends on a record boundary is not touched, so the call also works on one opened for reading
  // only.
  if (bytes % length != 0) storage_.truncate(handle_, whole * length);
  return static_cast<int64_t>(whole);
}

FileIdentity RecordFile::identity() {
  if (!isOpen()) throw std::logic_error("identity of a closed record file");
  // Writing changes the size and modification time that are part of the identity, so held records
  // go out first.
  flush();
  return storage_.identity(handle_);
}

namespace {

void checkRecordNumber(int n) {
  // This has to come before the offset is computed: n = 0 would make n - 1 negative and wrap to a
  // huge unsigned offset.
  if (n <= 0) throw Failure("Bad record number");
}

}  // namespace

void RecordFile::get(int n) {
  if (!isOpen()) throw std::logic_error("get on a closed record file");
  checkRecordNumber(n);
  flush();
  // Both factors are widened before the multiplication, which could overflow an int. Record 3 of
  // 66 bytes starts at 132.
  const uint64_t offset = static_cast<uint64_t>(n - 1) * static_cast<uint64_t>(recordLength_);
  const size_t got = storage_.read(handle_, offset, buffer_.data(), buffer_.size());
  // A short read leaves bytes of the previous record in the buffer, so the tail is cleared: 18
  // bytes read of 66 leave 48 zeros and set atEnd_. Reading a complete last record does not set
  // it.
  std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(got), buffer_.end(), '\0');
  atEnd_ = got < buffer_.size();
}

int RecordFile::getRun(int first, int count, std::string& out) {
  if (!isOpen()) throw std::logic_error("get on a closed record file");
  checkRecordNumber(first);
  if (count <= 0) throw std::logic_error("a run of no records");
  flush();
  const auto length = static_cast<uint64_t>(recordLength_);
  out.resize(static_cast<size_t>(count) * static_cast<size_t>(length));
  const size_t got =
      storage_.read(handle_, static_cast<uint64_t>(first - 1) * length, out.data(), out.size());
  // The division drops a partial record: 150 bytes read at length 66 give 2 records, and out is
  // cut to 132 bytes. The record in buffer_ is left alone.
  const int records = static_cast<int>(got / length);
  out.resize(static_cast<size_t>(records) * static_cast<size_t>(length));
  atEnd_ = records < count;
  return records;
}

void RecordFile::put(int n) {
  if (!isOpen()) throw std::logic_error("put on a closed record file");
  checkRecordNumber(n);
  const uint64_t offset = static_cast<uint64_t>(n - 1) * static_cast<uint64_t>(recordLength_);
  if (writeBehind_ == 0) {
    storage_.write(handle_, offset, buffer_.data(), buffer_.size());
    return;
  }
  const uint64_t pendingEnd = pendingOffset_ + pending_.size();
  // Say records 5 to 7 of 66 bytes are held, covering bytes 264 to 462. Record 6, at 330, is
  // replaced inside the run; record 8, at 462, is appended while the run is below the limit;
  // record 4 or 10 has the run written out and starts a new one.
  if (!pending_.empty() && offset >= pendingOffset_ && offset + buffer_.size() <= pendingEnd) {
    std::copy(buffer_.begin(), buffer_.end(),
              pending_.begin() + static_cast<std::ptrdiff_t>(offset - pendingOffset_));
  } else if (!pending_.empty() && offset == pendingEnd && pending_.size() < writeBehind_) {
    pending_ += buffer_;
  } else {
    // flush() writes at the old pendingOffset_, so the new offset may be set only after it.
    flush();
    pendingOffset_ = offset;
    pending_ = buffer_;
  }
}

int64_t RecordFile::recordCount() {
  // On a closed file byteCount() throws before the division, which matters because recordLength_
  // is 0 until the first open.
  return static_cast<int64_t>(byteCount() / static_cast<uint64_t>(recordLength_));
}

uint64_t RecordFile::byteCount() {
  if (!isOpen()) throw std::logic_error("size of a closed record file");
  flush();
  return storage_.size(handle_);
}

namespace {

// The field's place in the buffer; a layout that does not fit the buffer or
// a field it does not have is a fault of the program.
std::pair<size_t, size_t> fieldSpan(const FieldLayout& layout, int index, size_t bufferSize) {
  if (index < 0 || index >= layout.count()) throw std::logic_error("no such field");
  const auto offset = static_cast<size_t>(layout.offset(index));
  const auto width = static_cast<size_t>(layout.width(index));
  // The layout need not come from this file's fields(), so it is checked against the real buffer;
  // without this a field could be copied past its end.
  if (offset + width > bufferSize) throw std::logic_error("field lies outside the record");
  return {offset, width};
}

}  // namespace

std::string RecordFile::field(const FieldLayout& layout, int index) const {
  return std::string(fieldView(layout, index));
}

// The view points into buffer_, so a later get, setField or open changes or invalidates what it
// shows; field() gives a copy that lasts.
std::string_view RecordFile::fieldView(const FieldLayout& layout, int index) const {
  auto [offset, width] = fieldSpan(layout, index, buffer_.size());
  return std::string_view(buffer_).substr(offset, width);
}

void RecordFile::setField(const FieldLayout& layout, int index, std::string_view text) {
  auto [offset, width] = fieldSpan(layout, index, buffer_.size());
  // Cut first, so that the fill below never gets a negative count: in a width of 5, "ABCDEFG"
  // becomes "ABCDE", and "AB" is followed by 3 spaces.
  text = text.substr(0, std::min(text.size(), width));
  std::copy(text.begin(), text.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset));
  std::fill_n(buffer_.begin() + static_cast<std::ptrdiff_t>(offset + text.size()),
              width - text.size(), ' ');
}

void createEmpty(Storage& storage, std::string_view name) {
  storage.createEmpty(name);
}

std::string encodeInt(int16_t n) {
  const auto bits = static_cast<uint16_t>(n);
  // 300 is 0x012C and becomes the bytes 2C 01; -2 has the bits 0xFFFE and becomes FE FF.
  return {static_cast<char>(bits & 0xFF), static_cast<char>(bits >> 8)};
}

int16_t decodeInt(std::string_view text) {
  if (text.size() < 2) throw Failure("Illegal function call");
  // The step through unsigned char matters where char is signed: a byte FE would otherwise widen
  // to 0xFFFE and spoil the high half. The bytes FE FF combine to 65534, which the last cast turns
  // into -2.
  const auto low = static_cast<uint16_t>(static_cast<unsigned char>(text[0]));
  const auto high = static_cast<uint16_t>(static_cast<unsigned char>(text[1]));
  return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
}

}  // namespace zeph
