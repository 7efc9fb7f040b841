// The real zephsearch binary running a command in a directory of its own:
// its exit status, its standard output and error, and the directory left as
// it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "support/index_fixture.h"
#include "support/latin1_locale.h"
#include "support/temp_dir.h"
#include "version.h"

// Each test forks a child that execs the built program, then compares its exit status and captured
// text with expected values. Every run goes through runBinary, with a ChildSetup describing the
// child's descriptors, file-size limit and extra environment. Two scratch directories are kept
// apart: one is the child's working directory and holds the data files, the other receives the
// captured output, so a listing of the first shows only what the program did there. The larger
// tests are tables of command lines, which a loop runs one by one.
extern char** environ;

namespace zeph::test {
namespace {

// status is the decoded exit status, not the raw wait status. out is also empty when the output
// was sent to a path of the test's choosing, so an empty out says nothing about what was written
// there.
struct BinaryRun {
  int status;
  std::string out;
  std::string err;
};

// How the child's standard input and output are set up, its file-size
// limit and what is added to its environment.
struct ChildSetup {
  // With this default a command that reads standard input meets its end at once instead of waiting
  // on the terminal of the test run.
  std::string inPath = "/dev/null";
  std::string outPath;        // empty: a file of the scratch directory, read back
  bool closedOutput = false;  // no standard output at all
  // Applied on every run, as both the soft and the hard limit. The default therefore needs a test
  // process whose hard limit is already unlimited, or one with the privilege to raise it;
  // otherwise the child exits with 127.
  rlim_t fileSizeLimit = RLIM_INFINITY;
  std::vector<std::string> environment;  // "NAME=value"
};

ChildSetup outputTo(std::string path) {
  ChildSetup setup;
  setup.outPath = std::move(path);
  return setup;
}
// outPath stays empty here, so runBinary still creates the capture file and reads it back, with
// nothing in it.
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
  // These strings and the two pointer arrays below are built before the fork, because allocating
  // memory in the child is not async-signal-safe.
  const std::string out = setup.outPath.empty() ? scratch.file("out") : setup.outPath;
  const std::string err = scratch.file("err");
  args.insert(args.begin(), ZEPHSEARCH_BINARY);
  // The pointers refer to the strings inside args, so they are taken only after the program name
  // was inserted: the insertion moves the strings and would leave earlier pointers dangling.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The added variables go before the inherited ones. A name may then occur twice, and getenv in
  // the common C libraries finds the first, so LC_ALL=C from a test wins over an LC_ALL of the
  // surrounding shell.
  std::vector<std::string> environment = setup.environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    const int in = open(setup.inPath.c_str(), O_RDONLY);
    // O_TRUNC matters because several runs share one scratch directory: without it a short output
    // would keep the tail of a longer one from the run before.
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The directory is changed last, after the opens, so a relative path in the setup counts from
    // the directory of the test process. Status 127 marks a child that never became the program;
    // the tests here expect only 0, 1 or 2.
    if (in < 0 || outFd < 0 || errFd < 0 || dup2(in, 0) < 0 || dup2(errFd, 2) < 0 ||
        chdir(cwd.path().c_str()) != 0)
      _exit(127);
    if (setup.closedOutput)
      close(1);
    else if (dup2(outFd, 1) < 0)
      _exit(127);
    // The limit survives execve, and with the hard limit lowered as well an unprivileged program
    // cannot raise it again. It holds for each regular file the child writes, the captured output
    // and error included.
    const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    // execve searches no PATH and runs after the chdir, so ZEPHSEARCH_BINARY has to be an absolute
    // path. If it fails, _exit leaves without flushing stdio buffers or running exit handlers
    // copied from the test process.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  EXPECT_GT(pid, 0);
  int wstatus = 0;
  EXPECT_EQ(waitpid(pid, &wstatus, 0), pid);
  // This covers every run: a program killed by a signal, such as SIGXFSZ under a size limit, fails
  // here, whatever the test itself compares. WEXITSTATUS below has a meaning only for a normal
  // exit.
  EXPECT_TRUE(WIFEXITED(wstatus)) << "ended by signal " << WTERMSIG(wstatus);
  return {WEXITSTATUS(wstatus), setup.outPath.empty() ? scratch.read("out") : "",
          scratch.read("err")};
}

TEST(Binary, SearchAndExportStatusesOutputAndAnUntouchedDirectory) {
  TempDir cwd;
  TempDir scratch;
  // The byte 82 is é in code page 437. A hex escape takes in every hex digit that follows, so the
  // letter after it must not be one of a to f; the t of "tude" ends it.
  writeEntries(cwd, "ZKRDB.DAT",
               {{"95FebZK", "Colorful Cabooses", "Rhoda Finch", "\x82tude of decals", ""},
                {"95MarZK", "Coal, Tipple", "Tomas Brandt", "", "Part one"}});
  const auto before = filesOf(cwd);

  // The argument is é in UTF-8 (C3 A9) while the record holds the byte 82, so a match needs the
  // argument converted, and the expected line needs the record converted back. The empty last
  // field still gets its separator.
  BinaryRun r = runBinary(cwd, scratch, {"search", "\xC3\xA9tude"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "95FebZK | Colorful Cabooses | Rhoda Finch | étude of decals | \n");
  EXPECT_EQ(r.err, "");

  // Finding nothing is status 1, apart from the errors' 2, even though the count is printed as
  // usual.
  r = runBinary(cwd, scratch, {"search", "--count", "qxz"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "0\n");

  r = runBinary(cwd, scratch, {"search"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("zephsearch search: give one search string", 0), 0u) << r.err;

  // The name is given in lower case, but the file on disk is ZKRDB.DAT. In the CSV only the title
  // with a comma in it is quoted, and empty fields remain as bare commas.
  r = runBinary(cwd, scratch, {"export", "zkrdb.dat"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "issue_code,title,author,line1,line2\r\n"
            "95FebZK,Colorful Cabooses,Rhoda Finch,étude of decals,\r\n"
            "95MarZK,\"Coal, Tipple\",Tomas Brandt,,Part one\r\n");

  // /dev/full refuses every write with ENOSPC. Output this short would, if buffered, fail only at
  // the final flush, so an error that late has to be noticed too. It outranks the result of the
  // search: 2, not 0.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"search", "ZK"},
                                               {"search", "--count", "ZK"},
                                               {"export", "ZKRDB.DAT"}}) {
    r = runBinary(cwd, scratch, args, outputTo("/dev/full"));
    EXPECT_EQ(r.status, 2) << args[1];
    EXPECT_EQ(r.err,
              "zephsearch " + args[0] + ": cannot write the output: No space left on device\n")
        << args[1];
  }
  EXPECT_EQ(filesOf(cwd), before);
}

TEST(Binary, AMissingDatabaseIsAnErrorAndIsNotCreated) {
  TempDir cwd;
  TempDir scratch;
  const BinaryRun r = runBinary(cwd, scratch, {"search", "colo"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "zephsearch search: 'ZKRDB.DAT': No such file or directory\n");
  EXPECT_TRUE(filesOf(cwd).empty());
}

// A search string is read in the locale's character set: "café" in Latin-1
// is the byte E9.  The output stays UTF-8 as in every locale; a message
// quotes the string as it was given.  UTF-8 in a UTF-8 locale and in the C
// locale, as before.
TEST(Binary, ASearchStringIsReadInTheCharacterSetOfTheLocale) {
  TempDir cwd;
  TempDir scratch;
  const test::Latin1Locale& latin1 = test::latin1Locale();
  if (!latin1.available) GTEST_SKIP() << latin1.why;
  writeEntries(cwd, "ZKRDB.DAT", {{"95FebZK", "Caf\x82 cars", "Rhoda Finch", "", ""}});
  const std::string found = "95FebZK | Café cars | Rhoda Finch |  | \n";
  ChildSetup inLatin1;
  inLatin1.environment = {std::string("LC_ALL=") + test::kLatin1Locale};
  // LOCPATH names a directory where glibc looks for locales; it is passed on only when the fixture
  // gives one.
  if (!latin1.locPath.empty()) inLatin1.environment.push_back("LOCPATH=" + latin1.locPath);
  ChildSetup inUtf8;
  inUtf8.environment = {"LC_ALL=C.UTF-8"};
  ChildSetup inC;
  inC.environment = {"LC_ALL=C"};
  // In Latin-1, E9 becomes é and so matches the record's 82, while A4 has no place in code page
  // 437 and is refused. In UTF-8, E9 alone is an unfinished sequence and is refused as well. setup
  // is a reference, so the ChildSetup objects above must outlive the table.
  const struct {
    const char* name;
    const ChildSetup& setup;
    std::string text;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"Latin-1", inLatin1, "caf\xE9", 0, found, ""},
      {"Latin-1, a sign code page 437 lacks", inLatin1, "caf\xA4", 2, "",
       "zephsearch search: the search string 'caf\xA4' holds a character the data files cannot "
       "hold (they are in code page 437)\n"},
      {"UTF-8", inUtf8, "caf\xC3\xA9", 0, found, ""},
      {"UTF-8, a Latin-1 byte", inUtf8, "caf\xE9", 2, "",
       "zephsearch search: the search string 'caf\xE9' holds a character the data files cannot "
       "hold (they are in code page 437)\n"},
      {"C", inC, "caf\xC3\xA9", 0, found, ""},
  };
  for (const auto& c : cases) {
    const BinaryRun r = runBinary(cwd, scratch, {"search", c.text}, c.setup);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
  }
}

// The habits of a Unix command line, on the real binary: -h and --help
// after any command, options after operands even under POSIXLY_CORRECT and
// "--" to end them, abbreviations and ambiguous ones, every usage error as
// "zephsearch COMMAND: ..." with one line pointing to --help, the system's
// words for a missing file, and "-" for the standard input of import.
TEST(Binary, CommandLineHabits) {
  const std::string usage = [] {
    TempDir cwd, scratch;
    return runBinary(cwd, scratch, {"--help"}).out;
  }();
  // The text serves as the expected output of the -h and --he rows, so those only show that the
  // forms agree. Stopping here keeps them from agreeing on an empty or wrong text.
  ASSERT_EQ(usage.rfind("usage: zephsearch", 0), 0u) << usage;
  // For "search" this gives "Try 'zephsearch search --help' ...", for an empty command "Try
  // 'zephsearch --help' ...", without a doubled space.
  const auto tryHelp = [](const std::string& command) {
    return "Try 'zephsearch " + command + (command.empty() ? "" : " ") +
           "--help' for more information.\n";
  };
  const std::string header = "issue_code,title,author,line1,line2\r\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    std::string in = {};  // the standard input
    bool posixlyCorrect = false;
  };
  const Case cases[] = {
      {{"search", "-h"}, 0, std::string(cli::helpOf("search")), ""},
      {{"search", "colo", "--help"}, 0, std::string(cli::helpOf("search")), ""},
      {{"export", "-h"}, 0, std::string(cli::helpOf("export")), ""},
      {{"import", "--help"}, 0, std::string(cli::helpOf("import")), ""},
      {{"serve", "--he"}, 0, std::string(cli::helpOf("serve")), ""},
      {{"-h"}, 0, usage, ""},
      {{"--he"}, 0, usage, ""},
      {{"search", "colo", "--count"}, 0, "2\n", "", "", true},
      {{"search", "--co", "colo"}, 0, "2\n", ""},
      {{"search", "--count", "--", "-scale"}, 0, "1\n", "", "", true},
      {{"search", "--count", "--", "--csv"}, 1, "0\n", ""},
      {{"search", "--c", "x"},
       2,
       "",
       "zephsearch search: option '--c' is ambiguous: --csv or --count\n" + tryHelp("search")},
      {{"search", "--colour", "x"},
       2,
       "",
       "zephsearch search: unknown option '--colour'\n" + tryHelp("search")},
      {{"search", "-x", "colo"},
       2,
       "",
       "zephsearch search: unknown option '-x'\n" + tryHelp("search")},
      {{"search", "colo", "--count", "-xh"},
       2,
       "",
       "zephsearch search: unknown option '-x'\n" + tryHelp("search")},
      {{"search", "colo", "--file"},
       2,
       "",
       "zephsearch search: option '--file' needs a value\n" + tryHelp("search")},
      {{"search"},
       2,
       "",
       "zephsearch search: give one search string, or two that must both occur\n" +
           tryHelp("search")},
      {{"export", "--bom=yes", "ZKRDB.DAT"},
       2,
       "",
       "zephsearch export: option '--bom' takes no value\n" + tryHelp("export")},
      {{"-x"}, 2, "", "zephsearch: unknown option '-x'\n" + tryHelp("")},
      {{"--printer"}, 2, "", "zephsearch: option '--printer' needs a value\n" + tryHelp("")},
      {{"--version=2"}, 2, "", "zephsearch: option '--version' takes no value\n" + tryHelp("")},
      {{"frob"}, 2, "", "zephsearch: unknown command 'frob'\n" + tryHelp("")},
      {{"search", "--file", "TEMPZK.DAT", "x"},
       2,
       "",
       "zephsearch search: 'TEMPZK.DAT': No such file or directory\n"},
      {{"export", "INFOZK01.DAT"},
       2,
       "",
       "zephsearch export: 'INFOZK01.DAT': No such file or directory\n"},
      {{"import", "missing.csv"},
       2,
       "",
       "zephsearch import: cannot read 'missing.csv': No such file or directory\n"},
      {{"import", "no/such/dir.csv"},
       2,
       "",
       "zephsearch import: cannot read 'no/such/dir.csv': No such file or directory\n"},
      {{"import", "sub"}, 2, "", "zephsearch import: cannot read 'sub': Is a directory\n"},
      {{"import", "-"},
       0,
       "1 entry added to TEMPZK.DAT, which now holds 1 entry.\n"
       "Combine Databases (7 on the main menu) puts the new entries into the database.\n",
       "",
       header + "95AprZK,New,C,,\r\n",
       true},
      {{"import", "-"},
       2,
       "",
       "(standard input):2: too few fields: 2, where the header has 5\n"
       "zephsearch import: nothing was imported\n",
       header + "95AprZK,New\r\n"},
      {{"import", "-"},
       2,
       "",
       "zephsearch import: the standard input is empty: it has no header row\n"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& a : c.args) name += " " + a;
    SCOPED_TRACE(name + (c.posixlyCorrect ? " (POSIXLY_CORRECT)" : ""));
    // Each case starts with new directories: a successful import leaves TEMPZK.DAT behind, and a
    // later case expects that file to be missing.
    TempDir cwd;
    TempDir scratch;
    writeEntries(cwd, "ZKRDB.DAT",
                 {{"95FebZK", "Colorful Cabooses", "Rhoda Finch", "In HO-scale", ""},
                  {"95MarZK", "Colorado", "Tomas Brandt", "", "Part one"}});
    std::filesystem::create_directory(cwd.path() / "sub");
    ChildSetup setup;
    // Written for every case. Where a row gives no input the file is empty, which the last import
    // case relies on for its message about an empty standard input.
    scratch.write("in", c.in);
    setup.inPath = scratch.file("in");
    if (c.posixlyCorrect) setup.environment.emplace_back("POSIXLY_CORRECT=1");
    const BinaryRun r = runBinary(cwd, scratch, c.args, setup);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// What --help, COMMAND --help and --version say, and the command lines that
// misuse them: each command line with its exit status, lines its standard
// output must hold (each a whole line) and its standard error.
TEST(Binary, HelpVersionAndTheirUsageErrors) {
  const std::string tryHelp = "Try 'zephsearch --help' for more information.\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> lines;  // of the standard output
    std::string err;
  };
  // Where both options are given, the message names the later one: "--version --help x" complains
  // about --help. "-V" is reported under its long name. In "--printer lp -h" the word lp is the
  // option's value, so it is no unexpected argument.
  const Case cases[] = {
      {{"--help"},
       0,
       {"usage: zephsearch [--printer COMMAND]",
        "       zephsearch search [--csv | --count] [--file NAME] TEXT [TEXT2]",
        "       zephsearch export [--bom] NAME", "       zephsearch import FILE.csv | -",
        "       zephsearch serve [--listen ADDRESS:PORT]",
        "  -V, --version   print the version and the licence and exit",
        "'zephsearch COMMAND --help' describes a command and its options."},
       ""},
      {{"--printer", "lp", "-h"}, 0, {"usage: zephsearch [--printer COMMAND]"}, ""},
      {{"search", "--help"},
       0,
       {"usage: zephsearch search [--csv | --count] [--file NAME] TEXT [TEXT2]",
        "  --csv         print the entries found as CSV, as 'export' writes them",
        "  --count       print only the number of entries found",
        "  --file NAME   search the data file NAME of this directory instead, such as",
        "                it must be a regular file (standard input is not read)",
        "Exit status: 0 when an entry was found, 1 when none was, 2 on an error."},
       ""},
      {{"export", "--help"},
       0,
       {"usage: zephsearch export [--bom] NAME",
        "  --bom        begin with a UTF-8 byte order mark, by which spreadsheets",
        "Exit status: 0 on success, 2 on an error."},
       ""},
      {{"import", "-h"},
       0,
       {"usage: zephsearch import FILE.csv | -",
        "even where the database holds them already (an export of ZKRDB.DAT imported",
        "again is combined twice).  The first row names the columns: issue_code,",
        "  -h, --help   print this help and exit"},
       ""},
      {{"serve", "--help"},
       0,
       {"usage: zephsearch serve [--listen ADDRESS:PORT]",
        "/search.csv, until SIGINT (Ctrl-C), SIGTERM or SIGHUP.  It only reads, so",
        "  --listen ADDRESS:PORT   listen there instead of on 127.0.0.1:8437, which",
        "Exit status: 0 once ended by SIGINT, SIGTERM or SIGHUP, 2 when it cannot"},
       ""},
      {{"--version"},
       0,
       {std::string("zephsearch ") + ZEPH_VERSION, "Copyright (c) 2026 The ZEPH SEARCH developers",
        "License MIT: <https://opensource.org/license/mit>",
        "There is NO WARRANTY, to the extent permitted by law."},
       ""},
      {{"-V"}, 0, {std::string("zephsearch ") + ZEPH_VERSION}, ""},
      {{"--version", "extra"},
       2,
       {},
       "zephsearch: unexpected argument 'extra' after --version\n" + tryHelp},
      {{"--help", "search"},
       2,
       {},
       "zephsearch: unexpected argument 'search' after --help\n" + tryHelp},
      {{"-V", "--", "x"}, 2, {}, "zephsearch: unexpected argument 'x' after --version\n" + tryHelp},
      {{"--version", "--help", "x"},
       2,
       {},
       "zephsearch: unexpected argument 'x' after --help\n" + tryHelp},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& a : c.args) name += " " + a;
    SCOPED_TRACE(name);
    TempDir cwd;
    TempDir scratch;
    const BinaryRun r = runBinary(cwd, scratch, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    // A row without lines demands an empty standard output. The other rows check only the lines
    // they list, so the rest of a help text can change without touching this table.
    if (c.lines.empty()) {
      EXPECT_EQ(r.out, "");
    }
    std::vector<std::string> lines;
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    // Whole lines are compared, so a changed indent or a word added to a listed line fails, but
    // the order of the lines is not checked.
    for (const std::string& line : c.lines)
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << r.out;
    EXPECT_TRUE(filesOf(cwd).empty());
  }
}

// "-" is no data file: search --file and export read their files by name,
// never from standard input, and say so instead of "No such file".
TEST(Binary, StandardInputIsNoDataFile) {
  TempDir cwd;
  TempDir scratch;
  writeEntries(cwd, "ZKRDB.DAT", {{"95FebZK", "Colorful Cabooses", "Rhoda Finch", "", ""}});
  const std::string said =
      ": '-': standard input is not read here; a data file must be a regular file of this "
      "directory\n";
  struct Case {
    std::vector<std::string> args;
    std::string command;
  };
  const Case cases[] = {
      {{"search", "--file", "-", "colo"}, "search"},
      {{"search", "colo", "--file=-"}, "search"},
      {{"search", "--count", "--file", "-", "colo"}, "search"},
      {{"export", "-"}, "export"},
      {{"export", "--bom", "-"}, "export"},
  };
  ChildSetup setup;
  // The length of one record, as 600 of them make the 114,000 bytes mentioned in the last test.
  // Input of that size could pass for a data file if a command did read it.
  scratch.write("in", std::string(190, ' '));  // what would be read, were it read
  setup.inPath = scratch.file("in");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const BinaryRun r = runBinary(cwd, scratch, c.args, setup);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "zephsearch " + c.command + said + "Try 'zephsearch " + c.command +
                         " --help' for more information.\n");
  }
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
    // With descriptor 1 closed a write to it fails with EBADF, other than the ENOSPC above. The
    // message still arrives because standard error is a descriptor of its own.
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
  // Both files hold something before the import, so undoing it means going back to their earlier
  // contents, not removing them.
  writeEntries(cwd, "TEMPZK.DAT", {{"95FebZK", "Held", "A", "", ""}});
  cwd.write("TEMPZK.NUM", numberBytes({9502}));
  std::vector<TestEntry> many(600, TestEntry{"95MarZK", "Colorado", "B", "x", "y"});
  writeEntries(cwd, "ZKRDB.DAT", many);
  std::string csv = "issue_code,title,author,line1,line2\r\n";
  for (int i = 0; i < 600; ++i) csv += "95MarZK,Colorado,B,x,y\r\n";
  cwd.write("new.csv", csv);
  const auto before = filesOf(cwd);
  // 65,536 bytes have room for 344 records of 190 bytes, the one already held included, so the
  // import can fail with part of its records written. The larger ZKRDB.DAT is no obstacle: the
  // test process writes it without the limit, and reading is not limited.
  const rlim_t limit = 64 * 1024;  // below the 114,000 bytes of the new records

  BinaryRun r = runBinary(cwd, scratch, {"import", "new.csv"}, fileSizeLimit(limit));
  EXPECT_EQ(r.status, 2);
  // The import reports this failure as "Disk full", in contrast to the system's "File too large"
  // that export and search give below.
  EXPECT_EQ(r.err,
            "zephsearch import: writing TEMPZK.DAT failed: Disk full\n"
            "zephsearch import: nothing was imported; TEMPZK.DAT and TEMPZK.NUM are as they "
            "were\n");
  EXPECT_EQ(filesOf(cwd), before);

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"export", "ZKRDB.DAT"}, {"search", "colo"}}) {
    SCOPED_TRACE(args[0]);
    // Export writes a header of 37 bytes and 600 rows of 24, 14,437 in all; search writes 600
    // lines of 31, 18,600 in all. Both pass 8,192 but would fit in the 64 KB used for the import.
    // The limit takes effect because the captured output is a regular file; a pipe would not be
    // subject to it.
    r = runBinary(cwd, scratch, args, fileSizeLimit(8 * 1024));  // the output is 15 KB
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zephsearch " + args[0] + ": cannot write the output: File too large\n");
  }
  EXPECT_EQ(filesOf(cwd), before);
}

}  // namespace
}  // namespace zeph::test
