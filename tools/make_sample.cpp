// zeph_make_sample <directory>: writes the sample database ZKRDB.DAT (ten
// years of monthly issues from January 1986) and the catalogue Infotxt.DAT in
// its initial state into the directory, which must exist.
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]).empty()) {
    std::cerr << "usage: zeph_make_sample <directory>\n"
                 "Writes the sample database ZKRDB.DAT and the catalogue Infotxt.DAT into the\n"
                 "directory.\n";
    return 2;
  }
  const std::string directory = argv[1];
  const std::string index = zeph::sample::indexBytes(kSampleSeed, kSampleFirstYear, kSampleYears);
  if (!writeFile(directory + "/ZKRDB.DAT", index)) return 1;
  if (!writeFile(directory + "/Infotxt.DAT", zeph::sample::initialCatalogueBytes())) return 1;
  std::cout << directory << "/ZKRDB.DAT: " << index.size() / 190 << " entries\n";
  return 0;
}
