/*
 * Keeps the catalogue of result slots in a RecordFile whose single buffer holds the slot being
 * worked on. open() has to come first, as it sets the layout the other methods use. read() and
 * findFreeSlot() load a slot's record, the accessors then decode that buffer, and recordSearch()
 * changes it and writes it back.
 */
#include "files/result_catalogue.h"

#include <stdexcept>

namespace zeph {

std::string resultFileNameOf(int slot) {
  if (slot < 1 || slot > kSlotCount) throw std::logic_error("no such result slot");
  return "INFOZK0" + std::to_string(slot) + ".DAT";
}

std::string initialCatalogueRecord(int slot) {
  // 1 + 12 + 50 + 2 + 1 bytes make up the 66 of a record; the name takes 12 because the slot is
  // one digit.
  std::string record = "N" + resultFileNameOf(slot);
  record.append(2 * kSearchTextWidth, ' ');
  record += encodeInt(0);
  record += ' ';
  return record;
}

ResultCatalogue::ResultCatalogue(Storage& storage, std::string name)
    : file_(storage), name_(std::move(name)) {}

void ResultCatalogue::open() {
  file_.open(name_, kCatalogueRecordLength);
  fields_ = file_.fields({1, 12, kSearchTextWidth, kSearchTextWidth, 3});
  // A partial record is not counted: with 100 bytes, `present` is 1 and put(2) overwrites the 34
  // stray bytes.
  const int64_t present = file_.recordCount();
  // The count stays 64-bit: a file of 2^32 + 3 records holds all eight.
  for (int64_t slot = present + 1; slot <= kSlotCount; ++slot) {
    file_.buffer() = initialCatalogueRecord(static_cast<int>(slot));
    file_.put(static_cast<int>(slot));
  }
}

void ResultCatalogue::close() {
  file_.close();
}

void ResultCatalogue::read(int slot) {
  file_.get(slot);
}

bool ResultCatalogue::inUse() const {
  const std::string_view flag = file_.fieldView(fields_, kSlotFlag);
  return !(flag == "N" || flag == "n");
}

std::string ResultCatalogue::string1() const {
  return file_.field(fields_, kString1);
}

std::string ResultCatalogue::string2() const {
  return file_.field(fields_, kString2);
}

int16_t ResultCatalogue::entryCount() const {
  return decodeInt(file_.fieldView(fields_, kEntryCount));
}

std::optional<FreeSlot> ResultCatalogue::findFreeSlot() {
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    read(slot);
    if (!inUse()) return FreeSlot{slot, file_.field(fields_, kFileName)};
  }
  return std::nullopt;
}

// Needs the slot's record in the buffer, from read() or findFreeSlot(): put() writes all 66 bytes,
// file name included.
void ResultCatalogue::recordSearch(int slot, std::string_view string1, std::string_view string2,
                                   int16_t count) {
  file_.setField(fields_, kSlotFlag, "Y");
  file_.setField(fields_, kString1, string1);
  file_.setField(fields_, kString2, string2);
  file_.setField(fields_, kEntryCount, encodeInt(count));
  file_.put(slot);
}

void ResultCatalogue::freeAllSlots() {
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    read(slot);
    file_.setField(fields_, kSlotFlag, "N");
    file_.put(slot);
  }
}

std::optional<FreeSlot> freeSlotScan(Storage& storage, std::string_view catalogueName) {
  ResultCatalogue catalogue(storage, std::string(catalogueName));
  catalogue.open();
  std::optional<FreeSlot> slot = catalogue.findFreeSlot();
  // Closed explicitly so that a failing close reaches the caller; the destructor would swallow it.
  catalogue.close();
  return slot;
}

}  // namespace zeph
