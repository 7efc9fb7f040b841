// zephsearch serve as a command: its options and refusals in process, and
// the real program started, asked and ended by a signal.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "cli/cli_fixture.h"
#include "sample_index.h"
#include "support/index_fixture.h"
#include "support/name_swapper.h"
#include "support/sanitizer.h"
#include "web/http_client.h"
#include "web/server.h"
#include "web/service_manager.h"

namespace zeph::test {
namespace {

class ServeCommandTest : public CliTest {
 protected:
  void SetUp() override {
    writeEntries(dir, "ZKRDB.DAT", {{"86JanZK", "Colorado in the Basement", "G. B.", "", ""}});
  }
};

TEST_F(ServeCommandTest, HelpAndUsage) {
  const CommandRun help = run({"serve", "--help"});
  EXPECT_EQ(help.status, cli::kFound);
  EXPECT_NE(help.out.find("zephsearch serve [--listen ADDRESS:PORT]"), std::string::npos);
  const CommandRun extra = run({"serve", "now"});
  EXPECT_EQ(extra.status, cli::kError);
  EXPECT_EQ(extra.err,
            "zephsearch serve: unexpected argument 'now'\n"
            "Try 'zephsearch serve --help' for more information.\n");
}

TEST_F(ServeCommandTest, BadListenAddressesEndAtOnce) {
  for (const char* listen :
       {"nonsense", "127.0.0.1", "127.0.0.1:", "127.0.0.1:70000", "127.0.0.1:-1", "localhost:8437",
        "[::1]8437", "[::1", "::1:8437", "1.2.3:80", "127.0.0.1:80x"}) {
    const CommandRun result = run({"serve", "--listen", listen});
    EXPECT_EQ(result.status, cli::kError) << listen;
    EXPECT_NE(result.err.find("zephsearch serve: '" + std::string(listen) +
                              "' is no address to listen on: give ADDRESS:PORT"),
              std::string::npos)
        << listen << ": " << result.err;
  }
  const CommandRun missing = run({"serve", "--listen"});
  EXPECT_EQ(missing.status, cli::kError);
  EXPECT_NE(missing.err.find("option '--listen' needs a value"), std::string::npos);
}

TEST_F(ServeCommandTest, NoDatabasePortInUseAndForeignAddressEndAtOnce) {
  UniqueFd held = web::openListener({"127.0.0.1", 0, false});
  ASSERT_TRUE(held.valid());
  const std::string url = web::urlOf(held);
  const std::string address = url.substr(7, url.size() - 8);  // 127.0.0.1:PORT
  const CommandRun inUse = run({"serve", "--listen", address});
  EXPECT_EQ(inUse.status, cli::kError);
  EXPECT_EQ(inUse.err,
            "zephsearch serve: cannot listen on " + address + ": Address already in use\n");
  held.reset();

  // 192.0.2.1 (set aside for documentation) is no address of this machine.
  const CommandRun foreign = run({"serve", "--listen", "192.0.2.1:8437"});
  EXPECT_EQ(foreign.status, cli::kError);
  EXPECT_EQ(foreign.err,
            "zephsearch serve: cannot listen on 192.0.2.1:8437: Cannot assign requested address\n");

  std::filesystem::remove(dir.file("ZKRDB.DAT"));
  const CommandRun none = run({"serve", "--listen", "127.0.0.1:0"});
  EXPECT_EQ(none.status, cli::kError);
  EXPECT_EQ(none.err, "zephsearch serve: 'ZKRDB.DAT': No such file or directory\n");
}

// How the real program is started: as systemd (or systemd-socket-activate)
// starts it, with descriptors handed over and variables of its own.
struct Launch {
  // Put at descriptors 3, 4, ... of the program, LISTEN_FDS their count
  // (unless `environment` sets it).
  std::vector<int> handed{};
  // "NAME=VALUE" more, or in place of the test's own.
  std::vector<std::string> environment{};
  // LISTEN_PID the program's own pid, as sd_listen_fds wants it.
  bool ownPid = true;
};

// The real program, serving `dir` until it is signalled.
class RunningServer {
 public:
  RunningServer(const TempDir& dir, const std::string& listen)
      : RunningServer(dir, {ZEPHSEARCH_BINARY, "serve", "--listen=" + listen}, {}) {}
  // `command` run in `dir` (the program, or a program that runs it).
  RunningServer(const TempDir& dir, std::vector<std::string> command, const Launch& launch) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = environmentOf(launch);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    // LISTEN_PID=PID, written by the child: its pid is the program's.
    std::string listenPid = "LISTEN_PID=" + std::string(kPidDigits, '\0');
    if (launch.ownPid) envp.push_back(listenPid.data());
    envp.push_back(nullptr);
    const std::string directory = dir.path().string();
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(pipeFds[1], 2) < 0 ||
          chdir(directory.c_str()) != 0)
        _exit(127);
      close(pipeFds[0]);
      // Out of the way of descriptors 3, 4, ... first, then into them.
      std::vector<int> moved;
      for (const int fd : launch.handed) moved.push_back(fcntl(fd, F_DUPFD_CLOEXEC, kOutOfTheWay));
      for (size_t i = 0; i < moved.size(); ++i)
        if (moved[i] < 0 || dup2(moved[i], kFirstHanded + static_cast<int>(i)) < 0) _exit(127);
      if (launch.ownPid) writeNumber(listenPid.data() + listenPid.find('=') + 1, getpid());
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(pipeFds[1]);
    err_ = pipeFds[0];
    // The first line on standard error: where it listens, or why it ended.
    firstLine_ = readLine();
  }
  ~RunningServer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(err_);
  }
  const std::string& firstLine() const { return firstLine_; }
  // The next line on standard error, with its newline; what came before the
  // end or the deadline, without one.
  std::string readLine() {
    std::string line;
    while (!line.ends_with('\n')) {
      pollfd p{err_, POLLIN, 0};
      if (poll(&p, 1, kAnswerDeadlineMs) <= 0) break;
      char byte;
      if (read(err_, &byte, 1) != 1) break;
      line += byte;
    }
    return line;
  }
  // All it says on standard error from here to its end.
  std::string readToEnd() {
    std::string rest;
    for (std::string line; !(line = readLine()).empty();) rest += line;
    return rest;
  }
  uint16_t port() const {
    const size_t colon = firstLine_.rfind(':');
    return static_cast<uint16_t>(std::stoi(firstLine_.substr(colon + 1)));
  }
  void signal(int number) { kill(pid_, number); }
  // Waits for the end: the exit status, -1 when it did not exit.
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int endBy(int number) {
    signal(number);
    return wait();
  }
  // Waits at most `limit` for the end: the exit status, -1 when it did not
  // exit, -2 when it is still running (the destructor then kills it).
  int waitFor(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (std::chrono::steady_clock::now() >= end) return -2;
      usleep(10000);
    }
  }
  // A line of /proc/PID/status of the server ("VmHWM"), in kB; -1 when
  // there is none.
  long statusKilobytes(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
    return -1;
  }

 private:
  static constexpr int kFirstHanded = 3;  // SD_LISTEN_FDS_START
  static constexpr int kOutOfTheWay = 100;
  static constexpr size_t kPidDigits = 20;

  // The test's environment without what a service manager sets, and the
  // launch's own.
  static std::vector<std::string> environmentOf(const Launch& launch) {
    std::vector<std::string> environment;
    bool countGiven = false;
    for (const std::string& variable : launch.environment)
      countGiven = countGiven || variable.starts_with("LISTEN_FDS=");
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string_view text(*variable);
      if (!text.starts_with("LISTEN_") && !text.starts_with("NOTIFY_SOCKET="))
        environment.emplace_back(text);
    }
    environment.insert(environment.end(), launch.environment.begin(), launch.environment.end());
    if (!launch.handed.empty() && !countGiven)
      environment.push_back("LISTEN_FDS=" + std::to_string(launch.handed.size()));
    return environment;
  }
  // Writes `number` in decimal at `at` (room for kPidDigits), with a NUL;
  // safe between fork and exec.
  static void writeNumber(char* at, pid_t number) {
    char digits[kPidDigits];
    size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number > 0);
    while (count > 0) *at++ = digits[--count];
    *at = '\0';
  }

  pid_t pid_ = -1;
  int err_ = -1;
  std::string firstLine_;
};

TEST_F(ServeCommandTest, ListensSaysWhereAndEndsWithStatusZeroOnSigtermSigintAndSighup) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    RunningServer server(dir, "127.0.0.1:0");
    ASSERT_TRUE(server.firstLine().starts_with("zephsearch: listening on http://127.0.0.1:"))
        << server.firstLine();
    EXPECT_TRUE(server.firstLine().ends_with("/\n")) << server.firstLine();
    EXPECT_NE(server.port(), 0);
    const HttpResponse response = request(server.port(), "/api/search?q=colo");
    EXPECT_EQ(response.status, 200);
    EXPECT_NE(response.body.find("\"count\":1"), std::string::npos) << response.body;
    EXPECT_EQ(server.endBy(signal), 0) << strsignal(signal);
    // Started by hand as root (as the tests may be), it says so once it
    // serves, and nothing else.
    EXPECT_EQ(server.readToEnd(),
              geteuid() == 0 ? std::string(web::kRunningAsRootNote) + "\n" : std::string());
  }
}

TEST(RunningAsRoot, SaidByHandOnlyNeverUnderAServiceManager) {
  struct Case {
    uid_t euid;
    bool handedSocket;
    bool managerListens;
    bool says;
  };
  for (const Case& c :
       {Case{0, false, false, true}, Case{1000, false, false, false}, Case{0, true, false, false},
        Case{0, false, true, false}, Case{0, true, true, false}, Case{1000, true, true, false}})
    EXPECT_EQ(web::saysRunningAsRoot(c.euid, c.handedSocket, c.managerListens), c.says)
        << c.euid << " " << c.handedSocket << " " << c.managerListens;
  EXPECT_NE(web::kRunningAsRootNote.find("running as root"), std::string_view::npos);
  EXPECT_NE(web::kRunningAsRootNote.find("zephsearch-serve.service"), std::string_view::npos);
}

// A socket handed over as systemd hands it (LISTEN_FDS, LISTEN_PID) is
// where it serves, without a word of being root.
TEST_F(ServeCommandTest, ServesOnTheListeningSocketHandedOver) {
  UniqueFd listener = web::openListener({"127.0.0.1", 0, false});
  const std::string url = web::urlOf(listener);
  RunningServer server(dir, {ZEPHSEARCH_BINARY, "serve"}, {.handed = {listener.get()}});
  listener.reset();
  ASSERT_EQ(server.firstLine(), "zephsearch: listening on " + url + "\n");
  const HttpResponse response = request(server.port(), "/api/search?q=colo");
  EXPECT_EQ(response.status, 200);
  EXPECT_NE(response.body.find("\"count\":1"), std::string::npos) << response.body;
  EXPECT_EQ(server.endBy(SIGTERM), 0);
  EXPECT_EQ(server.readToEnd(), "");
}

// What is handed over and is not one listening TCP socket ends it at once,
// saying so; so does --listen beside a socket handed over.  Variables of
// another process's are not its own: it listens where it is told.
TEST_F(ServeCommandTest, WhatIsHandedOverMustBeOneListeningTcpSocket) {
  const auto socketOf = [](int domain, int type) {
    UniqueFd fd(::socket(domain, type, 0));
    if (!fd) throw std::runtime_error("socket failed");
    return fd;
  };
  UniqueFd first = web::openListener({"127.0.0.1", 0, false});
  UniqueFd second = web::openListener({"127.0.0.1", 0, false});
  UniqueFd unbound = socketOf(AF_INET, SOCK_STREAM);
  UniqueFd datagram = socketOf(AF_INET, SOCK_DGRAM);
  UniqueFd local = socketOf(AF_UNIX, SOCK_STREAM);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = dir.file("local.socket");
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(local.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(local.get(), 1), 0);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  UniqueFd pipeRead(pipeFds[0]);
  UniqueFd pipeWrite(pipeFds[1]);

  const std::string notOne =
      "zephsearch serve: the descriptor handed over is no listening TCP socket\n";
  struct Case {
    const char* what;
    std::vector<std::string> options;
    Launch launch;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"two sockets",
       {},
       {.handed = {first.get(), second.get()}},
       "zephsearch serve: 2 sockets were handed over; serve listens on one only\n"},
      {"a pipe", {}, {.handed = {pipeRead.get()}}, notOne},
      {"a TCP socket not listening", {}, {.handed = {unbound.get()}}, notOne},
      {"a UDP socket", {}, {.handed = {datagram.get()}}, notOne},
      {"a listening Unix socket", {}, {.handed = {local.get()}}, notOne},
      {"a count that is no number",
       {},
       {.environment = {"LISTEN_FDS=one"}},
       "zephsearch serve: the sockets handed over cannot be read: Invalid argument\n"},
      {"--listen beside a socket",
       {"--listen=127.0.0.1:0"},
       {.handed = {first.get()}},
       "zephsearch serve: --listen 127.0.0.1:0 and a socket handed over by the service manager:"
       " the socket's address is its unit's ListenStream=; leave --listen out\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> command{ZEPHSEARCH_BINARY, "serve"};
    command.insert(command.end(), c.options.begin(), c.options.end());
    RunningServer server(dir, command, c.launch);
    // -2: still serving (killed at the end of the case).
    const int status = server.waitFor(std::chrono::seconds(10));
    EXPECT_EQ(status, cli::kError) << c.what << ": " << server.firstLine();
    if (status != -2) {
      EXPECT_EQ(server.firstLine() + server.readToEnd(), c.said) << c.what;
    }
  }

  RunningServer foreign(
      dir, {ZEPHSEARCH_BINARY, "serve", "--listen=127.0.0.1:0"},
      {.handed = {pipeRead.get()}, .environment = {"LISTEN_PID=1"}, .ownPid = false});
  ASSERT_TRUE(foreign.firstLine().starts_with("zephsearch: listening on http://127.0.0.1:"))
      << foreign.firstLine();
  EXPECT_EQ(request(foreign.port(), "/api/search?q=colo").status, 200);
  EXPECT_EQ(foreign.endBy(SIGTERM), 0);
}

// A notify socket of the test's own, as systemd's for a Type=notify
// service: READY=1 once it answers, STOPPING=1 once it has the signal.
TEST_F(ServeCommandTest, TellsTheServiceManagerItIsReadyAndStopping) {
  UniqueFd notify(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(notify.valid());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = dir.file("notify");
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(notify.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const auto nextWord = [&] {
    pollfd p{notify.get(), POLLIN, 0};
    if (poll(&p, 1, kAnswerDeadlineMs) <= 0) return std::string("(nothing)");
    char bytes[4096];
    const ssize_t n = ::recv(notify.get(), bytes, sizeof bytes, 0);
    return n < 0 ? std::string("(recv failed)")
                 : "\n" + std::string(bytes, static_cast<size_t>(n)) + "\n";
  };

  RunningServer server(dir, {ZEPHSEARCH_BINARY, "serve", "--listen=127.0.0.1:0"},
                       {.environment = {"NOTIFY_SOCKET=" + path}, .ownPid = false});
  const std::string ready = nextWord();
  EXPECT_NE(ready.find("\nREADY=1\n"), std::string::npos) << ready;
  // Ready means answering.
  ASSERT_TRUE(server.firstLine().starts_with("zephsearch: listening on")) << server.firstLine();
  EXPECT_NE(ready.find("\nSTATUS=Listening on " +
                       server.firstLine().substr(
                           server.firstLine().find("http://"),
                           server.firstLine().size() - server.firstLine().find("http://") - 1)),
            std::string::npos)
      << ready;
  EXPECT_EQ(request(server.port(), "/api/search?q=colo").status, 200);
  server.signal(SIGTERM);
  const std::string stopping = nextWord();
  EXPECT_NE(stopping.find("\nSTOPPING=1\n"), std::string::npos) << stopping;
  EXPECT_EQ(server.wait(), 0);
  // A service manager started it: no word of root.
  EXPECT_EQ(server.readToEnd(), "");
}

// systemd-socket-activate, as the socket unit does it: it listens, and
// runs serve with the socket at the first connection, which is answered.
TEST_F(ServeCommandTest, AnswersASearchUnderSystemdSocketActivate) {
  const char* activate = "/usr/bin/systemd-socket-activate";
  if (access(activate, X_OK) != 0)
    GTEST_SKIP() << "no " << activate << " (Debian's systemd): socket activation not tried";
  // A port free a moment ago; systemd-socket-activate needs a number.
  UniqueFd probe = web::openListener({"127.0.0.1", 0, false});
  const std::string url = web::urlOf(probe);
  const std::string address = url.substr(7, url.size() - 8);
  probe.reset();
  RunningServer server(dir, {activate, "-l", address, ZEPHSEARCH_BINARY, "serve"},
                       {.ownPid = false});
  ASSERT_NE(server.firstLine().find("Listening on " + address), std::string::npos)
      << server.firstLine();
  const HttpResponse response = request(server.port(), "/api/search?q=colo");
  EXPECT_EQ(response.status, 200);
  EXPECT_NE(response.body.find("\"count\":1"), std::string::npos) << response.body;
  EXPECT_EQ(server.endBy(SIGTERM), 0);
  const std::string said = server.readToEnd();
  EXPECT_NE(said.find("zephsearch: listening on " + url + "\n"), std::string::npos) << said;
  EXPECT_EQ(said.find(web::kRunningAsRootNote), std::string::npos) << said;
}

TEST_F(ServeCommandTest, ListensOnIpv6Loopback) {
  try {
    web::openListener({"::1", 0, true});
  } catch (const Failure& failure) {
    GTEST_SKIP() << "no IPv6 loopback here: " << failure.what();
  }
  RunningServer server(dir, "[::1]:0");
  ASSERT_TRUE(server.firstLine().starts_with("zephsearch: listening on http://[::1]:"))
      << server.firstLine();
  Connection connection(server.port(), true);
  connection.send("GET /api/search?q=colo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(connection.readResponse().status, 200);
  EXPECT_EQ(server.endBy(SIGTERM), 0);
}

TEST_F(ServeCommandTest, RequestInFlightIsAnsweredWholeBeforeTheEnd) {
  // Some 6 MB of CSV: far more than the socket holds while it is not read.
  dir.write("ZKRDB.DAT", sample::indexBytesOfCount(7, 1980, kMaxEntries));
  const std::string whole = run({"search", "--csv", "e"}).out;
  ASSERT_GT(whole.size(), 4u << 20);
  // SIGHUP (the terminal gone) ends it as SIGTERM does.
  for (const int signal : {SIGTERM, SIGHUP}) {
    RunningServer server(dir, "127.0.0.1:0");
    Connection connection(server.port());
    connection.send("GET /search.csv?q=e HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // The signal once the answer is on its way: the server ends only after
    // it has all been sent.
    ASSERT_TRUE(connection.waitReadable());
    server.signal(signal);
    const HttpResponse response = connection.readResponse();
    EXPECT_EQ(server.wait(), 0) << strsignal(signal);
    EXPECT_EQ(response.status, 200) << strsignal(signal);
    EXPECT_EQ(response.body.size(), whole.size()) << strsignal(signal);
    EXPECT_TRUE(response.body == whole) << strsignal(signal);
  }
}

TEST_F(ServeCommandTest, KeptConnectionsTakeNoNewRequestAfterTheSignal) {
  dir.write("ZKRDB.DAT", sample::indexBytesOfCount(7, 1980, kMaxEntries));
  const std::string whole = run({"search", "--csv", "e"}).out;
  RunningServer server(dir, "127.0.0.1:0");
  Connection csv(server.port());
  csv.send("GET /search.csv?q=e HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(csv.waitReadable());
  // Clients that keep their connections busy, one request after another,
  // until the server closes them (or for at most 15 s).
  constexpr int kKept = 16;
  std::vector<std::string> faults(kKept);
  std::vector<std::thread> clients;
  for (int k = 0; k < kKept; ++k) {
    clients.emplace_back([&, k] {
      try {
        Connection kept(server.port());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < until) {
          kept.send("GET /api/search?q=colo&limit=1 HTTP/1.1\r\nHost: x\r\n\r\n");
          const HttpResponse response = kept.readResponse();
          if (response.status == 0) return;  // closed without an answer
          if (response.header("connection") == "close") {
            bool closed = false;
            if (!kept.readToEnd(&closed).empty() || !closed)
              faults[static_cast<size_t>(k)] = "more after Connection: close";
            return;
          }
        }
        faults[static_cast<size_t>(k)] = "still answered 15 s on";
      } catch (const std::exception& e) {
        // A request sent on a connection the server has just closed.
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  server.signal(SIGTERM);
  // The CSV in flight still comes whole, then the program ends.
  const HttpResponse response = csv.readResponse();
  EXPECT_EQ(response.body.size(), whole.size());
  EXPECT_TRUE(response.body == whole);
  EXPECT_EQ(server.wait(), 0);
  for (std::thread& client : clients) client.join();
  for (int k = 0; k < kKept; ++k) {
    const auto at = static_cast<size_t>(k);
    // Each ended once the server had the signal: an answer in flight with
    // Connection: close and nothing after it, or closed at the next request.
    EXPECT_EQ(faults[at], "") << "kept connection " << k;
  }
  // Once the CSV had gone the program ended, the kept connections with it.
  bool closed = false;
  EXPECT_EQ(csv.readToEnd(&closed), "");
  EXPECT_TRUE(closed);
}

// A FIFO put in the database's place at any moment (between a look at the
// name and the opening too) while 16 clients search is refused by what was
// opened, without waiting (503), or the database searched: no thread of the
// server is held, a new request is answered at once and SIGTERM ends it.
TEST_F(ServeCommandTest, FifoSwappedInTheDatabasesPlaceNeverHoldsTheServer) {
  RunningServer server(dir, "127.0.0.1:0");
  ASSERT_TRUE(server.firstLine().starts_with("zephsearch: listening on")) << server.firstLine();
  const uint16_t port = server.port();
  const std::string whole = run({"search", "--csv", "colo"}).out;
  std::atomic<int> answered{0};
  std::atomic<int> refused{0};
  std::atomic<int> other{0};
  {
    NameSwapper swapper(dir, "ZKRDB.DAT", dir.read("ZKRDB.DAT"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::vector<std::thread> clients;
    for (int c = 0; c < 16; ++c) {
      clients.emplace_back([&, c] {
        for (int i = 0; i < 1000 && std::chrono::steady_clock::now() < end; ++i) {
          try {
            const bool csv = (c + i) % 2 == 0;
            const HttpResponse r = request(port, csv ? "/search.csv?q=colo" : "/api/search?q=colo");
            if (r.status == 200 &&
                (csv ? r.body == whole : r.body.find("\"count\":1") != std::string::npos))
              ++answered;
            else if (r.status == 503 &&
                     r.body == "{\"error\":\"ZKRDB.DAT is not a regular file\"}\n")
              ++refused;
            else
              ++other;
          } catch (const std::exception&) {
            ++other;
          }
        }
      });
    }
    for (std::thread& client : clients) client.join();
    swapper.stop();
    EXPECT_GT(refused.load(), 0) << "a FIFO was put in place " << swapper.fifosPut() << " times";
    EXPECT_GT(answered.load(), 0);
    EXPECT_EQ(other.load(), 0);
  }
  // At once: a held server never answers, where this waits 20 seconds.
  const auto asked = std::chrono::steady_clock::now();
  const HttpResponse style = request(port, "/style.css");
  EXPECT_EQ(style.status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
  EXPECT_EQ(request(port, "/api/search?q=colo").status, 200);
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitFor(std::chrono::seconds(10)), 0);
}

// HEAD of the CSV tells the length of the body a GET gets without keeping
// that body: 64 of them at once of the CSV of every entry of the largest
// database (some 4 MB each) keep the server's peak memory under 32 MB.
TEST_F(ServeCommandTest, HeadsOfTheCsvOfTheLargestDatabaseKeepNoBody) {
  if (test::kAddressSanitizer)
    GTEST_SKIP() << "the sanitizers' own memory is far more than the server's";
  dir.write("ZKRDB.DAT", sample::indexBytesOfCount(7, 1980, kMaxEntries));
  const std::string whole = run({"search", "--csv", " "}).out;
  ASSERT_GT(whole.size(), 3u << 20);
  RunningServer server(dir, "127.0.0.1:0");
  ASSERT_TRUE(server.firstLine().starts_with("zephsearch: listening on")) << server.firstLine();
  const long idle = server.statusKilobytes("VmHWM");
  if (idle < 0) GTEST_SKIP() << "no /proc/PID/status here";

  std::vector<std::unique_ptr<Connection>> clients;
  for (int i = 0; i < 64; ++i) {
    clients.push_back(std::make_unique<Connection>(server.port()));
    clients.back()->send("HEAD /search.csv?q=%20 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  }
  for (size_t i = 0; i < clients.size(); ++i) {
    SCOPED_TRACE(i);
    // The whole answer, to the end of the connection: its head alone.
    std::string answer;
    for (std::string more; !(more = clients[i]->receive()).empty();) answer += more;
    ASSERT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer.substr(0, 200);
    const size_t headEnd = answer.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    EXPECT_EQ(headEnd + 4, answer.size()) << "bytes after the head of a HEAD";
    const std::string head = answer.substr(0, headEnd + 2);
    EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(whole.size()) + "\r\n"),
              std::string::npos)
        << head;
    EXPECT_EQ(head.find("chunked"), std::string::npos) << head;
  }
  const long peak = server.statusKilobytes("VmHWM");
  EXPECT_LT(peak, 32 * 1024) << "idle " << idle << " kB";
  RecordProperty("idle_kB", std::to_string(idle));
  RecordProperty("peak_kB", std::to_string(peak));
  EXPECT_EQ(server.endBy(SIGTERM), 0);
}

}  // namespace
}  // namespace zeph::test
