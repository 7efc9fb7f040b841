// The eight result slots and their catalogue, Infotxt.DAT: eight 66-byte
// records of slotFlag, fileName, string1, string2 and entryCount.  Slot n's
// results are in INFOZK0n.DAT.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/record_file.h"

namespace zeph {

// The catalogue's file name, the one name not in upper case.
inline constexpr std::string_view kCatalogueName = "Infotxt.DAT";

inline constexpr int kCatalogueRecordLength = 66;
inline constexpr int kSlotCount = 8;
inline constexpr int kSearchTextWidth = 25;

enum CatalogueField : int { kSlotFlag = 0, kFileName, kString1, kString2, kEntryCount };

// The result file of slot n (1 to 8): "INFOZK01.DAT" to "INFOZK08.DAT".
// Result files are always opened under this name, never under the name the
// catalogue holds, so a damaged catalogue cannot point the program at any
// other file.
std::string resultFileNameOf(int slot);

// Slot n's record in its initial state: "N", the file name, two blank
// strings and a count of 0 (bytes 0, 0, 32).
std::string initialCatalogueRecord(int slot);

struct FreeSlot {
  int slot = 0;            // 1 to 8
  std::string storedName;  // the 12 fileName bytes as the catalogue holds them
};

class ResultCatalogue {
 public:
  explicit ResultCatalogue(Storage& storage, std::string name = std::string(kCatalogueName));

  // Opens the catalogue.  A missing file, or one with fewer than eight whole
  // records, is first completed with records in their initial state; the
  // records already there are kept as they are.
  void open();
  void close();
  // Writes out what is still held back (see RecordFile::enableWriteBehind).
  void flush() { file_.flush(); }
  RecordFile& file() { return file_; }
  const FieldLayout& fields() const { return fields_; }

  // The first slot whose flag, upper-cased, is "N"; the slot's record stays
  // in the buffer.  None when all eight are in use.
  std::optional<FreeSlot> findFreeSlot();

  // Rewrites the record in the buffer as slot `slot` holding a search: the
  // two search strings (padded or cut to 25), the count; the fileName bytes
  // stay as they were read.  The flag is "Y" once the slot holds an entry;
  // with a count of 0 (a search that kept nothing after a failure) it is
  // "N", so the next search takes the slot again.
  void recordSearch(int slot, std::string_view string1, std::string_view string2, int16_t count);

  // Sets every slot's flag to "N", leaving every other byte as it was.
  void freeAllSlots();

  // The fields of slot n's record (read into the buffer).
  void read(int slot);
  bool inUse() const;
  std::string string1() const;
  std::string string2() const;
  int16_t entryCount() const;

 private:
  RecordFile file_;
  std::string name_;
  FieldLayout fields_;
};

// Opens the catalogue, finds the first free slot and closes it again.
std::optional<FreeSlot> freeSlotScan(Storage& storage, std::string_view catalogueName);

}  // namespace zeph
