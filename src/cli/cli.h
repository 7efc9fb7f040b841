// The command-line commands: `zephsearch search`, `export`, `import` and
// `serve`.
// They work on the data files of a directory with the same search and file
// code as the screens, and write to the streams they are given.
#pragma once

#include <cstddef>
#include <iostream>
#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "files/storage.h"

namespace zeph::cli {

// The exit statuses of the commands (those of grep for a search).
inline constexpr int kFound = 0;     // success; a search found something
inline constexpr int kNotFound = 1;  // a search found nothing
inline constexpr int kError = 2;     // bad usage or input, or a file fault

struct CommandContext {
  Storage& files;         // the data directory's files
  std::string directory;  // the data directory itself (its lock)
  std::ostream& out;
  std::ostream& err;
  std::istream& in = std::cin;  // what `import -` reads
};

// The usage text of the program, for zephsearch -h and --help: every
// command and option in brief.
extern const char* const kUsage;

// The help of `command` ("search"), for zephsearch COMMAND --help: its
// usage, what it does and each of its options, as other Unix commands
// describe theirs; kUsage for "" and for a name that is no command.
std::string_view helpOf(std::string_view command);

// What --version prints: the name and version, the copyright and the
// licence.
std::string versionText();

// True when `name` names a command.
bool isCommand(std::string_view name);

// Runs the command args[0] with its arguments args[1..]; returns the exit
// status.  Usage errors are said on `err`, with a pointer to --help, and
// give kError.
int runCommand(CommandContext& context, std::span<const std::string> args);

// The longest row `import` reads, in bytes with its line end: the five
// fields quoted, each of their 190 characters in all taking three bytes of
// UTF-8 (the most a code page 437 character takes), an issue number of up
// to 32 bytes, the five commas and the line end.  A longer row is refused
// as soon as that much of it has been read.
inline constexpr size_t kLongestImportRow = 5 * 2 + 3 * 190 + 32 + 5 + 1;

// The commands, each given its arguments after the command's name.
int runSearch(CommandContext& context, std::span<const std::string> args);
int runExport(CommandContext& context, std::span<const std::string> args);
int runImport(CommandContext& context, std::span<const std::string> args);
int runServe(CommandContext& context, std::span<const std::string> args);

}  // namespace zeph::cli
