// The files of a combine, apart from its screen: the merge of the holding
// file into the main database, the recognition of a combine that stopped
// after its new database had taken over, the backup, the crash-safe
// replacement of the database and the recovery at start-up.
//
// The files, beside ZKRDB.DAT and its numbers ZKRDB.NUM:
//   TEMPZKDB.BAK, TEMPZKBK.NUM  the backup and its numbers while they are
//                               written; renamed over ZKRDB.BAK and
//                               ZKRDBBAK.NUM only once complete on disk;
//   TEMPZKDB.DAT, TEMPZKDB.NUM  the new database and its numbers, renamed
//                               over ZKRDB.DAT and ZKRDB.NUM.
// ZKRDBBAK.NUM holds the issue numbers the combine gave the backup's
// entries, so that the merge can be computed again from the backup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/storage.h"

namespace zeph {

inline constexpr std::string_view kBackupName = "ZKRDB.BAK";
inline constexpr std::string_view kBackupNumbersName = "ZKRDBBAK.NUM";
inline constexpr std::string_view kNewBackupName = "TEMPZKDB.BAK";
inline constexpr std::string_view kNewBackupNumbersName = "TEMPZKBK.NUM";
inline constexpr std::string_view kNewDatabaseName = "TEMPZKDB.DAT";
inline constexpr std::string_view kNewDatabaseNumbersName = "TEMPZKDB.NUM";

// The entries of the holding file as they were typed, with their issue
// numbers: the one file held in memory.
struct HeldEntries {
  std::string records;
  std::vector<int16_t> numbers;
  size_t count() const { return numbers.size(); }
  std::string_view record(size_t i) const;
};

HeldEntries readHeldEntries(Storage& storage);

// Held entries `from` to `to` (from 0, `to` not included) in the order they
// take in the database: ascending issue number, entries of equal number in
// the order they were typed.
std::vector<size_t> issueOrder(const HeldEntries& held, size_t from, size_t to);

// One entry of a merged database.
using MergeSink = std::function<void(std::string_view record, int16_t number)>;

// The merge: every record of the main database in its order (given one by
// one by `nextMain`, empty at the end, the i-th with mainNumbers[i] or 0
// past them), each held entry of `order` placed before the first main
// record with a higher issue number, after those with an equal one.
// `afterMain` is told the count of main records merged after each one.
void mergeEntries(const std::function<std::string_view()>& nextMain,
                  std::span<const int16_t> mainNumbers, const HeldEntries& held,
                  std::span<const size_t> order, const MergeSink& take,
                  const std::function<void(int64_t)>& afterMain = {});

// The issue numbers the combine gives the entries of `database`: its
// stored ones when ZKRDB.NUM holds one for every entry, else those of the
// issue codes.
std::vector<int16_t> databaseNumbers(Storage& files, std::string_view database);

// A combine stopped after its new database had taken over, but before the
// holding file was deleted, leaves a database that is, entry for entry and
// number for number, the merge of ZKRDB.BAK (with ZKRDBBAK.NUM) and the
// holding file's first entries (more may have been typed onto it since).
// Returns how many of them the database holds in that way; 0 when it is
// not exactly so.  A missing backup counts as a database that was empty.
size_t entriesAlreadyCombined(Storage& files, std::string_view database, const HeldEntries& held);

// Copies `database` (with the numbers `numbers` the combine gives its
// entries) to ZKRDB.BAK and ZKRDBBAK.NUM, through temporary names, so that
// a complete earlier backup is replaced only by a complete new one.
void makeBackup(Storage& files, std::string_view database, std::span<const int16_t> numbers);

// Writes TEMPZKDB.DAT and TEMPZKDB.NUM, the merge of `database` (its
// entries numbered `numbers`) and the held entries of `order`, with the
// permissions of the files they replace, and forces them to disk.
// Returns the number of entries written.
int64_t writeNewDatabase(Storage& files, std::string_view database,
                         std::span<const int16_t> numbers, const HeldEntries& held,
                         std::span<const size_t> order,
                         const std::function<void(int64_t)>& afterMain = {});

// Removes the files a combine writes under temporary names, as far as it
// can; for a combine that failed before its new database took over.
void removeCombineFiles(Storage& files) noexcept;

// The new database takes the place of the old one, then its numbers, and
// the holding file goes.  A failure after the database was switched says
// so in its message.
void replaceDatabase(Storage& files, std::string_view database);

// The holding file and its numbers go, for good.
void removeHoldingFile(Storage& files);

// At start-up: finishes what a stopped combine left, so that ZKRDB.DAT and
// ZKRDB.NUM belong together.  Numbers TEMPZKDB.NUM left without
// TEMPZKDB.DAT, one for each entry of the database, are those of the new
// database that took over: they take the place of ZKRDB.NUM.  Whatever
// else a combine left under its temporary names is removed.
void finishStoppedCombine(Storage& files, std::string_view database);

}  // namespace zeph
