// What a request to the web front end asks: the parameters of its query,
// decoded, and the search strings and numbers read from them, each refused
// with a short reason when it is no good.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zeph::web {

// The parameters of a query, in their order, names and values decoded.
using Parameters = std::vector<std::pair<std::string, std::string>>;

// A request's target taken apart: its path and its query (the part after
// the first '?', still encoded).  A target in absolute form
// ("http://host/path?query", as a proxy may send it) is taken without its
// scheme and host; "http://host", "?q=..." and "http://host?q=..." ask for
// the path "/".
struct TargetParts {
  std::string_view path;
  std::string_view query;
};

// The parts of `target`; none when it is no target a client may send: empty,
// or holding a byte that is no visible ASCII character (a blank, a control
// character such as NUL or CR, a byte above 126), or a '#' (the fragment of
// an address stays in the browser, it is never sent).
std::optional<TargetParts> readTarget(std::string_view target);

// Decodes a query (the part of a request's target after '?') as an HTML
// form sends it: "name=value" pairs joined by '&', '+' a blank and %XX the
// byte XX.  None when a '%' is not followed by two hexadecimal digits.
std::optional<Parameters> decodeQuery(std::string_view query);

// One value decoded as decodeQuery() decodes it ('+' a blank, %XX the byte
// XX); none on a bad '%'.
std::optional<std::string> decodeQueryValue(std::string_view value);

// The value of the first parameter called `name`; none when there is none.
std::optional<std::string> parameter(const Parameters& parameters, std::string_view name);

// A form parameter as a query puts it: the text percent-encoded, every byte
// but the unreserved ones (letters, digits, "-._~") as %XX.
std::string encodeQueryValue(std::string_view text);

// The search string `text` (UTF-8, as decoded) in code page 437, as the
// data files hold it; else the reason it is refused: not UTF-8, a character
// code page 437 lacks, too long.  An empty text is no search string and
// gives an empty one.
struct SearchString {
  std::string cp437;
  std::string problem;  // empty when the string is good
};
SearchString readSearchString(std::string_view text, std::string_view name);
// The same for any text the data files are searched for (an issue code, an
// author's name): `which` names it in the reason.
SearchString readDataText(std::string_view text, std::string_view which);

// The whole number `text` from `lowest` to `highest`; none for anything
// else (a sign, a blank, a fraction, a number out of range).
std::optional<int64_t> readNumber(std::string_view text, int64_t lowest, int64_t highest);

// True when `text` is well-formed UTF-8.
bool isUtf8(std::string_view text);

}  // namespace zeph::web
