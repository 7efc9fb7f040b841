#include "cli/command_support.h"

#include <cerrno>
#include <cstring>

#include "base/cp437.h"
#include "index/index_record.h"

namespace zeph::cli {

CommandLine::CommandLine(std::string_view command, std::span<const std::string> args)
    : prefix_("zephsearch " + std::string(command)) {
  strings_.push_back(prefix_);
  strings_.insert(strings_.end(), args.begin(), args.end());
  for (std::string& s : strings_) argv_.push_back(s.data());
  argv_.push_back(nullptr);
  optind = 0;  // a fresh parse, whatever was read before
  opterr = 0;  // the messages are ours, on the command's stream
}

int CommandLine::next(const option* longOptions, std::ostream& err) {
  // ":" first: a missing value is told apart from an unknown option.
  const int c =
      getopt_long(static_cast<int>(argv_.size() - 1), argv_.data(), ":", longOptions, nullptr);
  if (c != '?' && c != ':') return c;
  const std::string given = argv_[static_cast<size_t>(optind - 1)];
  const size_t equals = given.find('=');
  if (c == ':') {
    usageError(err, "option '" + given + "' needs a value");
  } else if (optopt != 0 && given.rfind("--", 0) == 0 && equals != std::string::npos) {
    usageError(err, "option '" + given.substr(0, equals) + "' takes no value");
  } else if (optopt != 0 && given.rfind("--", 0) != 0) {
    usageError(err, std::string("unknown option '-") + static_cast<char>(optopt) + "'");
  } else {
    usageError(err, "unknown option '" + given + "'");
  }
  return '?';
}

std::vector<std::string> CommandLine::operands() const {
  std::vector<std::string> rest;
  for (size_t i = static_cast<size_t>(optind); i + 1 < argv_.size(); ++i) rest.push_back(argv_[i]);
  return rest;
}

int CommandLine::usageError(std::ostream& err, std::string_view problem) const {
  error(err, problem);
  err << kUsage;
  return kError;
}

std::optional<int> CommandLine::readHelpOnly(std::ostream& out, std::ostream& err) {
  enum : int { kHelp = 1000 };
  static const option kOptions[] = {
      {"help", no_argument, nullptr, kHelp},
      {nullptr, 0, nullptr, 0},
  };
  const int c = next(kOptions, err);
  if (c == -1) return std::nullopt;
  if (c != kHelp) return kError;
  out << kUsage;
  return kFound;
}

int CommandLine::error(std::ostream& err, std::string_view problem) const {
  err << prefix_ << ": " << problem << '\n';
  return kError;
}

bool openEntryFile(CommandContext& context, const CommandLine& line, std::string_view name,
                   RecordFile& file, FieldLayout& fields) {
  const std::string quoted = "'" + std::string(name) + "'";
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    line.error(context.err, quoted + " is not the name of a file in this directory");
    return false;
  }
  if (!context.files.exists(name)) {
    line.error(context.err, "there is no file " + quoted + " in this directory");
    return false;
  }
  // A FIFO would block the opening, a device such as /dev/zero never end.
  if (!context.files.isRegularFile(name)) {
    line.error(context.err, quoted + ": " + kNotARegularFile);
    return false;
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

bool Output::finish(std::ostream& err) {
  send();
  if (good_) {
    errno = 0;
    out_.flush();
    if (!out_) {
      good_ = false;
      error_ = errno;
    }
  }
  if (!good_) {
    err << "zephsearch: cannot write the output";
    if (error_ != 0) err << ": " << std::strerror(error_);
    err << '\n';
  }
  return good_;
}

}  // namespace zeph::cli
