#include "index/entry_index.h"

#include <algorithm>
#include <utility>

#include "base/cp437.h"
#include "index/record_scan.h"

namespace zeph {
namespace {

constexpr size_t kRecordLength = kIndexRecordLength;
constexpr int kBitsPerByte = 8;
constexpr uint32_t kKeyMask = (1u << (kBitsPerByte * EntryIndex::kGramLength)) - 1;
// The slots the table starts with; it grows to twice as many before more
// than one in kLoadDivisor of them are used.
constexpr size_t kFirstSlots = size_t{1} << 10;
constexpr size_t kLoadDivisor = 2;
// The build asks whether to go on once every so many entries.
constexpr size_t kAskEvery = 512;
// A needle's lists narrowed down to at most this many: the rarest of them;
// the match test does the rest.
constexpr size_t kListsIntersected = 8;
// Below one candidate to this many entries of a list, the list is searched
// for each candidate instead of walked through.
constexpr size_t kSparse = 16;

// Letters a to z folded to one case, as the match test folds them.
uint32_t nextKey(uint32_t key, char c) {
  return ((key << kBitsPerByte) | static_cast<uint8_t>(upperAscii(c))) & kKeyMask;
}

size_t entriesOf(std::string_view entries) {
  return std::min(entries.size() / kRecordLength, static_cast<size_t>(kMaxEntries));
}

// Where each field of a record starts and ends.
std::vector<std::pair<size_t, size_t>> fieldSpans(const FieldLayout& fields) {
  std::vector<std::pair<size_t, size_t>> spans;
  for (int f = 0; f < fields.count(); ++f) {
    const auto begin = std::min(static_cast<size_t>(fields.offset(f)), kRecordLength);
    const auto end = std::min(begin + static_cast<size_t>(fields.width(f)), kRecordLength);
    spans.emplace_back(begin, end);
  }
  return spans;
}

// Gives `visit` the key of every place of `record` where kGramLength bytes
// of one field start.
template <class Visit>
void eachKey(const char* record, const std::vector<std::pair<size_t, size_t>>& spans,
             Visit&& visit) {
  for (const auto& [begin, end] : spans) {
    uint32_t key = 0;
    for (size_t at = begin; at < end; ++at) {
      key = nextKey(key, record[at]);
      if (at + 1 >= begin + EntryIndex::kGramLength) visit(key + 1);
    }
  }
}

// Keeps of `found` (rising) only the numbers that [begin, end) (rising)
// holds too.
template <class Number>
void keepThoseIn(std::vector<int>& found, const Number* begin, const Number* end) {
  const bool sparse = found.size() * kSparse < static_cast<size_t>(end - begin);
  size_t kept = 0;
  for (const int candidate : found) {
    if (sparse)
      begin = std::lower_bound(begin, end, candidate,
                               [](Number n, int c) { return static_cast<int>(n) < c; });
    else
      while (begin != end && static_cast<int>(*begin) < candidate) ++begin;
    if (begin == end) break;
    if (static_cast<int>(*begin) == candidate) found[kept++] = candidate;
  }
  found.resize(kept);
}

}  // namespace

size_t EntryIndex::find(uint32_t key) const {
  const size_t mask = slots_.size() - 1;
  for (size_t at = (key * 0x9E3779B1u) & mask;; at = (at + 1) & mask)
    if (slots_[at].key == key || slots_[at].key == 0) return at;
}

uint32_t EntryIndex::listOf(uint32_t key) {
  size_t at = find(key);
  if (slots_[at].key == key) return slots_[at].list;
  if ((used_ + 1) * kLoadDivisor > slots_.size()) {
    grow();
    at = find(key);
  }
  slots_[at] = {key, static_cast<uint32_t>(used_)};
  return static_cast<uint32_t>(used_++);
}

void EntryIndex::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);  // slots_ is now the larger table, empty
  for (const Slot& slot : old)
    if (slot.key != 0) slots_[find(slot.key)] = slot;
}

std::optional<EntryIndex> EntryIndex::build(std::string_view entries, const FieldLayout& fields,
                                            const std::function<bool()>& keepGoing) {
  const size_t count = entriesOf(entries);
  const auto spans = fieldSpans(fields);
  const auto stopped = [&](size_t e) { return e % kAskEvery == 0 && keepGoing && !keepGoing(); };
  EntryIndex index;
  index.slots_.resize(kFirstSlots);
  // First the length of each list, then the lists; `last` holds the entry
  // (plus one) a list was last counted or filled for, so that an entry that
  // holds a key twice is in its list once.
  std::vector<uint32_t> lengths;
  std::vector<uint32_t> last;
  for (size_t e = 0; e < count; ++e) {
    if (stopped(e)) return std::nullopt;
    const auto mark = static_cast<uint32_t>(e + 1);
    eachKey(entries.data() + e * kRecordLength, spans, [&](uint32_t key) {
      const uint32_t list = index.listOf(key);
      if (list == lengths.size()) {
        lengths.push_back(0);
        last.push_back(0);
      }
      if (last[list] != mark) {
        last[list] = mark;
        ++lengths[list];
      }
    });
  }
  index.starts_.assign(lengths.size() + 1, 0);
  for (size_t k = 0; k < lengths.size(); ++k) index.starts_[k + 1] = index.starts_[k] + lengths[k];
  index.postings_.resize(index.starts_.back());
  std::vector<uint32_t> next(index.starts_.begin(), index.starts_.end() - 1);
  std::fill(last.begin(), last.end(), 0);
  for (size_t e = 0; e < count; ++e) {
    if (stopped(e)) return std::nullopt;
    const auto mark = static_cast<uint32_t>(e + 1);
    eachKey(entries.data() + e * kRecordLength, spans, [&](uint32_t key) {
      const uint32_t list = index.slots_[index.find(key)].list;
      if (last[list] == mark) return;
      last[list] = mark;
      index.postings_[next[list]++] = static_cast<uint16_t>(e);
    });
  }
  return index;
}

std::optional<std::vector<int>> EntryIndex::candidates(std::string_view needle) const {
  if (needle.size() < kGramLength) return std::nullopt;
  std::vector<std::pair<const uint16_t*, const uint16_t*>> lists;
  uint32_t key = 0;
  for (size_t at = 0; at < needle.size(); ++at) {
    key = nextKey(key, needle[at]);
    if (at + 1 < kGramLength) continue;
    const Slot& slot = slots_[find(key + 1)];
    if (slot.key == 0) return std::vector<int>{};  // a key no entry holds
    lists.emplace_back(postings_.data() + starts_[slot.list],
                       postings_.data() + starts_[slot.list + 1]);
  }
  std::sort(lists.begin(), lists.end(), [](const auto& a, const auto& b) {
    return a.second - a.first < b.second - b.first ||
           (a.second - a.first == b.second - b.first && a.first < b.first);
  });
  lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
  std::vector<int> found(lists.front().first, lists.front().second);
  for (size_t k = 1; k < lists.size() && k < kListsIntersected && !found.empty(); ++k)
    keepThoseIn(found, lists[k].first, lists[k].second);
  return found;
}

size_t EntryIndex::bytes() const {
  return slots_.size() * sizeof(Slot) + starts_.size() * sizeof(uint32_t) +
         postings_.size() * sizeof(uint16_t);
}

std::vector<int> findEntries(std::string_view entries, const FieldLayout& fields, SearchMode mode,
                             std::string_view string1, std::string_view string2,
                             const EntryIndex* index) {
  const size_t count = entriesOf(entries);
  const std::string_view whole = entries.substr(0, count * kRecordLength);
  const RecordScanner first(fields, kIndexRecordLength, string1);
  std::optional<RecordScanner> second;
  if (mode == SearchMode::Double) second.emplace(fields, kIndexRecordLength, string2);

  std::optional<std::vector<int>> narrowed;
  if (index) {
    narrowed = index->candidates(string1);
    if (second) {
      std::optional<std::vector<int>> also = index->candidates(string2);
      if (!narrowed)
        narrowed = std::move(also);
      else if (also)
        keepThoseIn(*narrowed, also->data(), also->data() + also->size());
    }
  }
  std::vector<int> found;
  if (narrowed) {
    for (const int e : *narrowed) {
      const std::string_view record = whole.substr(static_cast<size_t>(e) * kRecordLength);
      if (first.matches(record) && (!second || second->matches(record))) found.push_back(e);
    }
    return found;
  }
  std::vector<uint8_t> hits(count, 0);
  first.mark(whole, hits);
  if (second) {
    std::vector<uint8_t> both(count, 0);
    second->markAmong(whole, hits, both);
    hits.swap(both);
  }
  for (size_t e = 0; e < count; ++e)
    if (hits[e] != 0) found.push_back(static_cast<int>(e));
  return found;
}

}  // namespace zeph
