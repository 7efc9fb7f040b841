// The answers of the reader's pages and documents (reader_pages.h): each
// made from one pass over the database (OpenDatabase::forEachEntry) that
// routes.h's openDatabase() opens, and each telling the version of the
// database it was made from.
#pragma once

#include "web/query.h"
#include "web/reply.h"
#include "web/server.h"

namespace zeph::web {

// The answer of `route` (Issue to Robots) to a request for `path` with the
// decoded `parameters`.  A database that cannot be read is a refusal.
Reply answerReaderRoute(const ServerSettings& settings, Route route, std::string_view path,
                        const Parameters& parameters);

}  // namespace zeph::web
