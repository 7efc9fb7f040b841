#include "web/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>
#include <vector>

#include "index/entry_output.h"
#include "index/index_record.h"
#include "web/database.h"
#include "web/page.h"
#include "web/query.h"
#include "web/request_head.h"

namespace zeph::web {

// One request: its target as it came (the query still encoded, so that a
// bad one can be refused), and whether it is counted as in flight.
struct Server::Request {
  std::string target;
  bool counted = false;
  bool answered = false;
  uint64_t bodyBytes = 0;  // of its body, read and let go so far
  // Its body is being read: it is not in flight meanwhile, and the body
  // must be whole by its deadline.
  bool reading = false;
  std::chrono::steady_clock::time_point bodyDeadline;
};

// One connection the library has: how many requests have begun on it.
struct Server::Client {
  unsigned requests = 0;
};

namespace {

using Json = nlohmann::ordered_json;

constexpr int kOk = MHD_HTTP_OK;
constexpr int kBadRequest = MHD_HTTP_BAD_REQUEST;
constexpr int kNotFound = MHD_HTTP_NOT_FOUND;
constexpr int kMethodNotAllowed = MHD_HTTP_METHOD_NOT_ALLOWED;
constexpr int kHeadTooLarge = MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE;
constexpr int kVersionNotSupported = MHD_HTTP_HTTP_VERSION_NOT_SUPPORTED;
constexpr int kContentTooLarge = MHD_HTTP_CONTENT_TOO_LARGE;
constexpr int kNotImplemented = MHD_HTTP_NOT_IMPLEMENTED;

// The API's window of entries.
constexpr int64_t kDefaultLimit = 100;
constexpr int64_t kLargestLimit = 1000;
// The last page that can hold an entry.
constexpr int64_t kLastPage = (kMaxEntries + kEntriesPerPage - 1) / kEntriesPerPage;
// The longest body of a request that is read (and let go): no route takes
// one.
constexpr uint64_t kLargestBody = 64 * 1024;
// The bytes of the CSV made at a time.
constexpr size_t kCsvBlock = 64 * 1024;
// The memory each connection may use for its request head, in times the
// longest head answered: a head a little too long still reaches the
// handler, which refuses it with the headers every response carries.
constexpr size_t kHeadRoom = 4;
// At most this many connections at once, those whose head is still coming
// and those the library has; fewer when the descriptors the process may
// open are fewer: each connection takes one, and some are kept back for the
// databases the requests open, the threads' and the program's own.
constexpr unsigned kMostConnections = 4096;
constexpr rlim_t kFilesKeptBack = 256;
// A refused connection is read (and what it sends thrown away) for this long
// after its answer, so that the answer is not lost to a reset from more of
// its request coming in.
constexpr auto kLinger = std::chrono::seconds(2);
constexpr unsigned kFewestThreads = 4;
constexpr unsigned kMostThreads = 64;

// The most bytes between a header's name and its value (the colon and the
// blanks after it) that are taken as read from the same line.
constexpr size_t kMostColonAndBlanks = 8 * 1024;

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJson = "application/json";
constexpr const char* kCsv = "text/csv; charset=utf-8";
constexpr const char* kCss = "text/css; charset=utf-8";

// Nothing from anywhere else, no script at all; the style sheet from this
// server; the empty icon of the page's head.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; style-src 'self'; img-src data:; form-action 'self'; "
    "base-uri 'none'; frame-ancestors 'none'";

// The headers every answer carries (with its Content-Type).
constexpr std::pair<const char*, const char*> kAnswerHeaders[] = {
    {"X-Content-Type-Options", "nosniff"},
    {"Content-Security-Policy", kContentSecurityPolicy},
    {"Referrer-Policy", "no-referrer"},
    // A combine may change the answer at any time.
    {MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache"},
};

enum class Route { Page, Api, Csv, Style, Other };

Route routeOf(std::string_view path) {
  if (path == "/") return Route::Page;
  if (path == "/api/search") return Route::Api;
  if (path == "/search.csv") return Route::Csv;
  if (path == kStyleSheetPath) return Route::Style;
  return Route::Other;
}

// An answer, before it becomes MHD's response.
struct Reply {
  int status = kOk;
  const char* type = kHtml;
  std::string body;
  std::unique_ptr<CsvStream> stream;  // the body, made as it is sent
  // The answer to HEAD of a CSV: the length its body has, which is neither
  // kept nor sent.
  std::optional<uint64_t> bodyLength;
  bool allow = false;  // with the Allow header of a 405
  bool close = false;  // the connection closed after it
};

Reply jsonReply(int status, const Json& json) {
  Reply reply;
  reply.status = status;
  reply.type = kJson;
  reply.body = json.dump() + "\n";
  return reply;
}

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

// The refusal of a request to `route`: JSON for the API and the CSV, a
// page for the rest.
Reply refusal(Route route, int status, const std::string& reason, std::string_view q = {},
              std::string_view q2 = {}) {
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

// A refusal after which the connection is closed: the request cannot be
// told from what follows it.
Reply closingRefusal(Route route, int status, const std::string& reason) {
  Reply reply = refusal(route, status, reason);
  reply.close = true;
  return reply;
}

// The strings of a search, or the refusal of a bad one.  `needed`: an empty
// q is refused (the API, the CSV).
std::optional<Reply> readStrings(Route route, const Parameters& parameters, SearchStrings& strings,
                                 std::string& q, std::string& q2) {
  q = parameter(parameters, "q").value_or("");
  q2 = parameter(parameters, "q2").value_or("");
  const SearchString first = readSearchString(q, "q");
  if (!first.problem.empty()) return refusal(route, kBadRequest, first.problem, q, q2);
  const SearchString second = readSearchString(q2, "q2");
  if (!second.problem.empty()) return refusal(route, kBadRequest, second.problem, q, q2);
  strings.first = first.cp437;
  strings.second = second.cp437;
  return std::nullopt;
}

// A number parameter: `fallback` when it is not given, the refusal when it
// is no number from `lowest` to `highest`.
std::optional<Reply> readNumberParameter(Route route, const Parameters& parameters,
                                         std::string_view name, int64_t lowest, int64_t highest,
                                         int64_t fallback, int64_t& value, std::string_view q,
                                         std::string_view q2) {
  const std::optional<std::string> text = parameter(parameters, name);
  if (!text) {
    value = fallback;
    return std::nullopt;
  }
  const std::optional<int64_t> number = readNumber(*text, lowest, highest);
  if (!number)
    return refusal(route, kBadRequest,
                   std::string(name) + " must be a whole number from " + std::to_string(lowest) +
                       " to " + std::to_string(highest),
                   q, q2);
  value = *number;
  return std::nullopt;
}

class Answering {
 public:
  // `head`: a HEAD request, answered with the head of its GET alone.
  Answering(const ServerSettings& settings, Route route, const Parameters& parameters, bool head)
      : settings_(settings), route_(route), parameters_(parameters), head_(head) {}

  Reply answer() {
    switch (route_) {
      case Route::Page:
        return page();
      case Route::Api:
        return api();
      case Route::Csv:
        return csv();
      default:
        return {};
    }
  }

 private:
  std::unique_ptr<OpenDatabase> open() {
    return std::make_unique<OpenDatabase>(settings_.openStorage());
  }

  Reply page() {
    PageView view;
    SearchStrings strings;
    if (auto refused = readStrings(route_, parameters_, strings, view.q, view.q2))
      return std::move(*refused);
    if (auto refused = readNumberParameter(route_, parameters_, "page", 1, kLastPage, 1, view.page,
                                           view.q, view.q2))
      return std::move(*refused);
    if (!strings.first.empty()) {
      try {
        const Found found =
            open()->search(strings, (view.page - 1) * kEntriesPerPage, kEntriesPerPage);
        view.searched = true;
        view.count = found.count;
        view.entries = found.entries;
      } catch (const DatabaseUnavailable& e) {
        return refusal(route_, e.status(), e.what(), view.q, view.q2);
      }
    }
    Reply reply;
    reply.body = searchPage(view);
    return reply;
  }

  Reply api() {
    SearchStrings strings;
    std::string q, q2;
    if (auto refused = readStrings(route_, parameters_, strings, q, q2)) return std::move(*refused);
    if (strings.first.empty()) return refusal(route_, kBadRequest, "give a search string: q");
    int64_t offset = 0;
    int64_t limit = 0;
    if (auto refused =
            readNumberParameter(route_, parameters_, "offset", 0, kMaxEntries, 0, offset, q, q2))
      return std::move(*refused);
    if (auto refused = readNumberParameter(route_, parameters_, "limit", 1, kLargestLimit,
                                           kDefaultLimit, limit, q, q2))
      return std::move(*refused);
    try {
      const Found found = open()->search(strings, offset, limit);
      Json entries = Json::array();
      for (const std::string& entry : found.entries) {
        Json item = Json::object();
        for (int f = 0; f < kIndexFieldCount; ++f)
          item[std::string(kIndexFieldNames[static_cast<size_t>(f)])] = fieldAsUtf8(entry, f);
        entries.push_back(std::move(item));
      }
      return jsonReply(kOk, Json{{"count", found.count},
                                 {"offset", offset},
                                 {"limit", limit},
                                 {"entries", std::move(entries)}});
    } catch (const DatabaseUnavailable& e) {
      return refusal(route_, e.status(), e.what());
    }
  }

  Reply csv() {
    SearchStrings strings;
    std::string q, q2;
    if (auto refused = readStrings(route_, parameters_, strings, q, q2)) return std::move(*refused);
    if (strings.first.empty()) return refusal(route_, kBadRequest, "give a search string: q");
    try {
      Reply reply;
      reply.type = kCsv;
      reply.stream = std::make_unique<CsvStream>(open(), strings);
      // The library ends a streamed answer to HEAD with the last chunk of a
      // chunked body all the same, which a client that keeps the connection
      // reads as the start of the next answer: the head of HEAD tells the
      // length instead, and no byte follows it.  The CSV is made to count
      // its bytes, a run of rows at a time, and none of it is kept.
      if (head_) {
        reply.bodyLength = reply.stream->length();
        reply.stream.reset();
      }
      return reply;
    } catch (const DatabaseUnavailable& e) {
      return refusal(route_, e.status(), e.what());
    }
  }

  const ServerSettings& settings_;
  Route route_;
  const Parameters& parameters_;
  bool head_;
};

// The bytes of the request head as it came: the request line and each
// header field with their line ends.  The library reads a field in place,
// in the bytes that came: its value starts where the colon and the blanks
// after it end, however many there were.
size_t headSize(MHD_Connection* connection, std::string_view method, std::string_view target,
                std::string_view version) {
  size_t size = method.size() + 1 + target.size() + 1 + version.size() + 2;
  MHD_get_connection_values_n(
      connection, MHD_HEADER_KIND,
      [](void* cls, MHD_ValueKind, const char* key, size_t keySize, const char* value,
         size_t valueSize) {
        const auto start = reinterpret_cast<uintptr_t>(key) + keySize;
        const auto at = reinterpret_cast<uintptr_t>(value);
        // ": " where the value is not found in the same bytes.
        const size_t colon = at > start && at - start <= kMostColonAndBlanks ? at - start : 2;
        *static_cast<size_t*>(cls) += keySize + colon + valueSize + 2;
        return MHD_YES;
      },
      &size);
  return size;
}

// The route a target asks for, as far as it can be read (for the kind of a
// refusal).
Route routeOfTarget(std::string_view target) {
  const std::optional<TargetParts> parts = readTarget(target);
  if (parts) return routeOf(parts->path);
  return routeOf(target.substr(0, target.find_first_of("? #")));
}

constexpr const char* kNothingHere = "there is nothing at this address; the search is at /";

// The answer of a search route (the page, the API, the CSV) to its query,
// still percent-encoded.
Reply answerQuery(const ServerSettings& settings, Route route, std::string_view query, bool head) {
  const std::optional<Parameters> parameters = decodeQuery(query);
  if (!parameters)
    return refusal(route, kBadRequest,
                   "the query holds a '%' that is not followed by two hexadecimal digits");
  return Answering(settings, route, *parameters, head).answer();
}

// The refusal of a head that cannot be told from what follows it, after
// which the connection is closed; none when the head is good.  The first
// request of a connection was looked at whole before (request_head.h); what
// the library has read of a later one on a kept connection (`kept`) is
// looked at here, by the same rules.
std::optional<Reply> headRefusal(MHD_Connection* connection, std::string_view method,
                                 std::string_view version, std::string_view target, bool kept) {
  const std::optional<TargetParts> parts = readTarget(target);
  if (!parts) return closingRefusal(routeOfTarget(target), kBadRequest, kBadTargetProblem);
  const Route route = routeOf(parts->path);
  struct Look {
    HeaderFields fields;
    std::string problem;
  } look;
  MHD_get_connection_values(
      connection, MHD_HEADER_KIND,
      [](void* cls, MHD_ValueKind, const char* key, const char* value) {
        auto& look = *static_cast<Look*>(cls);
        if (look.problem.empty()) look.problem = look.fields.add(key, value);
        return MHD_YES;
      },
      &look);
  if (!look.problem.empty()) return closingRefusal(route, kBadRequest, look.problem);
  // The library keeps as many fields as its memory for the connection holds.
  if (look.fields.tooMany()) return closingRefusal(route, kHeadTooLarge, tooManyFields());
  if (std::string problem = look.fields.problem(version); !problem.empty())
    return closingRefusal(route, kBadRequest, problem);
  // The library reads a NUL as the end of its line's text and a folded line
  // into the name before it, which leaves more bytes in the head than its
  // fields and its blank line account for.
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
  if (kept && info != nullptr &&
      info->header_size > headSize(connection, method, target, version) + 2)
    return closingRefusal(route, kBadRequest,
                          "the request head holds a NUL, a folded line or spare blanks");
  return std::nullopt;
}

Reply answerRequest(const ServerSettings& settings, MHD_Connection* connection,
                    std::string_view method, std::string_view version, std::string_view target,
                    bool kept) {
  if (std::optional<Reply> refused = headRefusal(connection, method, version, target, kept))
    return std::move(*refused);
  const std::optional<TargetParts> parts = readTarget(target);
  const Route route = routeOf(parts->path);
  if (headSize(connection, method, target, version) > settings.longestHead)
    return refusal(
        route, kHeadTooLarge,
        "the request head is longer than " + std::to_string(settings.longestHead) + " bytes");
  if (route == Route::Other) return refusal(route, kNotFound, kNothingHere);
  if (method != MHD_HTTP_METHOD_GET && method != MHD_HTTP_METHOD_HEAD) {
    Reply reply = refusal(route, kMethodNotAllowed, "only GET and HEAD are answered here");
    reply.allow = true;
    return reply;
  }
  if (route == Route::Style) {
    Reply reply;
    reply.type = kCss;
    reply.body = kStyleSheet;
    return reply;
  }
  return answerQuery(settings, route, parts->query, method == MHD_HTTP_METHOD_HEAD);
}

// The answer to a connection whose head the acceptor refuses, as the bytes
// sent: its head (the headers every answer carries, Connection: close) and,
// but for HEAD, its body.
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
  bytes += "\r\n";
  if (!head) bytes += reply.body;
  return bytes;
}

ssize_t readCsv(void* cls, uint64_t /*position*/, char* out, size_t room) {
  try {
    const size_t n = static_cast<CsvStream*>(cls)->read(out, room);
    if (n == 0) return MHD_CONTENT_READER_END_OF_STREAM;
    return static_cast<ssize_t>(n);
  } catch (const std::exception&) {
    // The status has been sent: the connection is closed before the end,
    // which tells the client the body is not whole.
    return MHD_CONTENT_READER_END_WITH_ERROR;
  }
}

void freeCsv(void* cls) {
  delete static_cast<CsvStream*>(cls);
}

// The body of an answer to HEAD, which the library never asks for.
ssize_t readNoBody(void* /*cls*/, uint64_t /*position*/, char* /*out*/, size_t /*room*/) {
  return MHD_CONTENT_READER_END_WITH_ERROR;
}

MHD_Result send(MHD_Connection* connection, Reply& reply, bool close) {
  MHD_Response* response = nullptr;
  if (reply.stream) {
    response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kCsvBlock, readCsv,
                                                 reply.stream.get(), freeCsv);
    if (response != nullptr) reply.stream.release();
  } else if (reply.bodyLength) {
    response =
        MHD_create_response_from_callback(*reply.bodyLength, 1, readNoBody, nullptr, nullptr);
  } else {
    response = MHD_create_response_from_buffer(reply.body.size(), reply.body.data(),
                                               MHD_RESPMEM_MUST_COPY);
  }
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.type);
  for (const auto& [name, value] : kAnswerHeaders) MHD_add_response_header(response, name, value);
  if (reply.allow) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
  // The library closes the connection after an answer that says so.
  if (close || reply.close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
  MHD_destroy_response(response);
  return queued;
}

void* beginRequest(void* /*cls*/, const char* uri, MHD_Connection* /*connection*/) {
  try {
    auto request = std::make_unique<Server::Request>();
    request->target = uri;
    return request.release();
  } catch (const std::exception&) {
    return nullptr;  // no memory: the handler closes the connection
  }
}

Server::Client* clientOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info == nullptr ? nullptr : static_cast<Server::Client*>(info->socket_context);
}

MHD_Result handleRequest(void* cls, MHD_Connection* connection, const char* /*url*/,
                         const char* method, const char* version, const char* /*uploadData*/,
                         size_t* uploadDataSize, void** requestState) {
  auto& server = *static_cast<Server*>(cls);
  auto* request = static_cast<Server::Request*>(*requestState);
  Server::Client* client = clientOf(connection);
  if (request == nullptr || client == nullptr) return MHD_NO;
  // The first call only has the head; the request is answered on the call
  // after its body, which lets the connection be kept for the next request.
  // A body (which no route takes) is read and let go, so that no byte of it
  // is left unread when the connection is closed, which would reset the
  // connection and cut the answer short.  One said to be longer than
  // kLargestBody is not read: it gets 413 at once, and the connection is
  // closed after that short answer.
  if (!request->counted && !request->reading) {
    // Once the server stops, a new request on a kept connection is not
    // taken: the connection is closed.
    if (!server.began(*request, *client)) return MHD_NO;
    const char* length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    const char* coding =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
    if (length == nullptr && coding == nullptr) return MHD_YES;
    const bool tooLong = length != nullptr && (!isContentLength(length) ||
                                               std::strtoull(length, nullptr, 10) > kLargestBody);
    // A body of a coding other than chunked alone cannot be read to its end.
    const bool unreadable = coding != nullptr && strcasecmp(coding, "chunked") != 0;
    try {
      // A head that is refused is answered at once, and so is one whose
      // body is not read; nothing is searched for them.
      std::optional<Reply> refused =
          headRefusal(connection, method, version, request->target, client->requests > 1);
      if (!refused && unreadable)
        refused = closingRefusal(routeOfTarget(request->target), kNotImplemented,
                                 "the request's body has a Transfer-Encoding other than chunked");
      else if (!refused && tooLong)
        refused =
            closingRefusal(routeOfTarget(request->target), kContentTooLarge,
                           "the request has a body of more than " + std::to_string(kLargestBody) +
                               " bytes; no address here takes one");
      if (refused) {
        request->answered = true;
        return send(connection, *refused, server.stopping());
      }
    } catch (const std::exception&) {
      return MHD_NO;  // no memory: the connection is closed
    }
    // While its body comes, however slowly, the request holds up no stop;
    // its body must be whole as soon as a head must.
    request->reading = true;
    request->bodyDeadline = std::chrono::steady_clock::now() + server.settings().headDeadline;
    server.ended(*request);
    return MHD_YES;
  }
  if (*uploadDataSize != 0) {
    // A chunked body that goes on past the largest, one that has not come by
    // its deadline, or one still coming when the server stops is not read to
    // its end: the connection is closed.
    request->bodyBytes += *uploadDataSize;
    if (request->bodyBytes > kLargestBody || server.stopping() ||
        std::chrono::steady_clock::now() > request->bodyDeadline)
      return MHD_NO;
    *uploadDataSize = 0;
    return MHD_YES;
  }
  if (request->answered) return MHD_YES;
  if (request->reading) {
    request->reading = false;
    if (!server.resumed(*request)) return MHD_NO;
  }
  request->answered = true;
  try {
    Reply reply = answerRequest(server.settings(), connection, method, version, request->target,
                                client->requests > 1);
    return send(connection, reply, server.stopping());
  } catch (const std::exception&) {
    return MHD_NO;  // no memory: the connection is closed
  }
}

void endRequest(void* cls, MHD_Connection* /*connection*/, void** requestState,
                MHD_RequestTerminationCode /*how*/) {
  auto* request = static_cast<Server::Request*>(*requestState);
  if (request == nullptr) return;
  static_cast<Server*>(cls)->ended(*request);
  delete request;
  *requestState = nullptr;
}

void noteConnection(void* cls, MHD_Connection* /*connection*/, void** socketState,
                    MHD_ConnectionNotificationCode code) {
  auto& server = *static_cast<Server*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    auto* client = new (std::nothrow) Server::Client;
    if (client != nullptr) server.connected(*client);
    *socketState = client;
  } else if (*socketState != nullptr) {
    auto* client = static_cast<Server::Client*>(*socketState);
    server.disconnected(*client);
    delete client;
    *socketState = nullptr;
  }
}

// How many descriptors the process may open: as many as it is allowed to
// have (the hard limit), which the connections need.
rlim_t openFiles() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur;
}

}  // namespace

Answer answerSearchRoute(const ServerSettings& settings, std::string_view path,
                         std::string_view query, bool head) {
  const Route route = routeOf(path);
  Reply reply = route == Route::Page || route == Route::Api || route == Route::Csv
                    ? answerQuery(settings, route, query, head)
                    : refusal(route, kNotFound, kNothingHere);
  Answer answer;
  answer.status = reply.status;
  answer.type = reply.type;
  if (head) answer.length = reply.bodyLength.value_or(reply.body.size());
  answer.body = head ? std::string() : std::move(reply.body);
  if (reply.stream) {
    std::vector<char> block(kCsvBlock);
    try {
      for (size_t n; (n = reply.stream->read(block.data(), block.size())) != 0;)
        answer.body.append(block.data(), n);
    } catch (const DatabaseUnavailable&) {
      answer.whole = false;
    }
  }
  return answer;
}

std::optional<ListenAddress> readListenAddress(std::string_view text) {
  ListenAddress address;
  std::string_view port;
  if (text.starts_with('[')) {
    const size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
      return std::nullopt;
    address.host = std::string(text.substr(1, close - 1));
    address.ipv6 = true;
    port = text.substr(close + 2);
    in6_addr bytes{};
    if (inet_pton(AF_INET6, address.host.c_str(), &bytes) != 1) return std::nullopt;
  } else {
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    address.host = std::string(text.substr(0, colon));
    port = text.substr(colon + 1);
    in_addr bytes{};
    if (inet_pton(AF_INET, address.host.c_str(), &bytes) != 1) return std::nullopt;
  }
  const std::optional<int64_t> number = readNumber(port, 0, std::numeric_limits<uint16_t>::max());
  if (!number) return std::nullopt;
  address.port = static_cast<uint16_t>(*number);
  return address;
}

int openListener(const ListenAddress& address, std::string& problem) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (address.ipv6) {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(address.port);
    inet_pton(AF_INET6, address.host.c_str(), &in6.sin6_addr);
    length = sizeof in6;
  } else {
    auto& in4 = reinterpret_cast<sockaddr_in&>(storage);
    in4.sin_family = AF_INET;
    in4.sin_port = htons(address.port);
    inet_pton(AF_INET, address.host.c_str(), &in4.sin_addr);
    length = sizeof in4;
  }
  const int fd = ::socket(address.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    problem = std::strerror(errno);
    return -1;
  }
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // [::]:PORT is IPv6 alone; 0.0.0.0 is the address for IPv4.
  if (address.ipv6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    problem = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string urlOf(int listener) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&storage), &length);
  std::array<char, INET6_ADDRSTRLEN> host{};
  if (storage.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(storage);
    inet_ntop(AF_INET6, &in6.sin6_addr, host.data(), host.size());
    return "http://[" + std::string(host.data()) + "]:" + std::to_string(ntohs(in6.sin6_port)) +
           "/";
  }
  const auto& in4 = reinterpret_cast<const sockaddr_in&>(storage);
  inet_ntop(AF_INET, &in4.sin_addr, host.data(), host.size());
  return "http://" + std::string(host.data()) + ":" + std::to_string(ntohs(in4.sin_port)) + "/";
}

Server::Server(int listener, ServerSettings settings)
    : listener_(listener), settings_(std::move(settings)) {}

Server::~Server() {
  stop();
  if (listener_ >= 0) ::close(listener_);
}

bool Server::start(std::string& problem) {
  const unsigned threads = settings_.threads != 0 ? settings_.threads
                                                  : std::clamp(std::thread::hardware_concurrency(),
                                                               kFewestThreads, kMostThreads);
  const auto timeout = static_cast<unsigned>(std::max<int64_t>(1, settings_.idleTimeout.count()));
  const size_t memory = settings_.longestHead * kHeadRoom;
  const rlim_t files = openFiles();
  room_ = static_cast<unsigned>(std::clamp<rlim_t>(
      files > 2 * kFilesKeptBack ? files - kFilesKeptBack : files / 2, 1, kMostConnections));
  // The acceptor hands over each connection once its head is whole; the
  // library's own checks of a request are as loose as they can be
  // (MHD_OPTION_STRICT_FOR_CLIENT 0): those the acceptor and the handler
  // make are stricter, and the library's strict ones answer a request
  // without Host with its 400 written twice and close a target with a blank
  // in it without an answer.
  daemon_ = MHD_start_daemon(
      MHD_USE_AUTO_INTERNAL_THREAD | MHD_USE_ITC | MHD_USE_NO_LISTEN_SOCKET, 0, nullptr, nullptr,
      handleRequest, this, MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_CONNECTION_TIMEOUT,
      timeout, MHD_OPTION_CONNECTION_MEMORY_LIMIT, memory, MHD_OPTION_CONNECTION_LIMIT, room_,
      MHD_OPTION_STRICT_FOR_CLIENT, 0, MHD_OPTION_URI_LOG_CALLBACK, beginRequest, nullptr,
      MHD_OPTION_NOTIFY_COMPLETED, endRequest, this, MHD_OPTION_NOTIFY_CONNECTION, noteConnection,
      this, MHD_OPTION_END);
  if (daemon_ == nullptr) {
    problem = "the HTTP server cannot be started";
    return false;
  }
  if (::pipe(wake_) != 0) {
    problem = std::strerror(errno);
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    return false;
  }
  for (const int fd : wake_) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  ::fcntl(listener_, F_SETFL, ::fcntl(listener_, F_GETFL) | O_NONBLOCK);
  try {
    acceptor_ = std::thread([this] { accept(); });
  } catch (const std::exception&) {
    problem = "the HTTP server cannot be started";
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    return false;
  }
  return true;
}

bool Server::began(Request& request, Client& client) {
  const std::lock_guard lock(mutex_);
  if (stopping_ && client.requests > 0) return false;
  if (client.requests++ == 0) --fresh_;
  request.counted = true;
  ++inFlight_;
  return true;
}

bool Server::resumed(Request& request) {
  const std::lock_guard lock(mutex_);
  if (stopping_) return false;
  request.counted = true;
  ++inFlight_;
  return true;
}

void Server::ended(Request& request) {
  if (!request.counted) return;
  const std::lock_guard lock(mutex_);
  request.counted = false;
  if (--inFlight_ == 0 && fresh_ == 0) idle_.notify_all();
}

void Server::connected(Client& /*client*/) {
  const std::lock_guard lock(mutex_);
  ++fresh_;
  ++connections_;
}

void Server::disconnected(Client& client) {
  const std::lock_guard lock(mutex_);
  --connections_;
  if (client.requests == 0 && --fresh_ == 0 && inFlight_ == 0) idle_.notify_all();
}

unsigned Server::connections() {
  const std::lock_guard lock(mutex_);
  return connections_;
}

bool Server::stopping() {
  const std::lock_guard lock(mutex_);
  return stopping_;
}

void Server::stop() {
  if (daemon_ == nullptr) return;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // The acceptor closes the listener and the connections whose head is
  // still coming; what it handed over is answered.
  const char byte = 0;
  if (::write(wake_[1], &byte, 1) != 1) {
    // A pipe with room for a byte: never full.
  }
  acceptor_.join();
  for (int& fd : wake_) {
    ::close(fd);
    fd = -1;
  }
  {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return inFlight_ == 0 && fresh_ == 0; });
  }
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
}

void Server::accept() {
  using Clock = std::chrono::steady_clock;
  struct Pending {
    int fd;
    Clock::time_point headDeadline;  // the head's, from the connection on
    Clock::time_point deadline;      // that, or sooner after a silence
    sockaddr_storage address;
    socklen_t length;
    size_t seen = 0;       // bytes of the head looked at so far
    bool refused = false;  // answered; read until the end or the deadline
  };
  std::vector<Pending> pending;
  std::vector<pollfd> polled;
  // A head longer than the longest answered is known to be so from one byte
  // more.
  std::vector<char> bytes(settings_.longestHead + 1);
  const auto drop = [&](size_t i) {
    ::close(pending[i].fd);
    pending[i] = pending.back();
    pending.pop_back();
  };
  const auto refuse = [&](Pending& p, int status, const HeadCheck& check,
                          const std::string& reason) {
    Reply reply = refusal(routeOfTarget(check.target), status, reason);
    const std::string answer = rawAnswer(reply, check.head);
    // What has come of the request is thrown away, so that closing the
    // connection does not reset it before the answer is read.
    for (int reads = 0; reads < 16 && ::recv(p.fd, bytes.data(), bytes.size(), 0) > 0; ++reads) {
    }
    ::send(p.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::shutdown(p.fd, SHUT_WR);
    const int one = 1;
    ::setsockopt(p.fd, SOL_SOCKET, SO_RCVLOWAT, &one, sizeof one);
    p.refused = true;
    p.deadline = Clock::now() + kLinger;
  };
  Clock::time_point pausedUntil{};
  for (;;) {
    const Clock::time_point now = Clock::now();
    // The earliest deadline bounds the wait.
    Clock::time_point wake = now + std::chrono::hours(1);
    for (size_t i = 0; i < pending.size();) {
      if (pending[i].deadline <= now) {
        drop(i);
        continue;
      }
      wake = std::min(wake, pending[i].deadline);
      ++i;
    }
    const bool listening = pending.size() + connections() < room_ && now >= pausedUntil;
    if (!listening && now < pausedUntil) wake = std::min(wake, pausedUntil);
    polled.clear();
    polled.push_back({wake_[0], POLLIN, 0});
    polled.push_back({listening ? listener_ : -1, POLLIN, 0});
    for (const Pending& p : pending) polled.push_back({p.fd, POLLIN, 0});
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
    if (::poll(polled.data(), polled.size(), static_cast<int>(wait)) < 0 && errno != EINTR) break;
    if (polled[0].revents != 0) break;
    // The heads that came on (in the order of the entries polled, from the
    // back, so that dropping one leaves the rest in place).
    for (size_t i = pending.size(); i-- > 0;) {
      if (polled[i + 2].revents == 0) continue;
      Pending& p = pending[i];
      if (p.refused) {
        if (::recv(p.fd, bytes.data(), bytes.size(), 0) <= 0) drop(i);
        continue;
      }
      const ssize_t n = ::recv(p.fd, bytes.data(), bytes.size(), MSG_PEEK);
      if (n <= 0) {
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) drop(i);
        continue;
      }
      // Readable with nothing new: the client has ended its side before its
      // head was whole.
      if (static_cast<size_t>(n) == p.seen) {
        drop(i);
        continue;
      }
      const HeadCheck check = checkRequestHead(
          std::string_view(bytes.data(), static_cast<size_t>(n)), settings_.longestHead);
      switch (check.verdict) {
        case HeadCheck::Incomplete: {
          // Woken again once more than this has come.
          p.seen = static_cast<size_t>(n);
          p.deadline = std::min(p.headDeadline, Clock::now() + settings_.idleTimeout);
          const int more = static_cast<int>(p.seen + 1);
          ::setsockopt(p.fd, SOL_SOCKET, SO_RCVLOWAT, &more, sizeof more);
          break;
        }
        case HeadCheck::Bad:
          refuse(p, kBadRequest, check, "the request is malformed: " + check.problem);
          break;
        case HeadCheck::Version:
          refuse(p, kVersionNotSupported, check, "only HTTP/1.0 and HTTP/1.1 are answered here");
          break;
        case HeadCheck::TooLong:
          refuse(p, kHeadTooLarge, check,
                 !check.problem.empty() ? check.problem
                                        : "the request head is longer than " +
                                              std::to_string(settings_.longestHead) + " bytes");
          break;
        case HeadCheck::Good: {
          const int one = 1;
          ::setsockopt(p.fd, SOL_SOCKET, SO_RCVLOWAT, &one, sizeof one);
          // The library takes the socket, and closes it when it cannot.
          MHD_add_connection(daemon_, p.fd, reinterpret_cast<const sockaddr*>(&p.address),
                             p.length);
          pending[i] = pending.back();
          pending.pop_back();
          break;
        }
      }
    }
    if (listening && polled[1].revents != 0) {
      for (unsigned taken = connections(); pending.size() + taken < room_;) {
        Pending p{};
        p.length = sizeof p.address;
        p.fd = ::accept(listener_, reinterpret_cast<sockaddr*>(&p.address), &p.length);
        if (p.fd < 0) {
          // Out of descriptors: the new connections wait in the listener's
          // queue a while.
          if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            pausedUntil = Clock::now() + std::chrono::milliseconds(100);
          break;
        }
        ::fcntl(p.fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(p.fd, F_SETFL, ::fcntl(p.fd, F_GETFL) | O_NONBLOCK);
        p.headDeadline = Clock::now() + settings_.headDeadline;
        p.deadline = std::min(p.headDeadline, Clock::now() + settings_.idleTimeout);
        pending.push_back(p);
      }
    }
  }
  for (const Pending& p : pending) ::close(p.fd);
  ::close(listener_);
  listener_ = -1;
}

}  // namespace zeph::web
