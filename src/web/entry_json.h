// The API's answer to a search as JSON, written in one pass by a streaming
// writer (RapidJSON's): one object, on one line, then a line end.
#pragma once

#include <cstdint>
#include <string>

#include "web/database.h"

namespace zeph::web {

// {"count":…,"offset":…,"limit":…,"entries":[…]} and a line end: the
// entries found, each an object of its five fields by their names in
// record order ("issue_code", "title", "author", "line1", "line2"), each
// field's text trimmed of its trailing blanks and in UTF-8.  No blank
// between the parts; quotes and backslashes escaped, every other character
// as it is (a field's text holds no control character: code page 437 has a
// printable character for every byte).
std::string foundAsJson(const Found& found, int64_t offset, int64_t limit);

}  // namespace zeph::web
