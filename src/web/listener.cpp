// The listening socket of the server: the address it is given, the socket
// opened on it, and the address it really got.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include "base/failure.h"
#include "web/query.h"
#include "web/server.h"

namespace zeph::web {

// Takes HOST:PORT for IPv4 or [HOST]:PORT for IPv6 and gives nullopt for the rest. inet_pton reads
// numeric addresses alone, so a name such as localhost is refused.
std::optional<ListenAddress> readListenAddress(std::string_view text) {
  ListenAddress address;
  std::string_view port;
  if (text.starts_with('[')) {
    // In [::1]:8080 the bracket closes at 4, the host is the 3 characters from 1, the colon must
    // stand at 5 and the port starts at 6. The size test comes first so that a text ending at the
    // bracket is not read past its end.
    const size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
      return std::nullopt;
    address.host = std::string(text.substr(1, close - 1));
    address.ipv6 = true;
    port = text.substr(close + 2);
    in6_addr bytes{};
    if (inet_pton(AF_INET6, address.host.c_str(), &bytes) != 1) return std::nullopt;
  } else {
    // An IPv6 address without brackets, such as ::1:80, splits into ::1 and 80 here and then fails
    // as IPv4.
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    address.host = std::string(text.substr(0, colon));
    port = text.substr(colon + 1);
    in_addr bytes{};
    if (inet_pton(AF_INET, address.host.c_str(), &bytes) != 1) return std::nullopt;
  }
  // Port 0 passes: the system then picks a free port at bind, which urlOf reads back. The upper
  // bound makes the cast to uint16_t exact.
  const std::optional<int64_t> number = readNumber(port, 0, std::numeric_limits<uint16_t>::max());
  if (!number) return std::nullopt;
  address.port = static_cast<uint16_t>(*number);
  return address;
}

UniqueFd openListener(const ListenAddress& address) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (address.ipv6) {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(address.port);
    // Relies on a host that readListenAddress has already parsed for this family.
    inet_pton(AF_INET6, address.host.c_str(), &in6.sin6_addr);
    length = sizeof in6;
  } else {
    auto& in4 = reinterpret_cast<sockaddr_in&>(storage);
    in4.sin_family = AF_INET;
    in4.sin_port = htons(address.port);
    inet_pton(AF_INET, address.host.c_str(), &in4.sin_addr);
    length = sizeof in4;
  }
  UniqueFd fd(::socket(address.ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0));
  if (!fd) throw Failure(std::strerror(errno));
  // Both options must be set before bind, where they count; SO_REUSEADDR lets a restarted server
  // bind while old connections linger in TIME_WAIT.
  const int yes = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // [::]:PORT is IPv6 alone; 0.0.0.0 is the address for IPv4.
  if (address.ipv6) ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
  ::fcntl(fd.get(), F_SETFD, FD_CLOEXEC);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
      ::listen(fd.get(), SOMAXCONN) != 0)
    throw Failure(std::strerror(errno));
  return fd;
}

// Asks the socket, not the ListenAddress, so a port requested as 0 appears as the number really
// given.
std::string urlOf(const UniqueFd& listener) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&storage), &length);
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

}  // namespace zeph::web
