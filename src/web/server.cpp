#include "web/server.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "base/failure.h"
#include "base/posix_compat.h"
#include "web/acceptor.h"
#include "web/database.h"
#include "web/library.h"
#include "web/request_state.h"

namespace zeph::web {
namespace {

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
constexpr unsigned kFewestThreads = 4;
constexpr unsigned kMostThreads = 64;

constexpr const char* kCannotStart = "the HTTP server cannot be started";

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

Server::Server(UniqueFd listener, ServerSettings settings)
    : listener_(std::move(listener)), settings_(std::move(settings)) {
  if (!settings_.versions) settings_.versions = std::make_shared<DatabaseVersions>();
}

Server::~Server() {
  stop();
}

void Server::start() {
  LibrarySettings library;
  library.threads = settings_.threads != 0 ? settings_.threads
                                           : std::clamp(std::thread::hardware_concurrency(),
                                                        kFewestThreads, kMostThreads);
  library.idleTimeout = static_cast<unsigned>(std::max<int64_t>(1, settings_.idleTimeout.count()));
  library.headMemory = settings_.longestHead * kHeadRoom;
  const rlim_t files = openFiles();
  room_ = static_cast<unsigned>(std::clamp<rlim_t>(
      files > 2 * kFilesKeptBack ? files - kFilesKeptBack : files / 2, 1, kMostConnections));
  library.connections = room_;
  daemon_ = startLibrary(*this, library);
  if (daemon_ == nullptr) throw Failure(kCannotStart);
  try {
    int ends[2];
    if (pipeWithFlags(ends, O_CLOEXEC) != 0) throw Failure(std::strerror(errno));
    wakeRead_.reset(ends[0]);
    wakeWrite_.reset(ends[1]);
    // The acceptor takes new connections until none is left: it must never
    // wait in accept(), whoever opened the listener.
    ::fcntl(listener_.get(), F_SETFL, ::fcntl(listener_.get(), F_GETFL) | O_NONBLOCK);
    try {
      acceptor_ = std::thread([this] { accept(); });
    } catch (const std::exception&) {
      throw Failure(kCannotStart);
    }
  } catch (const Failure&) {
    wakeRead_.reset();
    wakeWrite_.reset();
    stopLibrary(daemon_);
    daemon_ = nullptr;
    throw;
  }
}

void Server::accept() {
  Acceptor(*this, daemon_, std::move(listener_), wakeRead_.get()).run();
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
  if (::write(wakeWrite_.get(), &byte, 1) != 1) {
    // A pipe with room for a byte: never full.
  }
  acceptor_.join();
  wakeRead_.reset();
  wakeWrite_.reset();
  {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return inFlight_ == 0 && fresh_ == 0; });
  }
  stopLibrary(daemon_);
  daemon_ = nullptr;
}

}  // namespace zeph::web
