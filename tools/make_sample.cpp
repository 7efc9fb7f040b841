// zeph_make_sample [--entries N] <directory>: writes the sample database
// ZKRDB.DAT (ten years of monthly issues from January 1986, or exactly N
// entries made the same way) and the catalogue Infotxt.DAT in its initial
// state into the directory, which must exist.
#include <fstream>
#include <iostream>
#include <string>

#include "sample_index.h"

namespace {

constexpr uint64_t kSampleSeed = 1;
constexpr int kSampleFirstYear = 1986;
constexpr int kSampleYears = 10;

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "zeph_make_sample: cannot write " << path << "\n";
    return false;
  }
  return true;
}

int usage() {
  std::cerr << "usage: zeph_make_sample [--entries N] <directory>\n"
               "Writes the sample database ZKRDB.DAT (or one of exactly N entries, N from 0 to\n"
               "32767) and the catalogue Infotxt.DAT into the directory.\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int entries = -1;
  int arg = 1;
  if (argc == 4 && std::string(argv[1]) == "--entries") {
    const std::string count = argv[2];
    if (count.empty() || count.size() > 5 ||
        count.find_first_not_of("0123456789") != std::string::npos)
      return usage();
    entries = std::stoi(count);
    if (entries > 32767) return usage();
    arg = 3;
  } else if (argc != 2) {
    return usage();
  }
  const std::string directory = argv[arg];
  if (directory.empty()) return usage();
  const std::string index =
      entries < 0 ? zeph::sample::indexBytes(kSampleSeed, kSampleFirstYear, kSampleYears)
                  : zeph::sample::indexBytesOfCount(kSampleSeed, kSampleFirstYear, entries);
  if (!writeFile(directory + "/ZKRDB.DAT", index)) return 1;
  if (!writeFile(directory + "/Infotxt.DAT", zeph::sample::initialCatalogueBytes())) return 1;
  std::cout << directory << "/ZKRDB.DAT: " << index.size() / 190 << " entries\n";
  return 0;
}
