// The web front end in process: its routes, its refusals, the escaping of
// what it shows, the database replaced under it, and the clients that are
// slow, silent or gone (its answers held against the commands' are in
// tests/agreement/web_and_commands_test.cpp).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/text.h"
#include "index/index_record.h"
#include "support/faulty_storage.h"
#include "web/database.h"
#include "web/request_head.h"
#include "web/server_fixture.h"

namespace zeph::test {
namespace {

using nlohmann::json;

TEST_F(WebServerTest, PageFormAloneThenResultWithFieldsRefilled) {
  const HttpResponse form = get("/");
  EXPECT_EQ(form.status, 200);
  EXPECT_EQ(form.header("content-type"), "text/html; charset=utf-8");
  EXPECT_NE(form.body.find("<input type=\"search\" id=\"q\" name=\"q\""), std::string::npos);
  EXPECT_NE(form.body.find("name=\"q2\""), std::string::npos);
  EXPECT_EQ(form.body.find("id=\"count\""), std::string::npos);
  EXPECT_EQ(form.body.find("<script"), std::string::npos);
  // An empty q with a q2 is the form again, q2 kept.
  const HttpResponse emptyQ = get("/?q=&q2=x");
  EXPECT_EQ(emptyQ.status, 200);
  EXPECT_EQ(emptyQ.body.find("id=\"count\""), std::string::npos);

  const HttpResponse result = get("/?q=markup&q2=%22quo");
  ASSERT_EQ(result.status, 200);
  EXPECT_NE(result.body.find("<p id=\"count\">1 entry found</p>"), std::string::npos)
      << result.body;
  EXPECT_NE(result.body.find("name=\"q\" maxlength=\"255\" value=\"markup\""), std::string::npos);
  EXPECT_NE(result.body.find("name=\"q2\" maxlength=\"255\" value=\"&quot;quo\""),
            std::string::npos);
  EXPECT_NE(result.body.find("<table id=\"results\">"), std::string::npos);
  EXPECT_NE(result.body.find("<tbody>\n<tr><td data-label=\"Issue\" class=\"issue_code\">"
                             "<a href=\"issue/86MarZK\">86MarZK"),
            std::string::npos);
}

TEST_F(WebServerTest, ApiGivesCountWindowAndFieldsInUtf8) {
  const json all = api("q=colo");
  EXPECT_EQ(all["count"], 4);
  EXPECT_EQ(all["offset"], 0);
  EXPECT_EQ(all["limit"], 100);
  ASSERT_EQ(all["entries"].size(), 4u);
  // The file's order, as the search command and the screens give it.
  EXPECT_EQ(all["entries"][0]["issue_code"], "86JanZK");
  EXPECT_EQ(all["entries"][1]["author"], "Ann Colonna");
  EXPECT_EQ(all["entries"][3]["title"], "Coal Towers");
  EXPECT_EQ(all["entries"][1]["line2"], "");

  const json window = api("q=colo&offset=1&limit=2");
  EXPECT_EQ(window["count"], 4);
  ASSERT_EQ(window["entries"].size(), 2u);
  EXPECT_EQ(window["entries"][0]["issue_code"], "86FebZK");
  EXPECT_EQ(window["entries"][1]["issue_code"], "86AprZK");
  EXPECT_EQ(api("q=colo&offset=4")["entries"].size(), 0u);

  // A character of code page 437 beyond ASCII, searched and shown in UTF-8.
  const json utf8 = api("q=z%C3%BCr");
  ASSERT_EQ(utf8["count"], 1);
  EXPECT_EQ(utf8["entries"][0]["title"], "Z\u00fcrich Tramways");
  EXPECT_EQ(utf8["entries"][0]["author"], "Hans M\u00fcller");
  EXPECT_EQ(utf8["entries"][0]["line2"], "  Led by blanks");
  // Two strings: both must occur; '+' is a blank.
  EXPECT_EQ(api("q=colo&q2=city")["count"], 1);
  EXPECT_EQ(api("q=coal+tower")["count"], 1);
}

TEST_F(WebServerTest, MarkupInEntriesAndStringsIsShownAsText) {
  const HttpResponse page = get("/?q=%3Cscript%3E&q2=%3Cb%3E");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.body.find("<script"), std::string::npos) << page.body;
  EXPECT_EQ(page.body.find("<b>"), std::string::npos);
  EXPECT_NE(page.body.find("<mark>&lt;script&gt;</mark>alert(1)&lt;/script&gt;"),
            std::string::npos);
  EXPECT_NE(page.body.find("&quot;Quoted&quot; &amp; &#39;Single&#39;"), std::string::npos);
  EXPECT_NE(page.body.find("value=\"&lt;b&gt;\""), std::string::npos);
  EXPECT_NE(page.body.find("<title>&lt;script&gt; AND &lt;b&gt; - ZEPH SEARCH</title>"),
            std::string::npos);
  // The JSON carries the text itself.
  EXPECT_EQ(api("q=alert")["entries"][0]["title"], "<script>alert(1)</script>");
}

TEST_F(WebServerTest, StyleSheetAndHeadOfEveryRoute) {
  const HttpResponse style = get("/style.css");
  EXPECT_EQ(style.status, 200);
  EXPECT_EQ(style.header("content-type"), "text/css; charset=utf-8");
  EXPECT_NE(style.body.find("@media print"), std::string::npos);
  EXPECT_NE(get("/").body.find("<link rel=\"stylesheet\" href=\"style.css\">"), std::string::npos);

  for (const char* target : {"/", "/?q=colo", "/api/search?q=colo", "/search.csv?q=colo"}) {
    const HttpResponse full = get(target);
    const HttpResponse head = request(port, target, "HEAD");
    EXPECT_EQ(head.status, 200) << target;
    EXPECT_EQ(head.header("content-type"), full.header("content-type")) << target;
    expectSafetyHeaders(head, std::string("HEAD ") + target);
  }
}

// What is refused, each answer in its route's kind: JSON for the API and
// the CSV, HTML for the rest.
struct Refusal {
  std::string method;
  std::string target;
  int status;
  std::string says;
};

TEST_F(WebServerTest, RefusalsTable) {
  const std::string longest(255, 'a');
  const std::vector<Refusal> refusals = {
      {"GET", "/api/search", 400, "give a search string"},
      {"GET", "/api/search?q=&q2=colo", 400, "give a search string"},
      {"GET", "/search.csv?q2=colo", 400, "give a search string"},
      {"GET", "/api/search?q=%E2%82%AC", 400, "code page 437"},
      {"GET", "/api/search?q=colo&q2=%E2%82%AC", 400, "q2 holds a character"},
      {"GET", "/api/search?q=a%09b", 400, "code page 437"},
      {"GET", "/api/search?q=%FF", 400, "not UTF-8"},
      {"GET", "/search.csv?q=%C3", 400, "not UTF-8"},
      {"GET", "/api/search?q=%zz", 400, "hexadecimal"},
      {"GET", "/api/search?q=a%2", 400, "hexadecimal"},
      {"GET", "/api/search?q=" + longest + "a", 400, "longer than 255 characters"},
      {"GET", "/api/search?q=colo&offset=-1", 400, "offset must be a whole number from 0 to 32767"},
      {"GET", "/api/search?q=colo&offset=x", 400, "offset must"},
      {"GET", "/api/search?q=colo&offset=", 400, "offset must"},
      {"GET", "/api/search?q=colo&offset=32768", 400, "offset must"},
      {"GET", "/api/search?q=colo&offset=99999999999999999999", 400, "offset must"},
      {"GET", "/api/search?q=colo&limit=0", 400, "limit must be a whole number from 1 to 1000"},
      {"GET", "/api/search?q=colo&limit=1001", 400, "limit must"},
      {"GET", "/api/search?q=colo&limit=1.5", 400, "limit must"},
      {"GET", "/api/search?q=colo&limit=+5", 400, "limit must"},
      {"GET", "/?q=colo&page=0", 400, "page must be a whole number from 1 to 328"},
      {"GET", "/?q=%FF", 400, "not UTF-8"},
      {"GET", "/?q=" + longest + "%C3%BC", 400, "longer than 255"},
      {"GET", "/ZKRDB.DAT", 404, "nothing at this address"},
      {"GET", "/../ZKRDB.DAT", 404, "nothing"},
      {"GET", "/%2E%2E/ZKRDB.DAT", 404, "nothing"},
      {"GET", "/index.html", 404, "nothing"},
      {"GET", "/api/search/", 404, "nothing"},
      {"GET", "/api", 404, "nothing"},
      {"POST", "/", 405, "only GET and HEAD"},
      {"PUT", "/api/search?q=colo", 405, "only GET and HEAD"},
      {"DELETE", "/search.csv?q=colo", 405, "only GET and HEAD"},
      {"OPTIONS", "/style.css", 405, "only GET and HEAD"},
      {"GET", "/", 431, "longer than 8192 bytes"},
  };
  for (const Refusal& r : refusals) {
    const std::string what = r.method + " " + r.target.substr(0, 60);
    const std::string extra =
        r.status == 431 ? "X-Padding: " + std::string(9000, 'x') + "\r\n" : "";
    const HttpResponse response = request(port, r.target, r.method, extra);
    EXPECT_EQ(response.status, r.status) << what << ": " << response.body;
    expectSafetyHeaders(response, what);
    const std::string path = r.target.substr(0, r.target.find('?'));
    const bool data = path == "/api/search" || path == "/search.csv";
    if (data) {
      EXPECT_EQ(response.header("content-type"), "application/json") << what;
      const json body = json::parse(response.body, nullptr, false);
      ASSERT_TRUE(body.is_object()) << what << ": " << response.body;
      EXPECT_NE(body["error"].get<std::string>().find(r.says), std::string::npos)
          << what << ": " << response.body;
    } else {
      EXPECT_EQ(response.header("content-type"), "text/html; charset=utf-8") << what;
      EXPECT_NE(response.body.find(r.says), std::string::npos) << what << ": " << response.body;
    }
    if (r.status == 405) {
      EXPECT_EQ(response.header("allow"), "GET, HEAD") << what;
    }
  }
  // The longest string the screens take is searched.
  EXPECT_EQ(api("q=" + longest)["count"], 0);
  // A refused page keeps the form, filled with what was asked.
  EXPECT_NE(get("/?q=colo&page=0").body.find("value=\"colo\""), std::string::npos);
}

TEST_F(WebServerTest, PagesOfAHundredWithPrevAndNextLinks) {
  std::vector<TestEntry> many;
  for (int i = 0; i < 250; ++i)
    many.push_back({"90JanZK", "Bridge " + std::to_string(i + 1), "A. Writer", "", ""});
  many.push_back({"90FebZK", "Tunnel", "B. Writer", "", ""});
  writeEntries(dir, "ZKRDB.DAT", many);
  const auto rows = [](const std::string& body) {
    size_t n = 0;
    for (size_t at = body.find("<tr><td"); at != std::string::npos;
         at = body.find("<tr><td", at + 1))
      ++n;
    return n;
  };
  const HttpResponse first = get("/?q=bridge&q2=writer");
  EXPECT_NE(first.body.find("<p id=\"count\">250 entries found</p>"), std::string::npos);
  EXPECT_EQ(rows(first.body), 100u);
  EXPECT_EQ(first.body.find("rel=\"prev\""), std::string::npos);
  EXPECT_NE(first.body.find("<a rel=\"next\" href=\"?q=bridge&amp;q2=writer&amp;page=2\">"),
            std::string::npos);
  EXPECT_NE(first.body.find("<mark>Bridge</mark> 1<"), std::string::npos);

  const HttpResponse second = get("/?q=bridge&q2=writer&page=2");
  EXPECT_EQ(rows(second.body), 100u);
  EXPECT_NE(second.body.find("<a rel=\"prev\" href=\"?q=bridge&amp;q2=writer\">"),
            std::string::npos);
  EXPECT_NE(second.body.find("rel=\"next\" href=\"?q=bridge&amp;q2=writer&amp;page=3\""),
            std::string::npos);
  EXPECT_NE(second.body.find("<mark>Bridge</mark> 101<"), std::string::npos);

  const HttpResponse last = get("/?q=bridge&q2=writer&page=3");
  EXPECT_EQ(rows(last.body), 50u);
  EXPECT_NE(last.body.find("<mark>Bridge</mark> 250<"), std::string::npos);
  EXPECT_EQ(last.body.find("rel=\"next\""), std::string::npos);
  EXPECT_NE(last.body.find("rel=\"prev\""), std::string::npos);

  // Past the last page: no rows, a way back.
  const HttpResponse past = get("/?q=bridge&page=9");
  EXPECT_EQ(past.status, 200);
  EXPECT_EQ(rows(past.body), 0u);
  EXPECT_NE(past.body.find("rel=\"prev\" href=\"?q=bridge&amp;page=3\""), std::string::npos);
  // One page only: no links.
  const HttpResponse one = get("/?q=tunnel");
  EXPECT_EQ(one.body.find("rel=\"prev\""), std::string::npos);
  EXPECT_EQ(one.body.find("rel=\"next\""), std::string::npos);
}

TEST_F(WebServerTest, DatabaseReplacedByRenameIsSearchedFromTheNextRequest) {
  EXPECT_EQ(api("q=colo")["count"], 4);
  writeEntries(dir, "ZKRDB.NEW", {{"99DecZK", "Colour Light Signals", "X", "", ""}});
  std::filesystem::rename(dir.file("ZKRDB.NEW"), dir.file("ZKRDB.DAT"));
  const json after = api("q=colo");
  EXPECT_EQ(after["count"], 1);
  EXPECT_EQ(after["entries"][0]["issue_code"], "99DecZK");
}

TEST_F(WebServerTest, MissingDatabaseIsSaidAndTheServerGoesOn) {
  std::filesystem::remove(dir.file("ZKRDB.DAT"));
  const HttpResponse api = get("/api/search?q=colo");
  EXPECT_EQ(api.status, 503);
  EXPECT_EQ(api.body, "{\"error\":\"there is no database (ZKRDB.DAT) to search\"}\n");
  expectSafetyHeaders(api, "503");
  const HttpResponse page = get("/?q=colo");
  EXPECT_EQ(page.status, 503);
  EXPECT_NE(page.body.find("there is no database (ZKRDB.DAT) to search"), std::string::npos);
  EXPECT_EQ(get("/search.csv?q=colo").status, 503);
  EXPECT_EQ(get("/").status, 200);  // the form needs no database

  // A database too long to search, as the command says.
  std::string tooLong(static_cast<size_t>(kMaxEntries + 1) * kIndexRecordLength, ' ');
  dir.write("ZKRDB.DAT", tooLong);
  EXPECT_NE(get("/api/search?q=colo").body.find("holds more than 32767 entries"),
            std::string::npos);
  // A FIFO in its place would block the opening for good: it is not opened.
  std::filesystem::remove(dir.file("ZKRDB.DAT"));
  ASSERT_EQ(mkfifo(dir.file("ZKRDB.DAT").c_str(), 0600), 0);
  const HttpResponse fifo = get("/api/search?q=colo");
  EXPECT_EQ(fifo.status, 503);
  EXPECT_NE(fifo.body.find("ZKRDB.DAT is not a regular file"), std::string::npos) << fifo.body;
  std::filesystem::remove(dir.file("ZKRDB.DAT"));
  writeEntries(dir, "ZKRDB.DAT", kEntries);
  EXPECT_EQ(get("/api/search?q=colo").status, 200);
}

// The length a HEAD tells is that of the CSV a GET gets, counted without
// keeping it; a database cut shorter or written over in place while it is
// read fails the answer, instead of giving a part of it as the whole.
TEST_F(WebServerTest, CsvLengthAndADatabaseCutShorterWhileRead) {
  const auto open = [&] {
    return std::make_unique<web::OpenDatabase>(std::make_unique<PosixStorage>(dir.path().string()));
  };
  for (const web::SearchStrings& strings :
       {web::SearchStrings{"COLO", ""}, {"e", "o"}, {"qxz", ""}, {" ", ""}}) {
    SCOPED_TRACE(strings.first + "/" + strings.second);
    const std::string first = strings.first == " " ? "%20" : strings.first;
    const std::string csv =
        get("/search.csv?q=" + first + (strings.second.empty() ? "" : "&q2=" + strings.second))
            .body;
    web::CsvStream counted(open(), strings);
    EXPECT_EQ(counted.length(), csv.size());
    char byte;
    EXPECT_EQ(counted.read(&byte, 1), 0u) << "nothing is left after the count";
  }

  // Two runs of entries and some, read into memory when the database is
  // opened for an answer: cut to 10 entries once the first run has been
  // read, or written over in place, what was read is not the database, and
  // the answer fails instead of giving it as the whole, whether or not the
  // server keeps versions; nothing of it is kept.
  std::vector<TestEntry> many;
  for (int i = 0; i < 2 * kIndexRunRecords + 5; ++i)
    many.push_back({"90JanZK", "Bridge " + std::to_string(i), "A. Writer", "Line one", "Two"});
  writeEntries(dir, "ZKRDB.DAT", many);
  const auto cut = [&] {
    ASSERT_EQ(::truncate(dir.file("ZKRDB.DAT").c_str(), 10 * kIndexRecordLength), 0);
  };
  const auto writtenOver = [&] {
    std::string bytes = entryBytes(many);
    bytes.replace(0, 6, "91FebZ");
    FILE* file = std::fopen(dir.file("ZKRDB.DAT").c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    // Its time moved on, as a later write moves it.
    struct stat was {};
    ASSERT_EQ(::stat(dir.file("ZKRDB.DAT").c_str(), &was), 0);
    timespec times[2] = {was.st_atim, was.st_mtim};
    times[1].tv_sec += 1;
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("ZKRDB.DAT").c_str(), times, 0), 0);
  };
  const auto failsShort = [](auto&& action) {
    try {
      action();
    } catch (const web::DatabaseUnavailable& e) {
      EXPECT_EQ(e.status(), web::kStatusReadFailed);
      return std::string(e.what());
    }
    return std::string("(no failure)");
  };
  const std::string shorter = "ZKRDB.DAT cannot be read: it grew shorter while it was read";
  const std::string changed = "ZKRDB.DAT cannot be read: it changed while it was read";
  web::DatabaseVersions versions;
  for (web::DatabaseVersions* kept : {static_cast<web::DatabaseVersions*>(nullptr), &versions}) {
    const std::pair<std::function<void()>, std::string> changes[] = {{cut, shorter},
                                                                     {writtenOver, changed}};
    for (const auto& [change, said] : changes) {
      writeEntries(dir, "ZKRDB.DAT", many);
      auto faulty = std::make_unique<FaultyStorage>(storage);
      faulty->before = [&, change = change](FaultyStorage::Op op, int n) {
        if (op == FaultyStorage::Op::Read && n == 2) change();
      };
      EXPECT_EQ(failsShort([&] { web::OpenDatabase opened(std::move(faulty), kept); }), said);
    }
  }
  EXPECT_EQ(versions.reads(), 0);

  // Read whole, an answer's version stays whole whatever becomes of the
  // file: a CSV being sent, a search, every entry.
  writeEntries(dir, "ZKRDB.DAT", many);
  const std::string whole = get("/search.csv?q=bridge").body;
  {
    web::CsvStream stream(open(), {"bridge", ""});
    char first[64];
    std::string csv(first, stream.read(first, sizeof first));
    cut();
    char rest[4096];
    for (size_t n; (n = stream.read(rest, sizeof rest)) != 0;) csv.append(rest, n);
    EXPECT_EQ(csv, whole);
  }
  writeEntries(dir, "ZKRDB.DAT", many);
  {
    web::OpenDatabase opened(std::make_unique<PosixStorage>(dir.path().string()));
    cut();
    EXPECT_EQ(opened.search({"bridge", ""}, 0, 100).count, static_cast<int64_t>(many.size()));
    std::vector<std::string> titles;
    opened.forEachEntry([&](std::string_view entry) {
      titles.emplace_back(
          trimTrailingBlanks(entry.substr(static_cast<size_t>(indexFieldLayout().offset(1)),
                                          static_cast<size_t>(indexFieldLayout().width(1)))));
    });
    ASSERT_EQ(titles.size(), many.size()) << "every entry, across runs";
    EXPECT_EQ(titles.front(), "Bridge 0");
    EXPECT_EQ(titles.back(), "Bridge " + std::to_string(many.size() - 1));
  }
  // Cut before the opening, it is just a shorter database.
  EXPECT_EQ(api("q=bridge")["count"], 10);
}

TEST_F(WebServerTest, TargetInAbsoluteFormIsThePathOnTheHost) {
  EXPECT_EQ(get("http://localhost/api/search?q=colo").status, 200);
  EXPECT_NE(get("HTTP://localhost:8437?q=colo").body.find("id=\"count\">4 entries"),
            std::string::npos);
  EXPECT_EQ(get("http://localhost").status, 200);
  EXPECT_EQ(get("http://localhost/ZKRDB.DAT").status, 404);
}

TEST_F(WebServerTest, ConnectionIsKeptForTheNextRequest) {
  Connection connection(port);
  for (int i = 0; i < 3; ++i) {
    connection.send("GET /api/search?q=colo HTTP/1.1\r\nHost: localhost\r\n\r\n");
    const HttpResponse response = connection.readResponse();
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(json::parse(response.body)["count"], 4);
  }
  // A HEAD is answered with a head alone, whose length is that of the body
  // a GET gets; the next answer on the connection follows it at once.
  for (const char* target :
       {"/?q=colo", "/api/search?q=colo", "/search.csv?q=colo", "/style.css"}) {
    const std::string body = get(target).body;
    connection.send("HEAD " + std::string(target) + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
    const HttpResponse head = connection.readResponse(true);
    EXPECT_EQ(head.status, 200) << target;
    EXPECT_EQ(head.header("content-length"), std::to_string(body.size())) << target;
    connection.send("GET /api/search?q=colo HTTP/1.1\r\nHost: localhost\r\n\r\n");
    const HttpResponse next = connection.readResponse();
    EXPECT_EQ(next.status, 200) << "after HEAD " << target;
    EXPECT_EQ(json::parse(next.body, nullptr, false)["count"], 4) << "after HEAD " << target;
  }
}

TEST_F(WebLimitsTest, ClientsThatNeverFinishDoNotHoldUpANewOne) {
  std::vector<std::unique_ptr<Connection>> idle;
  for (int i = 0; i < 64; ++i) {
    idle.push_back(std::make_unique<Connection>(port));
    idle.back()->send(i % 2 == 0 ? "GET /api/search?q=colo HTTP/1.1\r\nHost: x\r\n" : "GE");
  }
  const HttpResponse response = get("/api/search?q=colo");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(json::parse(response.body)["count"], 4);
}

TEST_F(WebLimitsTest, SilentClientIsDropped) {
  // One that sends nothing, one that stops half-way through its request:
  // the server closes both, and each read ends with nothing.
  Connection silent(port);
  Connection half(port);
  half.send("GET / HTTP/1.1\r\nHost: x\r\n");
  for (Connection* connection : {&silent, &half}) {
    bool timedOut = false;
    EXPECT_EQ(connection->receive(4096, &timedOut), "");
    EXPECT_FALSE(timedOut);
  }
}

}  // namespace
}  // namespace zeph::test

namespace zeph::test {
namespace {

// A request head that a strict server refuses, as its bytes go.
struct MalformedHead {
  std::string what;
  std::string bytes;
  // Refused as a later request on a kept connection too.
  bool whenKept = true;
};

std::vector<MalformedHead> malformedHeads() {
  using namespace std::string_literals;
  const std::string get = "GET /api/search?q=colo HTTP/1.1\r\nHost: x\r\n";
  std::vector<MalformedHead> heads = {
      {"HTTP/1.1 without Host", "GET /api/search?q=colo HTTP/1.1\r\n\r\n"},
      {"two Host headers", get + "Host: y\r\n\r\n"},
      {"a Host with a blank", "GET /api/search?q=colo HTTP/1.1\r\nHost: x y\r\n\r\n"},
      {"a Host with a path", "GET /api/search?q=colo HTTP/1.1\r\nHost: x/y\r\n\r\n"},
      {"a Host with a port that is no number",
       "GET /api/search?q=colo HTTP/1.1\r\nHost: x:8o\r\n\r\n"},
      // Never followed by the blank line: refused at once, not at the deadline.
      {"a CR that ends no line", "GET /api/search?q=colo HTTP/1.1\rHost: x\r\r\n"},
      {"a folded header line", get + "X-Note: one\r\n two\r\n\r\n"},
      {"a folded header line (tab)", get + "X-Note: one\r\n\ttwo\r\n\r\n"},
      {"CR inside a header value", get + "X-Note: on\re\r\n\r\n"},
      {"NUL inside a header value", get + "X-Note: on\0e\r\n\r\n"s},
      {"NUL in the target", "GET /\0?q=colo HTTP/1.1\r\nHost: x\r\n\r\n"s},
      {"a blank in the target", "GET /?q=a b HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"a fragment in the target", "GET /?q=colo#frag HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"a control character in the target", "GET /?q=a\x01 HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"a blank before the colon",
       get + "Content-Length : 5\r\n\r\nGET /api/search?q=colo HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"a blank inside a header name", get + "X Note: one\r\n\r\n"},
      {"a header line without a colon", get + "X-Note\r\n\r\n"},
      {"two blanks between method and target", "GET  /?q=colo HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"no version", "GET /?q=colo\r\nHost: x\r\n\r\n"},
      {"two Content-Lengths", get + "Content-Length: 0\r\nContent-Length: 0\r\n\r\n"},
      {"Content-Length and Transfer-Encoding",
       get + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"},
  };
  // A Content-Length that is no length, on GET and on HEAD: the library's
  // own answer to it is written with its head twice, and a later request on
  // a kept connection still meets it.
  for (const char* length : {"-1", "+5", "12345678901234567890123", "6?", "1&", ""})
    for (const char* method : {"GET", "HEAD"})
      heads.push_back({std::string(method) + " with Content-Length '" + length + "'",
                       std::string(method) + " /api/search?q=colo HTTP/1.1\r\nHost: x\r\n" +
                           "Content-Length: " + length + "\r\n\r\n",
                       false});
  return heads;
}

TEST_F(WebServerTest, MalformedHeadsGetOne400AndTheConnectionClosed) {
  for (const MalformedHead& head : malformedHeads()) {
    for (const bool kept : {false, true}) {
      if (kept && !head.whenKept) continue;
      const std::string what = head.what + (kept ? " (after a request on the connection)" : "");
      Connection connection(port);
      if (kept) {
        connection.send("GET /style.css HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(connection.readResponse().status, 200) << what;
      }
      connection.send(head.bytes);
      bool closed = false;
      const std::string answer = connection.readToEnd(&closed);
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 Bad Request\r\n")) << what << ": " << answer;
      EXPECT_EQ(statusLines(answer), 1u) << what << ": " << answer;
      EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << what;
      EXPECT_TRUE(closed) << what;
      // A request line or header line that the library cannot read at all
      // gets its own short answer on a kept connection; every other
      // refusal is ours, with the headers every answer carries.
      const bool libraryRefuses = head.what.find("colon") != std::string::npos ||
                                  head.what.find("version") != std::string::npos ||
                                  head.what.find("ends no line") != std::string::npos;
      if (!kept || !libraryRefuses) {
        EXPECT_NE(answer.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos)
            << what;
      }
    }
  }
  // What the refusals are not: the same requests made well are answered.
  for (const std::string& good :
       {std::string("GET /api/search?q=colo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"),
        std::string("GET /api/search?q=colo HTTP/1.0\r\n\r\n"),
        std::string("\r\nGET /api/search?q=colo HTTP/1.1\nHost:x\nConnection: close\n\n"),
        std::string("GET /api/search?q=colo HTTP/1.1\r\nhost: x\r\nX-Note: a\tb \r\n"
                    "Content-Length: 0\r\n\r\n"),
        std::string(
            "GET /api/search?q=colo HTTP/1.1\r\nHost: [::1]:8437\r\nConnection: close\r\n\r\n"),
        std::string("GET /api/search?q=colo HTTP/1.1\r\nHost:\r\nConnection: close\r\n\r\n")}) {
    Connection connection(port);
    connection.send(good);
    const std::string answer = connection.readToEnd();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << good << ": " << answer;
    EXPECT_NE(answer.find("\"count\":4"), std::string::npos) << good;
  }
}

TEST_F(WebServerTest, BlanksAfterAColonAreNoFaultOnAKeptConnection) {
  // The library passes over the blanks after a header's colon, which leaves
  // its fields shorter than the line they came in.
  Connection connection(port);
  for (const char* fields :
       {"Host: x\r\n", "Host:    x\r\nX-Note:\t \t one  \r\n", "Host:\tx\r\nX-Note:      \r\n"}) {
    connection.send(std::string("GET /api/search?q=colo HTTP/1.1\r\n") + fields + "\r\n");
    const HttpResponse response = connection.readResponse();
    EXPECT_EQ(response.status, 200) << fields << response.body;
    EXPECT_EQ(json::parse(response.body, nullptr, false)["count"], 4) << fields;
  }
}

TEST_F(WebServerTest, AnHttpVersionOtherThanOneGets505WithTheHeadersOfEveryAnswer) {
  for (const char* version : {"HTTP/2.0", "HTTP/0.9", "HTTP/3.0"}) {
    Connection connection(port);
    connection.send(std::string("GET /api/search?q=colo ") + version + "\r\nHost: x\r\n\r\n");
    bool closed = false;
    const std::string answer = connection.readToEnd(&closed);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 505 HTTP Version Not Supported\r\n"))
        << version << ": " << answer;
    EXPECT_EQ(statusLines(answer), 1u) << version;
    EXPECT_NE(answer.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << version;
    EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << version;
    EXPECT_TRUE(closed) << version;
  }
}

TEST_F(WebServerTest, HeadsOfManyShortFieldsOrCookiesGetOne431WithTheHeadersOfEveryAnswer) {
  // Well under the longest head, each of these once filled the HTTP
  // library's memory for the connection: its own answer, without the
  // headers every answer carries, and for the cookies with its head twice.
  const auto fields = [](int n) {
    std::string lines;
    for (int i = 0; i < n; ++i) lines += "a:b\r\n";
    return lines;
  };
  const auto cookies = [](int n) {
    std::string pairs = "Cookie: a=b";
    for (int i = 1; i < n; ++i) pairs += "; a=b";
    return pairs + "\r\n";
  };
  const std::string get = "GET /api/search?q=colo HTTP/1.1\r\nHost: x\r\n";
  // On a kept connection the library reads the head first: those it can
  // keep in its memory get the same answer.
  for (const auto& [head, whenKept] : std::vector<std::pair<std::string, bool>>{
           {get + fields(800) + "\r\n", false},
           {get + fields(150) + "\r\n", true},
           {get + cookies(600) + "\r\n", false},
           {get + cookies(101) + "\r\n", true},
           {get + cookies(60) + cookies(60) + "\r\n", true}}) {
    for (const bool kept : {false, true}) {
      if (kept && !whenKept) continue;
      const std::string what = std::to_string(head.size()) + " bytes" +
                               (kept ? " (after a request on the connection)" : "");
      Connection connection(port);
      if (kept) {
        connection.send("GET /style.css HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(connection.readResponse().status, 200) << what;
      }
      connection.send(head);
      bool closed = false;
      const std::string answer = connection.readToEnd(&closed);
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 431 Request Header Fields Too Large\r\n"))
          << what << ": " << answer;
      EXPECT_EQ(statusLines(answer), 1u) << what << ": " << answer;
      EXPECT_NE(answer.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << what;
      EXPECT_TRUE(closed) << what;
    }
  }
  // As many as are answered, in a head near the longest.
  Connection connection(port);
  connection.send(get + cookies(web::kMostCookies) + "X-Pad: " + std::string(5000, 'p') + "\r\n" +
                  fields(web::kMostHeaderFields - 4) + "Connection: close\r\n\r\n");
  const std::string answer = connection.readToEnd();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
  EXPECT_NE(answer.find("\"count\":4"), std::string::npos);
}

// Sends `byte` every 200 ms, for up to 8 s, until the server closes the
// connection; whether it did.
bool closedWhileTrickling(Connection& slow, std::string_view byte) {
  for (int i = 0; i < 40; ++i) {
    pollfd p{slow.fd(), POLLIN, 0};
    if (::poll(&p, 1, 200) > 0) return slow.receive().empty();
    try {
      slow.send(byte);
    } catch (const std::runtime_error&) {
      return true;
    }
  }
  return false;
}

class WebDeadlineTest : public WebTest {
 protected:
  void SetUp() override { writeEntries(dir, "ZKRDB.DAT", kEntries); }
};

TEST_F(WebDeadlineTest, HeadNotWholeByItsDeadlineIsClosedHoweverItTrickles) {
  web::ServerSettings settings;
  settings.headDeadline = std::chrono::milliseconds(1000);
  settings.idleTimeout = std::chrono::seconds(5);
  startServer(settings);
  // A byte every 200 ms, far within the idle timeout.
  Connection slow(port);
  slow.send("GET /api/search?q=");
  const bool closed = closedWhileTrickling(slow, "c");
  EXPECT_TRUE(closed) << "a head that trickles in is never dropped";
  // A client that sends its head at once is answered.
  EXPECT_EQ(get("/api/search?q=colo").status, 200);
}

TEST_F(WebDeadlineTest, BodyThatTricklesInIsClosedByItsDeadlineAndHoldsUpNoStop) {
  web::ServerSettings settings;
  settings.headDeadline = std::chrono::milliseconds(1000);
  settings.idleTimeout = std::chrono::seconds(5);
  startServer(settings);
  const std::string ask =
      "GET /api/search?q=colo HTTP/1.1\r\nHost: x\r\nContent-Length: 600\r\n\r\n";
  // A byte of the body every 200 ms.
  Connection slow(port);
  slow.send(ask);
  const bool closed = closedWhileTrickling(slow, "b");
  EXPECT_TRUE(closed) << "a body that trickles in is never dropped";
  // One whose body is still coming when the server stops is not waited for.
  Connection stopped(port);
  stopped.send(ask + "bb");
  EXPECT_EQ(get("/api/search?q=colo").status, 200);
  server->stop();
  bool ended = false;
  stopped.readToEnd(&ended);
  EXPECT_TRUE(ended);
}

// Raises the descriptors this process may open to what it is allowed; false
// when that is fewer than `needed`.
bool descriptorsFor(rlim_t needed) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  return limit.rlim_cur >= needed;
}

TEST_F(WebDeadlineTest, SixHundredSlowClientsLeaveANewOneAnsweredWithinASecond) {
  constexpr int kSlow = 600;
  // Both ends of each connection are in this process, beside the server's
  // own descriptors.
  if (!descriptorsFor(3 * kSlow + 200))
    GTEST_SKIP() << "this system does not let a process open " << 3 * kSlow + 200
                 << " descriptors (ulimit -n), which 600 slow clients and the server need";
  startServer();
  EXPECT_GE(server->room(), static_cast<unsigned>(kSlow) + 1);
  std::vector<std::unique_ptr<Connection>> slow;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<Connection>(port));
    slow.back()->send("GET /?q=");
  }
  // Each slow client sends a byte of its head now and then; between the
  // rounds a new client asks, and must be answered within a second.
  for (int round = 0; round < 4; ++round) {
    for (auto& connection : slow) connection->send("c");
    const auto asked = std::chrono::steady_clock::now();
    Connection probe(port);
    probe.send("GET /api/search?q=colo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    pollfd p{probe.fd(), POLLIN, 0};
    const bool answered = ::poll(&p, 1, 1000) > 0;
    EXPECT_TRUE(answered) << "round " << round << ": no answer within 1 s";
    if (answered) {
      const HttpResponse response = probe.readResponse();
      EXPECT_EQ(response.status, 200) << "round " << round;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
  }
}

}  // namespace
}  // namespace zeph::test
