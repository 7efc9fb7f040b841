// The CSV rows a server's version keeps: a search's CSV copied from them
// is byte for byte the CSV made row by row, however it is read (in blocks
// of any size, as pieces, counted for HEAD), for a version before and
// after the database is replaced; and over HTTP it is sent with its length
// and the same bytes in every form (GET, HEAD, gzip).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_record.h"
#include "sample_index.h"
#include "web/database.h"
#include "web/gunzip.h"
#include "web/reply.h"
#include "web/server.h"
#include "web/web_fixture.h"

namespace zeph::test {
namespace {

// The searches held: one string, two strings, one that finds nothing, one
// that finds every entry (every issue code ends in ZK), one that finds runs
// of entries with gaps between them.
const web::SearchStrings kSearches[] = {
    {"e", ""}, {"colo", ""}, {"e", "a"}, {"qxzqxz", ""}, {"zk", ""}, {"model", "ZK"},
};

// Every byte `stream` gives, `room` bytes at a time.
std::string readAll(web::CsvStream& stream, size_t room) {
  std::string csv;
  std::vector<char> block(room);
  for (size_t n; (n = stream.read(block.data(), room)) != 0;) csv.append(block.data(), n);
  return csv;
}

class CsvRowsTest : public WebTest {
 protected:
  std::unique_ptr<web::OpenDatabase> open(web::DatabaseVersions* from) {
    return std::make_unique<web::OpenDatabase>(std::make_unique<PosixStorage>(dir.path().string()),
                                               from);
  }
  // The CSV of `strings` made row by row: from a version of its own, read
  // now, which keeps no rows.
  std::string plainCsv(const web::SearchStrings& strings) {
    std::unique_ptr<web::OpenDatabase> database = open(nullptr);
    EXPECT_EQ(database->version().csvRows(), nullptr);
    web::CsvStream stream(std::move(database), strings);
    EXPECT_FALSE(stream.knownLength());
    return readAll(stream, web::kCsvBlock);
  }
  // Puts `bytes` in place of the database as the combine does: written
  // under another name, then renamed over it.
  void replaceByRename(const std::string& bytes) {
    dir.write("ZKRDB.NEW", bytes);
    std::filesystem::rename(dir.file("ZKRDB.NEW"), dir.file("ZKRDB.DAT"));
  }
  // Every way of reading the CSV of the kept rows gives `expected`.
  void expectKeptRowsGive(const web::SearchStrings& strings, const std::string& expected) {
    const std::string what = strings.first + " / " + strings.second;
    ASSERT_NE(open(versions.get())->version().csvRows(), nullptr) << what;
    for (const size_t room : {web::kCsvBlock, size_t{997}, size_t{7}}) {
      web::CsvStream stream(open(versions.get()), strings);
      ASSERT_EQ(stream.knownLength(), expected.size()) << what;
      EXPECT_EQ(readAll(stream, room), expected) << what << ", room " << room;
    }
    web::CsvStream pieces(open(versions.get()), strings);
    // Part of it read first: the pieces are the rest.
    char start[301];
    std::string csv(start, pieces.read(start, sizeof start));
    const std::optional<std::vector<std::string_view>> rest = pieces.pieces(SIZE_MAX);
    ASSERT_TRUE(rest) << what;
    for (const std::string_view piece : *rest) csv += piece;
    EXPECT_EQ(csv, expected) << what;
    EXPECT_EQ(pieces.read(start, sizeof start), 0U) << what;
    web::CsvStream counted(open(versions.get()), strings);
    EXPECT_EQ(counted.length(), expected.size()) << what;
    EXPECT_EQ(counted.read(start, sizeof start), 0U) << what;
  }
  // A server that keeps its versions, as `serve` does.
  void startKeepingServer() {
    web::ServerSettings settings;
    settings.versions = versions;
    startServer(settings);
  }
  // The CSV of `query` as a server without versions makes it: read from
  // the file and made row by row.
  std::string plainAnswer(std::string_view route, std::string_view query) {
    web::ServerSettings scanning;
    scanning.openStorage = [path = dir.path().string()] {
      return std::make_unique<PosixStorage>(path);
    };
    return web::answerSearchRoute(scanning, route, query).body;
  }
  std::shared_ptr<web::DatabaseVersions> versions = std::make_shared<web::DatabaseVersions>();
};

TEST_F(CsvRowsTest, KeptRowsGiveTheCsvMadeRowByRowAcrossAVersionChange) {
  dir.write("ZKRDB.DAT", sample::indexBytesOfCount(7, 1950, kMaxEntries));
  open(versions.get());
  versions->settle();
  {
    std::unique_ptr<web::OpenDatabase> database = open(versions.get());
    EXPECT_EQ(static_cast<int64_t>(database->version().find({"zk", ""}).size()),
              database->version().count());
    EXPECT_TRUE(database->version().find({"qxzqxz", ""}).empty());
  }
  for (const web::SearchStrings& strings : kSearches)
    expectKeptRowsGive(strings, plainCsv(strings));

  // A stream of the old version made before the database is replaced
  // gives the old version's CSV after it; the new version keeps rows of
  // its own.
  const std::string oldCsv = plainCsv(kSearches[0]);
  web::CsvStream old(open(versions.get()), kSearches[0]);
  replaceByRename(sample::indexBytesOfCount(11, 1970, 5000));
  open(versions.get());
  versions->settle();
  EXPECT_EQ(versions->reads(), 2);
  for (const web::SearchStrings& strings : kSearches) {
    const std::string csv = plainCsv(strings);
    if (strings.first == kSearches[0].first && strings.second.empty()) {
      EXPECT_NE(csv, oldCsv);
    }
    expectKeptRowsGive(strings, csv);
  }
  EXPECT_EQ(readAll(old, web::kCsvBlock), oldCsv);
}

// Over HTTP, once the rows are kept: the CSV is sent with its length, not
// chunked; HEAD tells that length; the gzip holds the same bytes; the
// ETag is the version's, so If-None-Match gets 304.
TEST_F(CsvRowsTest, SentWithItsLengthTheSameBytesInEveryForm) {
  dir.write("ZKRDB.DAT", sample::indexBytesOfCount(7, 1950, kMaxEntries));
  startKeepingServer();
  get("/search.csv?q=qxzqxz");
  versions->settle();
  for (const char* query : {"q=e", "q=colo&q2=e", "q=qxzqxz", "q=zk"}) {
    const std::string plain = plainAnswer("/search.csv", query);
    const std::string target = std::string("/search.csv?") + query;
    const HttpResponse got = get(target);
    EXPECT_EQ(got.status, 200) << query;
    EXPECT_EQ(got.body, plain) << query;
    EXPECT_EQ(got.header("content-length"), std::to_string(plain.size())) << query;
    EXPECT_EQ(got.header("transfer-encoding"), "") << query;
    const HttpResponse head = request(port, target, "HEAD");
    EXPECT_EQ(head.header("content-length"), std::to_string(plain.size())) << query;
    EXPECT_EQ(head.header("etag"), got.header("etag")) << query;
    const HttpResponse again =
        request(port, target, "GET", "If-None-Match: " + got.header("etag") + "\r\n");
    EXPECT_EQ(again.status, 304) << query;
    EXPECT_EQ(again.body, "") << query;
    const HttpResponse zipped = request(port, target, "GET", "Accept-Encoding: gzip\r\n");
    EXPECT_EQ(zipped.status, 200) << query;
    if (zipped.header("content-encoding") == "gzip")
      EXPECT_EQ(gunzip(zipped.body), plain) << query;
    else
      EXPECT_EQ(zipped.body, plain) << query;  // too short to gain from gzip
  }
}

// A CSV of many runs (entries found with others between them): sent from
// the rows where they are while one write of the socket takes its pieces,
// copied a block at a time beyond that; whole and with its length either
// way.  Each search finds every other entry: `runs` runs, and the header.
TEST_F(CsvRowsTest, ManyRunsAreSentWholeOnEitherSideOfTheLargestVector) {
  startKeepingServer();
  for (const int runs : {IOV_MAX - 2, IOV_MAX - 1, IOV_MAX, 3 * IOV_MAX}) {
    std::vector<TestEntry> entries;
    for (int n = 0; n < runs; ++n) {
      entries.push_back({"87JanZK", "Found " + std::to_string(n), "A. Writer", "", ""});
      entries.push_back({"87JanZK", "Passed by", "B. Writer", "", ""});
    }
    replaceByRename(entryBytes(entries));
    get("/search.csv?q=found");
    versions->settle();
    const std::string plain = plainAnswer("/search.csv", "q=found");
    const HttpResponse got = get("/search.csv?q=found");
    EXPECT_EQ(got.status, 200) << runs;
    EXPECT_EQ(got.body, plain) << runs;
    EXPECT_EQ(got.header("content-length"), std::to_string(plain.size())) << runs;
  }
}

}  // namespace
}  // namespace zeph::test
