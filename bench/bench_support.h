// What the benchmark programs share: the program on a scripted terminal over
// files in a directory, and a reporter that keeps the time of one iteration
// of each benchmark for the ratios printed at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "console/scripted_terminal.h"
#include "console/text_console.h"
#include "files/storage.h"

namespace zeph::bench {

// Storage on `directory` and a console on a scripted terminal, for a
// Program{console, storage, {}}.
struct ScriptedSetUp {
  explicit ScriptedSetUp(std::string directory) : storage(std::move(directory)) {}
  PosixStorage storage;
  ScriptedTerminal terminal;
  RecordingPrinter printer;
  TextConsole console{terminal, printer};
};

// Keeps the time of one iteration of each benchmark, under the benchmark's
// own name, for the ratios: that of its fastest repetition when it is
// repeated, told by the "min" aggregate of repeatedFastest when only the
// aggregates are shown.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations <= 0) continue;
      const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
      if (run.run_type != Run::RT_Iteration && !fastest) continue;
      const double perIteration = run.real_accumulated_time / static_cast<double>(run.iterations);
      auto [at, added] = seconds.emplace(run.run_name.function_name, perIteration);
      if (!added && perIteration < at->second) at->second = perIteration;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

// Repeats a benchmark `times` times, the repetitions of all benchmarks
// interleaved in a random order (run the program with
// --benchmark_enable_random_interleaving=true), so that a moment of other
// load on the machine falls on one repetition of one of them, not on all
// of one; the fastest repetition is the one kept, shown as "_min".
inline benchmark::internal::Benchmark* repeatedFastest(benchmark::internal::Benchmark* b,
                                                       int times) {
  return b->Repetitions(times)
      ->ComputeStatistics(
          "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->DisplayAggregatesOnly(true);
}

// Runs the benchmarks the command line names (all by default), their
// repetitions interleaved unless it says otherwise, and gives the time of
// one iteration of each, by name, as RatioReporter keeps it.
inline std::map<std::string, double> runInterleaved(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  argc = static_cast<int>(args.size());
  benchmark::Initialize(&argc, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.seconds;
}

}  // namespace zeph::bench
