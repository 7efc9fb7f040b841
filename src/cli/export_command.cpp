#include "cli/cli.h"

namespace zeph::cli {

int runExport(CommandContext& context, std::span<const std::string> /*args*/) {
  context.err << "zephsearch: export is not built yet\n";
  return kError;
}

}  // namespace zeph::cli
