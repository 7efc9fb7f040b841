// The answers as the web caches them and as they travel: the ETag of each
// answer, 304 for a copy that is still the answer, a new tag once the
// database changes, and gzip for a request that takes it, its bytes
// decoded by zlib exactly those of the answer sent as it is.

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "web/compression.h"
#include "web/etag.h"
#include "web/gunzip.h"
#include "web/server_fixture.h"

namespace zeph::test {
namespace {

constexpr const char* kTakesGzip = "Accept-Encoding: gzip, deflate, br\r\n";

TEST(AcceptEncodingTest, GzipIsTakenAsTheFieldSays) {
  const struct {
    const char* field;
    bool takes;
  } cases[] = {
      {"gzip", true},
      {"gzip, deflate, br, zstd", true},
      {"GZIP", true},
      {"x-gzip", true},
      {"br;q=1.0, gzip;q=0.8", true},
      {"gzip ; q=0.001", true},
      {"*", true},
      {"identity, *;q=0.5", true},
      {"", false},
      {"identity", false},
      {"br, deflate", false},
      {"gzip;q=0", false},
      {"gzip;q=0.000", false},
      {"gzip; Q=0.0", false},
      {"*, gzip;q=0", false},  // named and refused: the * is for the others
      {"gzip;q=0, gzip", true},
      {"*;q=0", false},
      {"gzip;q=2", false},  // no q-value: refused
      {"gzip;q=", false},
      {"gzipped", false},
  };
  for (const auto& c : cases) EXPECT_EQ(web::acceptsGzip(c.field), c.takes) << c.field;
}

TEST(EntityTagTest, IfNoneMatchNamesTheTagByTheWeakComparison) {
  const std::string tag = web::bytesTag("body");
  ASSERT_EQ(tag.front(), '"');
  const struct {
    std::string field;
    bool names;
  } cases[] = {
      {tag, true},
      {"W/" + tag, true},
      {"\"other\", " + tag, true},
      {"\"other\",\t" + tag + " , \"more\"", true},
      {"*", true},
      {"", false},
      {"\"other\"", false},
      {tag.substr(1, tag.size() - 2), false},  // unquoted
      {tag + " junk", false},
      {"\"unclosed, " + tag, false},
      {web::gzipTag(tag), false},
  };
  for (const auto& c : cases) EXPECT_EQ(web::namesTag(c.field, tag), c.names) << c.field;

  // Each version of the database, each target and each coding its own tag.
  const FileIdentity version{1, 2, 3, 4};
  std::vector<std::string> tags = {web::databaseTag(version, "/?q=colo"),
                                   web::databaseTag(version, "/?q=col"),
                                   web::databaseTag({1, 2, 3, 5}, "/?q=colo"),
                                   web::databaseTag({1, 3, 3, 4}, "/?q=colo"),
                                   web::databaseTag({1, 2, 4, 4}, "/?q=colo"),
                                   web::databaseTag({2, 2, 3, 4}, "/?q=colo"),
                                   web::gzipTag(web::databaseTag(version, "/?q=colo")),
                                   web::bytesTag("/?q=colo"),
                                   web::bytesTag("body!")};
  EXPECT_EQ(tags[0], web::databaseTag(version, "/?q=colo"));
  std::sort(tags.begin(), tags.end());
  EXPECT_EQ(std::unique(tags.begin(), tags.end()), tags.end());
}

// The gzip made a piece at a time, however small the pieces taken, is the
// gzip made whole, and decodes back.
TEST(GzipStreamTest, PiecesMakeTheGzipOfTheWhole) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "row " + std::to_string(i * 7919 % 1000) + ",\"x\"\n";
  const std::string whole = web::gzipped(text);
  EXPECT_EQ(gunzip(whole), text);
  EXPECT_LT(whole.size(), text.size() / 3);
  for (const size_t room : {size_t{1}, size_t{7}, size_t{4096}, web::kGzipBlock}) {
    web::GzipStream stream(text, nullptr);
    std::string pieces;
    std::vector<char> block(room);
    for (size_t n; (n = stream.read(block.data(), room)) != 0;) pieces.append(block.data(), n);
    EXPECT_EQ(pieces, whole) << room;
  }
  web::GzipStream counted(text, nullptr);
  EXPECT_EQ(counted.length(), whole.size());
  EXPECT_EQ(web::gzipped(""), web::gzipped(std::string()));
  EXPECT_EQ(gunzip(web::gzipped("")), "");
}

class WebCachingTest : public WebServerTest {
 protected:
  HttpResponse get(const std::string& target, const std::string& extra = "",
                   const char* method = "GET") {
    return request(port, target, method, extra);
  }
  static std::string ifNoneMatch(const std::string& tags) {
    return "If-None-Match: " + tags + "\r\n";
  }
  // Many entries, so that every answer is long enough for gzip.
  void writeMany(int count) {
    std::vector<TestEntry> many;
    for (int i = 0; i < count; ++i)
      many.push_back({"90JanZK", "Bridge " + std::to_string(i), "A. Writer " + std::to_string(i),
                      "Line one", "Two"});
    writeEntries(dir, "ZKRDB.DAT", many);
  }
};

constexpr const char* kTargets[] = {
    "/", "/?q=colo", "/?q=colo&q2=co", "/api/search?q=colo", "/search.csv?q=colo", "/style.css"};

TEST_F(WebCachingTest, EachAnswerHasAStableTagAndACopyThatIsStillTheAnswerGets304) {
  std::vector<std::string> tags;
  for (const char* target : kTargets) {
    SCOPED_TRACE(target);
    const HttpResponse first = get(target);
    const HttpResponse again = get(target);
    ASSERT_EQ(first.status, 200);
    const std::string tag = first.header("etag");
    ASSERT_FALSE(tag.empty());
    EXPECT_EQ(tag.front(), '"') << "strong";
    EXPECT_EQ(again.header("etag"), tag);
    EXPECT_EQ(first.header("vary"), "Accept-Encoding");
    const bool style = std::string(target) == "/style.css";
    EXPECT_EQ(first.header("cache-control"), style ? "max-age=86400" : "no-cache");
    tags.push_back(tag);

    for (const std::string& names : {tag, "W/" + tag, "\"old\", " + tag, std::string("*")}) {
      for (const char* method : {"GET", "HEAD"}) {
        const HttpResponse same = get(target, ifNoneMatch(names), method);
        EXPECT_EQ(same.status, 304) << names << " " << method;
        EXPECT_EQ(same.body, "");
        EXPECT_EQ(same.header("etag"), tag);
        EXPECT_EQ(same.header("vary"), "Accept-Encoding");
        EXPECT_EQ(same.header("cache-control"), first.header("cache-control"));
        expectSafetyHeaders(same, names);
      }
    }
    EXPECT_EQ(get(target, ifNoneMatch("\"old\"")).status, 200);
  }
  std::sort(tags.begin(), tags.end());
  EXPECT_EQ(std::unique(tags.begin(), tags.end()), tags.end()) << "a tag for each target";

  // A refusal has no tag, and If-None-Match changes nothing of it.
  const HttpResponse refused = get("/api/search?q=colo&limit=0", ifNoneMatch("*"));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.header("etag"), "");
}

// The 304 has no body however its head is read: the next answer on the
// same connection follows it at once.
TEST_F(WebCachingTest, NotModifiedLeavesAKeptConnectionInStep) {
  const std::string tag = get("/?q=colo").header("etag");
  Connection connection(port);
  connection.send("GET /?q=colo HTTP/1.1\r\nHost: x\r\n" + ifNoneMatch(tag) +
                  "\r\nGET /api/search?q=colo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const HttpResponse notModified = connection.readResponse();
  EXPECT_EQ(notModified.status, 304);
  EXPECT_EQ(notModified.header("content-type"), "");
  const HttpResponse next = connection.readResponse();
  EXPECT_EQ(next.status, 200);
  EXPECT_EQ(nlohmann::json::parse(next.body)["count"], 4);
}

TEST_F(WebCachingTest, ANewDatabaseOrTheSameFileRewrittenGivesANewTagAnd200) {
  const auto tagOf = [&](const std::string& target) { return get(target).header("etag"); };
  const std::string page = tagOf("/?q=colo");
  const std::string csv = tagOf("/search.csv?q=colo");
  const std::string style = tagOf("/style.css");

  // A combine puts a new file in its place.
  writeEntries(dir, "ZKRDB.NEW", {{"99DecZK", "Colour Light Signals", "X", "", ""}});
  std::filesystem::rename(dir.file("ZKRDB.NEW"), dir.file("ZKRDB.DAT"));
  const HttpResponse renamed = get("/?q=colo", ifNoneMatch(page));
  EXPECT_EQ(renamed.status, 200);
  EXPECT_NE(renamed.body.find("99DecZK"), std::string::npos);
  const std::string afterRename = renamed.header("etag");
  EXPECT_NE(afterRename, page);
  EXPECT_NE(tagOf("/search.csv?q=colo"), csv);
  EXPECT_EQ(tagOf("/style.css"), style) << "not made from the database";
  EXPECT_EQ(get("/?q=colo", ifNoneMatch(afterRename)).status, 304);

  // The same file written again in place, as long as before: a later
  // time of change.
  const std::filesystem::path file = dir.file("ZKRDB.DAT");
  const auto changed = std::filesystem::last_write_time(file);
  writeEntries(dir, "ZKRDB.DAT", {{"99NovZK", "Colour Light Signals", "X", "", ""}});
  std::filesystem::last_write_time(file, changed + std::chrono::seconds(1));
  const HttpResponse rewritten = get("/?q=colo", ifNoneMatch(afterRename));
  EXPECT_EQ(rewritten.status, 200);
  EXPECT_NE(rewritten.body.find("99NovZK"), std::string::npos);
  EXPECT_NE(rewritten.header("etag"), afterRename);
}

TEST_F(WebCachingTest, GzipDecodesToTheAnswerAsItIsAndHeadSaysWhatGetSends) {
  writeMany(3 * kIndexRunRecords);
  for (const char* target :
       {"/?q=bridge", "/api/search?q=bridge&limit=1000", "/search.csv?q=bridge", "/style.css"}) {
    SCOPED_TRACE(target);
    const HttpResponse plain = get(target);
    const HttpResponse coded = get(target, kTakesGzip);
    ASSERT_EQ(coded.status, 200);
    ASSERT_GT(plain.body.size(), web::kLargestUncoded);
    EXPECT_EQ(plain.header("content-encoding"), "");
    EXPECT_EQ(coded.header("content-encoding"), "gzip");
    EXPECT_EQ(gunzip(coded.body), plain.body);
    EXPECT_LT(coded.body.size(), plain.body.size());
    EXPECT_EQ(coded.header("vary"), "Accept-Encoding");
    EXPECT_EQ(coded.header("content-type"), plain.header("content-type"));
    const std::string tag = coded.header("etag");
    EXPECT_NE(tag, plain.header("etag")) << "a tag for each coding";
    EXPECT_EQ(get(target, std::string(kTakesGzip) + ifNoneMatch(tag)).status, 304);
    EXPECT_EQ(get(target, std::string(kTakesGzip) + ifNoneMatch(plain.header("etag"))).status, 200);

    // HEAD: the head of GET, its length that of the body GET gets (a CSV
    // is sent in chunks; its HEAD says the length instead).
    for (const std::string& extra : {std::string(), std::string(kTakesGzip)}) {
      const HttpResponse full = extra.empty() ? plain : coded;
      const HttpResponse head = get(target, extra, "HEAD");
      EXPECT_EQ(head.status, 200);
      for (const char* name :
           {"content-type", "content-encoding", "etag", "vary", "cache-control",
            "content-security-policy", "x-content-type-options", "referrer-policy"})
        EXPECT_EQ(head.header(name), full.header(name)) << name << " " << extra;
      EXPECT_EQ(head.header("content-length"), std::to_string(full.body.size())) << extra;
    }
  }
}

// A 304 may say a length only as that of the body the 200 would have: a
// cache that takes the 304's fields onto its copy must not be told the
// copy is empty.
TEST_F(WebCachingTest, NotModifiedSaysNoLengthButThatOfTheAnswer) {
  writeMany(3 * kIndexRunRecords);
  for (const char* target : {"/?q=bridge", "/api/search?q=bridge&limit=1000",
                             "/search.csv?q=bridge", "/issues", "/style.css", "/?q=nowhere"}) {
    for (const std::string& extra : {std::string(), std::string(kTakesGzip)}) {
      SCOPED_TRACE(std::string(target) + " " + extra);
      const HttpResponse full = get(target, extra);
      ASSERT_EQ(full.status, 200);
      for (const char* method : {"GET", "HEAD"}) {
        const HttpResponse same = get(target, extra + ifNoneMatch(full.header("etag")), method);
        EXPECT_EQ(same.status, 304) << method;
        EXPECT_EQ(same.body, "");
        const std::string length = same.header("content-length");
        if (!length.empty()) {
          EXPECT_EQ(length, std::to_string(full.body.size())) << method;
        }
      }
    }
  }
}

TEST_F(WebCachingTest, NoGzipWhenTheRequestRefusesItOrTheAnswerIsSmall) {
  writeMany(3 * kIndexRunRecords);
  for (const char* field :
       {"", "Accept-Encoding: identity\r\n", "Accept-Encoding: gzip;q=0\r\n",
        "Accept-Encoding: br, deflate\r\n", "Accept-Encoding: *;q=0, identity\r\n"}) {
    for (const char* target : {"/?q=bridge", "/search.csv?q=bridge"}) {
      const HttpResponse response = get(target, field);
      EXPECT_EQ(response.status, 200) << field << target;
      EXPECT_EQ(response.header("content-encoding"), "") << field << target;
      EXPECT_EQ(response.header("vary"), "Accept-Encoding") << field << target;
    }
  }
  // Small answers, a CSV among them, go as they are whatever is taken.
  for (const char* target : {"/api/search?q=nowhere", "/search.csv?q=nowhere",
                             "/search.csv?q=Bridge%2017&q2=Writer%20178"}) {
    const HttpResponse small = get(target, kTakesGzip);
    EXPECT_EQ(small.status, 200) << target;
    EXPECT_LE(small.body.size(), web::kLargestUncoded) << target;
    EXPECT_EQ(small.header("content-encoding"), "") << target;
    EXPECT_EQ(small.header("vary"), "Accept-Encoding") << target;
    EXPECT_EQ(get(target, "", "HEAD").header("content-length"), std::to_string(small.body.size()))
        << target;
  }
}

// The CSV in gzip is coded as it is read: a database cut shorter in place
// meanwhile fails it, as it fails the CSV sent as it is.
// The database is read whole when the answer begins: a cut made while the
// gzip of its CSV is on its way changes nothing of it.
TEST_F(WebCachingTest, GzipOfACsvIsOfTheVersionItBeganWith) {
  writeMany(2 * kIndexRunRecords + 5);
  const auto csvStream = [&] {
    return std::make_unique<web::CsvStream>(
        std::make_unique<web::OpenDatabase>(std::make_unique<PosixStorage>(dir.path().string())),
        web::SearchStrings{"bridge", ""});
  };
  std::string plain;
  {
    auto csv = csvStream();
    char piece[4096];
    for (size_t n; (n = csv->read(piece, sizeof piece)) != 0;) plain.append(piece, n);
  }
  web::GzipStream stream("", csvStream());
  std::string coded;
  char piece[4096];
  size_t n = stream.read(piece, 1);
  ASSERT_EQ(n, 1u);
  coded.append(piece, n);
  ASSERT_EQ(::truncate(dir.file("ZKRDB.DAT").c_str(), 10 * kIndexRecordLength), 0);
  while ((n = stream.read(piece, sizeof piece)) != 0) coded.append(piece, n);
  EXPECT_EQ(gunzip(coded), plain);
}

}  // namespace
}  // namespace zeph::test
