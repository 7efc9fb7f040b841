// zephsearch-serve: the web server, which `zephsearch serve` starts in its
// place (the same process: its pid, signals and descriptors, such as those
// a service manager hands over, go on), run as `zephsearch serve ARGS...`.
// Only this program loads the HTTP library and what it needs.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/own_programs.h"
#include "cli/cli.h"

// The name it goes on under, that of the program that ran it.
constexpr const char* kProgramName = "zephsearch";

int main(int argc, char** argv) {
  zeph::takeProcessName(kProgramName);
  if (argc < 2 || std::string_view(argv[1]) != "serve") {
    std::fputs("zephsearch-serve: the web server of zephsearch, run by 'zephsearch serve'\n",
               stderr);
    return zeph::cli::kError;
  }
  const std::vector<std::string> args(argv + 1, argv + argc);
  return zeph::cli::runCommandProgram(args);
}
