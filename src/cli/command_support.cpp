#include "cli/command_support.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "base/cp437.h"
#include "index/index_record.h"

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

// What is said of an argument that code page 437 cannot hold.
constexpr const char* kNotInCp437 =
    "holds a character the data files cannot hold (they are in code page 437)";

bool isUtf8OrAscii(const char* codeset) {
  for (const char* name : {"UTF-8", "UTF8", "ANSI_X3.4-1968", "ASCII", "US-ASCII"})
    if (strcasecmp(codeset, name) == 0) return true;
  return false;
}

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// `text` in the character set `codeset` as UTF-8, through iconv; none when
// it is not valid there.
std::optional<std::string> toUtf8(std::string_view text, const char* codeset) {
  const iconv_t cd = iconv_open("UTF-8", codeset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  const std::unique_ptr<void, int (*)(iconv_t)> closer(cd, iconv_close);
  std::string in(text);
  std::string out(in.size() * 4 + 4, '\0');  // 4 bytes of UTF-8 at most for each byte
  char* inAt = in.data();
  size_t inLeft = in.size();
  char* outAt = out.data();
  size_t outLeft = out.size();
  if (iconv(cd, &inAt, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
    return std::nullopt;
  // A stateful set ends in its initial shift state.
  if (iconv(cd, nullptr, nullptr, &outAt, &outLeft) == static_cast<size_t>(-1)) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

std::optional<std::string> argumentToCp437(std::string_view text, std::string& why) {
  std::optional<std::string> utf8;
  // ASCII reads the same in every set: the locale is only looked at for
  // anything beyond it.
  if (!isAscii(text)) {
    const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    const std::string codeset =
        user != static_cast<locale_t>(0) ? nl_langinfo_l(CODESET, user) : "";
    if (user != static_cast<locale_t>(0)) freelocale(user);
    if (!codeset.empty() && !isUtf8OrAscii(codeset.c_str())) {
      utf8 = toUtf8(text, codeset.c_str());
      if (!utf8) {
        why = "is not valid in the character set of the locale (" + codeset + ")";
        return std::nullopt;
      }
    }
  }
  std::optional<std::string> bytes = utf8ToCp437(utf8 ? *utf8 : text);
  if (!bytes) why = kNotInCp437;
  return bytes;
}

CommandLine::CommandLine(std::string_view command, std::span<const std::string> args, Options where)
    : command_(command),
      prefix_(command.empty() ? std::string("zephsearch") : "zephsearch " + std::string(command)),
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
  output.text() = helpOf(command_);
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
  // Opened first and looked at afterwards, never by its name beforehand: a
  // FIFO, which would block the opening, or a device such as /dev/zero,
  // which would never end, is refused without waiting, whatever was under
  // the name a moment before.
  try {
    fields = openIndexFileToRead(file, name);
  } catch (const NotRegularFile&) {
    line.error(context.err, quoted(name) + ": " + kNotARegularFile);
    return false;
  } catch (const Failure&) {
    // The name is looked at only to say why the opening failed.
    if (!context.files.exists(name)) {
      line.error(context.err, quoted(name) + ": " + std::string(kNoSuchFile));
      return false;
    }
    throw;
  }
  return true;
}

int sayFileFailure(CommandContext& context, const CommandLine& line, std::string_view name,
                   const Failure& failure) {
  if (const auto* notRegular = dynamic_cast<const NotRegularFile*>(&failure))
    return line.error(context.err, quoted(notRegular->name()) + ": " + kNotARegularFile);
  return line.error(context.err, quoted(name) + ": " + systemWords(failure, context.files, name));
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
