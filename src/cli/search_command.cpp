// zephsearch search [--csv | --count] [--file NAME] TEXT [TEXT2]: the
// entries of a data file that hold TEXT (and TEXT2), found by the search
// screens' own scan, written to standard output.  Reads, never writes.

#include <optional>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "base/failure.h"
#include "cli/cli.h"
#include "cli/command_support.h"
#include "index/entry_output.h"
#include "index/entry_scan.h"
#include "index/index_record.h"
#include "index/issue_numbers.h"
#include "index/search_strings.h"

namespace zeph::cli {
namespace {

enum class Shape { Lines, Csv, Count };

struct SearchRequest {
  Shape shape = Shape::Lines;
  std::string fileName{kDatabaseName};
  std::vector<std::string> strings;  // one or two, in code page 437
};

// Reads the options and the strings; a status to end with when the command
// goes no further (help, or a fault that has been said).
std::optional<int> readRequest(CommandContext& context, CommandLine& line, SearchRequest& request) {
  enum : int { kCsv = 1000, kCount, kFile, kHelp = 'h' };
  static const option kOptions[] = {
      {"csv", no_argument, nullptr, kCsv},
      {"count", no_argument, nullptr, kCount},
      {"file", required_argument, nullptr, kFile},
      {"help", no_argument, nullptr, kHelp},
      {nullptr, 0, nullptr, 0},
  };
  bool csv = false;
  bool count = false;
  for (int c; (c = line.next("h", kOptions, context.err)) != -1;) {
    switch (c) {
      case kCsv:
        csv = true;
        break;
      case kCount:
        count = true;
        break;
      case kFile:
        request.fileName = optarg;
        break;
      case kHelp:
        return line.help(context.out, context.err);
      default:
        return kError;
    }
  }
  if (csv && count) return line.usageError(context.err, "--csv and --count do not go together");
  if (request.fileName == "-")
    return line.usageError(context.err, std::string("'-': ") + kStandardInputIsNoDataFile);
  request.shape = csv ? Shape::Csv : count ? Shape::Count : Shape::Lines;

  const std::vector<std::string>& operands = line.operands();
  if (operands.empty() || operands.size() > 2)
    return line.usageError(context.err, "give one search string, or two that must both occur");
  for (const std::string& text : operands) {
    if (text.empty()) return line.error(context.err, "a search string must not be empty");
    std::string why;
    std::optional<std::string> bytes = argumentToCp437(text, why);
    if (!bytes) return line.error(context.err, "the search string '" + text + "' " + why);
    // As the web page: longer than any line the search screens take.
    if (bytes->size() > static_cast<size_t>(kMaxSearchStringLength))
      return line.error(context.err, "a search string must not be longer than " +
                                         std::to_string(kMaxSearchStringLength) + " characters");
    request.strings.push_back(std::move(*bytes));
  }
  return std::nullopt;
}

int search(CommandContext& context, const CommandLine& line, const SearchRequest& request) {
  RecordFile file(context.files);
  FieldLayout fields;
  if (!openEntryFile(context, line, request.fileName, file, fields)) return kError;
  // The screens refuse a database longer than record numbers reach; so
  // does this, so that both always find the same.
  if (tooLargeToSearch(file))
    return line.error(context.err, "'" + request.fileName + "' holds more than " +
                                       std::to_string(kMaxEntries) +
                                       " entries; it is not searched");

  const bool numbered = request.shape == Shape::Csv && isHoldingFile(request.fileName);
  std::vector<int16_t> numbers;
  if (numbered) numbers = readIssueNumbers(context.files, request.fileName, StoredNumbers::Prefix);
  const EntryOutput entries(fields, numbered);
  Output output(context.out);
  if (request.shape == Shape::Csv) entries.appendCsvHeader(output.text());

  const bool both = request.strings.size() == 2;
  EntryScan scan(file, fields, both ? SearchMode::Double : SearchMode::Single, request.strings[0],
                 both ? request.strings[1] : "");
  int64_t found = 0;
  while (output.good() && scan.nextRun()) {
    for (int r = 0; r < scan.size(); ++r) {
      if (!scan.matched(r)) continue;
      ++found;
      if (request.shape == Shape::Lines) {
        entries.appendLine(output.text(), scan.entry(r));
      } else if (request.shape == Shape::Csv) {
        const auto at = static_cast<size_t>(scan.recordNumber(r) - 1);
        entries.appendCsvRow(output.text(), scan.entry(r),
                             at < numbers.size() ? std::optional(numbers[at]) : std::nullopt);
      }
    }
    output.write();
  }
  file.close();
  if (request.shape == Shape::Count) output.text() += std::to_string(found) + "\n";
  if (!output.finish(line, context.err)) return kError;
  return found > 0 ? kFound : kNotFound;
}

}  // namespace

int runSearch(CommandContext& context, std::span<const std::string> args) {
  CommandLine line("search", args);
  SearchRequest request;
  if (const std::optional<int> status = readRequest(context, line, request)) return *status;
  try {
    return search(context, line, request);
  } catch (const Failure& failure) {
    return sayFileFailure(context, line, request.fileName, failure);
  }
}

}  // namespace zeph::cli
