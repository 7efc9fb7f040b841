// What a service manager (systemd, or systemd-socket-activate) tells
// `zephsearch serve` and is told by it: the listening socket it may hand
// over (LISTEN_FDS, LISTEN_PID), and readiness and stopping on its notify
// socket (NOTIFY_SOCKET).  Started any other way, there is no socket and
// nobody to tell, and nothing here changes what serve does.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace zeph::web {

// The socket handed over: none when the service manager handed none (or
// serve was not started by one).  Throws Failure with the reason when what
// was handed over is not one listening TCP socket: two or more sockets, or a
// descriptor that is no socket, or a socket that is not a listening TCP
// stream socket (IPv4 or IPv6).  The variables are unset either way, so that
// nothing serve starts takes them for its own.
std::optional<UniqueFd> takeHandedListener();

// True when a service manager waits for word from serve (NOTIFY_SOCKET).
bool serviceManagerListens();

// Tells the service manager that serve answers requests now, on `url`, and
// that it is ending, its requests in flight still answered.  Nothing when
// none listens; throws Failure with the reason when the word cannot be sent.
void notifyReady(std::string_view url);
void notifyStopping();

// Said on standard error by serve started by hand as root.
inline constexpr std::string_view kRunningAsRootNote =
    "zephsearch: running as root; the service unit zephsearch-serve.service runs "
    "serve as an unprivileged user";

// Whether serve, running as user `euid`, says kRunningAsRootNote: as root,
// unless a service manager started it (it handed over a socket, or listens
// for word): a unit that runs serve as root was written so on purpose.
bool saysRunningAsRoot(uid_t euid, bool handedSocket, bool managerListens);

}  // namespace zeph::web
