// An answer as it is sent for one request: with its ETag, as 304 when the
// client's copy is still the answer, in gzip when the request takes it and
// the body is long enough to gain from it, and for HEAD with the length of
// the body GET would get.  Made without a connection.
#pragma once

#include <string_view>

#include "web/reply.h"

namespace zeph::web {

// What a request says of the answers it takes.
struct Wanted {
  std::string_view target;          // as requested: path and query
  std::string_view acceptEncoding;  // every Accept-Encoding field, joined by ", "
  std::string_view ifNoneMatch;     // every If-None-Match field, joined by ", "
  bool head = false;                // HEAD: the head of GET's answer alone
};

// `reply` (to `route`) as sent for `wanted`.  A 200 made from the database
// (Reply::version) is tagged by that version and the target, any other by
// its bytes, and the gzip of either by a tag of its own; If-None-Match
// naming the tag gets 304 without a body, its Reply::bodyLength that of
// the body the 200 would have (found as for HEAD).  A body longer than
// kLargestUncoded is sent in gzip when the request takes it; a CSV is read
// that far to know, and in gzip is coded as it is sent.  For HEAD of a
// CSV, Reply::bodyLength is the length of the body GET would get (in gzip
// when that is sent), counted without keeping it.  A database that fails
// while the CSV is read here makes the answer its refusal.
Reply represent(Reply reply, Route route, const Wanted& wanted);

}  // namespace zeph::web
