// What the benchmark programs share: the program on a scripted terminal over
// files in a directory, and a reporter that keeps the time of one iteration
// of each benchmark for the ratios printed at the end.
#pragma once

#include <benchmark/benchmark.h>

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

// Keeps the time of one iteration of each benchmark, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        seconds[run.benchmark_name()] =
            run.real_accumulated_time / static_cast<double>(run.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace zeph::bench
