// Every path of the scanner must find exactly the entries the plain one
// (byte by byte; its rules are the table of entry_match_test.cpp) finds, on
// a run as on one record: checked on many random entries over a small
// alphabet, where matches, near misses and matches across field ends are
// frequent.
#include "index/record_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "index/index_record.h"

namespace zeph {
namespace {

// A small fixed generator, so that a failure can be replayed.
struct Random {
  uint64_t state;
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
};

const FieldLayout kFields = indexFieldLayout();

TEST(RecordScanTest, EveryPathFindsExactlyTheEntriesThePlainOneFinds) {
  // Letters in both cases, a cp437 letter in both cases (0x82 e acute, 0x90
  // E acute), a space and a digit.
  const std::string alphabet =
      "aAbBzZ \x82\x90"
      "1";
  Random random{0x9e3779b97f4a7c15ULL};
  for (int round = 0; round < 200; ++round) {
    const size_t count = 1 + random.below(40);
    std::string records;
    for (size_t r = 0; r < count * kIndexRecordLength; ++r)
      records += alphabet[random.below(alphabet.size())];
    std::string needle;
    const size_t length = 1 + random.below(round % 4 == 0 ? 40 : 4);
    for (size_t k = 0; k < length; ++k) needle += alphabet[random.below(alphabet.size())];
    // A partial record at the end is never looked at.
    records += needle;

    RecordScanner scanner(kFields, kIndexRecordLength, needle);
    std::vector<uint8_t> plain(count, 0);
    scanner.markWith(RecordScanner::Path::Plain, records, plain);
    for (auto path :
         {RecordScanner::Path::Plain, RecordScanner::Path::Sse2, RecordScanner::Path::Avx2}) {
      if (!RecordScanner::available(path)) continue;
      // Looking among some records only (as a double string search looks
      // for its second string) finds the same in those and nothing elsewhere.
      std::vector<uint8_t> among(count);
      for (auto& a : among) a = random.below(3) != 0 ? 1 : 0;
      std::vector<uint8_t> hits(count, 0);
      std::vector<uint8_t> hitsAmong(count, 0);
      scanner.markWith(path, records, hits);
      scanner.markAmongWith(path, records, among, hitsAmong);
      for (size_t r = 0; r < count; ++r) {
        const std::string_view record =
            std::string_view(records).substr(r * kIndexRecordLength, kIndexRecordLength);
        const bool found = plain[r] != 0;
        if (path == RecordScanner::Path::Plain) {
          ASSERT_EQ(scanner.matches(record), found)
              << "one record, round " << round << ", record " << r << ", needle '" << needle << "'";
        }
        ASSERT_EQ(hits[r] != 0, found) << "path " << static_cast<int>(path) << ", round " << round
                                       << ", record " << r << ", needle '" << needle << "'";
        ASSERT_EQ(hitsAmong[r] != 0, found && among[r] != 0)
            << "among, path " << static_cast<int>(path) << ", round " << round << ", record " << r
            << ", needle '" << needle << "'";
      }
    }
  }
}

TEST(RecordScanTest, AMatchAcrossTwoFieldsIsNoMatch) {
  std::string record = std::string(kIndexRecordLength, ' ');
  record.replace(8, 4, "COLO");  // the issue code ends in "CO", the title begins "LO"
  std::vector<uint8_t> hits(1, 0);
  RecordScanner(kFields, kIndexRecordLength, "colo").mark(record, hits);
  EXPECT_EQ(hits[0], 0);
  RecordScanner(kFields, kIndexRecordLength, "lo").mark(record, hits);
  EXPECT_EQ(hits[0], 1);
}

}  // namespace
}  // namespace zeph
