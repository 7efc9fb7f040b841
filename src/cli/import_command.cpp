#include "cli/cli.h"

namespace zeph::cli {

int runImport(CommandContext& context, std::span<const std::string> /*args*/) {
  context.err << "zephsearch: import is not built yet\n";
  return kError;
}

}  // namespace zeph::cli
