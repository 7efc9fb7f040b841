// The real zephsearch binary running a command in a directory of its own:
// its exit status, its standard output and error, and the directory left as
// it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// How the child's standard output is set up, and its file-size limit.
struct ChildSetup {
  std::string outPath;        // empty: a file of the scratch directory, read back
  bool closedOutput = false;  // no standard output at all
  rlim_t fileSizeLimit = RLIM_INFINITY;
};

ChildSetup outputTo(std::string path) {
  ChildSetup setup;
  setup.outPath = std::move(path);
  return setup;
}
ChildSetup noOutput() {
  ChildSetup setup;
  setup.closedOutput = true;
  return setup;
}
ChildSetup fileSizeLimit(rlim_t bytes) {
  ChildSetup setup;
  setup.fileSizeLimit = bytes;
  return setup;
}

// Runs zephsearch with `args` in `cwd`, in a forked child.
BinaryRun runBinary(const TempDir& cwd, const TempDir& scratch, std::vector<std::string> args,
                    const ChildSetup& setup = {}) {
  const std::string out = setup.outPath.empty() ? scratch.file("out") : setup.outPath;
  const std::string err = scratch.file("err");
  args.insert(args.begin(), ZEPHSEARCH_BINARY);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    const int in = open("/dev/null", O_RDONLY);
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || outFd < 0 || errFd < 0 || dup2(in, 0) < 0 || dup2(errFd, 2) < 0 ||
        chdir(cwd.path().c_str()) != 0)
      _exit(127);
    if (setup.closedOutput)
      close(1);
    else if (dup2(outFd, 1) < 0)
      _exit(127);
    const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    execve(argv[0], argv.data(), environ);
    _exit(127);
  }
  EXPECT_GT(pid, 0);
  int wstatus = 0;
  EXPECT_EQ(waitpid(pid, &wstatus, 0), pid);
  EXPECT_TRUE(WIFEXITED(wstatus)) << "ended by signal " << WTERMSIG(wstatus);
  return {WEXITSTATUS(wstatus), setup.outPath.empty() ? scratch.read("out") : "",
          scratch.read("err")};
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
    r = runBinary(cwd, scratch, args, outputTo("/dev/full"));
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

// --help and --version end with status 2 when their text cannot be
// written, as the commands' own output does.
TEST(Binary, HelpAndVersionOnAnOutputThatCannotBeWritten) {
  TempDir cwd;
  TempDir scratch;
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    BinaryRun r = runBinary(cwd, scratch, {option}, outputTo("/dev/full"));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zephsearch: cannot write the output: No space left on device\n");
    r = runBinary(cwd, scratch, {option}, noOutput());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zephsearch: cannot write the output: Bad file descriptor\n");
  }
}

// Under a file-size limit (ulimit -f) a write past it fails instead of
// ending the program by SIGXFSZ: the import cuts both files back, export and
// search say that their output could not be written.
TEST(Binary, AFileSizeLimitMakesTheWriteFail) {
  TempDir cwd;
  TempDir scratch;
  writeEntries(cwd, "TEMPZK.DAT", {{"95FebZK", "Held", "A", "", ""}});
  cwd.write("TEMPZK.NUM", numberBytes({9502}));
  std::vector<TestEntry> many(600, TestEntry{"95MarZK", "Colorado", "B", "x", "y"});
  writeEntries(cwd, "ZKRDB.DAT", many);
  std::string csv = "issue_code,title,author,line1,line2\r\n";
  for (int i = 0; i < 600; ++i) csv += "95MarZK,Colorado,B,x,y\r\n";
  cwd.write("new.csv", csv);
  const auto before = filesOf(cwd);
  const rlim_t limit = 64 * 1024;  // below the 114,000 bytes of the new records

  BinaryRun r = runBinary(cwd, scratch, {"import", "new.csv"}, fileSizeLimit(limit));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "zephsearch import: writing TEMPZK.DAT failed: Disk full\n"
            "zephsearch import: nothing was imported; TEMPZK.DAT and TEMPZK.NUM are as they "
            "were\n");
  EXPECT_EQ(filesOf(cwd), before);

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export", "ZKRDB.DAT"}, {"search", "colo"}}) {
    SCOPED_TRACE(args[0]);
    r = runBinary(cwd, scratch, args, fileSizeLimit(8 * 1024));  // the output is 15 KB
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zephsearch: cannot write the output: File too large\n");
  }
  EXPECT_EQ(filesOf(cwd), before);
}

}  // namespace
}  // namespace zeph::test
