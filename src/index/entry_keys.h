// What tells an entry's issue and author for the pages that gather entries
// by them: the issue code as stored (without its trailing blanks, compared
// byte for byte), the author compared without regard to the case of a to z
// and to trailing blanks, and the year of an issue as its issue number
// tells it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zeph {

// The issue code of `entry` (its record bytes) without its trailing
// blanks: entries with the same one are in the same issue.
std::string_view issueCodeOf(std::string_view entry);

// The issue code field of `entry` as stored, padded.
std::string_view issueCodeField(std::string_view entry);

// The author field of `entry` without its trailing blanks.
std::string_view authorOf(std::string_view entry);

// What two author names are compared by: `name` (code page 437) without
// its trailing blanks, a to z upper-cased.  Equal keys, same author.
std::string authorKey(std::string_view name);
// Whether the author of `entry` (its record bytes) has the key `key`
// (authorKey), told without a copy, most entries by their first byte.
bool isByAuthor(std::string_view entry, std::string_view key);

// The years of the two-digit years of issue codes: 86 is 1986, 00 is 1900,
// as the issue numbers order them (00 before 99).
inline constexpr int kIssueCentury = 1900;

// The year of an issue code ("95Feb" gives 1995), as its issue number
// (issueNumberFromCode) tells it; none when the code gives no number.
std::optional<int> issueYear(std::string_view issueCode);

// The month (1 to 12) of an issue code, as its issue number tells it.
std::optional<int> issueMonth(std::string_view issueCode);

}  // namespace zeph
