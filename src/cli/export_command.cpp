// zephsearch export NAME: every entry of a data file as CSV on standard
// output, with the issue numbers of the holding file's entries.  Reads,
// never writes.

#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "cli/cli.h"
#include "cli/command_support.h"
#include "cli/entry_output.h"
#include "index/index_record.h"
#include "index/issue_numbers.h"

namespace zeph::cli {
namespace {

int exportEntries(CommandContext& context, const CommandLine& line, const std::string& name) {
  RecordFile file(context.files);
  FieldLayout fields;
  if (!openEntryFile(context, line, name, file, fields)) return kError;
  const bool numbered = isHoldingFile(name);
  std::vector<int16_t> numbers;
  if (numbered) numbers = readIssueNumbers(context.files, name, StoredNumbers::Prefix);

  const EntryOutput entries(fields, numbered);
  Output output(context.out);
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
  if (!output.finish(context.err)) return kError;
  if (rest != 0)
    line.error(context.err, "'" + name + "' ends in " + std::to_string(rest) +
                                " bytes that make no whole entry; they are left out");
  return kFound;
}

}  // namespace

int runExport(CommandContext& context, std::span<const std::string> args) {
  CommandLine line("export", args);
  if (const std::optional<int> status = line.readHelpOnly(context.out, context.err)) return *status;
  const std::vector<std::string> operands = line.operands();
  if (operands.size() != 1) return line.usageError(context.err, "give the name of one data file");
  try {
    return exportEntries(context, line, operands[0]);
  } catch (const Failure& failure) {
    return line.error(context.err, "'" + operands[0] + "': " + failure.what());
  }
}

}  // namespace zeph::cli
