// The program's own helper programs (the web server, the full-screen
// program) are separate executables, so that a command such as `zephsearch
// search` loads none of the libraries only they need.  They are run from one
// fixed place, found from the running executable itself and never from PATH
// or the environment, with execv: the same process goes on (its pid,
// signals, exit status, terminal and the descriptors it was given).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zeph {

// The directory of the running executable, its symbolic links resolved:
// /proc/self/exe where there is one (Linux), _NSGetExecutablePath on macOS;
// empty when the system tells neither.
std::string ownDirectory();

// Where the helper `name` is: `relativeDir` (a path relative to the running
// executable's directory, such as ../libexec/zephsearch) under
// ownDirectory(), or `fallbackDir` (an absolute path, the install's) when
// the running executable cannot be found.
std::string ownProgramPath(std::string_view relativeDir, std::string_view fallbackDir,
                           std::string_view name);

// Runs `path` with `args` (args[0] the name it is run as) in this process,
// with the environment as it is.  Returns only when it cannot be run, with
// errno saying why.
void runInPlace(const std::string& path, const std::vector<std::string>& args);

// Gives this process the name `name` (at most 15 bytes), as ps, top,
// killall and the system's logs show it, where the system lets a process
// name itself (Linux): a helper goes on under the name of the program that
// ran it.
void takeProcessName(const char* name);

}  // namespace zeph
