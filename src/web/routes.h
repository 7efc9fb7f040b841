// The answers of the routes: the search page, the API and the CSV made from
// their query, and the style sheet.  Made without a connection, so that the
// fuzz target and the tests reach them as the server does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "index/index_record.h"
#include "web/database.h"
#include "web/page.h"

#include "web/query.h"
#include "web/reply.h"
#include "web/server.h"

namespace zeph::web {

// What is said of a path that is none of the routes.
inline constexpr const char* kNothingHere = "there is nothing at this address; the search is at /";

// What is said of a query or a path that holds a bad '%', after what it is.
inline constexpr const char* kBadPercent =
    " holds a '%' that is not followed by two hexadecimal digits";

// The answer of any route but the style sheet to a request for `target`
// (its path and its query, still percent-encoded).  `head`: a HEAD
// request, answered with the head of its GET alone.  A database that
// cannot be searched is a refusal.
Reply answerRoute(const ServerSettings& settings, Route route, const TargetParts& target,
                  bool head);

// The last page of a result that can hold an entry.
inline constexpr int64_t kLastPage = (kMaxEntries + kEntriesPerPage - 1) / kEntriesPerPage;

// A number parameter: `fallback` when it is not given, the refusal when it
// is no number from `lowest` to `highest` (a search page's refusal keeps
// the strings `q` and `q2` in its form).
std::optional<Reply> readNumberParameter(Route route, const Parameters& parameters,
                                         std::string_view name, int64_t lowest, int64_t highest,
                                         int64_t fallback, int64_t& value, std::string_view q = {},
                                         std::string_view q2 = {});

// The database as one answer sees it: every answer made from the database
// takes it from here, and only once (throws DatabaseUnavailable as
// OpenDatabase does).
std::unique_ptr<OpenDatabase> openDatabase(const ServerSettings& settings);

// The style sheet.
Reply styleSheetReply();

}  // namespace zeph::web
