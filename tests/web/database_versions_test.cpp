// The database a running server keeps in memory: read once while the file
// stays the same, read again when another file is put in its place (a
// combine's rename, a new file of the same length and time), or the file is
// cut in place; read once however many requests need a new version at the
// same moment; the version it no longer needs let go; and its answers
// through the index the same as those of the scan.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <latch>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "index/index_record.h"
#include "web/database.h"
#include "web/server_fixture.h"

namespace zeph::test {
namespace {

using nlohmann::json;

const std::vector<TestEntry> kOtherEntries = {
    {"87JanZK", "Colour Light Signals", "X. Colombe", "Three aspects.", ""},
    {"87FebZK", "Coloured Wagons", "Y", "", ""},
};

class DatabaseVersionsTest : public WebTest {
 protected:
  void SetUp() override {
    writeEntries(dir, "ZKRDB.DAT", kEntries);
    web::ServerSettings settings;
    settings.versions = versions;
    startServer(settings);
  }
  int64_t count(const std::string& query) {
    const HttpResponse response = get("/api/search?" + query);
    EXPECT_EQ(response.status, 200) << response.body;
    return json::parse(response.body, nullptr, false).value("count", int64_t{-1});
  }
  // Puts `entries` in place of the database as the combine does: written
  // under another name, then renamed over it.
  void replaceByRename(const std::vector<TestEntry>& entries) {
    writeEntries(dir, "ZKRDB.NEW", entries);
    std::filesystem::rename(dir.file("ZKRDB.NEW"), dir.file("ZKRDB.DAT"));
  }
  std::shared_ptr<const web::DatabaseVersion> kept() {
    return web::OpenDatabase(std::make_unique<PosixStorage>(dir.path().string()), versions.get())
        .shared();
  }
  std::shared_ptr<web::DatabaseVersions> versions = std::make_shared<web::DatabaseVersions>();
};

TEST_F(DatabaseVersionsTest, ReadAgainOnlyWhenTheFileIsAnotherOrChanged) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(count("q=colo"), 4);
  EXPECT_EQ(versions->reads(), 1);
  versions->settle();
  const std::weak_ptr<const web::DatabaseVersion> first = kept();
  ASSERT_NE(first.lock()->index(), nullptr);
  EXPECT_EQ(versions->reads(), 1);

  // The combine's rename: seen at the next request; the old version, no
  // longer needed, let go once the new one has its index.
  replaceByRename(kOtherEntries);
  EXPECT_EQ(count("q=colo"), 2);
  EXPECT_EQ(versions->reads(), 2);
  versions->settle();
  EXPECT_TRUE(first.expired());

  // Cut in place: the same file, shorter.
  replaceByRename(kEntries);
  EXPECT_EQ(count("q=86"), 5);
  ASSERT_EQ(::truncate(dir.file("ZKRDB.DAT").c_str(), 2 * kIndexRecordLength), 0);
  EXPECT_EQ(count("q=86"), 2);
  EXPECT_EQ(versions->reads(), 4);

  // Another file of the same length and the same time of change: told by
  // its inode.
  struct stat was {};
  ASSERT_EQ(::stat(dir.file("ZKRDB.DAT").c_str(), &was), 0);
  writeEntries(dir, "ZKRDB.NEW", kOtherEntries);
  const timespec times[2] = {was.st_atim, was.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("ZKRDB.NEW").c_str(), times, 0), 0);
  struct stat now {};
  ASSERT_EQ(::stat(dir.file("ZKRDB.NEW").c_str(), &now), 0);
  ASSERT_EQ(now.st_size, was.st_size);
  ASSERT_NE(now.st_ino, was.st_ino);
  std::filesystem::rename(dir.file("ZKRDB.NEW"), dir.file("ZKRDB.DAT"));
  EXPECT_EQ(count("q=86"), 0);
  EXPECT_EQ(count("q=87"), 2);
  EXPECT_EQ(versions->reads(), 5);
}

TEST_F(DatabaseVersionsTest, ManyRequestsAtOnceReadANewVersionOnce) {
  constexpr int kClients = 16;
  for (const auto& [entries, expected] :
       {std::pair{kEntries, int64_t{4}}, std::pair{kOtherEntries, int64_t{2}}}) {
    replaceByRename(entries);
    std::latch ready(kClients);
    std::vector<int64_t> counts(kClients, -1);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
      clients.emplace_back([&, c] {
        ready.arrive_and_wait();
        counts[static_cast<size_t>(c)] = count("q=colo");
      });
    for (std::thread& client : clients) client.join();
    for (const int64_t n : counts) EXPECT_EQ(n, expected);
  }
  EXPECT_EQ(versions->reads(), 2);
}

TEST_F(DatabaseVersionsTest, AnswersThroughTheIndexAreThoseOfTheScan) {
  std::vector<TestEntry> many;
  for (int i = 0; i < 3 * kIndexRunRecords; ++i) {
    const TestEntry& e = kEntries[static_cast<size_t>(i) % kEntries.size()];
    many.push_back({e.issue, e.title + " " + std::to_string(i), e.author, e.line1, e.line2});
  }
  replaceByRename(many);
  const char* queries[] = {
      "q=colo",    "q=COLO&q2=layout", "q=co",      "q=co&q2=ann",   "q=qxz",       "q=%81",
      "q=%3Cb%3E", "q=12&q2=colo",     "q=86&q2=s", "q=1&offset=90", "q=e&limit=7", "q=t%20o"};
  // Without the server's versions every answer reads the file and scans it.
  web::ServerSettings scanning;
  scanning.openStorage = [path = dir.path().string()] {
    return std::make_unique<PosixStorage>(path);
  };
  count("q=colo");
  versions->settle();
  ASSERT_NE(kept()->index(), nullptr);
  for (const char* query : queries) {
    EXPECT_EQ(get(std::string("/api/search?") + query).body,
              web::answerSearchRoute(scanning, "/api/search", query).body)
        << query;
    EXPECT_EQ(get(std::string("/search.csv?") + query).body,
              web::answerSearchRoute(scanning, "/search.csv", query).body)
        << query;
  }
}

}  // namespace
}  // namespace zeph::test
