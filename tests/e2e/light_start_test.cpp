// The commands start light: `search`, `export` and `import` load neither the
// web server's libraries (libmicrohttpd and its TLS stack, libsystemd) nor
// the terminal library, which only the programs of `serve` and of the full
// screen load.  Seen by the dynamic linker itself (LD_DEBUG=files lists each
// library as it is loaded, dlopen()ed ones too).  And a helper program that
// is not where it belongs is said, with a failing status.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/session_steps.h"

namespace zeph::e2e {
namespace {

namespace fs = std::filesystem;

// The libraries of the web server (libmicrohttpd and its TLS stack, the
// service manager's), and those of the terminal.
constexpr std::array<std::string_view, 3> kWebLibraries = {"libmicrohttpd.", "libgnutls.",
                                                           "libsystemd."};
constexpr std::array<std::string_view, 4> kTerminalLibraries = {"libncursesw.", "libncurses.",
                                                                "libtinfo.", "libtinfow."};

// Runs `command` in `dir` with the standard output thrown away: the
// outcome's `out` is its standard error.
ShellRun runIn(const fs::path& dir, const std::string& command) {
  return runShell("cd '" + dir.string() + "' && " + command + " 2>&1 >/dev/null");
}

// The libraries the dynamic linker loaded, as LD_DEBUG=files says them.
std::vector<std::string> loaded(const std::string& debugOutput) {
  constexpr std::string_view kFileIs = "file=";
  std::vector<std::string> names;
  for (size_t at = 0; (at = debugOutput.find(kFileIs, at)) != std::string::npos;) {
    at += kFileIs.size();
    names.push_back(debugOutput.substr(at, debugOutput.find_first_of(" \n", at) - at));
  }
  return names;
}

// The first of `names` that is one of `libraries`, empty when none is.
template <size_t N>
std::string oneOf(const std::vector<std::string>& names,
                  const std::array<std::string_view, N>& libraries) {
  for (const std::string& name : names)
    for (std::string_view library : libraries)
      if (name.starts_with(library)) return name;
  return "";
}

class LightStart : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zeph-light-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    for (const char* file : {"ZKRDB.DAT", "Infotxt.DAT"})
      fs::copy_file(fs::path(ZEPH_SOURCE_DIR) / "data/sample" / file, dir_ / file);
    std::ofstream(dir_ / "rows.csv") << "issue_code,title,author,line1,line2\r\n"
                                        "95MarZK,Polo Field Diorama,Cecil Olofsson,A stable,\r\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(LightStart, TheCommandsLoadNeitherTheWebNorTheTerminalLibraries) {
  const std::string binary = std::string("'") + ZEPHSEARCH_BINARY + "'";
  struct Case {
    const char* arguments;
    int status;
  };
  for (const Case& command :
       {Case{"search --count colo", 0}, Case{"search --csv zzzqqq", 1}, Case{"export ZKRDB.DAT", 0},
        Case{"import rows.csv", 0}, Case{"--help", 0}, Case{"search --help", 0}}) {
    SCOPED_TRACE(command.arguments);
    const ShellRun run = runIn(dir_, "LD_DEBUG=files " + binary + " " + command.arguments);
    EXPECT_EQ(run.status, command.status) << run.out;
    const std::vector<std::string> names = loaded(run.out);
    // The check sees what is loaded at all.
    EXPECT_NE(oneOf(names, std::array<std::string_view, 1>{"libc.so"}), "") << run.out;
    EXPECT_EQ(oneOf(names, kWebLibraries), "");
    EXPECT_EQ(oneOf(names, kTerminalLibraries), "");
  }
}

TEST_F(LightStart, ServeAndTheScreensLoadTheirLibrariesInTheirOwnPrograms) {
  const std::string binary = std::string("'") + ZEPHSEARCH_BINARY + "'";
  // The web server's program is run in place of zephsearch and loads the
  // HTTP library, the full-screen program (with no terminal, so it ends at
  // once) the terminal library, each only its own: the check above would
  // see them.
  const ShellRun serve = runIn(dir_, "LD_DEBUG=files " + binary + " serve --help");
  EXPECT_EQ(serve.status, 0) << serve.out;
  EXPECT_NE(oneOf(loaded(serve.out), kWebLibraries), "") << serve.out;
  EXPECT_EQ(oneOf(loaded(serve.out), kTerminalLibraries), "");
  const ShellRun screens = runIn(dir_, "LD_DEBUG=files TERM=dumb " + binary + " </dev/null");
  EXPECT_NE(oneOf(loaded(screens.out), kTerminalLibraries), "") << screens.out;
  EXPECT_EQ(oneOf(loaded(screens.out), kWebLibraries), "");
}

TEST_F(LightStart, AMissingHelperProgramIsSaidWithAFailingStatus) {
  // zephsearch alone, with no helper programs where it looks for them.
  fs::create_directory(dir_ / "bin");
  fs::copy_file(ZEPHSEARCH_BINARY, dir_ / "bin/zephsearch");
  const std::string alone = "'" + (dir_ / "bin/zephsearch").string() + "'";
  const std::string under = "zephsearch: cannot run " + fs::canonical(dir_).string() + "/";
  const ShellRun serve = runIn(dir_, alone + " serve");
  EXPECT_EQ(serve.status, 2);
  EXPECT_TRUE(serve.out.starts_with(under)) << serve.out;
  EXPECT_TRUE(serve.out.ends_with("/zephsearch-serve: No such file or directory\n")) << serve.out;
  EXPECT_EQ(serve.out.find("/../"), std::string::npos) << serve.out;
  const ShellRun screens = runIn(dir_, alone + " </dev/null");
  EXPECT_EQ(screens.status, 1);
  EXPECT_TRUE(screens.out.starts_with(under)) << screens.out;
  EXPECT_TRUE(screens.out.ends_with("/zephsearch-screens: No such file or directory\n"))
      << screens.out;
  // The commands need no helper.
  EXPECT_EQ(runIn(dir_, alone + " search --count colo").status, 0);
}

}  // namespace
}  // namespace zeph::e2e
