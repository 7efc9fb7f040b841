// The HTTP library (libmicrohttpd) under the server: its daemon, which
// answers the connections the acceptor hands over, and its callbacks, which
// tell the server of each request and connection and answer each request.
// Nothing outside this unit sees the library's own types.
#pragma once

#include <sys/socket.h>

#include <cstddef>

#include "base/unique_fd.h"
#include "web/server.h"

namespace zeph::web {

struct LibrarySettings {
  unsigned threads = 0;      // answering requests
  unsigned idleTimeout = 0;  // seconds
  size_t headMemory = 0;     // for each connection's request head
  unsigned connections = 0;  // at most at once
};

// Starts the library's daemon for `server`: none when it cannot be.
MHD_Daemon* startLibrary(Server& server, const LibrarySettings& settings);
// Answers the requests in flight and ends every connection and thread.
void stopLibrary(MHD_Daemon* daemon);
// Gives the library a connection whose head has come whole; it closes the
// connection when it cannot take it.
void handOver(MHD_Daemon* daemon, UniqueFd connection, const sockaddr_storage& address,
              socklen_t length);

}  // namespace zeph::web
