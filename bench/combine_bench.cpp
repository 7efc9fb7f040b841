// The combine of 700 new entries, typed out of issue order, into a main
// database of 32,000 entries, against the floor measured in the same run:
// copying the main database twice, each copy forced to disk, as the combine
// forces its backup and its new database to disk.  Target: at most 2x the
// floor.  At the end a fresh process of this program does one combine and
// nothing else and reads its own peak memory (the high-water mark of its
// resident memory) from the kernel: target under 16 MB.
//
// Every run starts from the same files, written and flushed to disk while
// the clock is stopped, so neither side pays for the other's writes.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "files/record_file.h"
#include "files/storage.h"
#include "index/index_record.h"
#include "index/issue_numbers.h"
#include "maintenance/maintenance.h"
#include "sample_index.h"
#include "support/temp_dir.h"
#include "ui/program.h"

namespace {

namespace fs = std::filesystem;
using zeph::test::TempDir;

constexpr int kDatabaseEntries = 32000;
constexpr int kNewEntries = 700;

// The directory of the runs, with the files every run starts from.
struct Files {
  Files() {
    dir.write("MASTER.DAT", zeph::sample::indexBytesOfCount(7, 1950, kDatabaseEntries));
    // New entries of issues spread over the same years, in a shuffled order,
    // with the numbers data entry keeps beside them.
    const std::string made = zeph::sample::indexBytesOfCount(11, 1950, kNewEntries * 20);
    std::vector<int> pick(kNewEntries * 20);
    for (size_t i = 0; i < pick.size(); ++i) pick[i] = static_cast<int>(i);
    std::mt19937 shuffle(5);
    std::shuffle(pick.begin(), pick.end(), shuffle);
    pick.resize(kNewEntries);
    std::string typed;
    std::string numbers;
    for (int i : pick) {
      const std::string record =
          made.substr(static_cast<size_t>(i) * zeph::kIndexRecordLength, zeph::kIndexRecordLength);
      typed += record;
      numbers += zeph::encodeInt(zeph::issueNumberFromCode(record).value_or(0));
    }
    dir.write("NEWDATA.DAT", typed);
    dir.write("NEWDATA.NUM", numbers);
  }
  // The main database and the holding file as before a combine; nothing
  // else, and all of it on disk.
  void reset() const {
    for (const char* name :
         {"ZKRDB.NUM", "ZKRDB.BAK", "COPY1.DAT", "COPY2.DAT", "TEMPZKDB.DAT", "TEMPZKDB.NUM"})
      fs::remove(dir.path() / name);
    fs::copy_file(dir.path() / "MASTER.DAT", dir.path() / "ZKRDB.DAT",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(dir.path() / "NEWDATA.DAT", dir.path() / "TEMPZK.DAT",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(dir.path() / "NEWDATA.NUM", dir.path() / "TEMPZK.NUM",
                  fs::copy_options::overwrite_existing);
    ::sync();
  }
  TempDir dir;
};

Files& files() {
  static Files f;
  return f;
}

void copyTwiceFloor(benchmark::State& state) {
  zeph::PosixStorage storage(files().dir.path().string());
  for (auto _ : state) {
    state.PauseTiming();
    files().reset();
    state.ResumeTiming();
    storage.copy("ZKRDB.DAT", "COPY1.DAT");
    storage.copy("ZKRDB.DAT", "COPY2.DAT");
  }
}

// One combine in `directory` through the scripted terminal: Enter on the
// confirmation and Enter at the end; the pauses pass on the terminal's
// virtual clock.
zeph::ScreenId combineIn(const std::string& directory) {
  zeph::bench::ScriptedSetUp run(directory);
  zeph::Program program{run.console, run.storage, {}};
  program.state.databaseName = "ZKRDB.DAT";
  run.terminal.type("\r\r");
  return zeph::combineScreen(program);
}

void runCombine() {
  benchmark::DoNotOptimize(combineIn(files().dir.path().string()));
}

void combine(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    files().reset();
    state.ResumeTiming();
    runCombine();
  }
  // A check that the work was done: every entry is in the new database.
  state.counters["entries"] = static_cast<double>(fs::file_size(files().dir.path() / "ZKRDB.DAT")) /
                              zeph::kIndexRecordLength;
}

BENCHMARK(copyTwiceFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(combine)->Unit(benchmark::kMillisecond);

// A line of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when missing.
long statusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// The peak memory of a fresh process of this program that does one combine
// and nothing else (see main): the high-water mark of its resident memory,
// in kB, or -1 when it could not be read.
long peakOfOneCombine() {
  files().reset();
  const std::string dir = files().dir.path().string();
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::execl("/proc/self/exe", "zeph_combine_bench", "--one-combine", dir.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  std::string out;
  char buffer[64];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty()) return -1;
  return std::stol(out);
}

// The name of a run without its arguments ("combine/min_time:0.500").
std::string baseName(const std::string& name) {
  return name.substr(0, name.find('/'));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--one-combine") {
    // The child of peakOfOneCombine: one combine in the given directory.
    combineIn(argv[2]);
    std::printf("%ld\n", statusKb("VmHWM"));
    return 0;
  }

  benchmark::Initialize(&argc, argv);
  zeph::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::map<std::string, double> s;
  for (const auto& [name, seconds] : reporter.seconds) s[baseName(name)] = seconds;
  std::printf("\nCombine of %d new entries into %d against the floor of the same run:\n",
              kNewEntries, kDatabaseEntries);
  if (s.count("combine") && s.count("copyTwiceFloor") && s["copyTwiceFloor"] > 0) {
    const double r = s["combine"] / s["copyTwiceFloor"];
    std::printf("combine %.2f ms = %.2fx copyTwiceFloor %.2f ms (target at most 2x) %s\n",
                s["combine"] * 1e3, r, s["copyTwiceFloor"] * 1e3, r <= 2 ? "ok" : "OVER");
  }
  const long peak = peakOfOneCombine();
  if (peak > 0)
    std::printf("Peak memory of a process doing one combine: %.1f MB (target under 16 MB)\n",
                static_cast<double>(peak) / 1024.0);
  else
    std::printf("Peak memory of one combine: not measured\n");
  return 0;
}
