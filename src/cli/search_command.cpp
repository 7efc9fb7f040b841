#include "cli/cli.h"

namespace zeph::cli {

int runSearch(CommandContext& context, std::span<const std::string> /*args*/) {
  context.err << "zephsearch: search is not built yet\n";
  return kError;
}

}  // namespace zeph::cli
