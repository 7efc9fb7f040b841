// The program's one match test of a search string: run over a whole run of
// records at once (the database scan), or over one record (the edit search,
// which goes through its file record by record).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "files/record_file.h"

namespace zeph {

// Where a search string occurs in text: its first byte and the byte past
// its last, from 0.
struct Occurrence {
  size_t begin = 0;
  size_t end = 0;
};

// The occurrences in `field` (the bytes of one field of a record) of each
// of `needles`, by the match test's rule: inside the field, letter case of a
// to z ignored.  In rising order; occurrences that overlap or touch (of one
// string or of both) are joined into one.  Empty needles occur nowhere.
std::vector<Occurrence> occurrencesInField(std::string_view field,
                                           std::initializer_list<std::string_view> needles);

class RecordScanner {
 public:
  // `needle` is a search string; letter case of a to z is ignored.
  RecordScanner(const FieldLayout& layout, int recordLength, std::string_view needle);

  // For each whole record of `records`, sets hits[r] to 1 when the needle
  // occurs inside one of its fields (never across two); other entries of
  // `hits` are left as they are.  `hits` must have a place for each record.
  void mark(std::string_view records, std::vector<uint8_t>& hits) const;

  // As mark(), but looks only in the records r whose among[r] is not 0 (a
  // double string search looks for its second string only in the entries
  // that hold the first).
  void markAmong(std::string_view records, const std::vector<uint8_t>& among,
                 std::vector<uint8_t>& hits) const;

  // Whether the needle occurs inside one of the fields of `record`, the
  // bytes of one whole record (mark() on a run of one).
  bool matches(std::string_view record) const;

  // The ways of looking: mark() takes the fastest one the processor has;
  // tests try each.
  enum class Path { Plain, Sse2, Avx2 };
  static bool available(Path path);
  void markWith(Path path, std::string_view records, std::vector<uint8_t>& hits) const;
  void markAmongWith(Path path, std::string_view records, const std::vector<uint8_t>& among,
                     std::vector<uint8_t>& hits) const;

 private:
  static Path bestPath();
  // Marks the whole records of `records`, hits[0] being its first.
  void markSpan(Path path, std::string_view records, uint8_t* hits) const;
  // Whether the needle starts at `at`, `within` bytes into its record.
  bool occursAt(std::string_view records, size_t at, size_t within) const;
  std::string needle_;              // upper-cased
  std::vector<uint16_t> fieldEnd_;  // for each byte of a record: where its field ends
  size_t recordLength_;
};

}  // namespace zeph
