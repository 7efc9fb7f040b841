// zephsearch serve as a command: its options and refusals in process, and
// the real program started, asked and ended by a signal.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

// The real program, serving `dir` until it is signalled.
class RunningServer {
 public:
  RunningServer(const TempDir& dir, const std::string& listen) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    std::string binary = ZEPHSEARCH_BINARY;
    std::string command = "serve";
    std::string option = "--listen=" + listen;
    std::vector<char*> argv{binary.data(), command.data(), option.data(), nullptr};
    const std::string directory = dir.path().string();
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(pipeFds[1], 2) < 0 ||
          chdir(directory.c_str()) != 0)
        _exit(127);
      close(pipeFds[0]);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(pipeFds[1]);
    err_ = pipeFds[0];
    // The first line on standard error: where it listens, or why it ended.
    while (firstLine_.find('\n') == std::string::npos) {
      pollfd p{err_, POLLIN, 0};
      if (poll(&p, 1, kAnswerDeadlineMs) <= 0) break;
      char bytes[256];
      const ssize_t n = read(err_, bytes, sizeof bytes);
      if (n <= 0) break;
      firstLine_.append(bytes, static_cast<size_t>(n));
    }
  }
  ~RunningServer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(err_);
  }
  const std::string& firstLine() const { return firstLine_; }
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
  }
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
