// The web front end against the commands: the server finds the entries
// `zephsearch search` finds and sends the CSV it prints, whole, whatever
// happens to the database or the clients on the way.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_fixture.h"
#include "index/index_record.h"
#include "sample_index.h"
#include "web/database.h"
#include "web/query.h"
#include "web/server_fixture.h"

namespace zeph::test {
namespace {

using nlohmann::json;

TEST_F(WebServerTest, SameEntriesAsTheSearchCommand) {
  for (const std::vector<std::string>& strings :
       {std::vector<std::string>{"colo"}, {"colo", "city"}, {"a"}, {"nothing like it"}}) {
    std::vector<std::string> args{"search", "--csv"};
    args.insert(args.end(), strings.begin(), strings.end());
    const CommandRun command = runCli(storage, args);
    std::string target = "/search.csv?q=" + web::encodeQueryValue(strings[0]);
    if (strings.size() > 1) target += "&q2=" + web::encodeQueryValue(strings[1]);
    const HttpResponse csv = get(target);
    EXPECT_EQ(csv.status, 200);
    EXPECT_EQ(csv.header("content-type"), "text/csv; charset=utf-8");
    EXPECT_EQ(csv.body, command.out) << target;

    std::string query = "q=" + web::encodeQueryValue(strings[0]);
    if (strings.size() > 1) query += "&q2=" + web::encodeQueryValue(strings[1]);
    std::vector<std::string> countArgs{"search", "--count"};
    countArgs.insert(countArgs.end(), strings.begin(), strings.end());
    EXPECT_EQ(std::to_string(api(query)["count"].get<int>()) + "\n",
              runCli(storage, countArgs).out);
  }
}

TEST_F(WebServerTest, ARequestKeepsTheDatabaseItOpened) {
  // Opened, then replaced before the scan: the scan reads the one it opened.
  web::OpenDatabase opened(std::make_unique<PosixStorage>(dir.path().string()));
  writeEntries(dir, "ZKRDB.NEW", {{"99DecZK", "Colour Light Signals", "X", "", ""}});
  std::filesystem::rename(dir.file("ZKRDB.NEW"), dir.file("ZKRDB.DAT"));
  const web::Found found = opened.search({"COLO", ""}, 0, 100);
  EXPECT_EQ(found.count, 4);
  ASSERT_EQ(found.entries.size(), 4u);
  EXPECT_EQ(found.entries[0], kEntries[0].bytes());

  // The same for a CSV being sent: what it goes on sending.
  const std::string before = runCli(storage, {"search", "--csv", "colo"}).out;
  writeEntries(dir, "ZKRDB.NEW", kEntries);
  web::CsvStream stream(
      std::make_unique<web::OpenDatabase>(std::make_unique<PosixStorage>(dir.path().string())),
      {"COLO", ""});
  char first[8];
  std::string csv(first, stream.read(first, sizeof first));
  std::filesystem::rename(dir.file("ZKRDB.NEW"), dir.file("ZKRDB.DAT"));
  char rest[4096];
  for (size_t n; (n = stream.read(rest, sizeof rest)) != 0;) csv.append(rest, n);
  EXPECT_EQ(csv, before);
}

TEST_F(WebLimitsTest, HangUpsHalfWayAndOversizedHeadsLeaveTheServerAnswering) {
  std::vector<TestEntry> many;
  for (int i = 0; i < 5000; ++i)
    many.push_back({"90JanZK", "Bridge " + std::to_string(i), "A. Writer", "Line one", "Two"});
  writeEntries(dir, "ZKRDB.DAT", many);
  const std::string whole = runCli(storage, {"search", "--csv", "bridge"}).out;
  for (int i = 0; i < 16; ++i) {
    Connection gone(port);
    switch (i % 4) {
      case 0:
        gone.send("GET /search.csv?q=bri");
        break;
      case 1:  // a CSV of some 400 KB, of which a little is read
        gone.send("GET /search.csv?q=bridge HTTP/1.1\r\nHost: x\r\n\r\n");
        gone.receive(100);
        break;
      case 2:
        gone.send("GET /?q=bridge HTTP/1.1\r\nHost: x\r\n\r\n");
        break;
      default: {  // a head too long, never finished
        gone.send("GET / HTTP/1.1\r\nHost: x\r\nX-Padding: " + std::string(100000, 'x'));
        gone.receive(100);
      }
    }
  }
  // A head of 40 KB gets the library's own 431; the server goes on.
  EXPECT_EQ(request(port, "/", "GET", "X-Padding: " + std::string(40000, 'x') + "\r\n").status,
            431);
  const HttpResponse csv = get("/search.csv?q=bridge");
  EXPECT_EQ(csv.status, 200);
  EXPECT_EQ(csv.body, whole);
}

// A request with a body, which no route takes: the body is read and let go,
// so that closing the connection never resets it under an answer still on
// its way, and the connection is kept.  A body said to be too long, or of a
// coding that cannot be read to its end, is refused before it is read.
TEST_F(WebServerTest, ABodyIsReadAndLetGoAndTheAnswerArrivesWhole) {
  dir.write("ZKRDB.DAT", sample::indexBytesOfCount(7, 1980, kMaxEntries));
  const std::string whole = runCli(storage, {"search", "--csv", "e"}).out;
  ASSERT_GT(whole.size(), 4u << 20);
  const std::string ask = "GET /search.csv?q=e HTTP/1.1\r\nHost: x\r\n";
  for (const std::string& body :
       {"Content-Length: 60000\r\n\r\n" + std::string(60000, 'b'),
        std::string("Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")}) {
    Connection connection(port);
    connection.send(ask + body);
    // Nothing taken for a while: the answer fills what the sockets hold.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const HttpResponse csv = connection.readResponse();
    EXPECT_EQ(csv.status, 200) << body.substr(0, 30);
    EXPECT_TRUE(csv.body == whole) << body.substr(0, 30) << ": " << csv.body.size() << " bytes";
    connection.send("GET /api/search?q=e&limit=1 HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(connection.readResponse().status, 200) << body.substr(0, 30);
  }
  for (const auto& [field, status] :
       std::vector<std::pair<std::string, int>>{{"Content-Length: 65537", 413},
                                                {"Content-Length: 999999999999999999", 413},
                                                {"Transfer-Encoding: gzip, chunked", 501},
                                                {"Transfer-Encoding: identity", 501}}) {
    Connection connection(port);
    connection.send(ask + field + "\r\n\r\n");
    bool closed = false;
    const std::string answer = connection.readToEnd(&closed);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + std::to_string(status) + " "))
        << field << ": " << answer;
    EXPECT_EQ(statusLines(answer), 1u) << field;
    EXPECT_NE(answer.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << field;
    EXPECT_TRUE(closed) << field;
  }
}

// A database cut shorter in place while its CSV is on its way: the answer
// is made of the version read whole when it began, and arrives whole, with
// its last chunk; the next answer is made of the shorter database.
TEST_F(WebServerTest, DatabaseCutShorterDuringAStreamedCsvSendsTheVersionItBeganWith) {
  dir.write("ZKRDB.DAT", sample::indexBytesOfCount(7, 1980, kMaxEntries));
  const std::string whole = runCli(storage, {"search", "--csv", "e"}).out;
  ASSERT_GT(whole.size(), 4u << 20);

  // A client that takes little at a time, so that the server is held in
  // the middle of the CSV.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string ask = "GET /search.csv?q=e HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ask.size()));
  const auto receive = [fd](std::string& into) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kAnswerDeadlineMs) <= 0) return false;
    char bytes[65536];
    const ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
    if (n <= 0) return false;
    into.append(bytes, static_cast<size_t>(n));
    return true;
  };
  std::string stream;
  ASSERT_TRUE(receive(stream));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(::truncate(dir.file("ZKRDB.DAT").c_str(), 1000 * kIndexRecordLength), 0);
  while (receive(stream)) {
  }
  ::close(fd);

  // The head of a chunked answer, then chunks that end without the last
  // one (of size 0): the connection was closed in the middle.
  ASSERT_TRUE(stream.starts_with("HTTP/1.1 200 ")) << stream.substr(0, 200);
  const size_t headEnd = stream.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos);
  EXPECT_NE(stream.substr(0, headEnd).find("chunked"), std::string::npos);
  std::string body;
  bool lastChunk = false;
  for (size_t at = headEnd + 4; at < stream.size();) {
    const size_t lineEnd = stream.find("\r\n", at);
    if (lineEnd == std::string::npos) break;
    const size_t size = std::stoul(stream.substr(at, lineEnd - at), nullptr, 16);
    if (size == 0) {
      lastChunk = true;
      break;
    }
    if (lineEnd + 2 + size > stream.size()) break;
    body += stream.substr(lineEnd + 2, size);
    at = lineEnd + 2 + size + 2;
  }
  EXPECT_TRUE(lastChunk) << "a CSV of " << body.size() << " of " << whole.size() << " bytes";
  EXPECT_TRUE(body == whole) << body.size() << " of " << whole.size() << " bytes";
  EXPECT_EQ(get("/search.csv?q=e").body, runCli(storage, {"search", "--csv", "e"}).out);
  EXPECT_LT(runCli(storage, {"search", "--csv", "e"}).out.size(), whole.size());
}

}  // namespace
}  // namespace zeph::test
