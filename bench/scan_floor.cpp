// zeph_scan_floor DIRECTORY RUNS STRING [STRING2]: the floor of the web
// bench (bench/web_bench.sh), the search that `zephsearch serve` answers
// done in-process: ZKRDB.DAT of the directory opened and scanned for the
// string(s) with the index's own scan, the entries found counted.  Prints
// the count and the median and fastest time of RUNS such searches in
// microseconds: "COUNT MEDIAN_US MIN_US".
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "files/record_file.h"
#include "files/storage.h"
#include "index/entry_scan.h"
#include "index/index_record.h"

namespace {

int64_t countFound(zeph::PosixStorage& storage, zeph::SearchMode mode, const std::string& string1,
                   const std::string& string2) {
  zeph::RecordFile file(storage);
  const zeph::FieldLayout fields = zeph::openIndexFileToRead(file, zeph::kDatabaseName);
  zeph::EntryScan scan(file, fields, mode, string1, string2);
  int64_t found = 0;
  while (scan.nextRun())
    for (int r = 0; r < scan.size(); ++r) found += scan.matched(r) ? 1 : 0;
  file.close();
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::cerr << "usage: zeph_scan_floor DIRECTORY RUNS STRING [STRING2]\n";
    return 2;
  }
  const int runs = std::max(1, std::stoi(argv[2]));
  const zeph::SearchMode mode = argc == 5 ? zeph::SearchMode::Double : zeph::SearchMode::Single;
  const std::string string1 = argv[3];
  const std::string string2 = argc == 5 ? argv[4] : "";
  zeph::PosixStorage storage(argv[1]);
  int64_t found = 0;
  std::vector<double> times;
  times.reserve(static_cast<size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    found = countFound(storage, mode, string1, string2);
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  std::cout << found << " " << times[times.size() / 2] << " " << times.front() << "\n";
  return 0;
}
