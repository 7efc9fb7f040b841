#include <getopt.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "base/os_signals.h"
#include "cli/cli.h"
#include "cli/command_support.h"
#include "cli/signal_hold.h"
#include "files/storage.h"
#include "version.h"

namespace zeph::cli {

const char* const kUsage =
    "usage: zephsearch [--printer COMMAND]\n"
    "       zephsearch search [--csv | --count] [--file NAME] TEXT [TEXT2]\n"
    "       zephsearch export [--bom] NAME\n"
    "       zephsearch import FILE.csv | -\n"
    "       zephsearch serve [--listen ADDRESS:PORT]\n"
    "       zephsearch --help | --version\n"
    "Run it in the directory that holds the data files (ZKRDB.DAT, Infotxt.DAT, ...).\n"
    "Without a command it runs full screen; printouts are appended to LPT1.PRN\n"
    "there or, with --printer COMMAND (or $ZEPH_PRINTER), each printout is piped\n"
    "in UTF-8 to one run of COMMAND: zephsearch --printer 'lp -d office'\n"
    "\n"
    "  search   print the entries that hold TEXT (and TEXT2)\n"
    "  export   write every entry of a data file as CSV\n"
    "  import   add the rows of a CSV file to the holding file TEMPZK.DAT\n"
    "  serve    answer searches from a web browser at http://127.0.0.1:8437/\n"
    "\n"
    "  -h, --help      print this help and exit\n"
    "  -V, --version   print the version and the licence and exit\n"
    "'zephsearch COMMAND --help' describes a command and its options.\n";

namespace {

// Each command's help, as `zephsearch COMMAND --help` prints it.
constexpr std::string_view kSearchHelp =
    "usage: zephsearch search [--csv | --count] [--file NAME] TEXT [TEXT2]\n"
    "Print the entries of the index (ZKRDB.DAT of the current directory) that hold\n"
    "TEXT in any field or, with TEXT2, both strings, each within one field; the\n"
    "letter case of a to z aside, as the search screens find them.  Each entry is\n"
    "one line of UTF-8: issue code, title, author and the two description lines,\n"
    "joined by ' | '.  Nothing is written to the data files.\n"
    "\n"
    "  --csv         print the entries found as CSV, as 'export' writes them\n"
    "  --count       print only the number of entries found\n"
    "  --file NAME   search the data file NAME of this directory instead, such as\n"
    "                the result file INFOZK01.DAT or the holding file TEMPZK.DAT;\n"
    "                it must be a regular file (standard input is not read)\n"
    "  -h, --help    print this help and exit\n"
    "\n"
    "The strings are read in the locale's character set.  Put -- before a string\n"
    "that starts with '-'.  An option may be shortened to a start no other has.\n"
    "Exit status: 0 when an entry was found, 1 when none was, 2 on an error.\n";

constexpr std::string_view kExportHelp =
    "usage: zephsearch export [--bom] NAME\n"
    "Write every entry of the data file NAME of the current directory (ZKRDB.DAT,\n"
    "TEMPZK.DAT, INFOZK01.DAT, ...) to standard output as CSV: RFC 4180, UTF-8,\n"
    "CR LF line ends, under the header row issue_code,title,author,line1,line2\n"
    "(and issue_number for TEMPZK.DAT).  NAME must be a regular file; standard\n"
    "input is not read.  Every field is written as it is, also one a spreadsheet\n"
    "would run as a formula (=, +, -, @): open the file with every column as text.\n"
    "\n"
    "  --bom        begin with a UTF-8 byte order mark, by which spreadsheets\n"
    "               know the file as UTF-8\n"
    "  -h, --help   print this help and exit\n"
    "\n"
    "Exit status: 0 on success, 2 on an error.\n";

constexpr std::string_view kImportHelp =
    "usage: zephsearch import FILE.csv | -\n"
    "Add the rows of the CSV file FILE.csv (of standard input for -) to the\n"
    "holding file TEMPZK.DAT of the current directory, with their issue numbers\n"
    "in TEMPZK.NUM, as data entry (menu choice 5) adds typed entries; Combine\n"
    "Databases (menu choice 7) then puts them into the database, as new entries\n"
    "even where the database holds them already (an export of ZKRDB.DAT imported\n"
    "again is combined twice).  The first row names the columns: issue_code,\n"
    "title, author, line1, line2 and, if wanted, issue_number.  Nothing is\n"
    "imported unless every row is good; each problem is said as\n"
    "FILE.csv:LINE: what is wrong.  A file named - is ./-.\n"
    "\n"
    "  -h, --help   print this help and exit\n"
    "\n"
    "Exit status: 0 on success, 2 when nothing was imported.  SIGINT, SIGTERM or\n"
    "SIGHUP while it writes puts both files back; it then ends by that signal.\n";

constexpr std::string_view kServeHelp =
    "usage: zephsearch serve [--listen ADDRESS:PORT]\n"
    "Answer searches of the index (ZKRDB.DAT of the current directory) from a web\n"
    "browser at http://127.0.0.1:8437/, as JSON at /api/search and as CSV at\n"
    "/search.csv, until SIGINT (Ctrl-C), SIGTERM or SIGHUP.  It only reads, so\n"
    "the full-screen program runs beside it.  There is no login and no TLS.\n"
    "\n"
    "  --listen ADDRESS:PORT   listen there instead of on 127.0.0.1:8437, which\n"
    "                          only this machine can reach: a numeric IPv4\n"
    "                          address, or an IPv6 one in brackets ([::1]:8437);\n"
    "                          port 0 takes a free one\n"
    "  -h, --help              print this help and exit\n"
    "\n"
    "Exit status: 0 once ended by SIGINT, SIGTERM or SIGHUP, 2 when it cannot\n"
    "start.\n";

// The copyright and licence lines of --version, as in LICENSE.
constexpr std::string_view kCopyright =
    "Copyright (c) 2026 The ZEPH SEARCH developers\n"
    "License MIT: <https://opensource.org/license/mit>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Each command's run; none for `serve`, whose run runCommand is given (the
// program that only starts the web server must not link it).
struct Command {
  std::string_view name;
  CommandRun run;
  std::string_view help;
};

constexpr std::array<Command, 4> kCommands{{
    {"search", runSearch, kSearchHelp},
    {"export", runExport, kExportHelp},
    {"import", runImport, kImportHelp},
    {"serve", nullptr, kServeHelp},
}};

}  // namespace

std::string_view helpOf(std::string_view command) {
  for (const Command& known : kCommands)
    if (known.name == command) return known.help;
  return kUsage;
}

std::string versionText() {
  return std::string("zephsearch ") + ZEPH_VERSION + "\n" + std::string(kCopyright);
}

bool isCommand(std::string_view name) {
  for (const Command& command : kCommands)
    if (command.name == name) return true;
  return false;
}

int runCommand(CommandContext& context, std::span<const std::string> args, CommandRun serve) {
  if (!args.empty())
    for (const Command& command : kCommands)
      if (command.name == args[0])
        return (command.run != nullptr ? command.run : serve)(context, args.subspan(1));
  const CommandLine line("", {});
  return line.usageError(context.err, args.empty() ? std::string("no command given")
                                                   : "unknown command '" + args[0] + "'");
}

int runCommandProgram(std::span<const std::string> args, CommandRun serve) {
  // As on the screens, a write past the file-size limit fails (and is said)
  // instead of ending the program half-way.
  ignoreSignal(SIGXFSZ);
  try {
    PosixStorage storage;
    CommandContext context{storage, ".", std::cout, std::cerr, std::cin};
    const int status = runCommand(context, args, serve);
    std::cout.flush();
    std::cerr.flush();
    // A command stopped by a signal (once it has put its files back) ends
    // by that signal, so that whoever ran it sees how it ended.
    if (const int stopping = stoppingSignal()) {
      endBySignal(stopping);
      return statusOfSignal(stopping);
    }
    return std::cout ? status : kError;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zephsearch %s: %s\n", args.empty() ? "" : args[0].c_str(), e.what());
    return kError;
  }
}

bool readProgramOptions(int argc, char** argv, ProgramOptions& options, std::ostream& err) {
  static const option kLong[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {"printer", required_argument, nullptr, 'p'},
      {nullptr, 0, nullptr, 0},
  };
  if (const char* fromEnvironment = std::getenv("ZEPH_PRINTER"))
    options.printerCommand = fromEnvironment;
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  // Up to the command's name, whose options are its own.
  CommandLine line("", args, CommandLine::Options::BeforeOperand);
  for (int c; (c = line.next("hV", kLong, err)) != -1;) {
    switch (c) {
      case 'h':
        options.help = true;
        break;
      case 'V':
        options.version = true;
        break;
      case 'p':
        options.printerCommand = optarg;
        break;
      default:
        return false;
    }
  }
  // A command of nothing but blanks would take every printout and print
  // none: it counts as no command.
  if (options.printerCommand.find_first_not_of(" \t\n") == std::string::npos)
    options.printerCommand.clear();
  options.rest = line.operands();
  return true;
}

}  // namespace zeph::cli
