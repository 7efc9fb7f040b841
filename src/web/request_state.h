// What the server keeps of each request and each connection the HTTP
// library has, shared by the server and the library's callbacks.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "web/server.h"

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

}  // namespace zeph::web
