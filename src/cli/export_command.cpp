// zephsearch export [--bom] NAME: every entry of a data file as CSV on
// standard output, with the issue numbers of the holding file's entries;
// --bom puts a UTF-8 byte order mark first, by which spreadsheets know the
// file as UTF-8.  Reads, never writes.

#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "cli/cli.h"
#include "cli/command_support.h"
#include "cli/csv_reader.h"
#include "index/entry_output.h"
#include "index/index_record.h"
#include "index/issue_numbers.h"

namespace zeph::cli {
namespace {

int exportEntries(CommandContext& context, const CommandLine& line, const std::string& name,
                  bool byteOrderMark) {
  RecordFile file(context.files);
  FieldLayout fields;
  if (!openEntryFile(context, line, name, file, fields)) return kError;
  const bool numbered = isHoldingFile(name);
  std::vector<int16_t> numbers;
  if (numbered) numbers = readIssueNumbers(context.files, name, StoredNumbers::Prefix);

  const EntryOutput entries(fields, numbered);
  Output output(context.out);
  if (byteOrderMark) output.text() += kUtf8ByteOrderMark;
  entries.appendCsvHeader(output.text());
  // Every whole record is an entry here: exporting is how a file too long
  // for the screens' record numbers is rescued.
  std::string run;
  size_t at = 0;  // index of the next entry
  for (int64_t first = 1; output.good(); first += kIndexRunRecords) {
    const int count = file.getRun(static_cast<int>(first), kIndexRunRecords, run);
    for (int r = 0; r < count; ++r, ++at) {
      const std::string_view entry = std::string_view(run).substr(
          static_cast<size_t>(r) * kIndexRecordLength, kIndexRecordLength);
      entries.appendCsvRow(output.text(), entry,
                           at < numbers.size() ? std::optional(numbers[at]) : std::nullopt);
    }
    output.write();
    if (file.atEnd()) break;
  }
  const uint64_t rest = file.byteCount() % kIndexRecordLength;
  file.close();
  if (!output.finish(line, context.err)) return kError;
  if (rest != 0)
    line.error(context.err, "'" + name + "' ends in " + std::to_string(rest) +
                                " bytes that make no whole entry; they are left out");
  return kFound;
}

}  // namespace

int runExport(CommandContext& context, std::span<const std::string> args) {
  CommandLine line("export", args);
  enum : int { kBom = 1000, kHelp = 'h' };
  static const option kOptions[] = {
      {"bom", no_argument, nullptr, kBom},
      {"help", no_argument, nullptr, kHelp},
      {nullptr, 0, nullptr, 0},
  };
  bool byteOrderMark = false;
  for (int c; (c = line.next("h", kOptions, context.err)) != -1;) {
    if (c == kHelp) return line.help(context.out, context.err);
    if (c != kBom) return kError;
    byteOrderMark = true;
  }
  const std::vector<std::string>& operands = line.operands();
  if (operands.size() != 1) return line.usageError(context.err, "give the name of one data file");
  if (operands[0] == "-")
    return line.usageError(context.err, std::string("'-': ") + kStandardInputIsNoDataFile);
  try {
    return exportEntries(context, line, operands[0], byteOrderMark);
  } catch (const Failure& failure) {
    return sayFileFailure(context, line, operands[0], failure);
  }
}

}  // namespace zeph::cli
