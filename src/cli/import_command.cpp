// zephsearch import FILE.csv: the rows of a CSV file (UTF-8, a header row
// naming the columns issue_code, title, author, line1, line2 and, when it
// is there, issue_number) are added to the end of the holding file
// TEMPZK.DAT, each with its issue number in TEMPZK.NUM, as data entry adds
// typed entries, so that the combine merges them into the database in issue
// order.
//
// All or nothing: every row is read and checked before anything is
// written, and any bad row (a field too long for its width, a character
// code page 437 lacks, a missing number, ...) is reported with its line and
// nothing is written.  The file is read as a stream: a row longer than any
// entry's can be, or one more than the holding file can take, ends the
// reading at once.  Should writing fail part-way (a full disk, the file-size
// limit) or a signal ask the command to stop, the holding file and its
// numbers are cut back to what they were before.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.h"
#include "base/failure.h"
#include "cli/cli.h"
#include "cli/command_support.h"
#include "cli/csv_reader.h"
#include "cli/signal_hold.h"
#include "files/directory_lock.h"
#include "files/scoped_handle.h"
#include "index/index_record.h"
#include "index/issue_numbers.h"

namespace zeph::cli {

namespace {

// The columns of the file, in the order of the entry's fields, then the
// issue number.
constexpr int kNumberColumn = kIndexFieldCount;
constexpr int kColumns = kIndexFieldCount + 1;
constexpr std::array<std::string_view, kColumns> kColumnNames{
    "issue_code", "title", "author", "line1", "line2", "issue_number"};
constexpr std::array<size_t, kIndexFieldCount> kFieldWidths{10, 30, 30, 80, 40};
constexpr std::array<size_t, kIndexFieldCount> kFieldOffsets{0, 10, 40, 70, 150};
static_assert(kFieldOffsets[4] + kFieldWidths[4] == kIndexRecordLength);

// Problems told one by one; past this many only their number is.
constexpr int64_t kShownProblems = 20;
// The file is read, and the holding file written, in pieces of about 64 KB.
constexpr size_t kReadPiece = 64 * 1024;
constexpr size_t kWritePiece = size_t{344} * kIndexRecordLength;

// More rows than the holding file can still take: the reading ends there.
struct TooManyRows {};
// A signal asked the command to stop while it wrote.
struct Stopped {
  int signal;
};

std::string inQuotes(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

std::string codePoint(char32_t ch) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
  return text;
}

bool isControl(char32_t ch) {
  return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F);
}

// The UTF-8 text as code page 437 bytes; on a fault, `why` says what is
// wrong (after the column's name).
std::optional<std::string> toCp437(std::string_view text, std::string& why) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t from = at;
    const std::optional<char32_t> ch = nextUtf8(text, at);
    if (!ch) {
      why = "is not valid UTF-8";
      return std::nullopt;
    }
    if (*ch == '\n' || *ch == '\r') {
      why = "holds a line break";
      return std::nullopt;
    }
    if (isControl(*ch)) {
      why = "holds the control character " + codePoint(*ch);
      return std::nullopt;
    }
    const int byte = unicodeToCp437(*ch);
    if (byte < 0) {
      why = "holds " + inQuotes(text.substr(from, at - from)) + " (" + codePoint(*ch) +
            "), which code page 437 does not have";
      return std::nullopt;
    }
    bytes += static_cast<char>(byte);
  }
  return bytes;
}

// An issue number as written: decimal digits with an optional sign, within
// the 16 bits the numbers file keeps (the range data entry takes).
std::optional<int16_t> toIssueNumber(std::string_view text, std::string& why) {
  size_t at = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  const bool negative = at == 1 && text[0] == '-';
  if (at == text.size()) {
    why = inQuotes(text) + " is not a whole number";
    return std::nullopt;
  }
  int64_t value = 0;
  for (; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') {
      why = inQuotes(text) + " is not a whole number";
      return std::nullopt;
    }
    value = std::min<int64_t>(value * 10 + (text[at] - '0'), 100000);
  }
  if (negative) value = -value;
  if (value < INT16_MIN || value > INT16_MAX) {
    why = inQuotes(text) + " is out of range (-32768 to 32767)";
    return std::nullopt;
  }
  return static_cast<int16_t>(value);
}

// The rows of the file, checked and made into records as they are read;
// what is wrong with any of them is kept to be told.
class RowChecker {
 public:
  // `held`: the entries the holding file holds already.
  RowChecker(std::string fileName, int64_t held) : fileName_(std::move(fileName)), held_(held) {
    columnOf_.fill(-1);
  }

  void take(const CsvRecord& record) {
    if (!headerRead_) {
      headerRead_ = true;
      readHeader(record);
    } else if (!headerBad_) {
      checkRow(record);
    }
  }

  void problem(int64_t line, const std::string& what) {
    if (problems_ < kShownProblems)
      messages_.push_back(fileName_ + ":" + std::to_string(line) + ": " + what);
    ++problems_;
  }

  bool headerRead() const { return headerRead_; }
  bool faulty() const { return problems_ > 0; }
  int64_t rows() const { return rows_; }
  int64_t problems() const { return problems_; }
  const std::vector<std::string>& messages() const { return messages_; }
  const std::string& records() const { return records_; }
  // Each row's number; none for a row that takes the number of the entry
  // before it (an empty issue code and no issue_number).
  const std::vector<std::optional<int16_t>>& numbers() const { return numbers_; }

 private:
  void readHeader(const CsvRecord& header) {
    fieldCount_ = header.fields.size();
    for (size_t i = 0; i < header.fields.size(); ++i) {
      const std::string& name = header.fields[i];
      const auto known =
          std::find_if(kColumnNames.begin(), kColumnNames.end(),
                       [&](std::string_view n) { return upperAscii(n) == upperAscii(name); });
      if (known == kColumnNames.end()) {
        headerProblem(header.line, "unknown column " + inQuotes(name) +
                                       " (the columns are issue_code, title, author, line1, "
                                       "line2 and, if wanted, issue_number)");
        continue;
      }
      int& column = columnOf_[static_cast<size_t>(known - kColumnNames.begin())];
      if (column >= 0)
        headerProblem(header.line, "column " + inQuotes(*known) + " is named twice");
      else
        column = static_cast<int>(i);
    }
    for (int c = 0; c < kIndexFieldCount; ++c)
      if (columnOf_[static_cast<size_t>(c)] < 0)
        headerProblem(header.line, "the header names no column " +
                                       inQuotes(kColumnNames[static_cast<size_t>(c)]));
  }

  void headerProblem(int64_t line, const std::string& what) {
    headerBad_ = true;
    problem(line, what);
  }

  void checkRow(const CsvRecord& row) {
    ++rows_;
    if (held_ + rows_ > kMaxEntries) {
      problem(row.line, "one row more than " + std::string(kHoldingFileName) +
                            " can take: it holds " + std::to_string(held_) +
                            (held_ == 1 ? " entry" : " entries") + ", and " +
                            std::to_string(kMaxEntries) +
                            " at most; combine it into the database first, or import fewer; "
                            "the file is not read further");
      throw TooManyRows{};
    }
    const int64_t before = problems_;
    if (row.fields.size() != fieldCount_) {
      problem(row.line, std::string(row.fields.size() < fieldCount_ ? "too few" : "too many") +
                            " fields: " + std::to_string(row.fields.size()) +
                            ", where the header has " + std::to_string(fieldCount_));
      return;
    }
    std::string record(kIndexRecordLength, ' ');
    std::string code;
    for (int f = 0; f < kIndexFieldCount; ++f) {
      const auto field = static_cast<size_t>(f);
      const std::string& text = row.fields[static_cast<size_t>(columnOf_[field])];
      const std::string_view name = kColumnNames[field];
      std::string why;
      const std::optional<std::string> bytes = toCp437(text, why);
      if (!bytes) {
        problem(row.line, std::string(name) + " " + why);
      } else if (bytes->size() > kFieldWidths[field]) {
        problem(row.line, std::string(name) + " is " + std::to_string(bytes->size()) +
                              " characters long, more than the " +
                              std::to_string(kFieldWidths[field]) + " its field holds");
      } else {
        record.replace(kFieldOffsets[field], bytes->size(), *bytes);
        if (f == kIssueCode) code = *bytes;
      }
    }
    // An empty issue code is stored blank, as data entry stores one left
    // blank; without an issue_number it takes the number of the entry
    // before, as a stored entry whose code names no issue does.
    const std::string& issueCode = row.fields[static_cast<size_t>(columnOf_[kIssueCode])];
    bool numbered = true;
    std::optional<int16_t> number;
    const int numberColumn = columnOf_[kNumberColumn];
    const std::string numberText =
        numberColumn < 0 ? std::string() : row.fields[static_cast<size_t>(numberColumn)];
    if (!numberText.empty()) {
      std::string why;
      number = toIssueNumber(numberText, why);
      if (!number) problem(row.line, "issue_number " + why);
    } else if (issueCode.empty()) {
      numbered = false;
    } else if (!code.empty()) {
      number = issueNumberFromCode(code);
      if (!number)
        problem(row.line, "the issue code " + inQuotes(issueCode) +
                              " names no year and month (such as 95Feb), and no issue_number "
                              "is given");
    }

    if (problems_ == before && (number || !numbered)) {
      records_ += record;
      numbers_.push_back(number);
    }
  }

  std::string fileName_;
  int64_t held_;
  bool headerRead_ = false;
  bool headerBad_ = false;
  size_t fieldCount_ = 0;
  std::array<int, kColumns> columnOf_{};
  int64_t rows_ = 0;
  int64_t problems_ = 0;
  std::vector<std::string> messages_;
  std::string records_;
  std::vector<std::optional<int16_t>> numbers_;
};

std::string describe(CsvReader::Fault fault) {
  switch (fault) {
    case CsvReader::Fault::BadQuote:
      return "a quote where none can stand (a field with a quote in it is quoted whole, each "
             "of its quotes doubled, and nothing but a comma or the line end follows the "
             "closing quote); the file is not read further";
    case CsvReader::Fault::Unterminated:
      return "a quoted field is never closed: the file ends inside it";
    case CsvReader::Fault::TooLong:
      return "a row of more than " + std::to_string(kLongestImportRow) +
             " bytes, longer than any entry's can be; the file is not read further";
    default:
      return "the file is too large to be read";
  }
}

// What was read of a file that changed while it was read.
struct Changed {
  uint64_t opened;  // its size when it was opened
  uint64_t read;    // the bytes read up to its end
};

// Reads and checks the whole file, through `files` under `name`.  A regular
// file is read to the end it had when it was opened: one that is longer or
// shorter than that by then (written or cut meanwhile) throws Changed.
// Other files (a pipe) are read to their end.
void readFile(Storage& files, const std::string& name, RowChecker& checker) {
  const bool regular = files.isRegularFile(name);
  ScopedHandle file(files, files.openRead(name));
  const uint64_t opened = files.size(file.get());
  CsvReader reader([&](CsvRecord& record) { checker.take(record); }, kLongestImportRow);
  std::string piece(kReadPiece, '\0');
  uint64_t at = 0;
  bool good = true;
  try {
    while (good) {
      const size_t got = files.read(file.get(), at, piece.data(), piece.size());
      if (got == 0) break;
      at += got;
      good = reader.feed(std::string_view(piece.data(), got));
    }
    if (good && regular && (at != opened || files.size(file.get()) != opened))
      throw Changed{opened, at};
    if (good) reader.finish();
  } catch (const TooManyRows&) {
    // said as the problem of its row
  }
  file.close();
  if (reader.fault() == CsvReader::Fault::None) return;
  const std::string what = describe(reader.fault());
  checker.problem(reader.faultLine(),
                  checker.headerRead() ? what : "the header row is faulty: " + what);
}

// A file of the holding file's pair as it was before the import: the
// import writes from `from` on, over `tail`.
struct FileBefore {
  std::string name;
  bool existed = false;
  uint64_t size = 0;
  uint64_t from = 0;
  std::string tail;
};

// `from` is told the size of the file (0 when it is missing).
FileBefore lookAt(Storage& files, std::string name,
                  const std::function<uint64_t(uint64_t size)>& from) {
  FileBefore before;
  before.name = std::move(name);
  before.existed = files.exists(before.name);
  if (before.existed) {
    ScopedHandle file(files, files.openRead(before.name));
    before.size = files.size(file.get());
    before.from = std::min(from(before.size), before.size);
    before.tail.resize(static_cast<size_t>(before.size - before.from));
    before.tail.resize(files.read(file.get(), before.from, before.tail.data(), before.tail.size()));
    file.close();
  }
  return before;
}

// Puts a file back as it was before the import.
void putBack(Storage& files, const FileBefore& before) {
  if (before.name.empty()) return;  // never looked at: nothing was written
  if (!before.existed) {
    if (files.exists(before.name)) files.remove(before.name);
    return;
  }
  ScopedHandle file(files, files.open(before.name));
  std::string now(before.tail.size(), '\0');
  if (files.size(file.get()) == before.size &&
      files.read(file.get(), before.from, now.data(), now.size()) == now.size() &&
      now == before.tail) {
    file.close();  // never changed: a file that may only be read stays untouched
    return;
  }
  if (!before.tail.empty())
    files.write(file.get(), before.from, before.tail.data(), before.tail.size());
  files.truncate(file.get(), before.size);
  files.sync(file.get());
  file.close();
}

std::string numberBytes(const std::vector<int16_t>& numbers, size_t from) {
  if (from >= numbers.size()) return {};
  std::string bytes;
  bytes.reserve((numbers.size() - from) * 2);
  for (size_t i = from; i < numbers.size(); ++i) bytes += encodeInt(numbers[i]);
  return bytes;
}

// The imported rows after the whole records of the holding file, and the
// numbers file made what data entry would have made of it by adding them
// one at a time: the stored numbers kept, the records without one given
// their derived numbers, the new numbers after them, and nothing beyond.
// The numbers go first, and are on disk before the records are written, so
// that every whole record is beside its own number at every moment.
// `stage` tells what was being done when a failure is thrown; a signal
// caught by `hold` meanwhile throws Stopped after the step it came in.
void append(Storage& files, const FileBefore& data, const FileBefore& numbers,
            const std::string& newNumbers, const std::string& records, std::string& stage,
            const SignalHold& hold) {
  const auto checkSignal = [&] {
    if (hold.caught() != 0) throw Stopped{hold.caught()};
  };
  stage = "writing " + numbers.name;
  checkSignal();
  if (!numbers.existed) files.createEmpty(numbers.name);  // never through a link
  ScopedHandle numberFile(files, files.open(numbers.name));
  files.write(numberFile.get(), numbers.from, newNumbers.data(), newNumbers.size());
  checkSignal();
  const uint64_t numbersEnd = numbers.from + newNumbers.size();
  if (files.size(numberFile.get()) > numbersEnd) files.truncate(numberFile.get(), numbersEnd);
  files.sync(numberFile.get());
  numberFile.close();
  checkSignal();

  stage = "writing " + data.name;
  ScopedHandle dataFile(files, files.open(data.name));
  for (size_t at = 0; at < records.size(); at += kWritePiece) {
    const size_t size = std::min(kWritePiece, records.size() - at);
    files.write(dataFile.get(), data.from + at, records.data() + at, size);
    checkSignal();
  }
  files.sync(dataFile.get());
  dataFile.close();
  checkSignal();
}

std::string entries(int64_t n) {
  return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

// The file, when it is named with a directory, is read through a storage
// on that directory; a plain name is a file of the data directory.
struct CsvSource {
  std::optional<PosixStorage> own;
  Storage* files = nullptr;
  std::string name;
};

void locate(const std::string& path, Storage& dataFiles, CsvSource& source) {
  if (path.find('/') == std::string::npos) {
    source.files = &dataFiles;
    source.name = path;
    return;
  }
  const std::filesystem::path p(path);
  source.own.emplace(p.parent_path().string());
  source.files = &*source.own;
  source.name = p.filename().string();
}

// Reads and checks the whole file; false (what is wrong said) when it
// cannot be imported.
bool readAndCheck(CommandContext& context, const CommandLine& line, const std::string& path,
                  RowChecker& checker) {
  try {
    CsvSource source;
    locate(path, context.files, source);
    readFile(*source.files, source.name, checker);
  } catch (const Failure& failure) {
    line.error(context.err, "cannot read '" + path + "': " + failure.what());
    return false;
  } catch (const Changed& changed) {
    line.error(context.err, "'" + path + "' changed while it was read: it was " +
                                std::to_string(changed.opened) + " bytes long when opened, and " +
                                std::to_string(changed.read) +
                                " bytes were read to its end; nothing was imported");
    return false;
  }
  if (!checker.headerRead() && !checker.faulty()) {
    line.error(context.err, "'" + path + "' is empty: it has no header row");
    return false;
  }
  if (!checker.faulty()) return true;
  for (const std::string& message : checker.messages()) context.err << message << "\n";
  if (checker.problems() > kShownProblems)
    context.err << path << ": " << checker.problems() - kShownProblems
                << " more problems not shown\n";
  line.error(context.err, "nothing was imported");
  return false;
}

// "SIGTERM".
std::string signalName(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  return abbreviation == nullptr ? "signal " + std::to_string(signal)
                                 : "SIG" + std::string(abbreviation);
}

// The status of an import that wrote nothing in the end: that of the signal
// that stopped it, when one did.
int endStatus(int stoppedBy) {
  if (stoppedBy == 0) return kError;
  setStoppingSignal(stoppedBy);
  return statusOfSignal(stoppedBy);
}

// Adds the checked rows to the holding file and their numbers beside them.
int addToHoldingFile(CommandContext& context, const CommandLine& line, const std::string& path,
                     const RowChecker& checker) {
  Storage& files = context.files;
  const std::string holding(kHoldingFileName);
  const std::string holdingNumbers = issueNumberFileName(kHoldingFileName);
  std::string stage = "reading " + holding;
  FileBefore data;
  FileBefore numbers;
  int stoppedBy = 0;
  {
    // From the first write until both files are whole again, a signal only
    // asks the import to stop: what was written is cut back first.
    const SignalHold hold;
    try {
      // The new records go after the last whole record, over a broken one.
      data = lookAt(files, holding, [](uint64_t size) { return size - size % kIndexRecordLength; });
      const auto held = static_cast<int64_t>(data.from / kIndexRecordLength);
      if (held + checker.rows() > kMaxEntries)
        return line.error(context.err, "'" + path + "' has " + entries(checker.rows()) + " and " +
                                           holding + " holds " + entries(held) +
                                           ": more than the " + std::to_string(kMaxEntries) +
                                           " it can hold; combine it into the database first, "
                                           "or import fewer; nothing was imported");
      if (checker.rows() == 0) {
        context.out << "'" << path << "' holds no entries; nothing was added to " << holding
                    << "\n";
        return kFound;
      }
      std::vector<int16_t> allNumbers = readIssueNumbers(files, holding, StoredNumbers::Prefix);
      allNumbers.resize(static_cast<size_t>(held));
      stage = "reading " + holdingNumbers;
      numbers = lookAt(files, holdingNumbers, [&](uint64_t size) {
        return std::min<uint64_t>(size / 2, static_cast<uint64_t>(held)) * 2;
      });
      const auto firstWritten = static_cast<size_t>(numbers.from / 2);
      for (const std::optional<int16_t>& number : checker.numbers())
        allNumbers.push_back(number.value_or(allNumbers.empty() ? int16_t{0} : allNumbers.back()));

      append(files, data, numbers, numberBytes(allNumbers, firstWritten), checker.records(), stage,
             hold);
      context.out
          << entries(checker.rows()) << " added to " << holding << ", which now holds "
          << entries(held + checker.rows()) << ".\n"
          << "Combine Databases (7 on the main menu) puts the new entries into the database.\n";
      return kFound;
    } catch (const Stopped& stopped) {
      stoppedBy = stopped.signal;
      line.error(context.err, stage + " was stopped by " + signalName(stoppedBy));
    } catch (const Failure& failure) {
      line.error(context.err, stage + " failed: " + failure.what());
      if (stage.starts_with("reading")) return kError;  // nothing was written
    }

    // Writing failed or was stopped part-way: both files go back to what
    // they were.
    std::string which = holding;
    try {
      putBack(files, data);
      which = holdingNumbers;
      putBack(files, numbers);
    } catch (const Failure& failure) {
      line.error(context.err, which + " could not be put back as it was (" + failure.what() +
                                  "): it may hold some of the new entries; "
                                  "look at " +
                                  holding + " (choice 6 of the main menu) before combining it");
      return endStatus(stoppedBy);
    }
  }
  line.error(context.err,
             "nothing was imported; " + holding + " and " + holdingNumbers + " are as they were");
  return endStatus(stoppedBy);
}

}  // namespace

int runImport(CommandContext& context, std::span<const std::string> args) {
  CommandLine line("import", args);
  if (const std::optional<int> status = line.readHelpOnly(context.out, context.err)) return *status;
  const std::vector<std::string> operands = line.operands();
  if (operands.size() != 1) return line.usageError(context.err, "give the name of one CSV file");
  const std::string& path = operands[0];

  // Never beside a running copy, whose data entry appends to the same file.
  const DirectoryLock lock(context.directory);
  if (lock.state() == DirectoryLock::State::InUse) {
    context.err << kDirectoryInUse;
    return kError;
  }
  // The holding file and its numbers are read and written only when they
  // are regular files: a FIFO would block, a device never end.
  const std::string holding(kHoldingFileName);
  int64_t held = 0;
  try {
    for (const std::string& name : {holding, issueNumberFileName(holding)})
      if (context.files.exists(name) && !context.files.isRegularFile(name))
        return line.error(context.err,
                          "'" + name + "': " + kNotARegularFile + "; nothing was imported");
    held = entryCountOf(context.files, holding);
  } catch (const Failure& failure) {
    return line.error(context.err, "reading " + holding + " failed: " + failure.what());
  }
  RowChecker checker(path, held);
  if (!readAndCheck(context, line, path, checker)) return kError;
  return addToHoldingFile(context, line, path, checker);
}

}  // namespace zeph::cli
