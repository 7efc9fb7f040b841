#include "cli/command_support.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/cp437.h"
#include "index/index_record.h"
#include "index/issue_numbers.h"

namespace zeph::cli {

namespace {

// The screens' words for a file that cannot be found or reached, and the
// system's words the commands say instead.
constexpr std::string_view kPathFileAccessError = "Path/File access error";
constexpr std::string_view kNoSuchFile = "No such file or directory";
constexpr std::string_view kIsADirectory = "Is a directory";

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

}  // namespace

CommandLine::CommandLine(std::string_view command, std::span<const std::string> args, Options where)
    : prefix_(command.empty() ? std::string("zephsearch") : "zephsearch " + std::string(command)),
      where_(where) {
  strings_.push_back(prefix_);
  strings_.insert(strings_.end(), args.begin(), args.end());
  for (std::string& s : strings_) argv_.push_back(s.data());
  argv_.push_back(nullptr);
  optind = 0;  // a fresh parse, whatever was read before
  opterr = 0;  // the messages are ours, on the command's stream
}

int CommandLine::next(const char* shortOptions, const option* longOptions, std::ostream& err) {
  // "-" first: each operand is given in its place (as 1), so that options
  // may follow operands even under POSIXLY_CORRECT; "+" stops at the first
  // one.  ":" then tells a missing value apart from an unknown option.
  const std::string optionString =
      std::string(where_ == Options::Anywhere ? "-" : "+") + ":" + shortOptions;
  const int argc = static_cast<int>(argv_.size() - 1);
  for (;;) {
    // The argument getopt_long reads now; optind moves on only once a
    // group of one-letter options ("-xh") has been read to its end.
    const auto at = static_cast<size_t>(std::max(optind, 1));
    const int c = getopt_long(argc, argv_.data(), optionString.c_str(), longOptions, nullptr);
    if (c == 1) {
      operands_.emplace_back(optarg);
      continue;
    }
    if (c == -1) {
      for (int i = optind; i < argc; ++i) operands_.emplace_back(argv_[static_cast<size_t>(i)]);
      return -1;
    }
    if (c == '?' || c == ':') {
      sayBadOption(c, argv_[at], longOptions, err);
      return '?';
    }
    return c;
  }
}

void CommandLine::sayBadOption(int c, const std::string& given, const option* longOptions,
                               std::ostream& err) const {
  const bool isLong = given.starts_with("--");
  const size_t equals = given.find('=');
  if (c == ':') {
    usageError(err, "option " + quoted(given) + " needs a value");
    return;
  }
  if (!isLong) {
    usageError(err, std::string("unknown option '-") + static_cast<char>(optopt) + "'");
    return;
  }
  const std::string name = given.substr(0, equals);
  if (optopt != 0 && equals != std::string::npos) {
    usageError(err, "option " + quoted(name) + " takes no value");
    return;
  }
  // An abbreviation that more than one option starts with.
  std::vector<std::string> matches;
  for (const option* o = longOptions; o->name != nullptr; ++o)
    if (std::string_view(o->name).starts_with(std::string_view(name).substr(2)))
      matches.push_back(std::string("--") + o->name);
  if (matches.size() < 2) {
    usageError(err, "unknown option " + quoted(name));
    return;
  }
  std::string which;
  for (size_t i = 0; i < matches.size(); ++i)
    which += (i == 0 ? "" : i + 1 == matches.size() ? " or " : ", ") + matches[i];
  usageError(err, "option " + quoted(name) + " is ambiguous: " + which);
}

int CommandLine::usageError(std::ostream& err, std::string_view problem) const {
  error(err, problem);
  err << "Try '" << prefix_ << " --help' for more information.\n";
  return kError;
}

std::optional<int> CommandLine::readHelpOnly(std::ostream& out, std::ostream& err) {
  static const option kOptions[] = {
      {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0},
  };
  const int c = next("h", kOptions, err);
  if (c == -1) return std::nullopt;
  if (c != 'h') return kError;
  return help(out, err);
}

int CommandLine::help(std::ostream& out, std::ostream& err) const {
  Output output(out);
  output.text() = kUsage;
  return output.finish(*this, err) ? kFound : kError;
}

int CommandLine::error(std::ostream& err, std::string_view problem) const {
  err << prefix_ << ": " << problem << '\n';
  return kError;
}

std::string systemWords(const Failure& failure, Storage& files, std::string_view name) {
  if (failure.what() != kPathFileAccessError) return failure.what();
  // What is there could be opened: reading it failed, as a directory's does.
  if (files.exists(name))
    return files.isRegularFile(name) ? failure.what() : std::string(kIsADirectory);
  return std::string(kNoSuchFile);
}

bool openEntryFile(CommandContext& context, const CommandLine& line, std::string_view name,
                   RecordFile& file, FieldLayout& fields) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    line.error(context.err, quoted(name) + " is not the name of a file in this directory");
    return false;
  }
  if (!context.files.exists(name)) {
    line.error(context.err, quoted(name) + ": " + std::string(kNoSuchFile));
    return false;
  }
  // A FIFO would block the opening, a device such as /dev/zero never end.
  if (!context.files.isRegularFile(name)) {
    line.error(context.err, quoted(name) + ": " + kNotARegularFile);
    return false;
  }
  // The holding file's issue numbers are read beside it.
  if (isHoldingFile(name)) {
    const std::string numbers = issueNumberFileName(name);
    if (context.files.exists(numbers) && !context.files.isRegularFile(numbers)) {
      line.error(context.err, quoted(numbers) + ": " + kNotARegularFile);
      return false;
    }
  }
  fields = openIndexFileToRead(file, name);
  return true;
}

bool isHoldingFile(std::string_view name) {
  return upperAscii(name) == kHoldingFileName;
}

void Output::send() {
  if (good_ && !text_.empty()) {
    errno = 0;
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    if (!out_) {
      good_ = false;
      error_ = errno;
    }
  }
  text_.clear();
}

bool Output::finish(const CommandLine& line, std::ostream& err) {
  send();
  if (good_) {
    errno = 0;
    out_.flush();
    if (!out_) {
      good_ = false;
      error_ = errno;
    }
  }
  if (!good_)
    line.error(err, std::string("cannot write the output") +
                        (error_ != 0 ? std::string(": ") + std::strerror(error_) : ""));
  return good_;
}

}  // namespace zeph::cli
