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

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "cli/cli.h"
#include "cli/command_support.h"
#include "cli/csv_reader.h"
#include "cli/row_checker.h"
#include "cli/signal_hold.h"
#include "files/directory_lock.h"
#include "files/scoped_handle.h"
#include "index/holding_file.h"
#include "index/index_record.h"
#include "index/issue_numbers.h"

namespace zeph::cli {

namespace {

// How the program's own messages start.
constexpr std::string_view kProgramPrefix = "zephsearch: ";
// The file is read in pieces of about 64 KB.
constexpr size_t kReadPiece = 64 * 1024;

// A signal asked the command to stop while it wrote.
struct Stopped {
  int signal;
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
// everything has been read, and its false (the input is not to be
// checked: it changed) ends the reading there.  The reading ends as soon
// as the checker takes no more rows.
void readRows(RowChecker& checker, const std::function<size_t(char*, size_t)>& readPiece,
              const std::function<bool()>& atEnd) {
  CsvReader* self = nullptr;
  CsvReader reader(
      [&](CsvRecord& record) {
        if (!checker.take(record)) self->stop();  // said as the problem of its row
      },
      kLongestImportRow);
  self = &reader;
  std::string piece(kReadPiece, '\0');
  bool good = true;
  while (good) {
    const size_t got = readPiece(piece.data(), piece.size());
    if (got == 0) break;
    good = reader.feed(std::string_view(piece.data(), got));
  }
  if (good && !atEnd()) return;
  if (good) reader.finish();
  if (reader.fault() == CsvReader::Fault::None) return;
  const std::string what = describe(reader.fault());
  checker.problem(reader.faultLine(),
                  checker.headerRead() ? what : "the header row is faulty: " + what);
}

// Reads and checks the whole file, through `files` under `name`.  A regular
// file is read to the end it had when it was opened: what was read of one
// that is longer or shorter than that by then (written or cut meanwhile).
// Other files (a pipe) are read to their end.
std::optional<Changed> readFile(Storage& files, const std::string& name, RowChecker& checker) {
  const bool regular = files.isRegularFile(name);
  ScopedHandle file(files, files.openRead(name));
  const uint64_t opened = files.size(file.get());
  uint64_t at = 0;
  std::optional<Changed> changed;
  readRows(
      checker,
      [&](char* data, size_t size) {
        const size_t got = files.read(file.get(), at, data, size);
        at += got;
        return got;
      },
      [&] {
        if (regular && (at != opened || files.size(file.get()) != opened))
          changed = Changed{opened, at};
        return !changed;
      });
  if (changed) return changed;
  file.close();
  return std::nullopt;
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
      [] { return true; });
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
  std::optional<Changed> changed;
  try {
    if (source.files == nullptr)
      readStream(context.in, checker);
    else
      changed = readFile(*source.files, source.name, checker);
  } catch (const Failure& failure) {
    const std::string why = source.files == nullptr
                                ? std::string(failure.what())
                                : systemWords(failure, *source.files, source.name);
    line.error(context.err, "cannot read " + source.named + ": " + why);
    return false;
  }
  if (changed) {
    line.error(context.err, source.named + " changed while it was read: it was " +
                                std::to_string(changed->opened) + " bytes long when opened, and " +
                                std::to_string(changed->read) +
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
