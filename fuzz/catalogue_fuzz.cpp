// The catalogue of saved searches, Infotxt.DAT, with any bytes and any length
// (sparse ones far beyond 2^32 records included).  Opening completes a short
// catalogue with free slots in their initial state and touches nothing else;
// the free slot scan finds the first slot flagged "N" or "n" (1 to 8) or
// none; each slot's fields are the bytes it holds; freeing all slots changes
// only the eight flags; filling a slot changes only its record.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "files/memory_storage.h"
#include "files/result_catalogue.h"
#include "support/fuzz_check.h"

namespace {

using namespace zeph;

constexpr const char* kName = "Infotxt.DAT";
constexpr uint64_t kRecord = kCatalogueRecordLength;
constexpr uint64_t kEight = kSlotCount * kRecord;

std::string padded(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

bool isFree(char flag) {
  return flag == 'N' || flag == 'n';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  const uint8_t shape = in.byte();
  const std::string string1(in.sized(40));
  const std::string string2(in.sized(40));
  const auto count = static_cast<int16_t>(in.u16());
  // Either the bytes alone, or followed by zeros for a number of records
  // that may lie just past a power of two (2^32 and 2^16 among them).
  uint64_t sparseRecords = 0;
  if (shape & 0x80) {
    const uint64_t high = in.u16();
    sparseRecords = (high << (shape % 41)) + in.byte();
  }
  const std::string bytes(in.rest());
  const uint64_t fileSize = bytes.size() + sparseRecords * kRecord;

  MemoryStorage storage;
  storage.setFile(kName, bytes, fileSize);
  const uint64_t records = fileSize / kRecord;
  const uint64_t viewed = std::min<uint64_t>(fileSize, bytes.size() + kEight);
  const std::string before = storage.bytesOf(kName, viewed);

  // After opening: the whole records kept, the missing ones of the first
  // eight added in their initial state, anything after them kept.
  std::string completed = before;
  if (records < kSlotCount) {
    completed.resize(std::max<size_t>(completed.size(), kEight), '\0');
    for (uint64_t slot = records + 1; slot <= kSlotCount; ++slot)
      completed.replace((slot - 1) * kRecord, kRecord,
                        initialCatalogueRecord(static_cast<int>(slot)));
  }
  const uint64_t completedSize = std::max(fileSize, records < kSlotCount ? kEight : 0);

  std::optional<int> firstFree;
  for (int slot = kSlotCount; slot >= 1; --slot)
    if (isFree(completed[static_cast<size_t>(slot - 1) * kRecord])) firstFree = slot;

  const std::optional<FreeSlot> found = freeSlotScan(storage, kName);
  ZEPH_CHECK(storage.openFiles() == 0);
  ZEPH_CHECK(storage.sizeOf(kName) == completedSize);
  ZEPH_CHECK(storage.bytesOf(kName, completed.size()) == completed);
  ZEPH_CHECK(found.has_value() == firstFree.has_value());
  if (found) {
    ZEPH_CHECK(found->slot >= 1 && found->slot <= kSlotCount);
    ZEPH_CHECK(found->slot == *firstFree);
    ZEPH_CHECK(found->storedName == completed.substr((found->slot - 1) * kRecord + 1, 12));
  }

  ResultCatalogue catalogue(storage, kName);
  catalogue.open();
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    const std::string record = completed.substr((slot - 1) * kRecord, kRecord);
    catalogue.read(slot);
    ZEPH_CHECK(!catalogue.file().atEnd());
    ZEPH_CHECK(catalogue.inUse() == !isFree(record[0]));
    ZEPH_CHECK(catalogue.string1() == record.substr(13, 25));
    ZEPH_CHECK(catalogue.string2() == record.substr(38, 25));
    ZEPH_CHECK(catalogue.entryCount() ==
               static_cast<int16_t>(static_cast<uint8_t>(record[63]) |
                                    static_cast<uint8_t>(record[64]) << 8));
  }

  // Freeing every slot: only the eight flags change.
  std::string freed = completed;
  for (int slot = 1; slot <= kSlotCount; ++slot) freed[(slot - 1) * kRecord] = 'N';
  catalogue.freeAllSlots();
  catalogue.close();
  ZEPH_CHECK(storage.bytesOf(kName, freed.size()) == freed);
  ZEPH_CHECK(storage.sizeOf(kName) == completedSize);

  // Filling the first slot, as a search does.
  catalogue.open();
  const std::optional<FreeSlot> slot = catalogue.findFreeSlot();
  ZEPH_CHECK(slot && slot->slot == 1);
  catalogue.recordSearch(1, string1, string2, count);
  catalogue.close();
  std::string filled = freed;
  // A slot that holds no entries stays free.
  const std::string record = (count > 0 ? "Y" : "N") + freed.substr(1, 12) + padded(string1, 25) +
                             padded(string2, 25) + encodeInt(count) + " ";
  filled.replace(0, kRecord, record);
  ZEPH_CHECK(storage.bytesOf(kName, filled.size()) == filled);
  ZEPH_CHECK(storage.sizeOf(kName) == completedSize);
  ZEPH_CHECK(storage.openFiles() == 0);
  return 0;
}
