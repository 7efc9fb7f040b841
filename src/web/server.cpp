#include "web/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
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

namespace zeph::web {

// One request: its target as it came (the query still encoded, so that a
// bad one can be refused), and whether it is counted as in flight.
struct Server::Request {
  std::string target;
  bool counted = false;
  bool answered = false;
};

namespace {

using Json = nlohmann::ordered_json;

constexpr int kOk = MHD_HTTP_OK;
constexpr int kBadRequest = MHD_HTTP_BAD_REQUEST;
constexpr int kNotFound = MHD_HTTP_NOT_FOUND;
constexpr int kMethodNotAllowed = MHD_HTTP_METHOD_NOT_ALLOWED;
constexpr int kHeadTooLarge = MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE;

// The API's window of entries.
constexpr int64_t kDefaultLimit = 100;
constexpr int64_t kLargestLimit = 1000;
// The last page that can hold an entry.
constexpr int64_t kLastPage = (kMaxEntries + kEntriesPerPage - 1) / kEntriesPerPage;
// The bytes of the CSV made at a time.
constexpr size_t kCsvBlock = 64 * 1024;
// The memory each connection may use for its request head, in times the
// longest head answered: a head a little too long still reaches the
// handler, which refuses it with the headers every response carries.
constexpr size_t kHeadRoom = 4;
// At most this many connections at once.
constexpr unsigned kMostConnections = 512;
constexpr unsigned kFewestThreads = 4;
constexpr unsigned kMostThreads = 64;

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJson = "application/json";
constexpr const char* kCsv = "text/csv; charset=utf-8";
constexpr const char* kCss = "text/css; charset=utf-8";

// Nothing from anywhere else, no script at all; the style sheet from this
// server; the empty icon of the page's head.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; style-src 'self'; img-src data:; form-action 'self'; "
    "base-uri 'none'; frame-ancestors 'none'";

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
// header field with their line ends.
size_t headSize(MHD_Connection* connection, std::string_view method, std::string_view target,
                std::string_view version) {
  size_t size = method.size() + 1 + target.size() + 1 + version.size() + 2;
  MHD_get_connection_values(
      connection, MHD_HEADER_KIND,
      [](void* cls, MHD_ValueKind, const char* key, const char* value) {
        *static_cast<size_t*>(cls) += std::strlen(key) + 2 + std::strlen(value) + 2;
        return MHD_YES;
      },
      &size);
  return size;
}

// The target in origin form ("/path?query"): a target in absolute form
// ("http://host/path?query", as a proxy may send it) without its scheme and
// host.
std::string_view originForm(std::string_view target) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (target.size() < scheme.size()) continue;
    std::string lower(target.substr(0, scheme.size()));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower != scheme) continue;
    const std::string_view rest = target.substr(scheme.size());
    const size_t path = rest.find_first_of("/?");
    // "http://host" and "http://host?q=..." ask for the path "/".
    return path == std::string_view::npos ? std::string_view("/") : rest.substr(path);
  }
  return target;
}

Reply answerRequest(const ServerSettings& settings, MHD_Connection* connection,
                    std::string_view method, std::string_view version, std::string_view target) {
  const std::string_view headTarget = target;
  target = originForm(target);
  const size_t question = target.find('?');
  const std::string_view path = question == 0 ? std::string_view("/") : target.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
  const Route route = routeOf(path);
  if (headSize(connection, method, headTarget, version) > settings.longestHead)
    return refusal(
        route, kHeadTooLarge,
        "the request head is longer than " + std::to_string(settings.longestHead) + " bytes");
  if (route == Route::Other)
    return refusal(route, kNotFound, "there is nothing at this address; the search is at /");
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
  const std::optional<Parameters> parameters = decodeQuery(query);
  if (!parameters)
    return refusal(route, kBadRequest,
                   "the query holds a '%' that is not followed by two "
                   "hexadecimal digits");
  return Answering(settings, route, *parameters, method == MHD_HTTP_METHOD_HEAD).answer();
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

MHD_Result send(MHD_Connection* connection, Reply& reply) {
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
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(response, "Content-Security-Policy", kContentSecurityPolicy);
  MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
  // A combine may change the answer at any time.
  MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
  if (reply.allow) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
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

MHD_Result handleRequest(void* cls, MHD_Connection* connection, const char* /*url*/,
                         const char* method, const char* version, const char* /*uploadData*/,
                         size_t* uploadDataSize, void** requestState) {
  auto& server = *static_cast<Server*>(cls);
  auto* request = static_cast<Server::Request*>(*requestState);
  if (request == nullptr) return MHD_NO;
  // The first call only has the head.  A request without a body is
  // answered on the next call, which lets the connection be kept for the
  // next request; one with a body (which no route takes) is answered at
  // once and the body never read: the connection is closed after it.
  if (!request->counted) {
    server.began(*request);
    const bool body = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                  MHD_HTTP_HEADER_CONTENT_LENGTH) != nullptr ||
                      MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                  MHD_HTTP_HEADER_TRANSFER_ENCODING) != nullptr;
    if (!body) return MHD_YES;
  }
  if (*uploadDataSize != 0) {
    *uploadDataSize = 0;
    return MHD_YES;
  }
  if (request->answered) return MHD_YES;
  request->answered = true;
  try {
    Reply reply = answerRequest(server.settings(), connection, method, version, request->target);
    return send(connection, reply);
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

}  // namespace

Answer answerSearchRoute(const ServerSettings& settings, std::string_view path,
                         std::string_view query, bool head) {
  const Route route = routeOf(path);
  Reply reply;
  if (route != Route::Page && route != Route::Api && route != Route::Csv) {
    reply = refusal(route, kNotFound, "there is nothing at this address; the search is at /");
  } else if (const std::optional<Parameters> parameters = decodeQuery(query)) {
    reply = Answering(settings, route, *parameters, head).answer();
  } else {
    reply = refusal(route, kBadRequest,
                    "the query holds a '%' that is not followed by two hexadecimal digits");
  }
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
  daemon_ = MHD_start_daemon(
      MHD_USE_AUTO_INTERNAL_THREAD | MHD_USE_ITC, 0, nullptr, nullptr, handleRequest, this,
      MHD_OPTION_LISTEN_SOCKET, listener_, MHD_OPTION_THREAD_POOL_SIZE, threads,
      MHD_OPTION_CONNECTION_TIMEOUT, timeout, MHD_OPTION_CONNECTION_MEMORY_LIMIT, memory,
      MHD_OPTION_CONNECTION_LIMIT, kMostConnections, MHD_OPTION_URI_LOG_CALLBACK, beginRequest,
      nullptr, MHD_OPTION_NOTIFY_COMPLETED, endRequest, this, MHD_OPTION_END);
  if (daemon_ == nullptr) {
    problem = "the HTTP server cannot be started";
    return false;
  }
  listener_ = -1;  // the daemon's now
  return true;
}

void Server::began(Request& request) {
  const std::lock_guard lock(mutex_);
  request.counted = true;
  ++inFlight_;
}

void Server::ended(Request& request) {
  if (!request.counted) return;
  const std::lock_guard lock(mutex_);
  request.counted = false;
  if (--inFlight_ == 0) idle_.notify_all();
}

void Server::stop() {
  if (daemon_ == nullptr) return;
  const MHD_socket listener = MHD_quiesce_daemon(daemon_);
  if (listener != MHD_INVALID_SOCKET) ::close(listener);
  {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return inFlight_ == 0; });
  }
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
}

}  // namespace zeph::web
