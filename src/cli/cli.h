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
#include <vector>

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

// A command, given its arguments after the command's name; returns the exit
// status.
using CommandRun = int (*)(CommandContext&, std::span<const std::string>);

int runServe(CommandContext& context, std::span<const std::string> args);

// Runs the command args[0] with its arguments args[1..]; returns the exit
// status.  Usage errors are said on `err`, with a pointer to --help, and
// give kError.  `serve` is what runs `serve`: runServe itself, or (in the
// program that leaves the web server to a program of its own, and so must
// not link it) what starts that program.
int runCommand(CommandContext& context, std::span<const std::string> args,
               CommandRun serve = runServe);

// Runs the command args[0] as the whole program does, on the current
// directory and the standard streams: a write past the file-size limit
// fails instead of ending the program, a command stopped by a signal ends
// by that signal, and an exception is said.  Returns the status to exit
// with.
int runCommandProgram(std::span<const std::string> args, CommandRun serve = runServe);

// What the options before the command (or of the full-screen program) ask.
struct ProgramOptions {
  bool help = false;
  bool version = false;
  std::string printerCommand;     // empty: printouts go to LPT1.PRN
  std::vector<std::string> rest;  // the command's name and its arguments
};

// Reads the options of `zephsearch` (argv as main() has it) up to the first
// argument that is not one, $ZEPH_PRINTER under --printer; false on an
// unknown option or a missing value (which has been said on `err`).
bool readProgramOptions(int argc, char** argv, ProgramOptions& options, std::ostream& err);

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

}  // namespace zeph::cli
