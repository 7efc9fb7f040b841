// The search on a database of 32,767 entries, the largest record numbers
// reach, against two floors measured in the same run: reading the database
// file once, and copying it.  Prints the ratios and the peak memory of the
// process at the end.
//
//   (a) a string that matches nothing       target: at most 3x the read floor
//   (b) "ZK", which matches every entry     target: at most 5x the copy floor
//   (c) "colo" and "layout", a double search  target: at most 3x the read floor
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "files/storage.h"
#include "index/index_record.h"
#include "sample_index.h"
#include "search/search.h"
#include "support/temp_dir.h"
#include "ui/program.h"

namespace {

using zeph::test::TempDir;

constexpr int kEntries = zeph::kMaxEntries;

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

// One search through the scripted terminal, as the search screens start it.
void search(benchmark::State& state, int mode, const char* string1, const char* string2) {
  Database& db = database();
  zeph::bench::ScriptedSetUp run(db.dir.path().string());
  for (auto _ : state) {
    state.PauseTiming();
    db.resetCatalogue();
    zeph::Program program{run.console, run.storage, {}};
    program.state.databaseName = "ZKRDB.DAT";
    program.state.catalogueName = "Infotxt.DAT";
    program.state.searchMode = mode == 2 ? zeph::SearchMode::Double : zeph::SearchMode::Single;
    program.state.searchString1 = string1;
    program.state.searchString2 = string2;
    run.terminal.type("\r");  // Enter on the not-found screen, if it comes
    state.ResumeTiming();
    benchmark::DoNotOptimize(zeph::executeSearch(program));
  }
}

void searchNoMatch(benchmark::State& state) {
  search(state, 1, "QXZQXZ", "");
}
void searchAllMatch(benchmark::State& state) {
  search(state, 1, "ZK", "");
}
void searchDouble(benchmark::State& state) {
  search(state, 2, "colo", "layout");
}

BENCHMARK(readFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(copyFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(searchNoMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(searchAllMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(searchDouble)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zeph::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto& s = reporter.seconds;
  // A target of 0: the ratio is shown, with no target to meet.
  auto ratio = [&](const char* run, const char* floor, double target) {
    if (!s.count(run) || !s.count(floor) || s[floor] <= 0) return;
    const double r = s[run] / s[floor];
    std::printf("%-16s %6.2f ms  = %5.2fx %-10s", run, s[run] * 1e3, r, floor);
    if (target > 0) std::printf(" (target at most %.0fx) %s", target, r <= target ? "ok" : "OVER");
    std::printf("\n");
  };
  std::printf("\nSearch of %d entries against the floors of the same run:\n", kEntries);
  ratio("searchNoMatch", "readFloor", 3);
  ratio("searchAllMatch", "copyFloor", 5);
  ratio("searchDouble", "readFloor", 3);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("Peak memory of the whole run: %.1f MB (target under 16 MB)\n",
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
