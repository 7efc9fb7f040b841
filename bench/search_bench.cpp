// The search on a database of 32,767 entries, the largest record numbers
// reach, against floors measured in the same run: reading the database file
// once, copying it, and the double search's own scan.  Prints the ratios and
// the peak memory of the process at the end.
//
//   (a) a string that matches nothing       target: at most 3x the read floor
//   (b) "ZK", which matches every entry     target: at most 5x the copy floor
//   (c) "colo" and "layout", a double search  target: at most 2x its scan,
//       and that scan at most 5x the read floor
//
// The floor of (c) is the scan of the database for the two strings with
// nothing written: the database read in runs, the first string looked for
// in every entry and the second in every entry that holds "colo".  That
// scan alone takes over 4x the read floor, so the read floor is no floor
// for this search; what the search adds to its scan (the result file, the
// catalogue, the count on the screen) is held to 2x, and the scan itself to
// 5x the read floor, so that neither can grow unseen.
//
// Every benchmark is repeated, the repetitions of all of them interleaved
// in a random order, and the fastest repetition of each is the one the
// ratios take, so that other load on the machine moves them little.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "files/record_file.h"
#include "files/storage.h"
#include "index/entry_scan.h"
#include "index/index_record.h"
#include "sample_index.h"
#include "search/search.h"
#include "support/temp_dir.h"
#include "ui/program.h"

namespace {

using zeph::test::TempDir;

constexpr int kEntries = zeph::kMaxEntries;
constexpr int kRepetitions = 5;
constexpr const char* kDouble1 = "colo";
constexpr const char* kDouble2 = "layout";

// One directory with the database and a fresh catalogue, made once.
struct Database {
  Database() {
    dir.write("ZKRDB.DAT", zeph::sample::indexBytesOfCount(7, 1950, kEntries));
    resetCatalogue();
  }
  void resetCatalogue() const { dir.write("Infotxt.DAT", zeph::sample::initialCatalogueBytes()); }
  TempDir dir;
};

Database& database() {
  static Database db;
  return db;
}

void readFloor(benchmark::State& state) {
  const std::string path = database().dir.file("ZKRDB.DAT");
  std::vector<char> chunk(64 * 1024);
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY);
    size_t total = 0;
    for (ssize_t n; (n = ::read(fd, chunk.data(), chunk.size())) > 0;)
      total += static_cast<size_t>(n);
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
}

void copyFloor(benchmark::State& state) {
  zeph::PosixStorage storage(database().dir.path().string());
  for (auto _ : state) storage.copy("ZKRDB.DAT", "COPY.DAT");
}

// The double search's scan alone: the database opened as the search opens
// it and both strings looked for in every entry, the entries found counted
// and nothing written.
void doubleScanFloor(benchmark::State& state) {
  zeph::PosixStorage storage(database().dir.path().string());
  int64_t found = 0;
  for (auto _ : state) {
    zeph::RecordFile file(storage);
    const zeph::FieldLayout fields = zeph::openIndexFile(file, "ZKRDB.DAT");
    zeph::EntryScan scan(file, fields, zeph::SearchMode::Double, kDouble1, kDouble2);
    found = 0;
    while (scan.nextRun())
      for (int r = 0; r < scan.size(); ++r) found += scan.matched(r) ? 1 : 0;
    file.close();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
}

// One search through the scripted terminal, as the search screens start it.
void search(benchmark::State& state, zeph::SearchMode mode, const char* string1,
            const char* string2) {
  Database& db = database();
  zeph::bench::ScriptedSetUp run(db.dir.path().string());
  for (auto _ : state) {
    state.PauseTiming();
    db.resetCatalogue();
    zeph::Program program{run.console, run.storage, {}};
    program.state.databaseName = "ZKRDB.DAT";
    program.state.catalogueName = "Infotxt.DAT";
    program.state.searchMode = mode;
    program.state.searchString1 = string1;
    program.state.searchString2 = string2;
    run.terminal.type("\r");  // Enter on the not-found screen, if it comes
    state.ResumeTiming();
    benchmark::DoNotOptimize(zeph::executeSearch(program));
  }
}

void searchNoMatch(benchmark::State& state) {
  search(state, zeph::SearchMode::Single, "QXZQXZ", "");
}
void searchAllMatch(benchmark::State& state) {
  search(state, zeph::SearchMode::Single, "ZK", "");
}
void searchDouble(benchmark::State& state) {
  search(state, zeph::SearchMode::Double, kDouble1, kDouble2);
}

void measured(benchmark::internal::Benchmark* b) {
  zeph::bench::repeatedFastest(b, kRepetitions)->Unit(benchmark::kMillisecond);
}

BENCHMARK(readFloor)->Apply(measured);
BENCHMARK(copyFloor)->Apply(measured);
BENCHMARK(doubleScanFloor)->Apply(measured);
BENCHMARK(searchNoMatch)->Apply(measured);
BENCHMARK(searchAllMatch)->Apply(measured);
BENCHMARK(searchDouble)->Apply(measured);

}  // namespace

int main(int argc, char** argv) {
  auto s = zeph::bench::runInterleaved(argc, argv);
  // A target of 0: the ratio is shown, with no target to meet.
  auto ratio = [&](const char* run, const char* floor, double target) {
    if (!s.count(run) || !s.count(floor) || s[floor] <= 0) return;
    const double r = s[run] / s[floor];
    std::printf("%-16s %6.2f ms  = %5.2fx %s", run, s[run] * 1e3, r, floor);
    if (target > 0)
      std::printf("%*s (target at most %.0fx) %s",
                  std::max(0, 15 - static_cast<int>(std::strlen(floor))), "", target,
                  r <= target ? "ok" : "OVER");
    std::printf("\n");
  };
  std::printf("\nSearch of %d entries against the floors of the same run:\n", kEntries);
  ratio("searchNoMatch", "readFloor", 3);
  ratio("searchAllMatch", "copyFloor", 5);
  ratio("searchDouble", "doubleScanFloor", 2);
  ratio("doubleScanFloor", "readFloor", 5);
  ratio("searchDouble", "readFloor", 0);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("Peak memory of the whole run: %.1f MB (target under 16 MB)\n",
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
