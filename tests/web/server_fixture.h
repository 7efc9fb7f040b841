// The server of the web tests on a few entries of its own: the entries, the
// fixture that starts it as it is set by default, with its API's answers
// read as JSON, and the one that starts it with few threads and a short
// idle time, for the clients that never finish.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/index_fixture.h"
#include "web/server.h"
#include "web/web_fixture.h"

namespace zeph::test {

inline const std::vector<TestEntry> kEntries = {
    {"86JanZK", "Colorado in the Basement", "Gladys Blackwood", "A club layout in HO, two yards.",
     "Layout facts on page 82."},
    {"86FebZK", "Signals for Beginners", "Ann Colonna", "Wiring the first block.", ""},
    {"86MarZK", "<script>alert(1)</script>", "\"Quoted\" & 'Single'", "Markup <b>bold</b>",
     "a & b"},
    {"86AprZK", "Z\x81rich Tramways", "Hans M\x81ller", "Trams of the city, colour plates.",
     "  Led by blanks"},
    {"86MayZK", "Coal Towers", "Lou Colombo", "Build a coaling tower.", ""},
};

class WebServerTest : public WebTest {
 protected:
  void SetUp() override { startServerOn(kEntries); }
  nlohmann::json api(const std::string& query) {
    const HttpResponse response = get("/api/search?" + query);
    EXPECT_EQ(response.status, 200) << query << ": " << response.body;
    return nlohmann::json::parse(response.body);
  }
};

class WebLimitsTest : public WebTest {
 protected:
  void SetUp() override {
    web::ServerSettings settings;
    settings.threads = 4;  // far fewer than the idle clients
    settings.idleTimeout = std::chrono::seconds(1);
    startServerOn(kEntries, std::move(settings));
  }
};

}  // namespace zeph::test
