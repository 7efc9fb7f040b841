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

std::string_view fieldOf(std::string_view entry, int field) {
  const auto at = static_cast<size_t>(field);
  return entryFieldText(entry.substr(static_cast<size_t>(kIndexFieldOffsets[at]),
                                     static_cast<size_t>(kIndexFieldWidths[at])));
}

}  // namespace

std::string_view issueCodeOf(std::string_view entry) {
  return fieldOf(entry, kIssueCode);
}

std::string_view authorOf(std::string_view entry) {
  return fieldOf(entry, kAuthor);
}

std::string authorKey(std::string_view name) {
  return upperAscii(entryFieldText(name));
}

bool hasAuthorKey(std::string_view name, std::string_view key) {
  const std::string_view text = entryFieldText(name);
  if (text.size() != key.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (upperAscii(text[i]) != key[i]) return false;
  return true;
}

std::optional<int> issueYear(std::string_view issueCode) {
  const std::optional<int16_t> number = issueNumberFromCode(issueCode);
  if (!number) return std::nullopt;
  return kIssueCentury + *number / kMonthsPlace;
}

std::optional<int> issueMonth(std::string_view issueCode) {
  const std::optional<int16_t> number = issueNumberFromCode(issueCode);
  if (!number) return std::nullopt;
  return *number % kMonthsPlace;
}

}  // namespace zeph
