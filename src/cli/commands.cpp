#include <array>

#include "cli/cli.h"
#include "cli/command_support.h"

namespace zeph::cli {

const char* const kUsage =
    "usage: zephsearch [--printer COMMAND]\n"
    "       zephsearch search [--csv | --count] [--file NAME] TEXT [TEXT2]\n"
    "       zephsearch export [--bom] NAME\n"
    "       zephsearch import FILE.csv\n"
    "       zephsearch --help | --version\n"
    "Run it in the directory that holds the data files (ZKRDB.DAT, Infotxt.DAT, ...).\n"
    "Every command takes -h or --help; import - reads the CSV from standard input.\n"
    "Without a command it runs full screen; printouts are appended to LPT1.PRN\n"
    "there or, with --printer COMMAND (or $ZEPH_PRINTER), each printout is piped\n"
    "in UTF-8 to one run of COMMAND: zephsearch --printer 'lp -d office'\n";

namespace {

struct Command {
  std::string_view name;
  int (*run)(CommandContext&, std::span<const std::string>);
};

constexpr std::array<Command, 3> kCommands{{
    {"search", runSearch},
    {"export", runExport},
    {"import", runImport},
}};

}  // namespace

bool isCommand(std::string_view name) {
  for (const Command& command : kCommands)
    if (command.name == name) return true;
  return false;
}

int runCommand(CommandContext& context, std::span<const std::string> args) {
  if (!args.empty())
    for (const Command& command : kCommands)
      if (command.name == args[0]) return command.run(context, args.subspan(1));
  const CommandLine line("", {});
  return line.usageError(context.err, args.empty() ? std::string("no command given")
                                                   : "unknown command '" + args[0] + "'");
}

}  // namespace zeph::cli
