/*
 * Cuts the issue code and author out of a fixed-width index entry and turns them into values to
 * compare or group by. Author tests take a key folded beforehand by authorKey, so that a scan over
 * many entries folds only the entry's side.
 */
#include "index/entry_keys.h"

#include <cstdint>

#include "base/cp437.h"
#include "index/entry_text.h"
#include "index/index_record.h"
#include "index/issue_numbers.h"

namespace zeph {
namespace {

// An issue number's year and month: 9502 is 95 and 2.
constexpr int kMonthsPlace = 100;

// The view points into the entry's own bytes, so it must not outlive them.
std::string_view paddedField(std::string_view entry, int field) {
  const auto at = static_cast<size_t>(field);
  return entry.substr(static_cast<size_t>(kIndexFieldOffsets[at]),
                      static_cast<size_t>(kIndexFieldWidths[at]));
}

}  // namespace

std::string_view issueCodeField(std::string_view entry) {
  return paddedField(entry, kIssueCode);
}

std::string_view issueCodeOf(std::string_view entry) {
  return entryFieldText(issueCodeField(entry));
}

std::string_view authorOf(std::string_view entry) {
  return entryFieldText(paddedField(entry, kAuthor));
}

std::string authorKey(std::string_view name) {
  return upperAscii(entryFieldText(name));
}

// The key must come from authorKey, since only the field is folded here: SMITH matches Smith but
// not Smithson, where "son" is left over. An empty key matches only a blank author.
bool isByAuthor(std::string_view entry, std::string_view key) {
  const std::string_view field = paddedField(entry, kAuthor);
  if (key.size() > field.size()) return false;
  for (size_t i = 0; i < key.size(); ++i)
    if (upperAscii(field[i]) != key[i]) return false;
  // The rest is blanks (a key has none at its end).
  return entryFieldText(field.substr(key.size())).empty();
}

std::optional<int> issueYear(std::string_view issueCode) {
  const std::optional<int16_t> number = issueNumberFromCode(issueCode);
  if (!number) return std::nullopt;
  return kIssueCentury + *number / kMonthsPlace;
}

// No month is given when the code yields no number.
std::optional<int> issueMonth(std::string_view issueCode) {
  const std::optional<int16_t> number = issueNumberFromCode(issueCode);
  if (!number) return std::nullopt;
  return *number % kMonthsPlace;
}

}  // namespace zeph
