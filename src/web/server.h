// The web front end: an HTTP server (libmicrohttpd) that answers searches of
// the main database from a browser or a program, read only, beside the
// screens.
//   GET /             the search page (q, q2, page)
//   GET /api/search   the result as JSON (q, q2, offset, limit)
//   GET /search.csv   the result as `zephsearch search --csv` writes it
//   GET /style.css    the pages' style sheet
//   GET /issue/CODE   an issue's entries, with the issues before and after
//   GET /author       an author's entries (name, page)
//   GET /issues       every issue by year, with a chart of entries per year
//   GET /authors      every author with their number of entries
//   GET /feed.atom    the newest issues as an Atom feed
//   GET /opensearch.xml  the search as a browser's search engine
//   GET /robots.txt   every page may be visited
// HEAD as GET without the body; other methods 405, other paths 404.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/unique_fd.h"
#include "files/storage.h"

struct MHD_Daemon;

namespace zeph::web {

class DatabaseVersions;

// Where the server listens: a numeric IPv4 or IPv6 address and a port (0:
// any free one).
struct ListenAddress {
  std::string host;  // "127.0.0.1", "::1"
  uint16_t port = 0;
  bool ipv6 = false;
};

inline constexpr std::string_view kDefaultListen = "127.0.0.1:8437";

// Reads "ADDRESS:PORT" ("127.0.0.1:8437", "[::1]:8437"); none when it is no
// such thing.
std::optional<ListenAddress> readListenAddress(std::string_view text);

// A listening TCP socket on `address`; throws Failure with the reason
// ("Address already in use") when it cannot be had.
UniqueFd openListener(const ListenAddress& address);

// "http://ADDRESS:PORT/" of a listening socket, with the port it really got.
std::string urlOf(const UniqueFd& listener);

struct ServerSettings {
  // Opens the data directory's files for one request; each request has its
  // own storage.
  std::function<std::unique_ptr<Storage>()> openStorage;
  // A client that sends or takes nothing for this long is dropped.
  std::chrono::seconds idleTimeout{10};
  // A new connection's request head must have come whole within this long
  // of its connection, however it trickles in; else the connection is
  // closed.
  std::chrono::milliseconds headDeadline{10000};
  // The longest request head (request line and header fields) answered;
  // a longer one gets 431.
  size_t longestHead = 8 * 1024;
  // Threads that answer requests; 0: one per processor, at least four.
  unsigned threads = 0;
  // The versions of the database the answers are made from (database.h),
  // kept from one request to the next; the server makes its own when none
  // is given.  Without them (an answer made without a server) each answer
  // reads the database itself.
  std::shared_ptr<DatabaseVersions> versions;
};

// An answer to GET or HEAD of one of the routes but the style sheet (the
// search routes /, /api/search, /search.csv and the reader's pages and
// documents) as the server makes it, without a connection: for the fuzz
// target and the tests of what the answers hold.  `query` is the part of
// the target after '?', still encoded.
struct Answer {
  int status = 0;
  std::string type;  // the Content-Type
  // The whole body; a streamed CSV read to its end (to where it failed).
  // Empty for HEAD.
  std::string body;
  // HEAD: the Content-Length of its head.
  std::optional<uint64_t> length;
  // False for a streamed body that failed part-way: the server ends the
  // answer by closing the connection, without the last chunk.
  bool whole = true;
};
Answer answerSearchRoute(const ServerSettings& settings, std::string_view path,
                         std::string_view query, bool head = false);

class Server {
 public:
  // Serves on `listener` (a listening socket, closed by the server).
  Server(UniqueFd listener, ServerSettings settings);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Starts the threads; throws Failure (the reason) when they cannot be.
  void start();
  // Takes no more connections and no new request on a kept one, answers
  // the requests in flight (each with Connection: close), then ends every
  // connection and thread.
  void stop();

  // The connections served at once: those whose head is still coming, and
  // those the HTTP library has.
  unsigned room() const { return room_; }

  // Called by the request handlers.
  struct Request;
  struct Client;
  // False once the server is stopping, for a request that is not the first
  // on its connection: it is not taken.
  bool began(Request& request, Client& client);
  void ended(Request& request);
  // A request that was not in flight while its body came is again; false
  // once the server is stopping.
  bool resumed(Request& request);
  void connected(Client& client);
  void disconnected(Client& client);
  bool stopping();
  unsigned connections();
  const ServerSettings& settings() const { return settings_; }

 private:
  // The acceptor's thread (acceptor.h), which takes the listener over.
  void accept();

  UniqueFd listener_;
  ServerSettings settings_;
  MHD_Daemon* daemon_ = nullptr;
  unsigned room_ = 0;
  std::thread acceptor_;
  // A pipe whose byte tells the acceptor to end.
  UniqueFd wakeRead_;
  UniqueFd wakeWrite_;
  std::mutex mutex_;
  std::condition_variable idle_;
  int inFlight_ = 0;          // requests begun and not yet ended
  int fresh_ = 0;             // connections handed over whose first request has not begun
  unsigned connections_ = 0;  // connections the library has
  bool stopping_ = false;
};

}  // namespace zeph::web
