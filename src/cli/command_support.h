// What the commands share: reading their options with getopt_long, opening
// a data file for reading, and writing their output in large runs.
#pragma once

#include <getopt.h>

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "cli/cli.h"
#include "files/record_file.h"
#include "files/storage.h"

namespace zeph::cli {

// A command's options and its other arguments, read with getopt_long.
class CommandLine {
 public:
  // Where the options stand.
  enum class Options {
    Anywhere,      // before, between and after the operands (a command's)
    BeforeOperand  // up to the first operand (the command's name)
  };
  // `command` names the command in messages ("search"; empty for the
  // options before any command); `args` are its arguments after its name.
  CommandLine(std::string_view command, std::span<const std::string> args,
              Options where = Options::Anywhere);

  // The next option's value (as getopt_long gives it, with optarg), -1 after
  // the last one.  `shortOptions` are the one-letter ones ("h"), none of
  // which takes a value.  An unknown or ambiguous option, or one without
  // its value, is said on `err` (followed by the pointer to --help) and
  // gives '?'.  "--" ends the options, so that what follows can start with
  // "-", whatever POSIXLY_CORRECT says; a lone "-" is an operand.
  int next(const char* shortOptions, const option* longOptions, std::ostream& err);
  // The arguments that are no options, in their order, once next() has
  // given -1.
  const std::vector<std::string>& operands() const { return operands_; }
  // Reads the options of a command that has none but -h and --help:
  // nothing when there were no options, else the status to end with (the
  // help is printed on `out`; any other option has been said on `err`).
  std::optional<int> readHelpOnly(std::ostream& out, std::ostream& err);
  // Prints the command's help (the program's usage for the options before
  // any command) on `out` for -h and --help; the status to end with.
  int help(std::ostream& out, std::ostream& err) const;

  // Says `problem` on `err` ("zephsearch search: ...") followed by the line
  // that points to --help; returns kError.
  int usageError(std::ostream& err, std::string_view problem) const;
  // Says `problem` on `err` ("zephsearch search: ..."); returns kError.
  int error(std::ostream& err, std::string_view problem) const;

 private:
  // Says what is wrong with the option in `given`, the argument it stands
  // in.
  void sayBadOption(int c, const std::string& given, const option* longOptions,
                    std::ostream& err) const;

  std::string command_;  // "search"; empty before any command
  std::string prefix_;   // "zephsearch search"
  Options where_;
  std::vector<std::string> strings_;
  std::vector<char*> argv_;
  std::vector<std::string> operands_;
};

// A text argument as code page 437, read in the character set of the
// user's locale (LC_ALL, LC_CTYPE, LANG), as the shell passed it: a
// Latin-1 locale gives "caf\xE9" for "café".  UTF-8 in a UTF-8 locale and
// in the C locale, whose ASCII says nothing of other bytes.  None when the
// text is not valid in that set or holds a character code page 437 has no
// byte for (control characters included); `why` then says which.
std::optional<std::string> argumentToCp437(std::string_view text, std::string& why);

// The system's words for a file failure of the commands, where no screen
// is involved: the screens' "Path/File access error" becomes "No such file
// or directory" for a file that is not there, "Is a directory" for one that
// could not be read as a file; other failures keep their words
// ("Permission denied", "Disk full").
std::string systemWords(const Failure& failure, Storage& files, std::string_view name);

// What is said of a data file that is no regular file (a FIFO, a device),
// after its name: the screens' answer to it, and why.
inline constexpr const char* kNotARegularFile = "Device I/O error (it is not a regular file)";

// Opens the file of entries `name` of the data directory to read it, never
// creating it and never waiting (Storage::openRegularRead).  False (the
// reason said on `err`) when `name` is no plain file name, no such file is
// there or it is no regular file; a file that cannot be opened throws its
// Failure.
bool openEntryFile(CommandContext& context, const CommandLine& line, std::string_view name,
                   RecordFile& file, FieldLayout& fields);

// Says the failure of a command that reads the data file `name` on `err`
// and returns kError: "'NAME': words" (systemWords), or for a file found to
// be no regular file when it was opened (NotRegularFile), that file's name
// and kNotARegularFile.
int sayFileFailure(CommandContext& context, const CommandLine& line, std::string_view name,
                   const Failure& failure);

// True when `name` is the holding file (letter case aside), whose entries
// carry issue numbers.
bool isHoldingFile(std::string_view name);

// What is said of "-" given as a data file, after the name: the commands
// read their data files by name, never a stream.
inline constexpr const char* kStandardInputIsNoDataFile =
    "standard input is not read here; a data file must be a regular file of this directory";

// Output collected in memory and written to the stream in large runs.
class Output {
 public:
  explicit Output(std::ostream& out) : out_(out) {}
  // Append to this; write() sends it on once it has grown large.
  std::string& text() { return text_; }
  void write() {
    if (text_.size() >= kRun) send();
  }
  // False once a write has failed.
  bool good() const { return good_; }
  // Writes the rest and flushes the stream.  False when any write failed,
  // which is said on `err` as the problem of `line`'s command.
  bool finish(const CommandLine& line, std::ostream& err);

 private:
  static constexpr size_t kRun = 64 * 1024;
  void send();
  std::ostream& out_;
  std::string text_;
  bool good_ = true;
  int error_ = 0;  // errno of the first failed write, when there was one
};

}  // namespace zeph::cli
