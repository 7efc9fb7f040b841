// An index of the fields of a database's entries held in memory: for each
// three bytes that follow one another inside one field (letters a to z
// folded to one case, every other byte as it is), the entries that hold
// them.  It only narrows a search down: every entry it gives is checked by
// the one match test (RecordScanner), so a search through it finds exactly
// what the scan finds, in the same order.  Pure: it reads the bytes it is
// given and nothing else.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "files/record_file.h"
#include "index/index_record.h"
#include "index/search_strings.h"

namespace zeph {

class EntryIndex {
 public:
  // The bytes one key of the index holds; a shorter search string is
  // looked for by the scan.
  static constexpr size_t kGramLength = 3;

  // The index of `entries`, whole records of kIndexRecordLength bytes in the
  // layout `fields` (a partial record at the end is no entry; at most
  // kMaxEntries of them are indexed).  `keepGoing`, when given, is asked
  // now and then; once it says no, the build stops and gives nothing.
  static std::optional<EntryIndex> build(std::string_view entries, const FieldLayout& fields,
                                         const std::function<bool()>& keepGoing = nullptr);

  // The entries (numbers from 0, rising) that may hold `needle` inside one
  // of their fields: every one that does, and maybe some more.  None when
  // the needle is too short to be looked up.
  std::optional<std::vector<int>> candidates(std::string_view needle) const;

  // The bytes the index holds, for the figures of memory.
  size_t bytes() const;

 private:
  EntryIndex() = default;
  struct Slot {
    uint32_t key = 0;  // the three folded bytes plus one: 0 is a free slot
    uint32_t list = 0;
  };
  // The slot of `key`, or the free one where it would go.
  size_t find(uint32_t key) const;
  // The list of `key`, a new one when it has none yet.
  uint32_t listOf(uint32_t key);
  void grow();
  std::vector<Slot> slots_;         // open addressing, a power of two long
  size_t used_ = 0;                 // slots holding a key
  std::vector<uint32_t> starts_;    // list k is postings_[starts_[k] .. starts_[k + 1])
  std::vector<uint16_t> postings_;  // entry numbers, rising within each list
};

static_assert(kMaxEntries <= UINT16_MAX, "entry numbers of the index are 16-bit");

// The entries (numbers from 0, in file order) of `entries` (as for
// EntryIndex::build) that a search finds: exactly those EntryMatch matches
// for `mode` and the strings.  Through `index` (made of these same entries)
// when there is one and a string is long enough for it, else by the scan of
// every entry.
std::vector<int> findEntries(std::string_view entries, const FieldLayout& fields, SearchMode mode,
                             std::string_view string1, std::string_view string2,
                             const EntryIndex* index);

}  // namespace zeph
