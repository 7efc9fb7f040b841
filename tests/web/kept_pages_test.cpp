// The pages made of the whole database (every issue, every author, the
// feed), kept with the version of the database they were made of: the page
// kept, and its gzip, are the bytes a page made anew has; a new version of
// the database gives the new page; the body of a version is made once
// however many answers ask for it at the same moment, and one whose making
// fails keeps nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "index/index_record.h"
#include "sample_index.h"
#include "web/compression.h"
#include "web/database.h"
#include "web/routes.h"
#include "web/server_fixture.h"

namespace zeph::test {
namespace {

// The fixture's entries and after them: one of an issue whose entries
// stand apart, an author of theirs in other cases, and a code that gives no
// year, without an author.
std::vector<TestEntry> firstEntries() {
  std::vector<TestEntry> entries = kEntries;
  entries.push_back({"86JanZK", "Track Plans", "ann colonna", "", ""});
  entries.push_back({"86FebZK", "Ballast", "ANN COLONNA", "", ""});
  entries.push_back({"Special", "Late Letters", "", "", ""});
  return entries;
}
const std::vector<TestEntry> kSecondEntries = {
    {"87MarZK", "Coal and Colour", "Lou Reed", "", ""},
    {"87AprZK", "Water Towers", "Gladys Blackwood", "", ""},
};

const char* const kWholeDatabasePages[] = {"/issues", "/authors", "/feed.atom"};
constexpr const char* kTakesGzip = "Accept-Encoding: gzip\r\n";

class KeptPagesTest : public WebTest {
 protected:
  void SetUp() override {
    web::ServerSettings settings;
    settings.versions = versions;
    startServerOn(firstEntries(), settings);
  }
  // The answer to `path` made anew, of the database as it is now: without
  // the server's versions, each answer reads a version of its own.
  std::string madeAnew(const std::string& path) {
    web::ServerSettings settings;
    settings.openStorage = [path = dir.path().string()] {
      return std::make_unique<PosixStorage>(path);
    };
    const web::Reply reply = web::answerRoute(settings, web::routeOf(path), {path, ""}, false);
    EXPECT_EQ(reply.status, web::kOk) << path << ": " << reply.body;
    return reply.body;
  }
  // Each page as the running server answers it now, twice (made, then
  // kept), plainly and in gzip, against the page made anew.
  std::vector<std::string> expectKeptAsMadeAnew() {
    std::vector<std::string> pages;
    for (const std::string path : kWholeDatabasePages) {
      SCOPED_TRACE(path);
      const std::string anew = madeAnew(path);
      for (int time = 0; time < 2; ++time) {
        const HttpResponse plain = get(path);
        EXPECT_EQ(plain.status, 200);
        EXPECT_EQ(plain.body, anew) << "answer " << time;
        const HttpResponse coded = request(port, path, "GET", kTakesGzip);
        EXPECT_EQ(coded.status, 200);
        EXPECT_EQ(coded.header("content-encoding"), "gzip");
        EXPECT_EQ(coded.body, web::gzipped(anew)) << "answer " << time;
      }
      pages.push_back(anew);
    }
    return pages;
  }
  std::shared_ptr<web::DatabaseVersions> versions = std::make_shared<web::DatabaseVersions>();
};

TEST_F(KeptPagesTest, KeptPageIsThePageMadeAnewUntilTheDatabaseChanges) {
  const std::vector<std::string> first = expectKeptAsMadeAnew();
  EXPECT_EQ(versions->reads(), 1);

  // The combine's rename: the pages of the new version, none of the old.
  writeEntries(dir, "ZKRDB.NEW", kSecondEntries);
  std::filesystem::rename(dir.file("ZKRDB.NEW"), dir.file("ZKRDB.DAT"));
  const std::vector<std::string> second = expectKeptAsMadeAnew();
  EXPECT_EQ(versions->reads(), 2);
  for (size_t page = 0; page < second.size(); ++page) {
    EXPECT_NE(second[page], first[page]) << kWholeDatabasePages[page];
    EXPECT_EQ(second[page].find("Colonna"), std::string::npos) << kWholeDatabasePages[page];
  }
}

TEST_F(KeptPagesTest, LargeDatabaseKeptPageIsThePageMadeAnew) {
  // Many issues and authors, the year of the codes wrapping after 99.
  dir.write("ZKRDB.NEW", sample::indexBytesOfCount(7, 1950, kMaxEntries));
  std::filesystem::rename(dir.file("ZKRDB.NEW"), dir.file("ZKRDB.DAT"));
  expectKeptAsMadeAnew();
}

// A version on its own, its bytes those of `entries`.
std::shared_ptr<web::DatabaseVersion> versionOf(const std::vector<TestEntry>& entries) {
  return std::make_shared<web::DatabaseVersion>(FileIdentity{}, FieldLayout{}, entryBytes(entries));
}

TEST(KeptBodyTest, MadeOnceForAllWhoAskAtTheSameMomentEachSlotOnItsOwn) {
  const auto version = versionOf(firstEntries());
  constexpr int kAsking = 8;
  std::atomic<int> made{0};
  std::latch start(kAsking);
  std::vector<std::shared_ptr<const web::KeptBody>> got(kAsking);
  std::vector<std::thread> threads;
  for (int i = 0; i < kAsking; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      got[static_cast<size_t>(i)] = version->keptBody(0, [&] {
        ++made;
        return std::string(version->entry(0));
      });
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(made, 1);
  for (const auto& body : got) {
    ASSERT_EQ(body, got[0]);
    EXPECT_EQ(body->bytes(), version->entry(0));
  }
  // Another slot is another body; its gzip is made once too.
  const auto other = version->keptBody(1, [] { return std::string("other"); });
  EXPECT_EQ(other->bytes(), "other");
  int codings = 0;
  const auto code = [&](std::string_view bytes) {
    ++codings;
    return web::gzipped(bytes);
  };
  EXPECT_EQ(other->coded(code), web::gzipped("other"));
  EXPECT_EQ(other->coded(code), web::gzipped("other"));
  EXPECT_EQ(codings, 1);
  EXPECT_EQ(version->keptBody(0, [] { return std::string("not made"); }), got[0]);
}

TEST(KeptBodyTest, MakingThatFailsKeepsNothing) {
  const auto version = versionOf(firstEntries());
  EXPECT_THROW(version->keptBody(2, []() -> std::string { throw std::bad_alloc(); }),
               std::bad_alloc);
  EXPECT_EQ(version->keptBody(2, [] { return std::string("made"); })->bytes(), "made");
}

}  // namespace
}  // namespace zeph::test
