// The server's acceptor: takes each new connection, waits (on many at once)
// until its request head has come whole and is one to answer, and hands it
// to the HTTP library; refuses a bad or overlong head itself, and closes one
// that is not whole by its deadline.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "web/request_head.h"
#include "web/server.h"

namespace zeph::web {

class Acceptor {
 public:
  // Takes the connections of `listener` for `server`, whose library is
  // `daemon`, until a byte can be read from `wake` (which stays the
  // caller's).  The listener is closed when the acceptor ends.
  Acceptor(Server& server, MHD_Daemon* daemon, UniqueFd listener, int wake);

  // Runs until woken; then closes the listener and every connection whose
  // head is still coming.
  void run();

 private:
  using Clock = std::chrono::steady_clock;
  struct Pending {
    UniqueFd fd;
    Clock::time_point headDeadline;  // the head's, from the connection on
    Clock::time_point deadline;      // that, or sooner after a silence
    sockaddr_storage address{};
    socklen_t length = 0;
    size_t seen = 0;       // bytes of the head looked at so far
    bool refused = false;  // answered; read until the end or the deadline
  };

  // Drops the connections past their deadline; the time to wake by.
  Clock::time_point dropLate(Clock::time_point now);
  void drop(size_t i);
  // Looks at what has come on the connections polled.
  void lookAtHeads();
  // What has come on pending[i]: waits for more, refuses it or hands it over.
  void lookAt(size_t i);
  void refuse(Pending& p, int status, const HeadCheck& check, const std::string& reason);
  // Takes the new connections, as many as there is room for.
  void takeNew();

  Server& server_;
  const ServerSettings& settings_;
  MHD_Daemon* daemon_;
  UniqueFd listener_;
  int wake_;
  std::vector<Pending> pending_;
  std::vector<pollfd> polled_;
  // A head longer than the longest answered is known to be so from one byte
  // more.
  std::vector<char> bytes_;
  Clock::time_point pausedUntil_{};
};

}  // namespace zeph::web
