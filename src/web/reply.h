// An answer of the web front end before it becomes the HTTP library's
// response, and the refusals: the answer to a request that is not answered
// from the database, a page for a browser, JSON for a program.  A refusal
// is an answer like any other, returned, never thrown.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "web/compression.h"
#include "web/database.h"

namespace zeph::web {

// The statuses of the answers, beside kStatusUnavailable and
// kStatusReadFailed (database.h); reply.cpp holds them to the HTTP
// library's.
enum Status : int {
  kOk = 200,
  kNotModified = 304,          // the client's copy (If-None-Match) is the answer
  kBadRequest = 400,           // a request that is no search, or a bad head
  kNotFound = 404,             // no route
  kMethodNotAllowed = 405,     // other than GET and HEAD
  kContentTooLarge = 413,      // a body longer than is read
  kHeadTooLarge = 431,         // a head longer than is answered
  kNotImplemented = 501,       // a body of a coding other than chunked
  kVersionNotSupported = 505,  // other than HTTP/1.0 and HTTP/1.1
};

inline constexpr const char* kHtml = "text/html; charset=utf-8";
inline constexpr const char* kJson = "application/json";
inline constexpr const char* kCsv = "text/csv; charset=utf-8";
inline constexpr const char* kCss = "text/css; charset=utf-8";
inline constexpr const char* kAtom = "application/atom+xml; charset=utf-8";
inline constexpr const char* kOpenSearch = "application/opensearchdescription+xml; charset=utf-8";
inline constexpr const char* kPlainText = "text/plain; charset=utf-8";

// Nothing from anywhere else, no script at all; the style sheet from this
// server; the empty icon of the page's head.  connect-src 'self': a tool
// that reads this server's robots.txt from inside a page (as an audit of the
// page does) may; with no script, nothing of the page can.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; style-src 'self'; img-src data:; connect-src 'self'; "
    "form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

// The headers every answer carries (with its Content-Type, but for 304,
// and its Cache-Control).
inline constexpr std::pair<const char*, const char*> kAnswerHeaders[] = {
    {"X-Content-Type-Options", "nosniff"},
    {"Content-Security-Policy", kContentSecurityPolicy},
    {"Referrer-Policy", "no-referrer"},
};

// The Cache-Control of an answer a combine may change at any time: kept,
// but asked for again (If-None-Match) each time it is used.
inline constexpr const char* kRevalidate = "no-cache";
// The Cache-Control of an answer of fixed bytes (the style sheet, robots.txt, the search
// description): used again for a day without asking, so that a page does not fetch it anew.
inline constexpr const char* kReuseForADay = "max-age=86400";

// The bytes of the CSV made at a time.
inline constexpr size_t kCsvBlock = 64 * 1024;

enum class Route {
  Page,
  Api,
  Csv,
  Style,
  Issue,       // /issue/CODE
  Author,      // /author?name=NAME
  Issues,      // /issues
  Authors,     // /authors
  Feed,        // /feed.atom
  OpenSearch,  // /opensearch.xml
  Robots,      // /robots.txt
  Other
};

Route routeOf(std::string_view path);
// The route a target asks for, as far as it can be read (for the kind of a
// refusal).
Route routeOfTarget(std::string_view target);

// An answer, before it becomes the library's response.
struct Reply {
  int status = kOk;
  const char* type = kHtml;
  std::string body;
  std::unique_ptr<CsvStream> stream;  // the body, made as it is sent
  // The answer to HEAD of a CSV: the length its body has, which is neither
  // kept nor sent.
  std::optional<uint64_t> bodyLength;
  // The version of the database the answer was made from (its identity),
  // set by every answer made from the database: with what was asked it
  // tells whether a client's copy of the answer is still the answer.
  std::optional<FileIdentity> version;
  // The body as its version keeps it (none: made for this answer alone),
  // whose gzip is then kept with it too.
  std::shared_ptr<const KeptBody> kept;
  // The body is the same bytes whatever the database (the style sheet):
  // a client may use it again for a day without asking.
  bool fixed = false;
  // Set as the answer is made for the request (representation.h): its
  // ETag (none: empty), its body in gzip (Content-Encoding), and a CSV in
  // gzip, made as it is sent.
  std::string etag;
  bool gzip = false;
  std::unique_ptr<GzipStream> gzipStream;
  bool allow = false;  // with the Allow header of a 405
  bool close = false;  // the connection closed after it
};

// The refusal of a request to `route`: JSON for the API and the CSV, a
// page for the rest (the search page keeps the strings `q` and `q2` in its
// form).
Reply refusal(Route route, int status, const std::string& reason, std::string_view q = {},
              std::string_view q2 = {});
// A refusal after which the connection is closed: the request cannot be
// told from what follows it.
Reply closingRefusal(Route route, int status, const std::string& reason);
using Json = nlohmann::ordered_json;
// `json` as the answer's body, on one line.
Reply jsonReply(int status, const Json& json);

// The answer to a connection whose head the acceptor refuses, as the bytes
// sent: its head (the headers every answer carries, Connection: close) and,
// but for HEAD, its body.
std::string rawAnswer(const Reply& reply, bool head);

}  // namespace zeph::web
