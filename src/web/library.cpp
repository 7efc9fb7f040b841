#include "web/library.h"

#include <microhttpd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/query.h"
#include "web/reply.h"
#include "web/representation.h"
#include "web/request_head.h"
#include "web/request_state.h"
#include "web/routes.h"

namespace zeph::web {
namespace {

// The longest body of a request that is read (and let go): no route takes
// one.
constexpr uint64_t kLargestBody = 64 * 1024;

// The most bytes between a header's name and its value (the colon and the
// blanks after it) that are taken as read from the same line.
constexpr size_t kMostColonAndBlanks = 8 * 1024;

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

// The problem of the head's fields, as HeaderFields judges them: empty
// when there is none; `tooMany` when the library kept as many as its
// memory for the connection holds.
std::string fieldsProblem(MHD_Connection* connection, std::string_view version, bool& tooMany) {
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
  tooMany = look.problem.empty() && look.fields.tooMany();
  if (!look.problem.empty() || tooMany) return look.problem;
  return look.fields.problem(version);
}

// The refusal of a head that cannot be told from what follows it, after
// which the connection is closed; none when the head is good.  The first
// request of a connection was looked at whole before (request_head.h); what
// the library has read of a later one on a kept connection (`kept`) is
// looked at here, by the same rules.  `parts`: the parts of its target,
// once it is known to be one.
std::optional<Reply> headRefusal(MHD_Connection* connection, std::string_view method,
                                 std::string_view version, std::string_view target, bool kept,
                                 TargetParts& parts) {
  const std::optional<TargetParts> read = readTarget(target);
  if (!read) return closingRefusal(routeOfTarget(target), kBadRequest, kBadTargetProblem);
  parts = *read;
  const Route route = routeOf(parts.path);
  bool tooMany = false;
  const std::string problem = fieldsProblem(connection, version, tooMany);
  if (tooMany) return closingRefusal(route, kHeadTooLarge, tooManyFields());
  if (!problem.empty()) return closingRefusal(route, kBadRequest, problem);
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
  TargetParts parts;
  if (std::optional<Reply> refused = headRefusal(connection, method, version, target, kept, parts))
    return std::move(*refused);
  const Route route = routeOf(parts.path);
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
    Reply reply = styleSheetReply();
    reply.fixed = true;
    return reply;
  }
  // HEAD is answered as GET: represent() makes the head of that answer.
  return answerRoute(settings, route, parts, false);
}

// Every field of the request head named `name`, joined by ", " as one
// list.
std::string fieldValues(MHD_Connection* connection, const char* name) {
  struct Look {
    const char* name;
    std::string values;
  } look{name, {}};
  MHD_get_connection_values(
      connection, MHD_HEADER_KIND,
      [](void* cls, MHD_ValueKind, const char* key, const char* value) {
        auto& look = *static_cast<Look*>(cls);
        if (strcasecmp(key, look.name) == 0 && value != nullptr) {
          if (!look.values.empty()) look.values += ", ";
          look.values += value;
        }
        return MHD_YES;
      },
      &look);
  return look.values;
}

// The body of a streamed answer, a block at a time: a CSV, or its gzip.
template <class Stream>
ssize_t readStream(void* cls, uint64_t /*position*/, char* out, size_t room) {
  try {
    const size_t n = static_cast<Stream*>(cls)->read(out, room);
    if (n == 0) return MHD_CONTENT_READER_END_OF_STREAM;
    return static_cast<ssize_t>(n);
  } catch (const std::exception&) {
    // The status has been sent: the connection is closed before the end,
    // which tells the client the body is not whole.
    return MHD_CONTENT_READER_END_WITH_ERROR;
  }
}

template <class Stream>
void freeStream(void* cls) {
  delete static_cast<Stream*>(cls);
}

// A streamed body's response, which owns `stream` once it is made.
// `length`: the body's length when it is known, sent as Content-Length;
// else the body is sent chunked.
template <class Stream>
MHD_Response* streamResponse(std::unique_ptr<Stream>& stream, uint64_t length = MHD_SIZE_UNKNOWN) {
  MHD_Response* response = MHD_create_response_from_callback(length, kCsvBlock, readStream<Stream>,
                                                             stream.get(), freeStream<Stream>);
  if (response != nullptr) stream.release();
  return response;
}

// The most pieces a body from where its bytes are is sent in: as many as
// one write of the socket takes (the library's vector of a body holding more
// is not sent whole).
constexpr size_t kMostPieces = IOV_MAX;

// A CSV whose bytes are known without making them (the version's rows
// kept, `pieces` of them): sent from where they are, with its length, by as
// few writes as the socket takes, none of its bytes copied on the way; the
// response owns `stream`, which holds the version, once it is made.
MHD_Response* piecesResponse(const std::vector<std::string_view>& pieces,
                             std::unique_ptr<CsvStream>& stream) {
  std::vector<MHD_IoVec> vector;
  vector.reserve(pieces.size());
  for (const std::string_view piece : pieces) vector.push_back({piece.data(), piece.size()});
  // The library keeps a copy of the vector, not of the bytes.
  MHD_Response* response = MHD_create_response_from_iovec(
      vector.data(), static_cast<unsigned>(vector.size()), freeStream<CsvStream>, stream.get());
  if (response != nullptr) stream.release();
  return response;
}

// The body of an answer to HEAD, which the library never asks for.
ssize_t readNoBody(void* /*cls*/, uint64_t /*position*/, char* /*out*/, size_t /*room*/) {
  return MHD_CONTENT_READER_END_WITH_ERROR;
}

MHD_Result sendReply(MHD_Connection* connection, Reply& reply, bool close) {
  MHD_Response* response = nullptr;
  if (reply.gzipStream) {
    response = streamResponse(reply.gzipStream);
  } else if (reply.stream) {
    // Once the version's rows are kept, the CSV's length is known before it
    // is sent: from the rows where they are, when they are few enough
    // pieces for one vector of the socket's writes, else copied a block at
    // a time.  Chunked while the rows are not kept yet: the length is known
    // only once the CSV is made.
    if (const std::optional<std::vector<std::string_view>> pieces =
            reply.stream->pieces(kMostPieces))
      response = piecesResponse(*pieces, reply.stream);
    else if (const std::optional<uint64_t> length = reply.stream->knownLength())
      response = streamResponse(reply.stream, *length);
    else
      response = streamResponse(reply.stream);
  } else if (reply.bodyLength) {
    response =
        MHD_create_response_from_callback(*reply.bodyLength, 1, readNoBody, nullptr, nullptr);
  } else {
    response = MHD_create_response_from_buffer(reply.body.size(), reply.body.data(),
                                               MHD_RESPMEM_MUST_COPY);
  }
  if (response == nullptr) return MHD_NO;
  // A 304 has no body: nothing to say of its type.
  if (reply.status != kNotModified)
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.type);
  for (const auto& [name, value] : kAnswerHeaders) MHD_add_response_header(response, name, value);
  MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL,
                          reply.fixed ? kReuseForADay : kRevalidate);
  // Any answer may be sent in gzip, to a request that takes it.
  MHD_add_response_header(response, MHD_HTTP_HEADER_VARY, MHD_HTTP_HEADER_ACCEPT_ENCODING);
  if (!reply.etag.empty())
    MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, reply.etag.c_str());
  if (reply.gzip) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
  if (reply.allow) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
  // The library closes the connection after an answer that says so.
  if (close || reply.close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
  MHD_destroy_response(response);
  return queued;
}

// Sends `reply` to the request for `target` as represent() makes it for
// what the request takes.
MHD_Result send(MHD_Connection* connection, const char* method, std::string_view target,
                Reply reply, bool close) {
  const std::string acceptEncoding = fieldValues(connection, MHD_HTTP_HEADER_ACCEPT_ENCODING);
  const std::string ifNoneMatch = fieldValues(connection, MHD_HTTP_HEADER_IF_NONE_MATCH);
  const Wanted wanted{target, acceptEncoding, ifNoneMatch,
                      std::string_view(method) == MHD_HTTP_METHOD_HEAD};
  Reply sent = represent(std::move(reply), routeOfTarget(target), wanted);
  return sendReply(connection, sent, close);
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

// The refusal of a request whose head is refused or whose body is not read
// (none: its body, if any, is read and let go, and it is answered after).
// `length` and `coding`: its Content-Length and Transfer-Encoding, if any.
std::optional<Reply> refusalAtHead(MHD_Connection* connection, const char* method,
                                   const char* version, const Server::Request& request,
                                   const Server::Client& client, const char* length,
                                   const char* coding) {
  const bool tooLong = length != nullptr && (!isContentLength(length) ||
                                             std::strtoull(length, nullptr, 10) > kLargestBody);
  // A body of a coding other than chunked alone cannot be read to its end.
  const bool unreadable = coding != nullptr && strcasecmp(coding, "chunked") != 0;
  TargetParts parts;
  if (std::optional<Reply> refused =
          headRefusal(connection, method, version, request.target, client.requests > 1, parts))
    return refused;
  if (unreadable)
    return closingRefusal(routeOf(parts.path), kNotImplemented,
                          "the request's body has a Transfer-Encoding other than chunked");
  if (tooLong)
    return closingRefusal(routeOf(parts.path), kContentTooLarge,
                          "the request has a body of more than " + std::to_string(kLargestBody) +
                              " bytes; no address here takes one");
  return std::nullopt;
}

// The first call for a request, which only has its head.  One with a body
// is not answered until its body has been read and let go.
MHD_Result takeHead(Server& server, MHD_Connection* connection, const char* method,
                    const char* version, Server::Request& request, Server::Client& client) {
  // Once the server stops, a new request on a kept connection is not
  // taken: the connection is closed.
  if (!server.began(request, client)) return MHD_NO;
  const char* length =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
  const char* coding =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
  if (length == nullptr && coding == nullptr) return MHD_YES;
  try {
    // A head that is refused is answered at once, and so is one whose
    // body is not read; nothing is searched for them.
    if (std::optional<Reply> refused =
            refusalAtHead(connection, method, version, request, client, length, coding)) {
      request.answered = true;
      return send(connection, method, request.target, std::move(*refused), server.stopping());
    }
  } catch (const std::exception&) {
    return MHD_NO;  // no memory: the connection is closed
  }
  // While its body comes, however slowly, the request holds up no stop;
  // its body must be whole as soon as a head must.
  request.reading = true;
  request.bodyDeadline = std::chrono::steady_clock::now() + server.settings().headDeadline;
  server.ended(request);
  return MHD_YES;
}

// A piece of a body, read and let go.  A chunked body that goes on past the
// largest, one that has not come by its deadline, or one still coming when
// the server stops is not read to its end: the connection is closed.
MHD_Result takeBody(Server& server, Server::Request& request, size_t& pieceSize) {
  request.bodyBytes += pieceSize;
  if (request.bodyBytes > kLargestBody || server.stopping() ||
      std::chrono::steady_clock::now() > request.bodyDeadline)
    return MHD_NO;
  pieceSize = 0;
  return MHD_YES;
}

// The first call only has the head; the request is answered on the call
// after its body, which lets the connection be kept for the next request.
// A body (which no route takes) is read and let go, so that no byte of it
// is left unread when the connection is closed, which would reset the
// connection and cut the answer short.  One said to be longer than
// kLargestBody is not read: it gets 413 at once, and the connection is
// closed after that short answer.
MHD_Result handleRequest(void* cls, MHD_Connection* connection, const char* /*url*/,
                         const char* method, const char* version, const char* /*uploadData*/,
                         size_t* uploadDataSize, void** requestState) {
  auto& server = *static_cast<Server*>(cls);
  auto* request = static_cast<Server::Request*>(*requestState);
  Server::Client* client = clientOf(connection);
  if (request == nullptr || client == nullptr) return MHD_NO;
  if (!request->counted && !request->reading)
    return takeHead(server, connection, method, version, *request, *client);
  if (*uploadDataSize != 0) return takeBody(server, *request, *uploadDataSize);
  if (request->answered) return MHD_YES;
  if (request->reading) {
    request->reading = false;
    if (!server.resumed(*request)) return MHD_NO;
  }
  request->answered = true;
  try {
    Reply reply = answerRequest(server.settings(), connection, method, version, request->target,
                                client->requests > 1);
    return send(connection, method, request->target, std::move(reply), server.stopping());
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

}  // namespace

MHD_Daemon* startLibrary(Server& server, const LibrarySettings& settings) {
  // The acceptor hands over each connection once its head is whole; the
  // library's own checks of a request are as loose as they can be
  // (MHD_OPTION_STRICT_FOR_CLIENT 0): those the acceptor and the handler
  // make are stricter, and the library's strict ones answer a request
  // without Host with its 400 written twice and close a target with a blank
  // in it without an answer.
  return MHD_start_daemon(MHD_USE_AUTO_INTERNAL_THREAD | MHD_USE_ITC | MHD_USE_NO_LISTEN_SOCKET, 0,
                          nullptr, nullptr, handleRequest, &server, MHD_OPTION_THREAD_POOL_SIZE,
                          settings.threads, MHD_OPTION_CONNECTION_TIMEOUT, settings.idleTimeout,
                          MHD_OPTION_CONNECTION_MEMORY_LIMIT, settings.headMemory,
                          MHD_OPTION_CONNECTION_LIMIT, settings.connections,
                          MHD_OPTION_STRICT_FOR_CLIENT, 0, MHD_OPTION_URI_LOG_CALLBACK,
                          beginRequest, nullptr, MHD_OPTION_NOTIFY_COMPLETED, endRequest, &server,
                          MHD_OPTION_NOTIFY_CONNECTION, noteConnection, &server, MHD_OPTION_END);
}

void stopLibrary(MHD_Daemon* daemon) {
  MHD_stop_daemon(daemon);
}

void handOver(MHD_Daemon* daemon, UniqueFd connection, const sockaddr_storage& address,
              socklen_t length) {
  // The library takes the socket, and closes it when it cannot.
  MHD_add_connection(daemon, connection.release(), reinterpret_cast<const sockaddr*>(&address),
                     length);
}

}  // namespace zeph::web
