// The service manager's side of serve, on libsystemd (sd-daemon).  A system
// without it (not Linux) has no systemd to hand a socket over or to tell:
// there serve never has a socket handed over, and tells nobody.

#include "web/service_manager.h"

#include <sys/socket.h>

#if ZEPH_HAVE_LIBSYSTEMD
#include <systemd/sd-daemon.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/failure.h"

namespace zeph::web {
namespace {

#if !ZEPH_HAVE_LIBSYSTEMD
constexpr int SD_LISTEN_FDS_START = 3;
int sd_listen_fds(int) {
  return 0;
}
int sd_is_socket_inet(int, int, int, int, uint16_t) {
  return 0;
}
int sd_notify(int, const char*) {
  return 0;
}
#endif

// Unset LISTEN_FDS, LISTEN_PID and LISTEN_FDNAMES once read.
constexpr int kUnsetEnvironment = 1;
// sd_is_socket_inet: any address family of IP, a listening stream socket,
// on any port.
constexpr int kAnyInetFamily = AF_UNSPEC;
constexpr int kMustListen = 1;
constexpr uint16_t kAnyPort = 0;

void notify(const std::string& state) {
  const int sent = sd_notify(0, state.c_str());
  if (sent < 0) throw Failure(std::strerror(-sent));
}

}  // namespace

std::optional<UniqueFd> takeHandedListener() {
  const int count = sd_listen_fds(kUnsetEnvironment);
  if (count < 0)
    throw Failure("the sockets handed over cannot be read: " + std::string(std::strerror(-count)));
  if (count == 0) return std::nullopt;
  // Every descriptor handed over is ours to close, the one kept or not.
  for (int fd = SD_LISTEN_FDS_START + 1; fd < SD_LISTEN_FDS_START + count; ++fd) ::close(fd);
  UniqueFd fd(SD_LISTEN_FDS_START);
  if (count > 1)
    throw Failure(std::to_string(count) + " sockets were handed over; serve listens on one only");
  const int inet = sd_is_socket_inet(fd.get(), kAnyInetFamily, SOCK_STREAM, kMustListen, kAnyPort);
  if (inet < 0)
    throw Failure("the descriptor handed over cannot be looked at: " +
                  std::string(std::strerror(-inet)));
  if (inet == 0) throw Failure("the descriptor handed over is no listening TCP socket");
  return fd;
}

bool serviceManagerListens() {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  return socket != nullptr && *socket != '\0';
}

void notifyReady(std::string_view url) {
  notify("READY=1\nSTATUS=Listening on " + std::string(url));
}

void notifyStopping() {
  notify("STOPPING=1\nSTATUS=Answering the requests in flight, then ending");
}

bool saysRunningAsRoot(uid_t euid, bool handedSocket, bool managerListens) {
  return euid == 0 && !handedSocket && !managerListens;
}

}  // namespace zeph::web
