// The index of the fields against the scan: on a database of any entries
// (bytes drawn from a small alphabet that makes matches, near misses and
// matches across two fields frequent: letters in both cases, the bytes a
// careless fold would take for letters, code page 437 letters, blanks), a
// search of one or two strings of any bytes finds through the index
// exactly the entries the one-entry match test (EntryMatch) finds, in file
// order, and the same without the index; a build told to stop gives
// nothing.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/entry_index.h"
#include "index/entry_scan.h"
#include "index/index_record.h"
#include "support/fuzz_check.h"

namespace {

using namespace zeph;

constexpr std::string_view kAlphabet =
    "aAbBcCzZ @`[{^~\x81\x9a"
    "1";
constexpr size_t kMostEntries = 48;
constexpr size_t kLongestString = 12;

// Bytes of the alphabet, or (when `raw`) as they are.
std::string drawn(std::string_view bytes, bool raw) {
  std::string out(bytes);
  if (!raw)
    for (char& c : out) c = kAlphabet[static_cast<uint8_t>(c) % kAlphabet.size()];
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  const uint8_t shape = in.byte();
  const SearchMode mode = (shape & 1) ? SearchMode::Double : SearchMode::Single;
  std::string string1 = drawn(in.sized(kLongestString), shape & 2);
  std::string string2 = drawn(in.sized(kLongestString), shape & 4);
  if (string1.empty()) string1 = "aB";
  if (string2.empty()) string2 = "c";
  if (mode == SearchMode::Single) string2.clear();

  // The entries: the bytes given, again and again to fill them, and a
  // partial record after them at times.
  const size_t entries = in.byte() % (kMostEntries + 1);
  const std::string pattern = drawn(in.rest(), false);
  std::string database(entries * kIndexRecordLength + ((shape & 8) ? kIndexRecordLength / 2 : 0),
                       ' ');
  if (!pattern.empty())
    for (size_t b = 0; b < database.size(); ++b) database[b] = pattern[b % pattern.size()];

  const FieldLayout fields = indexFieldLayout();
  const std::optional<EntryIndex> index = EntryIndex::build(database, fields);
  ZEPH_CHECK(index.has_value());
  const EntryMatch match(mode, string1, string2);
  std::vector<int> expected;
  for (size_t e = 0; e < entries; ++e)
    if (match.matches(std::string_view(database).substr(e * kIndexRecordLength)))
      expected.push_back(static_cast<int>(e));
  ZEPH_CHECK(findEntries(database, fields, mode, string1, string2, &*index) == expected);
  ZEPH_CHECK(findEntries(database, fields, mode, string1, string2, nullptr) == expected);
  // Every entry the index gives for a string is one of the entries, rising.
  if (const auto candidates = index->candidates(string1)) {
    for (size_t k = 0; k < candidates->size(); ++k) {
      ZEPH_CHECK((*candidates)[k] >= 0 && static_cast<size_t>((*candidates)[k]) < entries);
      ZEPH_CHECK(k == 0 || (*candidates)[k - 1] < (*candidates)[k]);
    }
  }
  ZEPH_CHECK(!EntryIndex::build(database, fields, [] { return false; }) || entries == 0);
  return 0;
}
