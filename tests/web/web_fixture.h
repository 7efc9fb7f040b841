// A running web front end on a data directory of its own, for the tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "files/storage.h"
#include "support/index_fixture.h"
#include "support/temp_dir.h"
#include "web/http_client.h"
#include "web/server.h"

namespace zeph::test {

// The headers every answer carries.
inline void expectSafetyHeaders(const HttpResponse& response, const std::string& what) {
  EXPECT_EQ(response.header("x-content-type-options"), "nosniff") << what;
  EXPECT_EQ(response.header("referrer-policy"), "no-referrer") << what;
  const std::string policy = response.header("content-security-policy");
  EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << what << ": " << policy;
  EXPECT_EQ(policy.find("script-src"), std::string::npos) << what << ": " << policy;
  EXPECT_EQ(policy.find("unsafe"), std::string::npos) << what << ": " << policy;
  EXPECT_EQ(policy.find('*'), std::string::npos) << what << ": " << policy;
}

class WebTest : public ::testing::Test {
 protected:
  // Starts the server on a free port of 127.0.0.1 with `settings` (their
  // storage made here: the test's directory).
  void startServer(web::ServerSettings settings = {}) {
    UniqueFd listener = web::openListener({"127.0.0.1", 0, false});
    ASSERT_TRUE(listener.valid());
    const std::string url = web::urlOf(listener);
    port = static_cast<uint16_t>(std::stoi(url.substr(url.rfind(':') + 1)));
    settings.openStorage = [path = dir.path().string()] {
      return std::make_unique<PosixStorage>(path);
    };
    server = std::make_unique<web::Server>(std::move(listener), std::move(settings));
    server->start();
  }
  // Writes `entries` as the database, then starts the server.
  void startServerOn(const std::vector<TestEntry>& entries, web::ServerSettings settings = {}) {
    writeEntries(dir, "ZKRDB.DAT", entries);
    startServer(std::move(settings));
  }
  void TearDown() override {
    if (server) server->stop();
  }

  HttpResponse get(const std::string& target) { return request(port, target); }

  TempDir dir;
  PosixStorage storage{dir.path().string()};
  std::unique_ptr<web::Server> server;
  uint16_t port = 0;
};

}  // namespace zeph::test
