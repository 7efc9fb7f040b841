#include "web/reply.h"

#include <microhttpd.h>

#include <array>
#include <ctime>

#include "web/page.h"
#include "web/query.h"
#include "web/request_head.h"

namespace zeph::web {

static_assert(kOk == MHD_HTTP_OK && kNotModified == MHD_HTTP_NOT_MODIFIED &&
              kBadRequest == MHD_HTTP_BAD_REQUEST && kNotFound == MHD_HTTP_NOT_FOUND &&
              kMethodNotAllowed == MHD_HTTP_METHOD_NOT_ALLOWED &&
              kContentTooLarge == MHD_HTTP_CONTENT_TOO_LARGE &&
              kHeadTooLarge == MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE &&
              kNotImplemented == MHD_HTTP_NOT_IMPLEMENTED &&
              kVersionNotSupported == MHD_HTTP_HTTP_VERSION_NOT_SUPPORTED);

namespace {

std::string titleOf(int status) {
  switch (status) {
    case kBadRequest:
      return "Bad request";
    case kNotFound:
      return "Not found";
    case kMethodNotAllowed:
      return "Method not allowed";
    case kHeadTooLarge:
      return "Request head too large";
    case kVersionNotSupported:
      return "HTTP version not supported";
    case kContentTooLarge:
      return "Request body too large";
    case kNotImplemented:
      return "Not implemented";
    case kStatusUnavailable:
      return "Database unavailable";
    default:
      return "Server error";
  }
}

// The routes of the reader's pages and documents at a path of their own.
constexpr std::pair<std::string_view, Route> kReaderRoutes[] = {
    {"/author", Route::Author},
    {"/issues", Route::Issues},
    {"/authors", Route::Authors},
    {"/feed.atom", Route::Feed},
    {"/opensearch.xml", Route::OpenSearch},
    {"/robots.txt", Route::Robots},
};

}  // namespace

Route routeOf(std::string_view path) {
  if (path == "/") return Route::Page;
  if (path == "/api/search") return Route::Api;
  if (path == "/search.csv") return Route::Csv;
  if (path == kStyleSheetPath) return Route::Style;
  if (path.starts_with(kIssuePath)) return Route::Issue;
  for (const auto& [name, route] : kReaderRoutes)
    if (path == name) return route;
  return Route::Other;
}

Route routeOfTarget(std::string_view target) {
  const std::optional<TargetParts> parts = readTarget(target);
  if (parts) return routeOf(parts->path);
  return routeOf(target.substr(0, target.find_first_of("? #")));
}

Reply jsonReply(int status, const Json& json) {
  Reply reply;
  reply.status = status;
  reply.type = kJson;
  reply.body = json.dump() + "\n";
  return reply;
}

Reply refusal(Route route, int status, const std::string& reason, std::string_view q,
              std::string_view q2) {
  if (route == Route::Api || route == Route::Csv) return jsonReply(status, Json{{"error", reason}});
  Reply reply;
  reply.status = status;
  if (route == Route::Page) {
    reply.body = problemPage(titleOf(status), reason, q, q2);
  } else {
    // Away from the page its style sheet and form would not be found by
    // their relative addresses: a page of text alone.
    reply.body =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<link rel=\"icon\" href=\"data:,\">\n<title>" +
        escapeHtml(titleOf(status)) + "</title>\n</head>\n<body>\n<h1>" +
        escapeHtml(titleOf(status)) + "</h1>\n<p>" + escapeHtml(reason) +
        "</p>\n</body>\n</html>\n";
  }
  return reply;
}

Reply closingRefusal(Route route, int status, const std::string& reason) {
  Reply reply = refusal(route, status, reason);
  reply.close = true;
  return reply;
}

std::string rawAnswer(const Reply& reply, bool head) {
  std::array<char, 64> date{};
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(date.data(), date.size(), "%a, %d %b %Y %H:%M:%S GMT", &utc);
  std::string bytes = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                      MHD_get_reason_phrase_for(static_cast<unsigned>(reply.status)) + "\r\n";
  bytes += "Date: " + std::string(date.data()) + "\r\nConnection: close\r\n";
  bytes += "Content-Type: " + std::string(reply.type) + "\r\n";
  bytes += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  for (const auto& [name, value] : kAnswerHeaders)
    bytes += std::string(name) + ": " + value + "\r\n";
  bytes += "Cache-Control: " + std::string(kRevalidate) + "\r\n\r\n";
  if (!head) bytes += reply.body;
  return bytes;
}

}  // namespace zeph::web
