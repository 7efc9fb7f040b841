// The combine: the merge of the holding file into the main database in
// issue order, the backup, the crash-safe replacement of the database and
// the finishing of a combine that stopped after its new database had taken
// over.  The steps, in this order:
//   1. the old database is copied to ZKRDB.BAK (with the numbers its
//      entries take in ZKRDBBAK.NUM), through temporary names;
//   2. TEMPZKDB.DAT is written with every entry of both files, and its
//      numbers file TEMPZKDB.NUM whole, both with the permissions of the
//      files they replace, and both are forced to disk;
//   3. TEMPZKDB.DAT is renamed over ZKRDB.DAT in one step (the moment the
//      new database takes over), and the directory is forced to disk;
//   4. TEMPZK.DAT and TEMPZK.NUM are removed, and the directory forced to
//      disk;
//   5. only then is TEMPZKDB.NUM renamed over ZKRDB.NUM.
// A failure before step 3 removes what the combine wrote; ZKRDB.DAT is the
// old database and the new entries are still in TEMPZK.DAT.  From step 3
// until step 5, TEMPZKDB.NUM without TEMPZKDB.DAT is the sign that the
// holding file beside the database, if it is still there, is in it: the
// next start (and anything that adds to the holding file before it) removes
// the holding file and puts the numbers in place.  So which entries are in
// the database is never guessed from what they hold: entries typed again
// after a combine, even the same ones, are new entries.
//
// The files, beside ZKRDB.DAT and its numbers ZKRDB.NUM:
//   TEMPZKDB.BAK, TEMPZKBK.NUM  the backup and its numbers while they are
//                               written; renamed over ZKRDB.BAK and
//                               ZKRDBBAK.NUM only once complete on disk;
//   TEMPZKDB.DAT, TEMPZKDB.NUM  the new database and its numbers, renamed
//                               over ZKRDB.DAT and ZKRDB.NUM.
// ZKRDBBAK.NUM holds the issue numbers the combine gave the backup's
// entries, so that the backup can take the database's place with them.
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

// The held entries (by their index, from 0) in the order they take in the
// database: ascending issue number, entries of equal number in the order
// they were typed.
std::vector<size_t> issueOrder(const HeldEntries& held);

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

// The new database takes the place of the old one, the holding file goes,
// and then the numbers of the new database take their place.  A failure
// after the database was switched says so in its message.
void replaceDatabase(Storage& files, std::string_view database);

// What a combine stopped after its switch left (TEMPZKDB.NUM without
// TEMPZKDB.DAT, one number for each entry of the database) is finished: the
// holding file, all of whose entries are in the database, is removed (then
// its numbers), and only then do the numbers take the place of ZKRDB.NUM.
// Returns true when a holding file was removed.  Numbers of another count
// are left alone.  Whatever adds to the holding file calls it first, so
// that no entry is ever added to a holding file already combined.
bool finishSwitchedCombine(Storage& files, std::string_view database);

// At start-up: finishes what a stopped combine left, so that ZKRDB.DAT and
// ZKRDB.NUM belong together and the holding file holds only entries that
// are not in the database: a combine stopped after its switch is finished
// (finishSwitchedCombine), and whatever else a combine left under its
// temporary names is removed.
void finishStoppedCombine(Storage& files, std::string_view database);

// What the files say before a combine starts, in the order it is found out.
enum class CombineCheck {
  Ready,
  // The database is a symbolic link: the new database would replace the
  // link, leaving what it points at unchanged.
  DatabaseIsLink,
  // The holding file holds no whole entry.
  NoNewData,
  // The holding file, or the database with it, would hold more than
  // kMaxEntries entries.
  TooLarge,
  // An earlier combine stopped after its new database had taken over, and
  // before it removed the holding file: the holding file has been removed
  // now, and nothing is left to do.
  AlreadyCombined,
};

// A combine as it will run: the held entries, and the order in which they
// are merged (issue order).
struct CombinePlan {
  CombineCheck check = CombineCheck::Ready;
  HeldEntries held;
  std::vector<size_t> order;
};

// Finds out, before anything is changed, whatever would keep the combine
// from running to its end, and finishes what an earlier one left undone
// (numbers left without their holding file, a combine stopped after its
// switch: see finishSwitchedCombine).  A database the user may not change
// fails (it is not replaced by one that may be).
CombinePlan planCombine(Storage& files, std::string_view database);

// What a running combine tells the one who watches it.
class CombineProgress {
 public:
  virtual ~CombineProgress() = default;
  // The backup is made; the merge begins.
  virtual void merging() {}
  // After each record of the database merged, with the count so far.
  virtual void afterMainRecord(int64_t /*merged*/) {}
  // The new database is written and on disk.
  virtual void written() {}
  // The new database is about to take the place of the old one.
  virtual void replacing() {}
};

// Runs a combine planned Ready: the backup, the new database, the
// replacement.  Returns the number of entries of the new database.  A
// failure before the new database took over removes what the combine
// wrote, so that a full disk is given its room back; one after it says
// that the new database is in place.
int64_t runCombine(Storage& files, std::string_view database, const CombinePlan& plan,
                   CombineProgress& progress);

}  // namespace zeph
