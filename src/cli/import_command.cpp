// zephsearch import FILE.csv: the rows of a CSV file, or of the standard
// input for "-" (UTF-8, a header row naming the columns issue_code, title,
// author, line1, line2 and, when it is there, issue_number), are added to
// the end of the holding file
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
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <istream>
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
#include "index/holding_file.h"
#include "index/index_record.h"
#include "index/issue_numbers.h"

namespace zeph::cli {

namespace {

// The columns of the file, in the order of the entry's fields, then the
// issue number.
constexpr int kNumberColumn = kIndexFieldCount;
constexpr int kColumns = kIndexFieldCount + 1;
constexpr std::array<std::string_view, kColumns> kColumnNames = [] {
  std::array<std::string_view, kColumns> names{};
  for (size_t f = 0; f < kIndexFieldNames.size(); ++f) names[f] = kIndexFieldNames[f];
  names[kNumberColumn] = "issue_number";
  return names;
}();

// How the program's own messages start.
constexpr std::string_view kProgramPrefix = "zephsearch: ";
// Problems told one by one; past this many only their number is.
constexpr int64_t kShownProblems = 20;
// The file is read in pieces of about 64 KB.
constexpr size_t kReadPiece = 64 * 1024;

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
      } else if (bytes->size() > static_cast<size_t>(kIndexFieldWidths[field])) {
        problem(row.line, std::string(name) + " is " + std::to_string(bytes->size()) +
                              " characters long, more than the " +
                              std::to_string(kIndexFieldWidths[field]) + " its field holds");
      } else {
        record.replace(static_cast<size_t>(kIndexFieldOffsets[field]), bytes->size(), *bytes);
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

// Reads and checks the whole input: `readPiece` puts the next bytes into
// its buffer and gives their count, 0 at the end; `atEnd` is called once
// everything has been read.
void readRows(RowChecker& checker, const std::function<size_t(char*, size_t)>& readPiece,
              const std::function<void()>& atEnd) {
  CsvReader reader([&](CsvRecord& record) { checker.take(record); }, kLongestImportRow);
  std::string piece(kReadPiece, '\0');
  bool good = true;
  try {
    while (good) {
      const size_t got = readPiece(piece.data(), piece.size());
      if (got == 0) break;
      good = reader.feed(std::string_view(piece.data(), got));
    }
    if (good) atEnd();
    if (good) reader.finish();
  } catch (const TooManyRows&) {
    // said as the problem of its row
  }
  if (reader.fault() == CsvReader::Fault::None) return;
  const std::string what = describe(reader.fault());
  checker.problem(reader.faultLine(),
                  checker.headerRead() ? what : "the header row is faulty: " + what);
}

// Reads and checks the whole file, through `files` under `name`.  A regular
// file is read to the end it had when it was opened: one that is longer or
// shorter than that by then (written or cut meanwhile) throws Changed.
// Other files (a pipe) are read to their end.
void readFile(Storage& files, const std::string& name, RowChecker& checker) {
  const bool regular = files.isRegularFile(name);
  ScopedHandle file(files, files.openRead(name));
  const uint64_t opened = files.size(file.get());
  uint64_t at = 0;
  readRows(
      checker,
      [&](char* data, size_t size) {
        const size_t got = files.read(file.get(), at, data, size);
        at += got;
        return got;
      },
      [&] {
        if (regular && (at != opened || files.size(file.get()) != opened))
          throw Changed{opened, at};
      });
  file.close();
}

// Reads and checks the whole stream (the standard input) to its end.
void readStream(std::istream& in, RowChecker& checker) {
  readRows(
      checker,
      [&](char* data, size_t size) {
        errno = 0;
        in.read(data, static_cast<std::streamsize>(size));
        if (in.bad()) throw Failure(std::strerror(errno != 0 ? errno : EIO));
        return static_cast<size_t>(in.gcount());
      },
      [] {});
}

std::string entries(int64_t n) {
  return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

// Where the rows come from: a file of the data directory for a plain name,
// one read through a storage on its own directory for a name with one, or
// the standard input for "-".
struct CsvSource {
  std::optional<PosixStorage> own;
  Storage* files = nullptr;  // none for the standard input
  std::string name;
  std::string label;  // before the line in "FILE.csv:LINE: ..."
  std::string named;  // in a sentence: "'FILE.csv'", "the standard input"

  CsvSource(const std::string& path, Storage& dataFiles) {
    if (path == "-") {
      label = "(standard input)";
      named = "the standard input";
      return;
    }
    label = path;
    named = "'" + path + "'";
    if (path.find('/') == std::string::npos) {
      files = &dataFiles;
      name = path;
      return;
    }
    const std::filesystem::path p(path);
    own.emplace(p.parent_path().string());
    files = &*own;
    name = p.filename().string();
  }
  CsvSource(const CsvSource&) = delete;
  CsvSource& operator=(const CsvSource&) = delete;
};

// Reads and checks the whole input; false (what is wrong said) when it
// cannot be imported.
bool readAndCheck(CommandContext& context, const CommandLine& line, CsvSource& source,
                  RowChecker& checker) {
  try {
    if (source.files == nullptr)
      readStream(context.in, checker);
    else
      readFile(*source.files, source.name, checker);
  } catch (const Failure& failure) {
    const std::string why = source.files == nullptr
                                ? std::string(failure.what())
                                : systemWords(failure, *source.files, source.name);
    line.error(context.err, "cannot read " + source.named + ": " + why);
    return false;
  } catch (const Changed& changed) {
    line.error(context.err, source.named + " changed while it was read: it was " +
                                std::to_string(changed.opened) + " bytes long when opened, and " +
                                std::to_string(changed.read) +
                                " bytes were read to its end; nothing was imported");
    return false;
  }
  if (!checker.headerRead() && !checker.faulty()) {
    line.error(context.err, source.named + " is empty: it has no header row");
    return false;
  }
  if (!checker.faulty()) return true;
  for (const std::string& message : checker.messages()) context.err << message << "\n";
  if (checker.problems() > kShownProblems)
    context.err << source.label << ": " << checker.problems() - kShownProblems
                << " more problems not shown\n";
  line.error(context.err, "nothing was imported");
  return false;
}

// The status of an import that wrote nothing in the end: that of the signal
// that stopped it, when one did.
int endStatus(int stoppedBy) {
  if (stoppedBy == 0) return kError;
  setStoppingSignal(stoppedBy);
  return statusOfSignal(stoppedBy);
}

// Adds the checked rows to the holding file and their numbers beside them.
int addToHoldingFile(CommandContext& context, const CommandLine& line, const CsvSource& source,
                     const RowChecker& checker) {
  const std::string holding(kHoldingFileName);
  const std::string holdingNumbers = issueNumberFileName(kHoldingFileName);
  HoldingFileBatch batch(context.files);
  int stoppedBy = 0;
  {
    // From the first write until both files are whole again, a signal only
    // asks the import to stop: what was written is cut back first.
    const SignalHold hold;
    try {
      const int64_t held = batch.lookAtEntries();
      if (held + checker.rows() > kMaxEntries)
        return line.error(context.err, source.named + " has " + entries(checker.rows()) + " and " +
                                           holding + " holds " + entries(held) +
                                           ": more than the " + std::to_string(kMaxEntries) +
                                           " it can hold; combine it into the database first, "
                                           "or import fewer; nothing was imported");
      if (checker.rows() == 0) {
        context.out << source.named << " holds no entries; nothing was added to " << holding
                    << "\n";
        return kFound;
      }
      batch.append(checker.records(), checker.numbers(), [&] {
        if (hold.caught() != 0) throw Stopped{hold.caught()};
      });
      context.out
          << entries(checker.rows()) << " added to " << holding << ", which now holds "
          << entries(held + checker.rows()) << ".\n"
          << "Combine Databases (7 on the main menu) puts the new entries into the database.\n";
      return kFound;
    } catch (const Stopped& stopped) {
      stoppedBy = stopped.signal;
      line.error(context.err, batch.stage() + " was stopped by " + signalName(stoppedBy));
    } catch (const Failure& failure) {
      line.error(context.err, batch.stage() + " failed: " + failure.what());
      if (!batch.writing()) return kError;  // nothing was written
    }

    // Writing failed or was stopped part-way: both files go back to what
    // they were.
    try {
      batch.putBack();
    } catch (const Failure& failure) {
      line.error(context.err, batch.stage() + " could not be put back as it was (" +
                                  failure.what() +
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
  const std::vector<std::string>& operands = line.operands();
  if (operands.size() != 1)
    return line.usageError(context.err, "give the name of one CSV file, or - for standard input");
  CsvSource source(operands[0], context.files);

  // Never beside a running copy, whose data entry appends to the same file.
  const DirectoryLock lock(context.directory);
  if (lock.state() == DirectoryLock::State::InUse) {
    // The screens' message, said as this command's.
    std::string_view inUse = kDirectoryInUse;
    if (inUse.starts_with(kProgramPrefix)) inUse.remove_prefix(kProgramPrefix.size());
    if (inUse.ends_with('\n')) inUse.remove_suffix(1);
    return line.error(context.err, inUse);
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
  RowChecker checker(source.label, held);
  if (!readAndCheck(context, line, source, checker)) return kError;
  return addToHoldingFile(context, line, source, checker);
}

}  // namespace zeph::cli
