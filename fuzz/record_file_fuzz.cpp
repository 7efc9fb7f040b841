// A record file of any record length and any file length (up to sparse
// files far beyond what 32-bit counts reach), worked on with any sequence of
// gets, runs of gets, puts, flushes, write-behind settings, field writes and
// reopenings.  Everything read is what a plain model of the file's bytes
// says: the record's bytes with zeros past the end, atEnd exactly when the
// record is not whole, the record count the file size divided by the record
// length; and the file holds every byte that was put.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "base/failure.h"
#include "files/memory_storage.h"
#include "files/record_file.h"
#include "support/fuzz_check.h"

namespace {

using namespace zeph;

constexpr const char* kName = "RECORDS.DAT";

// The file's bytes as they should be: `stored`, then zeros up to `size`.
struct Model {
  std::string stored;
  uint64_t size = 0;

  std::string bytes(uint64_t offset, uint64_t length) const {
    std::string out;
    for (uint64_t i = offset; i < offset + length && i < size; ++i)
      out += i < stored.size() ? stored[static_cast<size_t>(i)] : '\0';
    return out;
  }
  void write(uint64_t offset, const std::string& data) {
    if (stored.size() < offset + data.size()) stored.resize(offset + data.size(), '\0');
    std::copy(data.begin(), data.end(), stored.begin() + static_cast<std::ptrdiff_t>(offset));
    size = std::max<uint64_t>(size, offset + data.size());
  }
};

void checkGet(RecordFile& file, const Model& model, int n) {
  const uint64_t length = static_cast<uint64_t>(file.recordLength());
  if (n <= 0) {
    bool refused = false;
    try {
      file.get(n);
    } catch (const Failure& failure) {
      refused = std::string(failure.what()) == "Bad record number";
    }
    ZEPH_CHECK(refused);
    return;
  }
  file.get(n);
  const uint64_t offset = static_cast<uint64_t>(n - 1) * length;
  std::string want = model.bytes(offset, length);
  const bool whole = want.size() == length;
  want.resize(static_cast<size_t>(length), '\0');
  ZEPH_CHECK(file.buffer() == want);
  ZEPH_CHECK(file.atEnd() == !whole);
}

void checkRun(RecordFile& file, const Model& model, int first, int count) {
  const uint64_t length = static_cast<uint64_t>(file.recordLength());
  std::string out = "left over";
  const int got = file.getRun(first, count, out);
  const uint64_t offset = static_cast<uint64_t>(first - 1) * length;
  const uint64_t whole = model.size > offset ? (model.size - offset) / length : 0;
  const int want = static_cast<int>(std::min<uint64_t>(whole, static_cast<uint64_t>(count)));
  ZEPH_CHECK(got == want);
  ZEPH_CHECK(out == model.bytes(offset, static_cast<uint64_t>(want) * length));
  ZEPH_CHECK(file.atEnd() == (want < count));
}

// A record number near the end of the file, within what an int holds.
int nearEnd(const Model& model, uint64_t length, int delta) {
  const uint64_t records = model.size / length;
  const int64_t n = static_cast<int64_t>(std::min<uint64_t>(records, INT_MAX)) + 1 + delta;
  return static_cast<int>(std::clamp<int64_t>(n, INT_MIN, INT_MAX));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  const int length = 1 + in.u16() % 400;
  const uint8_t sparse = in.byte();
  Model model;
  model.stored = std::string(in.take(in.u16() % 4096));
  model.size = model.stored.size();
  // A sparse end: zeros up to a size that may lie far beyond 2^32 records.
  if (sparse & 0x80) model.size += static_cast<uint64_t>(in.u32()) << (sparse % 24);

  MemoryStorage storage;
  storage.setFile(kName, model.stored, model.size);
  RecordFile file(storage);
  file.open(kName, length);
  ZEPH_CHECK(!file.atEnd());
  const auto L = static_cast<uint64_t>(length);

  while (!in.empty()) {
    switch (in.byte() % 9) {
      case 0:  // any small record number, zero and negative ones included
        checkGet(file, model, static_cast<int8_t>(in.byte()));
        break;
      case 1:  // around the last record
        checkGet(file, model, nearEnd(model, L, static_cast<int8_t>(in.byte()) % 4));
        break;
      case 2: {  // a run, from the start or around the end
        const uint8_t where = in.byte();
        const int first =
            where & 1 ? nearEnd(model, L, static_cast<int8_t>(where) / 2 % 8) : 1 + where / 2;
        const int count = 1 + in.byte() % 64;
        if (first >= 1) checkRun(file, model, first, count);
        break;
      }
      case 3: {  // put a record of one repeated byte
        const int n = 1 + in.byte() % 64;
        file.buffer().assign(static_cast<size_t>(length), static_cast<char>(in.byte()));
        file.put(n);
        model.write(static_cast<uint64_t>(n - 1) * L, file.buffer());
        break;
      }
      case 4:
        file.flush();
        break;
      case 5:
        file.enableWriteBehind(in.u16());
        break;
      case 6:
        ZEPH_CHECK(file.recordCount() == static_cast<int64_t>(model.size / L));
        break;
      case 7: {  // a field written and read back, then the record put
        const int width = in.byte() % (length + 1);
        const int before = in.byte() % (length - width + 1);
        const FieldLayout layout = file.fields({before, width});
        const std::string text(in.sized(width + 8));
        file.setField(layout, 1, text);
        std::string want = text.substr(0, static_cast<size_t>(width));
        want.resize(static_cast<size_t>(width), ' ');
        ZEPH_CHECK(file.field(layout, 1) == want);
        ZEPH_CHECK(file.fieldView(layout, 1).size() == static_cast<size_t>(width));
        const int n = 1 + in.byte() % 64;
        file.put(n);
        model.write(static_cast<uint64_t>(n - 1) * L, file.buffer());
        break;
      }
      case 8:  // closed and opened again: nothing held back is lost
        file.close();
        ZEPH_CHECK(storage.openFiles() == 0);
        file.open(kName, length);
        break;
    }
  }
  file.close();
  ZEPH_CHECK(storage.openFiles() == 0);
  ZEPH_CHECK(storage.sizeOf(kName) == model.size);
  const uint64_t shown = std::min<uint64_t>(model.size, model.stored.size() + 4096);
  ZEPH_CHECK(storage.bytesOf(kName, shown) == model.bytes(0, shown));
  return 0;
}
