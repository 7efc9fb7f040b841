// The writers of the entries on the database of 32,767 entries, the
// largest record numbers reach, against floors measured in the same run:
//
//   (a) the CSV of every entry (export, search --csv, /search.csv), against
//       a copy of the same bytes from memory to memory   target: at least
//       1 GB/s, and the ratio to the copy shown
//   (b) the API's JSON, a window of 1,000 entries (the largest) and of 100
//       (the default)                         target: at most 0.3 µs an entry
//
// Every benchmark is repeated, the repetitions interleaved in a random
// order, and the fastest repetition of each is the one kept.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "index/entry_output.h"
#include "index/index_record.h"
#include "sample_index.h"
#include "support/index_fixture.h"
#include "web/entry_json.h"

namespace {

constexpr int kEntries = zeph::kMaxEntries;
constexpr int kRepetitions = 5;
constexpr int kLargestWindow = 1000;
constexpr int kDefaultWindow = 100;
constexpr double kCsvTargetBytesPerSecond = 1e9;
constexpr double kJsonTargetSecondsPerEntry = 0.3e-6;

struct Database {
  Database() {
    entries = zeph::test::entriesOf(zeph::sample::indexBytesOfCount(7, 1950, kEntries));
    csv = writeCsv();
  }
  std::string writeCsv() const {
    std::string out;
    writeCsv(out);
    return out;
  }
  void writeCsv(std::string& out) const {
    out.clear();
    output.appendCsvHeader(out);
    for (const std::string& entry : entries) output.appendCsvRow(out, entry);
  }
  zeph::web::Found window(int size) const {
    zeph::web::Found found;
    found.count = kEntries;
    found.entries.assign(entries.begin(), entries.begin() + size);
    return found;
  }
  std::vector<std::string> entries;
  zeph::EntryOutput output{zeph::indexFieldLayout()};
  std::string csv;  // the CSV of every entry, for the floor
};

const Database& database() {
  static const Database db;
  return db;
}

// The same bytes as the CSV, copied from memory into memory already held.
void csvCopyFloor(benchmark::State& state) {
  const std::string& csv = database().csv;
  std::vector<char> to(csv.size());
  for (auto _ : state) {
    std::memcpy(to.data(), csv.data(), csv.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(csv.size()));
}

void csvEveryEntry(benchmark::State& state) {
  std::string out;
  out.reserve(database().csv.size());
  for (auto _ : state) {
    database().writeCsv(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(out.size()));
}

void json(benchmark::State& state, int window) {
  const zeph::web::Found found = database().window(window);
  for (auto _ : state) {
    std::string body = zeph::web::foundAsJson(found, 0, window);
    benchmark::DoNotOptimize(body.data());
  }
}
void jsonWindowOf1000(benchmark::State& state) {
  json(state, kLargestWindow);
}
void jsonWindowOf100(benchmark::State& state) {
  json(state, kDefaultWindow);
}

// The benchmarks, by the names the figures at the end take.
constexpr std::pair<const char*, void (*)(benchmark::State&)> kBenchmarks[] = {
    {"csvCopyFloor", csvCopyFloor},
    {"csvEveryEntry", csvEveryEntry},
    {"jsonWindowOf1000", jsonWindowOf1000},
    {"jsonWindowOf100", jsonWindowOf100},
};

}  // namespace

int main(int argc, char** argv) {
  for (const auto& [name, run] : kBenchmarks)
    zeph::bench::repeatedFastest(
        benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMicrosecond), kRepetitions);
  auto s = zeph::bench::runInterleaved(argc, argv);
  const auto verdict = [](bool met) { return met ? "ok" : "OVER"; };
  const double bytes = static_cast<double>(database().csv.size());
  std::printf("\nThe writers on %d entries (the CSV %.2f MB), against the floor of the same run:\n",
              kEntries, bytes / 1e6);
  if (s.count("csvEveryEntry") && s.count("csvCopyFloor") && s["csvEveryEntry"] > 0) {
    const double rate = bytes / s["csvEveryEntry"];
    std::printf(
        "%-18s %6.2f ms  %6.2f GB/s  = %5.2fx csvCopyFloor (%.2f ms)  "
        "(target at least %.0f GB/s) %s\n",
        "csvEveryEntry", s["csvEveryEntry"] * 1e3, rate / 1e9,
        s["csvEveryEntry"] / s["csvCopyFloor"], s["csvCopyFloor"] * 1e3,
        kCsvTargetBytesPerSecond / 1e9, verdict(rate >= kCsvTargetBytesPerSecond));
  }
  for (const auto& [run, window] : {std::pair{"jsonWindowOf1000", kLargestWindow},
                                    std::pair{"jsonWindowOf100", kDefaultWindow}}) {
    if (!s.count(run)) continue;
    const double perEntry = s[run] / window;
    std::printf(
        "%-18s %6.3f µs an entry                                   "
        "(target at most %.1f µs) %s\n",
        run, perEntry * 1e6, kJsonTargetSecondsPerEntry * 1e6,
        verdict(perEntry <= kJsonTargetSecondsPerEntry));
  }
  return 0;
}
