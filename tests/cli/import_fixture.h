// Running `zephsearch import` in a test: the entries and CSV rows the
// import tests write, the export whose CSV they import again, and the
// fixture that runs the command on a data directory whose files go through
// a FaultyStorage.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "files/storage.h"
#include "support/faulty_storage.h"
#include "support/index_fixture.h"
#include "support/temp_dir.h"

namespace zeph::test {

inline const std::string kHeader = "issue_code,title,author,line1,line2\r\n";
inline const std::string kNumberedHeader = "issue_code,title,author,line1,line2,issue_number\r\n";

inline const TestEntry kOct94{"94OctZK", "Autumn Layouts", "Edwin Tarrow", "Leaves from sawdust",
                              "Part one"};
inline const TestEntry kNov94{"94NovZK", "Signal Towers", "Harriet Quince", "Three wooden towers",
                              "Plans on page 12"};
inline const TestEntry kJan95{"95JanZK", "Winter Scenery", "Mabel Ostrander",
                              "Snow from baking soda", "Before and after"};
inline const TestEntry kFeb95{"95FebZK", "Snow Plows", "Ann Lee", "Blades and wedges", "Part two"};
inline const TestEntry kMar95{"95MarZK", "Spring Cleaning", "Bram Oduya", "Track and wheels", ""};

// The CSV row of an entry as written here: its texts without their padding.
inline std::string row(const TestEntry& e, const std::string& number = {}, bool numbered = false) {
  std::string out = e.issue + "," + e.title + "," + e.author + "," + e.line1 + "," + e.line2;
  if (numbered) out += "," + number;
  return out + "\r\n";
}

// `zephsearch export` of a file of the directory `from`, as CSV; `options`
// go before the name.
inline std::string exported(const TempDir& from, const std::string& name,
                            std::vector<std::string> options = {}) {
  PosixStorage files(from.path().string());
  std::ostringstream csv;
  std::ostringstream problems;
  cli::CommandContext context{files, from.path().string(), csv, problems};
  options.insert(options.begin(), "export");
  options.push_back(name);
  EXPECT_EQ(cli::runCommand(context, options), 0) << problems.str();
  return csv.str();
}

// A data directory whose files go through a FaultyStorage that fails only
// where a test asks it to.
class ImportFiles : public ::testing::Test {
 protected:
  TempDir dir;
  PosixStorage storage{dir.path().string()};
  FaultyStorage faulty{storage};
};

// `zephsearch import` on the data directory `dir` of `Files` through its
// FaultyStorage `faulty`: ImportFiles for the command alone, or the whole
// program (ProgramTest) for what the screens make of the rows imported.
template <class Files>
class ImportFixture : public Files {
 protected:
  // Runs `zephsearch import` with `args`; out and err hold what it said.
  int run(const std::vector<std::string>& args) {
    out.str("");
    err.str("");
    cli::CommandContext context{this->faulty, this->dir.path().string(), out, err, in};
    std::vector<std::string> command{"import"};
    command.insert(command.end(), args.begin(), args.end());
    return cli::runCommand(context, command);
  }
  // Writes `csv` into the data directory under `name` and imports it.
  int import(const std::string& csv, const std::string& name = "new.csv") {
    this->dir.write(name, csv);
    return run({name});
  }
  void removeHoldingFile() {
    std::filesystem::remove(this->dir.file("TEMPZK.DAT"));
    std::filesystem::remove(this->dir.file("TEMPZK.NUM"));
  }

  std::istringstream in;  // the standard input
  std::ostringstream out;
  std::ostringstream err;
};

}  // namespace zeph::test
