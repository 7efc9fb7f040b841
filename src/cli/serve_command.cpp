// zephsearch serve [--listen ADDRESS:PORT]: the web front end on the data
// directory, until SIGINT, SIGTERM or SIGHUP.  Reads, never writes or locks a file,
// so the full-screen program runs beside it.

#include <memory>
#include <optional>
#include <string>

#include "base/failure.h"
#include "base/os_signals.h"
#include "cli/cli.h"
#include "cli/command_support.h"
#include "index/index_record.h"
#include "web/server.h"

namespace zeph::cli {

int runServe(CommandContext& context, std::span<const std::string> args) {
  CommandLine line("serve", args);
  enum : int { kListen = 1000, kHelp = 'h' };
  static const option kOptions[] = {
      {"listen", required_argument, nullptr, kListen},
      {"help", no_argument, nullptr, kHelp},
      {nullptr, 0, nullptr, 0},
  };
  std::string listen(web::kDefaultListen);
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
  const std::optional<web::ListenAddress> address = web::readListenAddress(listen);
  if (!address)
    return line.usageError(context.err, "'" + listen +
                                            "' is no address to listen on: give ADDRESS:PORT,"
                                            " such as 127.0.0.1:8437 or [::1]:8437");

  // The database must be there to start with; each request opens it again.
  const std::string database(kDatabaseName);
  try {
    RecordFile file(context.files);
    FieldLayout fields;
    if (!openEntryFile(context, line, database, file, fields)) return kError;
    file.close();
  } catch (const Failure& failure) {
    return line.error(context.err,
                      "'" + database + "': " + systemWords(failure, context.files, database));
  }

  std::string problem;
  const int listener = web::openListener(*address, problem);
  if (listener < 0) return line.error(context.err, "cannot listen on " + listen + ": " + problem);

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
  web::Server server(listener, std::move(settings));
  if (!server.start(problem)) return line.error(context.err, problem);
  context.err << "zephsearch: listening on " << web::urlOf(listener) << '\n';
  context.err.flush();
  ending.wait();
  server.stop();
  return kFound;
}

}  // namespace zeph::cli
