// The API's JSON held byte for byte against a reference: the answer as the
// program first made it, an nlohmann ordered_json object for each entry,
// dumped on one line.  The reference is kept here as the definition of the
// output: the order of the keys, the escaping of every character, the
// numbers, the line end.
#include "web/entry_json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.h"
#include "index/entry_text.h"
#include "index/index_record.h"
#include "sample_index.h"
#include "support/index_fixture.h"
#include "web/web_fixture.h"

namespace zeph::test {
namespace {

// ---------------------------------------------------------------------------
// The reference.

using ReferenceJson = nlohmann::ordered_json;

// Each entry is cut into its fields by the offset and width tables, and each field becomes a key
// of an object that keeps the order of insertion, so the keys follow kIndexFieldNames. No entries
// give an empty array.
std::string referenceBody(const web::Found& found, int64_t offset, int64_t limit) {
  ReferenceJson entries = ReferenceJson::array();
  for (const std::string& entry : found.entries) {
    ReferenceJson item = ReferenceJson::object();
    for (int f = 0; f < kIndexFieldCount; ++f) {
      const auto at = static_cast<size_t>(f);
      // The decoding to UTF-8 has to come before the dump: nlohmann throws on a string that is not
      // UTF-8, and a raw code page 437 byte such as 0x94 alone is not. An entry shorter than a
      // field's offset makes substr throw.
      item[std::string(kIndexFieldNames[at])] = cp437ToUtf8(entryFieldText(
          std::string_view(entry).substr(static_cast<size_t>(kIndexFieldOffsets[at]),
                                         static_cast<size_t>(kIndexFieldWidths[at]))));
    }
    entries.push_back(std::move(item));
  }
  // A list of pairs that each start with a string is taken as an object, not as an array. dump()
  // without an indent puts no line breaks between the parts, so the newline added here ends the
  // one line.
  return ReferenceJson{
             {"count", found.count}, {"offset", offset}, {"limit", limit}, {"entries", entries}}
             .dump() +
         "\n";
}

// ---------------------------------------------------------------------------

void expectAsReference(const web::Found& found, int64_t offset, int64_t limit,
                       const std::string& what) {
  const std::string got = web::foundAsJson(found, offset, limit);
  const std::string want = referenceBody(found, offset, limit);
  EXPECT_TRUE(got == want) << what << " " << firstDifference(got, want);
}

TEST(EntryJson, GeneratedDatabaseIsTheReferenceByteForByte) {
  web::Found found;
  found.entries = entriesOf(sample::indexBytesOfCount(7, 1950, kMaxEntries));
  ASSERT_EQ(found.entries.size(), static_cast<size_t>(kMaxEntries));
  found.count = kMaxEntries;
  expectAsReference(found, 0, kMaxEntries, "every entry");
  // The numbers at their ends: none found, the largest window and count.
  expectAsReference(web::Found{}, 0, 1, "none found");
  // Nineteen digits, and a negative number whose positive counterpart does not fit int64_t; both
  // are written out as they are, whatever window they describe.
  expectAsReference(web::Found{INT64_MAX, {}}, INT64_MAX, INT64_MIN, "the largest numbers");
}

// Every byte in every field, where the writer could treat it apart: first,
// last, alone, in a run of plain text.
TEST(EntryJson, EveryByteInEveryField) {
  web::Found found;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    for (int f = 0; f < kIndexFieldCount; ++f) {
      const size_t width = static_cast<size_t>(kIndexFieldWidths[static_cast<size_t>(f)]);
      // Each byte value gives four texts for a field, the last one putting the byte after a
      // backslash and a quote. std::string(n, c) takes a length, so the zero byte stays in the
      // text.
      for (const std::string& text : {std::string(1, c) + "ab", "ab" + std::string(1, c),
                                      std::string(width, c), "a \\ \" " + std::string(3, c)}) {
        std::string entry = TestEntry{"ZK-01/50", "A title", "An Author", "Line one", ""}.bytes();
        // Cut and then padded to exactly the field's width, so the replacement leaves the entry's
        // length and the offsets of the other fields as they were.
        entry.replace(static_cast<size_t>(kIndexFieldOffsets[static_cast<size_t>(f)]), width,
                      padTo(text.substr(0, width), width));
        found.entries.push_back(entry);
      }
    }
  }
  found.count = static_cast<int64_t>(found.entries.size());
  expectAsReference(found, 7, 1000, "every byte");
}

// The reference itself goes through entryFieldText and cp437ToUtf8, so a wrong character from them
// could stand on both sides of the comparison. Here the expected object is spelled out: 0x94, for
// one, must come out as the bytes C3 B6.
TEST(EntryJson, HandMadeEdgeEntries) {
  struct Case {
    const char* what;
    TestEntry entry;
    const char* object;
  };
  const Case cases[] = {
      {"quotes and backslashes escaped, slashes not",
       {"ZK", "\"Big\" \\ One", "a/b", "", " lead"},
       R"({"issue_code":"ZK","title":"\"Big\" \\ One","author":"a/b","line1":"","line2":" lead"})"},
      {"control bytes are their code page 437 glyphs",
       {"\t", "\n\r", "\x01", "\x1f", "\x7f"},
       "{\"issue_code\":\"\xe2\x97\x8b\",\"title\":\"\xe2\x97\x99\xe2\x99\xaa\",\"author\":"
       "\"\xe2\x98\xba\",\"line1\":\"\xe2\x96\xbc\",\"line2\":\"\xe2\x8c\x82\"}"},
      {"letters and lines beyond ASCII as UTF-8, not escaped",
       {"\x81", "M\x94ller", "\xc9\xcd\xbb", "\xe0\xe1", "\xff"},
       "{\"issue_code\":\"\xc3\xbc\",\"title\":\"M\xc3\xb6ller\",\"author\":"
       "\"\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\",\"line1\":\"\xce\xb1\xc3\x9f\",\"line2\":"
       "\"\xc2\xa0\"}"},
  };
  for (const Case& c : cases) {
    const web::Found found{1, {c.entry.bytes()}};
    expectAsReference(found, 0, 100, c.what);
    EXPECT_EQ(web::foundAsJson(found, 0, 100),
              std::string(R"({"count":1,"offset":0,"limit":100,"entries":[)") + c.object + "]}\n")
        << c.what;
  }
}

// The answer of /api/search as sent: windows of the generated database,
// which "ZK" finds whole.
class EntryJsonServerTest : public WebTest {};

TEST_F(EntryJsonServerTest, ApiAnswersAreTheReferenceByteForByte) {
  const std::vector<std::string> entries =
      entriesOf(sample::indexBytesOfCount(7, 1950, kMaxEntries));
  dir.write("ZKRDB.DAT", sample::indexBytesOfCount(7, 1950, kMaxEntries));
  startServer();
  struct Window {
    int64_t offset, limit;
  };
  // The third window asks for 1000 entries where 10 are left and gets those 10; the last one
  // starts at the end and gets none, still with status 200 and the full count.
  for (const Window w : {Window{0, 100}, Window{12345, 1000}, Window{kMaxEntries - 10, 1000},
                         Window{kMaxEntries, 1}}) {
    const std::string target =
        "/api/search?q=zk&offset=" + std::to_string(w.offset) + "&limit=" + std::to_string(w.limit);
    const HttpResponse response = get(target);
    ASSERT_EQ(response.status, 200) << target;
    EXPECT_EQ(response.header("content-type"), "application/json") << target;
    web::Found found;
    // The count is that of the whole result, and the limit in the body is the one asked for, even
    // where the window holds fewer entries.
    found.count = kMaxEntries;
    const auto from = static_cast<size_t>(w.offset);
    const size_t to = std::min(entries.size(), from + static_cast<size_t>(w.limit));
    found.entries.assign(entries.begin() + static_cast<ptrdiff_t>(from),
                         entries.begin() + static_cast<ptrdiff_t>(to));
    const std::string want = referenceBody(found, w.offset, w.limit);
    EXPECT_TRUE(response.body == want) << target << " " << firstDifference(response.body, want);
  }
}

}  // namespace
}  // namespace zeph::test
