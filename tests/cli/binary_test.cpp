// The real zephsearch binary running a command in a directory of its own:
// its exit status, its standard output and error, and the directory left as
// it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "support/index_fixture.h"
#include "support/temp_dir.h"

extern char** environ;

namespace zeph::test {
namespace {

struct BinaryRun {
  int status;
  std::string out;
  std::string err;
};

// Runs zephsearch with `args` in `cwd`; standard output goes to `outPath`
// (read back when it is a file of `scratch`).
BinaryRun runBinary(const TempDir& cwd, const TempDir& scratch, std::vector<std::string> args,
                    const std::string& outPath = "") {
  const std::string out = outPath.empty() ? scratch.file("out") : outPath;
  const std::string err = scratch.file("err");
  args.insert(args.begin(), ZEPHSEARCH_BINARY);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.path().c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0);
  int wstatus = 0;
  EXPECT_EQ(waitpid(pid, &wstatus, 0), pid);
  EXPECT_TRUE(WIFEXITED(wstatus)) << "ended by a signal";
  return {WEXITSTATUS(wstatus), outPath.empty() ? scratch.read("out") : "", scratch.read("err")};
}

TEST(Binary, SearchAndExportStatusesOutputAndAnUntouchedDirectory) {
  TempDir cwd;
  TempDir scratch;
  writeEntries(cwd, "ZKRDB.DAT",
               {{"95FebZK", "Colorful Cabooses", "Rhoda Finch", "\x82tude of decals", ""},
                {"95MarZK", "Coal, Tipple", "Tomas Brandt", "", "Part one"}});
  const auto before = filesOf(cwd);

  BinaryRun r = runBinary(cwd, scratch, {"search", "\xC3\xA9tude"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "95FebZK | Colorful Cabooses | Rhoda Finch | étude of decals | \n");
  EXPECT_EQ(r.err, "");

  r = runBinary(cwd, scratch, {"search", "--count", "qxz"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "0\n");

  r = runBinary(cwd, scratch, {"search"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("zephsearch search: give one search string", 0), 0u) << r.err;

  r = runBinary(cwd, scratch, {"export", "zkrdb.dat"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "issue_code,title,author,line1,line2\r\n"
            "95FebZK,Colorful Cabooses,Rhoda Finch,étude of decals,\r\n"
            "95MarZK,\"Coal, Tipple\",Tomas Brandt,,Part one\r\n");

  for (const std::vector<std::string>& args : {std::vector<std::string>{"search", "ZK"},
                                               {"search", "--count", "ZK"},
                                               {"export", "ZKRDB.DAT"}}) {
    r = runBinary(cwd, scratch, args, "/dev/full");
    EXPECT_EQ(r.status, 2) << args[1];
    EXPECT_EQ(r.err, "zephsearch: cannot write the output: No space left on device\n") << args[1];
  }
  EXPECT_EQ(filesOf(cwd), before);
}

TEST(Binary, AMissingDatabaseIsAnErrorAndIsNotCreated) {
  TempDir cwd;
  TempDir scratch;
  const BinaryRun r = runBinary(cwd, scratch, {"search", "colo"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "zephsearch search: there is no file 'ZKRDB.DAT' in this directory\n");
  EXPECT_TRUE(filesOf(cwd).empty());
}

}  // namespace
}  // namespace zeph::test
