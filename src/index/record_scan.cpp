#include "index/record_scan.h"

#include <algorithm>
#include <stdexcept>

#include "base/cp437.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZEPH_X86_SCAN 1
#endif

namespace zeph {
namespace {

// Whether `upperNeedle` (upper-cased) starts `text`, letter case of a to z
// in `text` ignored: the one comparison of a search string with a field.
bool startsFolded(std::string_view text, std::string_view upperNeedle) {
  if (text.size() < upperNeedle.size()) return false;
  for (size_t k = 0; k < upperNeedle.size(); ++k)
    if (upperAscii(text[k]) != upperNeedle[k]) return false;
  return true;
}

bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A byte compared without regard to case when the needle's byte is a letter:
// OR-ing 0x20 maps A-Z onto a-z, and only those two bytes onto a letter.
struct FoldedByte {
  explicit FoldedByte(char c)
      : fold(isLetter(c) ? 0x20 : 0), key(static_cast<uint8_t>(static_cast<uint8_t>(c) | fold)) {}
  bool matches(char b) const { return (static_cast<uint8_t>(b) | fold) == key; }
  uint8_t fold;
  uint8_t key;
};

#if ZEPH_X86_SCAN
// Many places at a time: those whose first and last bytes fit the needle's
// are checked in full.  The check returns the place to go on from: the next
// one, or the start of the next record once the record is found.  Both
// return the first place not looked at.
struct Probe {
  FoldedByte first;
  FoldedByte second;
  FoldedByte final;
  size_t secondAt;  // where the second byte looked at is: 1, or 0 for a needle of one byte
  size_t span;      // from the first byte to the last
};

// Checks the places of `mask` (bit i: the place at + i) in turn; returns
// where the scan goes on.
template <class Check>
inline size_t goOn(size_t at, size_t width, unsigned mask, Check& check) {
  for (; mask != 0; mask &= mask - 1) {
    const size_t place = at + static_cast<size_t>(__builtin_ctz(mask));
    const size_t next = check(place);
    if (next != place + 1) return next;
  }
  return at + width;
}

inline __m128i sse2Fits(const char* at, const FoldedByte& b) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  return _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(static_cast<char>(b.fold))),
                        _mm_set1_epi8(static_cast<char>(b.key)));
}

// The places of the 16 bytes from `from` whose bytes fit the probe, one bit each.
inline unsigned sse2Places(const char* data, size_t from, const Probe& p) {
  const __m128i both = _mm_and_si128(
      _mm_and_si128(sse2Fits(data + from, p.first), sse2Fits(data + from + p.secondAt, p.second)),
      sse2Fits(data + from + p.span, p.final));
  return static_cast<unsigned>(_mm_movemask_epi8(both));
}

// The places from `at` to `last` that a whole block no longer covers, looked
// at in the one block that ends at `last`, without the places before `at`.
template <size_t kWidth, class Places, class Check>
inline size_t lastBlock(size_t at, size_t last, Places places, Check& check) {
  if (at > last || last + 1 < kWidth) return at;
  const size_t from = last + 1 - kWidth;  // at - from is 1 to kWidth - 1 here
  return goOn(from, kWidth, places(from) & (~0u << (at - from)), check);
}

template <class Check>
size_t scanSse2(const char* data, size_t last, const Probe& p, Check& check) {
  auto places = [&](size_t from) { return sse2Places(data, from, p); };
  size_t at = 0;
  while (at + 16 <= last + 1) at = goOn(at, 16, places(at), check);
  return lastBlock<16>(at, last, places, check);
}

__attribute__((target("avx2"))) inline __m256i avx2Fits(const char* at, const FoldedByte& b) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  return _mm256_cmpeq_epi8(_mm256_or_si256(bytes, _mm256_set1_epi8(static_cast<char>(b.fold))),
                           _mm256_set1_epi8(static_cast<char>(b.key)));
}

// The places of the 32 bytes from `from` whose bytes fit the probe, one bit each.
__attribute__((target("avx2"))) inline unsigned avx2Places(const char* data, size_t from,
                                                           const Probe& p) {
  const __m256i both =
      _mm256_and_si256(_mm256_and_si256(avx2Fits(data + from, p.first),
                                        avx2Fits(data + from + p.secondAt, p.second)),
                       avx2Fits(data + from + p.span, p.final));
  return static_cast<unsigned>(_mm256_movemask_epi8(both));
}

template <class Check>
__attribute__((target("avx2"))) size_t scanAvx2(const char* data, size_t last, const Probe& p,
                                                Check& check) {
  size_t at = 0;
  // Two blocks a turn while nothing fits, which is most of the time.
  while (at + 64 <= last + 1) {
    const unsigned low = avx2Places(data, at, p);
    if ((low | avx2Places(data, at + 32, p)) == 0) {
      at += 64;
      continue;
    }
    at = goOn(at, 32, low, check);
  }
  while (at + 32 <= last + 1) at = goOn(at, 32, avx2Places(data, at, p), check);
  return lastBlock<32>(
      at,
      last, [&](size_t from) __attribute__((target("avx2"))) { return avx2Places(data, from, p); },
      check);
}
#endif

}  // namespace

RecordScanner::RecordScanner(const FieldLayout& layout, int recordLength, std::string_view needle)
    : needle_(upperAscii(needle)), recordLength_(static_cast<size_t>(recordLength)) {
  if (needle_.empty()) throw std::logic_error("empty search string");
  fieldEnd_.assign(recordLength_, static_cast<uint16_t>(recordLength_));
  for (int f = 0; f < layout.count(); ++f) {
    const int end = layout.offset(f) + layout.width(f);
    for (int b = layout.offset(f); b < end && b < recordLength; ++b)
      fieldEnd_[static_cast<size_t>(b)] = static_cast<uint16_t>(end);
  }
  // Bytes past the last field belong to no field.
  for (size_t b = static_cast<size_t>(layout.total()); b < recordLength_; ++b) fieldEnd_[b] = 0;
}

bool RecordScanner::occursAt(std::string_view records, size_t at, size_t within) const {
  if (within + needle_.size() > fieldEnd_[within]) return false;
  return startsFolded(records.substr(at, needle_.size()), needle_);
}

std::vector<Occurrence> occurrencesInField(std::string_view field,
                                           std::initializer_list<std::string_view> needles) {
  // For each place, the furthest end of an occurrence that starts there.
  std::vector<size_t> endAt(field.size(), 0);
  for (const std::string_view needle : needles) {
    if (needle.empty() || needle.size() > field.size()) continue;
    const std::string upper = upperAscii(needle);
    for (size_t at = 0; at + upper.size() <= field.size(); ++at)
      if (startsFolded(field.substr(at), upper)) endAt[at] = std::max(endAt[at], at + upper.size());
  }
  std::vector<Occurrence> found;
  for (size_t at = 0; at < field.size(); ++at) {
    if (endAt[at] == 0) continue;
    if (!found.empty() && at <= found.back().end)
      found.back().end = std::max(found.back().end, endAt[at]);
    else
      found.push_back({at, endAt[at]});
  }
  return found;
}

bool RecordScanner::available(Path path) {
#if ZEPH_X86_SCAN
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return path != Path::Avx2 || avx2;
#else
  return path == Path::Plain;
#endif
}

void RecordScanner::mark(std::string_view records, std::vector<uint8_t>& hits) const {
  markWith(bestPath(), records, hits);
}

void RecordScanner::markWith(Path path, std::string_view records,
                             std::vector<uint8_t>& hits) const {
  if (!available(path)) throw std::logic_error("scan path not available here");
  const size_t whole = records.size() / recordLength_ * recordLength_;
  markSpan(path, records.substr(0, whole), hits.data());
}

void RecordScanner::markAmong(std::string_view records, const std::vector<uint8_t>& among,
                              std::vector<uint8_t>& hits) const {
  markAmongWith(bestPath(), records, among, hits);
}

void RecordScanner::markAmongWith(Path path, std::string_view records,
                                  const std::vector<uint8_t>& among,
                                  std::vector<uint8_t>& hits) const {
  if (!available(path)) throw std::logic_error("scan path not available here");
  const size_t count = std::min(records.size() / recordLength_, among.size());
  // Each stretch of neighbouring records to look in is scanned at once.
  for (size_t r = 0; r < count;) {
    if (among[r] == 0) {
      ++r;
      continue;
    }
    size_t end = r + 1;
    while (end < count && among[end] != 0) ++end;
    markSpan(path, records.substr(r * recordLength_, (end - r) * recordLength_), hits.data() + r);
    r = end;
  }
}

bool RecordScanner::matches(std::string_view record) const {
  if (record.size() < recordLength_) throw std::logic_error("not a whole record");
  uint8_t hit = 0;
  markSpan(bestPath(), record.substr(0, recordLength_), &hit);
  return hit != 0;
}

RecordScanner::Path RecordScanner::bestPath() {
  static const Path best = available(Path::Avx2)   ? Path::Avx2
                           : available(Path::Sse2) ? Path::Sse2
                                                   : Path::Plain;
  return best;
}

void RecordScanner::markSpan(Path path, std::string_view records, uint8_t* hits) const {
  if (records.size() < needle_.size()) return;
  const size_t last = records.size() - needle_.size();  // the last place a match can start
  const FoldedByte first(needle_.front());
  const size_t secondAt = needle_.size() > 1 ? 1 : 0;
  const FoldedByte second(needle_[secondAt]);
  const FoldedByte final(needle_.back());
  const size_t span = needle_.size() - 1;
  // Places come in rising order, so the record they fall in is followed
  // along rather than divided out.
  size_t record = 0;
  size_t recordStart = 0;
  auto check = [&](size_t at) -> size_t {
    while (at >= recordStart + recordLength_) {
      recordStart += recordLength_;
      ++record;
    }
    if (!hits[record] && !occursAt(records, at, at - recordStart)) return at + 1;
    // Found, now or before: nothing more to look for in this record.
    hits[record] = 1;
    return recordStart + recordLength_;
  };

  size_t at = 0;
#if ZEPH_X86_SCAN
  const Probe probe{first, second, final, secondAt, span};
  if (path == Path::Avx2) at = scanAvx2(records.data(), last, probe, check);
  if (path == Path::Sse2) at = scanSse2(records.data(), last, probe, check);
#endif
  while (at <= last)
    at = first.matches(records[at]) && second.matches(records[at + secondAt]) &&
                 final.matches(records[at + span])
             ? check(at)
             : at + 1;
}

}  // namespace zeph
