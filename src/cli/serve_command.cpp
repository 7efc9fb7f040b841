// zephsearch serve [--listen ADDRESS:PORT]: the web front end on the data
// directory, until SIGINT, SIGTERM or SIGHUP.  Reads, never writes or locks a file,
// so the full-screen program runs beside it.  Started by systemd
// (zephsearch-serve.socket), it serves on the socket handed over and says
// when it is ready and when it stops (web/service_manager.h).

#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "base/failure.h"
#include "base/os_signals.h"
#include "base/unique_fd.h"
#include "cli/cli.h"
#include "cli/command_support.h"
#include "index/index_record.h"
#include "web/server.h"
#include "web/service_manager.h"

namespace zeph::cli {
namespace {

// The database must be there to start with; each request opens it again.
// False when it is not, which has been said.
bool databaseIsThere(CommandContext& context, const CommandLine& line) {
  const std::string database(kDatabaseName);
  try {
    RecordFile file(context.files);
    FieldLayout fields;
    if (!openEntryFile(context, line, database, file, fields)) return false;
    file.close();
  } catch (const Failure& failure) {
    sayFileFailure(context, line, database, failure);
    return false;
  }
  return true;
}

// Reads the options into `listen` (none when --listen is not given); a
// status to end with when the command goes no further (help, or a fault that
// has been said).
std::optional<int> readOptions(CommandContext& context, CommandLine& line,
                               std::optional<std::string>& listen) {
  enum : int { kListen = 1000, kHelp = 'h' };
  static const option kOptions[] = {
      {"listen", required_argument, nullptr, kListen},
      {"help", no_argument, nullptr, kHelp},
      {nullptr, 0, nullptr, 0},
  };
  for (int c; (c = line.next("h", kOptions, context.err)) != -1;) {
    switch (c) {
      case kListen:
        listen = optarg;
        break;
      case kHelp:
        return line.help(context.out, context.err);
      default:
        return kError;
    }
  }
  if (!line.operands().empty())
    return line.usageError(context.err, "unexpected argument '" + line.operands()[0] + "'");
  return std::nullopt;
}

// Word to the service manager that cannot be sent is said; serving goes on.
template <typename Tell>
void tellServiceManager(CommandContext& context, const CommandLine& line, Tell tell) {
  try {
    tell();
  } catch (const Failure& failure) {
    line.error(context.err, std::string("cannot tell the service manager: ") + failure.what());
    context.err.flush();
  }
}

}  // namespace

int runServe(CommandContext& context, std::span<const std::string> args) {
  CommandLine line("serve", args);
  std::optional<std::string> given;
  if (const std::optional<int> status = readOptions(context, line, given)) return *status;
  const std::string listen = given.value_or(std::string(web::kDefaultListen));
  const std::optional<web::ListenAddress> address = web::readListenAddress(listen);
  if (!address)
    return line.usageError(context.err, "'" + listen +
                                            "' is no address to listen on: give ADDRESS:PORT,"
                                            " such as 127.0.0.1:8437 or [::1]:8437");
  // A socket handed over by the service manager is where it serves; the
  // address is then the socket unit's (ListenStream=), never an option
  // that would quietly go unused.
  std::optional<UniqueFd> handed;
  try {
    handed = web::takeHandedListener();
  } catch (const Failure& failure) {
    return line.error(context.err, failure.what());
  }
  if (handed && given)
    return line.error(context.err,
                      "--listen " + *given +
                          " and a socket handed over by the service manager: the socket's"
                          " address is its unit's ListenStream=; leave --listen out");

  if (!databaseIsThere(context, line)) return kError;
  const bool handedOver = handed.has_value();
  UniqueFd listener;
  if (handedOver) {
    listener = std::move(*handed);
  } else {
    try {
      listener = web::openListener(*address);
    } catch (const Failure& failure) {
      return line.error(context.err, "cannot listen on " + listen + ": " + failure.what());
    }
  }
  const std::string url = web::urlOf(listener);

  // The server's threads start with the signals that end it blocked: they
  // are waited for here.  Each ends it the same way, once the requests in
  // flight are answered; SIGHUP too (the terminal it was started from has
  // gone): it must not cut the answers being sent.  A client that hangs up
  // never ends the program.
  const BlockedSignals ending{SIGINT, SIGTERM, SIGHUP};
  ignoreSignal(SIGPIPE);
  web::ServerSettings settings;
  settings.openStorage = [directory = context.directory] {
    return std::make_unique<PosixStorage>(directory);
  };
  web::Server server(std::move(listener), std::move(settings));
  try {
    server.start();
  } catch (const Failure& failure) {
    return line.error(context.err, failure.what());
  }
  context.err << "zephsearch: listening on " << url << '\n';
  if (web::saysRunningAsRoot(::geteuid(), handedOver, web::serviceManagerListens()))
    context.err << web::kRunningAsRootNote << '\n';
  context.err.flush();
  tellServiceManager(context, line, [&] { web::notifyReady(url); });
  ending.wait();
  tellServiceManager(context, line, web::notifyStopping);
  server.stop();
  return kFound;
}

}  // namespace zeph::cli
