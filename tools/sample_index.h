// The invented index of the "Velmarrow" magazine that ships as the sample
// database, made by a deterministic generator: the same arguments always
// give the same bytes, on every machine.
#pragma once

#include <cstdint>
#include <string>

namespace zeph::sample {

// The entries of `years` years of monthly issues from January of
// `firstYear`, 15 to 30 articles an issue, in issue order: the whole
// ZKRDB.DAT as bytes (190 bytes an entry).
std::string indexBytes(uint64_t seed, int firstYear, int years);

// Exactly `entries` entries made the same way, issue after issue from
// January of `firstYear` for as long as it takes (the two-digit year of the
// issue code wraps after 99): for databases of any size.  The last issue may
// be cut short.  Both functions draw from one stream, so with the same seed
// and first year the shorter result is the start of the longer one.
std::string indexBytesOfCount(uint64_t seed, int firstYear, int entries);

// The catalogue Infotxt.DAT in its initial state: eight free slots.
std::string initialCatalogueBytes();

}  // namespace zeph::sample
