// Combine new data: the entries of the holding file TEMPZK.DAT are merged
// into the main database in ascending issue number, through a new file, so
// that the main database is at every moment either the complete old one or
// the complete new one.
//
// The steps, in this order:
//   1. the old database is copied to ZKRDB.BAK and the copy forced to disk;
//   2. TEMPZKDB.DAT is written with every entry of both files, and its
//      numbers file TEMPZKDB.NUM whole, and both are forced to disk;
//   3. TEMPZKDB.DAT is renamed over ZKRDB.DAT in one step (the moment the
//      new database takes over), then TEMPZKDB.NUM over ZKRDB.NUM, and the
//      directory is forced to disk;
//   4. only then are TEMPZK.DAT and TEMPZK.NUM removed.
// A combine stopped between steps 3 and 4 leaves the holding file beside a
// database that already holds its entries; the next combine recognises
// them (the database is then exactly the backup with them merged in) and
// removes the holding file instead of adding them a second time.
// The old database is only ever read.  A failure at any step ends the
// program through the common failure path with its message; whatever step
// it was, ZKRDB.DAT is complete, and the new entries are still in
// TEMPZK.DAT unless ZKRDB.DAT already holds them.

#include <algorithm>
#include <array>
#include <numeric>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "files/index_record.h"
#include "files/issue_numbers.h"
#include "files/scoped_handle.h"
#include "maintenance/maintenance.h"
#include "ui/colours.h"
#include "ui/screen_text.h"
#include "ui/standard_frame.h"

namespace zeph {
namespace {

using colour::kBlue;
using colour::kLightRed;
using colour::kWhite;
using colour::kYellow;

constexpr std::string_view kHoldingFile = "TEMPZK.DAT";
constexpr std::string_view kNewDatabase = "TEMPZKDB.DAT";
constexpr std::string_view kBackup = "ZKRDB.BAK";

// The main database is read and the new one written in runs of this many
// records (about 64 KB).
constexpr int kRunRecords = 344;

constexpr std::array<ScreenText, 2> kHeading{{
    {5, 30, kYellow, kLightRed, "   COMBINING NEW DATA   "},
    {7, 23, kYellow, kLightRed, " BE PATIENT This Function Takes Time "},
}};

constexpr std::array<ScreenText, 18> kConfirmation{{
    {8, 17, kYellow, kBlue, "                                                 "},
    {9, 17, kYellow, kBlue, "  ZEPH SEARCH is about to read the         ,     "},
    {10, 17, kYellow, kBlue, "  you have entered. It will be          with    "},
    {11, 17, kYellow, kBlue, "  your Current Database and be in Numerical     "},
    {12, 17, kYellow, kBlue, "  Order according to Year/Month. This is why the"},
    {13, 17, kYellow, kBlue, "               on Data Entry is so          .   "},
    {14, 17, kYellow, kBlue, "    A New Database will be created and the      "},
    {15, 17, kYellow, kBlue, "  New Information File will be        . Are     "},
    {16, 17, kYellow, kBlue, "  you POSITIVE we should continue ? Press       "},
    {17, 17, kYellow, kBlue, "  to Continue or choose (Q) to perhaps          "},
    {18, 17, kYellow, kBlue, "  the New Data File for Errors.                "},
    // The highlighted words, each in the gap left for it.
    {9, 52, kWhite, kBlue, "New Data"},
    {10, 48, kWhite, kBlue, "COMBINED"},
    {13, 19, kWhite, kBlue, "First Prompt"},
    {13, 52, kWhite, kBlue, "IMPORTANT"},
    {15, 48, kWhite, kBlue, "DELETED"},
    {16, 59, kWhite, kBlue, "ENTER"},
    {17, 56, kWhite, kBlue, "REVIEW"},
}};

constexpr std::string_view kChoices = "          Choices Enter or (Q)uit               ";

constexpr std::array<ScreenText, 1> kReading{{
    {10, 25, kWhite, kBlue, " Reading and Sorting Database "},
}};
constexpr std::array<ScreenText, 1> kWritten{{
    {14, 20, kYellow, kBlue, "   New Database Successfully Written "},
}};
constexpr std::array<ScreenText, 1> kCopying{{
    {15, 20, kYellow, kBlue, " Copying New Data to Permanent Database "},
}};
constexpr std::array<ScreenText, 1> kSuccessful{{
    {16, 35, kLightRed, kBlue, "  Successful  "},
}};

// Why a combine is not started.
constexpr std::array<ScreenText, 2> kNoNewData{{
    {10, 17, kYellow, kBlue, "     There is no New Data in TEMPZK.DAT.     "},
    {12, 17, kYellow, kBlue, "     Enter New Magazine Data first (5).      "},
}};
constexpr std::array<ScreenText, 3> kDatabaseIsLink{{
    {10, 17, kYellow, kBlue, "  ZKRDB.DAT is a symbolic link: the New        "},
    {11, 17, kYellow, kBlue, "  Database would replace the link, not the     "},
    {12, 17, kYellow, kBlue, "  file it points to. Nothing has been changed. "},
}};
constexpr std::array<ScreenText, 3> kAlreadyCombined{{
    {10, 17, kYellow, kBlue, "  The New Data in TEMPZK.DAT is already in the  "},
    {11, 17, kYellow, kBlue, "  Database: an earlier Combine stopped before   "},
    {12, 17, kYellow, kBlue, "  it could delete TEMPZK.DAT. It is deleted now."},
}};
constexpr std::array<ScreenText, 3> kTooLarge{{
    {10, 17, kYellow, kBlue, "  The Combined Database would hold more than   "},
    {11, 17, kYellow, kBlue, "  32767 Entries, more than ZEPH SEARCH can     "},
    {12, 17, kYellow, kBlue, "  handle. Nothing has been changed.            "},
}};

// The progress marks: a "*" on row 11 after every 50th record of the main
// database, from column 25 to 54, the row wiped after the mark at 54.
class ProgressMarks {
 public:
  explicit ProgressMarks(TextConsole& con) : con_(con) {}
  void afterRecord(int64_t record) {
    if (record != nextMark_) return;
    nextMark_ += kEvery;
    con_.locate(kRow, column_);
    con_.printText("*");
    // Shown at once, so that the user sees the work go on.
    con_.present();
    if (column_ == kLastColumn) {
      con_.locate(kRow, kFirstColumn);
      con_.printText(std::string(kLastColumn - kFirstColumn + 1, ' '));
      column_ = kFirstColumn;
    } else {
      ++column_;
    }
  }

 private:
  static constexpr int kEvery = 50;
  static constexpr int kRow = 11;
  static constexpr int kFirstColumn = 25;
  static constexpr int kLastColumn = 54;
  TextConsole& con_;
  int64_t nextMark_ = kEvery;
  int column_ = kFirstColumn;
};

// The whole records of a file of entries, one after another, read in runs
// through a handle that may only read.
class RecordStream {
 public:
  RecordStream(Storage& storage, std::string_view name)
      : storage_(storage), file_(storage, storage.openRead(name)) {
    records_ = static_cast<int64_t>(storage.size(file_.get()) / kIndexRecordLength);
  }
  int64_t records() const { return records_; }
  // The next record, valid until the next call; empty once all have been
  // read.
  std::string_view next() {
    if (at_ >= run_.size() && !readRun()) return {};
    const std::string_view record = std::string_view(run_).substr(at_, kIndexRecordLength);
    at_ += kIndexRecordLength;
    return record;
  }
  void close() { file_.close(); }

 private:
  bool readRun() {
    const int64_t count = std::min<int64_t>(kRunRecords, records_ - read_);
    if (count <= 0) return false;
    run_.resize(static_cast<size_t>(count) * kIndexRecordLength);
    const size_t got = storage_.read(file_.get(), static_cast<uint64_t>(read_) * kIndexRecordLength,
                                     run_.data(), run_.size());
    // A file that has grown shorter meanwhile ends where its whole records
    // end.
    run_.resize(got - got % kIndexRecordLength);
    read_ += static_cast<int64_t>(run_.size() / kIndexRecordLength);
    if (run_.size() < static_cast<size_t>(count) * kIndexRecordLength) records_ = read_;
    at_ = 0;
    return !run_.empty();
  }
  Storage& storage_;
  ScopedHandle file_;
  int64_t records_ = 0;
  int64_t read_ = 0;
  std::string run_;
  size_t at_ = 0;
};

// A new file written from its start in large pieces, then forced to disk.
// It is made with createEmpty, which never goes through a symbolic link.
class NewFileWriter {
 public:
  NewFileWriter(Storage& storage, std::string_view name)
      : storage_(storage), file_(storage, (storage.createEmpty(name), storage.open(name))) {}
  void append(std::string_view bytes) {
    pending_.append(bytes);
    if (pending_.size() >= kPiece) writePending();
  }
  // Writes what is left.
  void complete() { writePending(); }
  // Forces the file to disk and closes it.
  void syncAndClose() {
    storage_.sync(file_.get());
    file_.close();
  }

 private:
  static constexpr size_t kPiece = static_cast<size_t>(kRunRecords) * kIndexRecordLength;
  void writePending() {
    if (pending_.empty()) return;
    storage_.write(file_.get(), offset_, pending_.data(), pending_.size());
    offset_ += pending_.size();
    pending_.clear();
  }
  Storage& storage_;
  ScopedHandle file_;
  uint64_t offset_ = 0;
  std::string pending_;
};

// Whole records of a file of entries; a missing file has none.
int64_t entriesIn(Storage& storage, std::string_view name) {
  if (!storage.exists(name)) return 0;
  ScopedHandle file(storage, storage.openRead(name));
  const auto records = static_cast<int64_t>(storage.size(file.get()) / kIndexRecordLength);
  file.close();
  return records;
}

// The entries of the holding file as they were typed, with their issue
// numbers: the one file held in memory.
struct HeldEntries {
  std::string records;
  std::vector<int16_t> numbers;
  size_t count() const { return numbers.size(); }
  std::string_view record(size_t i) const {
    return std::string_view(records).substr(i * kIndexRecordLength, kIndexRecordLength);
  }
};

HeldEntries readHeldEntries(Storage& storage) {
  HeldEntries held;
  RecordStream stream(storage, kHoldingFile);
  held.records.reserve(static_cast<size_t>(stream.records()) * kIndexRecordLength);
  for (std::string_view record = stream.next(); !record.empty(); record = stream.next())
    held.records.append(record);
  stream.close();
  held.numbers = readIssueNumbers(storage, kHoldingFile, StoredNumbers::Prefix);
  // The numbers of the records read, should the file have changed between.
  held.numbers.resize(held.records.size() / kIndexRecordLength);
  return held;
}

// Held entries `from` to `to` (from 0, `to` not included) in the order they
// take in the database: ascending issue number, entries of equal number in
// the order they were typed.
std::vector<size_t> issueOrder(const HeldEntries& held, size_t from, size_t to) {
  std::vector<size_t> order(to - from);
  std::iota(order.begin(), order.end(), from);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return held.numbers[a] < held.numbers[b]; });
  return order;
}

// A combine stopped after its new database had taken over, but before the
// holding file was deleted, leaves a database that is exactly the backup
// with the first entries of the holding file merged in (the holding file
// may have had more entries typed onto it since).  Returns how many of the
// holding file's first entries the database holds in that way; 0 when it is
// not so.
size_t entriesAlreadyCombined(Storage& files, std::string_view database, const HeldEntries& held) {
  if (!files.exists(kBackup) || !files.exists(database)) return 0;
  RecordStream current(files, database);
  RecordStream backup(files, kBackup);
  const int64_t added = current.records() - backup.records();
  if (added <= 0 || added > static_cast<int64_t>(held.count())) return 0;
  const std::vector<size_t> order = issueOrder(held, 0, static_cast<size_t>(added));
  size_t next = 0;
  std::string_view old = backup.next();
  for (std::string_view record = current.next(); !record.empty(); record = current.next()) {
    if (!old.empty() && record == old) {
      old = backup.next();
    } else if (next < order.size() && record == held.record(order[next])) {
      ++next;
    } else {
      return 0;
    }
  }
  const bool merged = old.empty() && next == order.size();
  current.close();
  backup.close();
  return merged ? static_cast<size_t>(added) : 0;
}

// Writes TEMPZKDB.DAT and TEMPZKDB.NUM: every entry of the main database in
// its order, each new entry (taken in `order`) placed before the first entry
// of the main database with a higher issue number, after those with an
// equal one.  Both files are on disk when this returns.  Returns the number
// of entries written.
int64_t writeNewDatabase(Program& program, const HeldEntries& held,
                         const std::vector<size_t>& order) {
  Storage& files = program.files;
  const std::string& database = program.state.databaseName;
  std::vector<int16_t> numbers;  // of the new database, in its order
  NewFileWriter out(files, kNewDatabase);
  size_t next = 0;  // the next new entry in order
  auto writeNew = [&](size_t i) {
    out.append(held.record(i));
    numbers.push_back(held.numbers[i]);
  };

  if (files.exists(database)) {
    const std::vector<int16_t> mainNumbers =
        readIssueNumbers(files, database, StoredNumbers::Whole);
    ProgressMarks marks(program.con);
    RecordStream stream(files, database);
    int64_t read = 0;
    for (std::string_view record = stream.next(); !record.empty(); record = stream.next()) {
      const auto at = static_cast<size_t>(read);
      const int16_t number = at < mainNumbers.size() ? mainNumbers[at] : int16_t{0};
      while (next < order.size() && held.numbers[order[next]] < number) writeNew(order[next++]);
      out.append(record);
      numbers.push_back(number);
      marks.afterRecord(++read);
    }
    stream.close();
  }
  while (next < order.size()) writeNew(order[next++]);
  out.complete();

  NewFileWriter numberFile(files, issueNumberFileName(kNewDatabase));
  std::string bytes;
  bytes.reserve(numbers.size() * 2);
  for (int16_t n : numbers) bytes += encodeInt(n);
  numberFile.append(bytes);
  numberFile.complete();
  // Both are written before either is forced to disk, so that the disk
  // takes them in one go.
  out.syncAndClose();
  numberFile.syncAndClose();
  return static_cast<int64_t>(numbers.size());
}

// The holding file and its numbers go, for good.
void removeHoldingFile(Storage& files) {
  const std::string holdingNumbers = issueNumberFileName(kHoldingFile);
  files.remove(kHoldingFile);
  if (files.exists(holdingNumbers) || files.isSymlink(holdingNumbers)) files.remove(holdingNumbers);
  files.syncDirectory();
}

// The new database takes the place of the old one, and the holding file
// goes.
void replaceDatabase(Program& program) {
  Storage& files = program.files;
  const std::string& database = program.state.databaseName;
  // The backup and the new files are in the directory on disk before the
  // rename that makes the new database the database.
  files.syncDirectory();
  files.rename(kNewDatabase, database);
  // Should the program stop between these two renames, ZKRDB.NUM still
  // holds the numbers of the old database: their count no longer matches
  // the database, so they are not used, and its entries take the numbers of
  // their issue codes.
  files.rename(issueNumberFileName(kNewDatabase), issueNumberFileName(database));
  files.syncDirectory();
  // Only now that the new database is in place on disk does the holding
  // file go.  Should the program stop before it has gone, the next combine
  // finds its entries in the database (entriesAlreadyCombined) and does not
  // add them twice.
  removeHoldingFile(files);
}

// Polls, without showing any key, until Enter.
void waitForEnter(TextConsole& con) {
  while (con.pollKey() != keys::kEnter) {
  }
}

// A screen that tells why no combine runs, and back to the main menu.
ScreenId explain(Program& program, std::span<const ScreenText> reason, bool fault) {
  TextConsole& con = program.con;
  drawStandardFrame(con);
  drawTexts(con, std::span(kHeading).first(1));
  drawTexts(con, reason);
  if (fault) con.beep();
  con.locate(19, 25);
  con.setColour(kYellow, kBlue);
  con.printText(" Hit Enter to Return to Main Menu ");
  waitForEnter(con);
  program.state.contextCode = Context::None;
  return ScreenId::MainMenu;
}

// The confirmation screen; true when the user chose to go on.
bool confirmed(TextConsole& con) {
  drawStandardFrame(con);
  drawTexts(con, kHeading);
  drawTexts(con, kConfirmation);
  con.setColour(kYellow, kBlue);
  Key held;
  for (;;) {
    con.locate(19, 18);
    con.printZone(kChoices);
    con.printLine(held);
    held = con.pollKey();
    if (held == keys::kEnter) return true;
    if (held.size() == 1 && upperAscii(held[0]) == 'Q') return false;
  }
}

}  // namespace

ScreenId combineScreen(Program& program) {
  TextConsole& con = program.con;
  Storage& files = program.files;
  ProgramState& state = program.state;

  // Whatever would keep the combine from running to its end is found out
  // before anything is changed.  A database that is a symbolic link would be
  // replaced by the new file, leaving what it points at behind unchanged.
  if (files.isSymlink(state.databaseName)) return explain(program, kDatabaseIsLink, true);
  const int64_t heldCount = entriesIn(files, kHoldingFile);
  if (heldCount == 0) {
    // Numbers without their holding file are what a combine stopped between
    // its last two removals leaves: that removal is finished.
    const std::string heldNumbers = issueNumberFileName(kHoldingFile);
    if (!files.exists(kHoldingFile) && !files.isSymlink(kHoldingFile) &&
        files.exists(heldNumbers)) {
      files.remove(heldNumbers);
      files.syncDirectory();
    }
    return explain(program, kNoNewData, false);
  }
  if (heldCount > kMaxEntries) return explain(program, kTooLarge, true);

  const HeldEntries held = readHeldEntries(files);
  const size_t done = entriesAlreadyCombined(files, state.databaseName, held);
  if (done == held.count()) {
    // An earlier combine got as far as the new database: it is finished.
    removeHoldingFile(files);
    return explain(program, kAlreadyCombined, false);
  }
  const std::vector<size_t> order = issueOrder(held, done, held.count());
  if (entriesIn(files, state.databaseName) + static_cast<int64_t>(order.size()) > kMaxEntries)
    return explain(program, kTooLarge, true);

  const bool goOn = confirmed(con);
  state.contextCode = Context::None;
  if (!goOn) return ScreenId::MainMenu;

  drawStandardFrame(con);
  drawTexts(con, kHeading);
  con.setColour(kYellow, kBlue);
  if (files.exists(state.databaseName)) files.copy(state.databaseName, kBackup);
  drawTexts(con, kReading);
  con.setColour(kYellow, kBlue);

  const int64_t total = writeNewDatabase(program, held, order);

  con.pause(2);
  drawTexts(con, kWritten);
  files.closeAll();
  con.pause(2);

  drawTexts(con, kCopying);
  replaceDatabase(program);
  con.pause(2);

  drawTexts(con, kSuccessful);
  con.setColour(kYellow, kBlue);
  con.locate(17, 25);
  con.printText(" Database Contains :");
  con.printNumber(static_cast<int16_t>(total));
  con.printLine(" Entries ");
  con.locate(19, 25);
  con.printText(" Hit Enter to Return to Main Menu ");
  con.printLine(" ");  // the held key: the blank Enter left
  waitForEnter(con);
  state.contextCode = Context::None;
  files.closeAll();
  return ScreenId::MainMenu;
}

}  // namespace zeph
