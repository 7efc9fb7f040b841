/*
 * Finds the running executable, derives a helper program's path from its directory, and replaces
 * the process image with that helper. A failed lookup travels up as an empty string, from
 * executable path to directory, and there selects the fallback folder.
 */
#include "base/own_programs.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace zeph {
namespace {

// The running executable's path with its links resolved, empty when unknown.
std::string ownPath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  // readlink() adds no terminating zero, so the length delimits the string; a result that fills
  // the buffer may be cut short and counts as not found.
  if (length > 0 && static_cast<size_t>(length) < sizeof path)
    return std::string(path, static_cast<size_t>(length));
#if defined(__APPLE__)
  uint32_t size = sizeof path;
  if (_NSGetExecutablePath(path, &size) == 0) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path, nullptr), std::free);
    if (resolved) return resolved.get();
  }
#endif
  return "";
}

}  // namespace

std::string ownDirectory() {
  const std::string path = ownPath();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string ownProgramPath(std::string_view relativeDir, std::string_view fallbackDir,
                           std::string_view name) {
  std::string dir = ownDirectory();
  if (dir.empty()) return std::string(fallbackDir) + "/" + std::string(name);
  // Each leading ../ of `relativeDir` takes one folder off the end.
  constexpr std::string_view kUp = "../";
  // From /usr/bin, ../libexec/x drops the last folder at slash 4 and gives /usr/libexec/x/ plus
  // the name; from /bin, slash 0 keeps one character, the root.
  while (relativeDir.starts_with(kUp) && dir != "/") {
    relativeDir.remove_prefix(kUp.size());
    const size_t slash = dir.rfind('/');
    dir.resize(slash == 0 ? 1 : slash);
  }
  if (dir != "/") dir += '/';
  return dir + std::string(relativeDir) + "/" + std::string(name);
}

void runInPlace(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // execv() takes non-const pointers but leaves the characters unchanged; they point into `args`,
  // and the null pointer ends the list.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(path.c_str(), argv.data());
}

void takeProcessName(const char* name) {
#if defined(__linux__)
  prctl(PR_SET_NAME, name, 0, 0, 0);
#else
  (void)name;
#endif
}

}  // namespace zeph
