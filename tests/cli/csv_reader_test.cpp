// The CSV reader: records with the lines they start on, the same however
// the input is cut into pieces, and what a record's handler throws.
#include "cli/csv_reader.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zeph::cli {
namespace {

using Records = std::vector<std::pair<int64_t, std::vector<std::string>>>;

// The records of `input` fed in pieces of `piece` bytes (0: all at once),
// and the fault it ends with.
std::pair<Records, CsvReader::Fault> read(std::string_view input, size_t piece = 0) {
  Records records;
  CsvReader reader([&](CsvRecord& r) { records.emplace_back(r.line, r.fields); });
  bool good = true;
  if (piece == 0) piece = input.size() + 1;
  for (size_t at = 0; good && at < input.size(); at += piece)
    good = reader.feed(input.substr(at, piece));
  if (good) reader.finish();
  return {records, reader.fault()};
}

TEST(CsvReaderTest, RecordsAndTheirLinesWhateverThePieces) {
  struct Case {
    const char* name;
    std::string input;
    Records records;
  };
  const Case cases[] = {
      {"line ends of both kinds, blank lines, no end after the last",
       "a,b\r\n\r\n\nc, d \nlast,",
       {{1, {"a", "b"}}, {4, {"c", " d "}}, {5, {"last", ""}}}},
      {"CR alone ends a line too, CR LF only one",
       "a\rb\r\rc\r\n\nd\r\"e\rf\"\rg",
       {{1, {"a"}}, {2, {"b"}}, {4, {"c"}}, {6, {"d"}}, {7, {"e\rf"}}, {9, {"g"}}}},
      {"quoted fields over lines",
       "\"x\r\ny\",\"\"\"q\"\"\"\r\nz\r\n",
       {{1, {"x\r\ny", "\"q\""}}, {3, {"z"}}}},
      {"a byte order mark at the start only",
       "\xEF\xBB\xBFh\n\xEF\xBB\xBFi\n",
       {{1, {"h"}}, {2, {"\xEF\xBB\xBFi"}}}},
      {"a short input that starts like a byte order mark", "\xEF\xBB", {{1, {"\xEF\xBB"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(c.input), std::pair(c.records, CsvReader::Fault::None));
    for (size_t piece = 1; piece <= 3; ++piece)
      EXPECT_EQ(read(c.input, piece), std::pair(c.records, CsvReader::Fault::None)) << piece;
  }
}

TEST(CsvReaderTest, FaultsStopTheReading) {
  for (size_t piece : {size_t{0}, size_t{1}}) {
    EXPECT_EQ(read("a\nb\"c\nd\n", piece),
              std::pair(Records{{1, {"a"}}}, CsvReader::Fault::BadQuote));
    EXPECT_EQ(read("a\n\"open\nstill\n", piece),
              std::pair(Records{{1, {"a"}}}, CsvReader::Fault::Unterminated));
  }
}

// A record longer than the limit is a fault as soon as that much of it has
// come, wherever the line ends are; the bytes of its line end count.
TEST(CsvReaderTest, ARecordPastTheLimitIsRefusedAtOnce) {
  for (const std::string& blank : {std::string(), std::string("\r")}) {
    Records records;
    CsvReader reader([&](CsvRecord& r) { records.emplace_back(r.line, r.fields); }, 6);
    EXPECT_TRUE(reader.feed("\n12,45\r\n" + blank + "12345"));
    EXPECT_FALSE(reader.feed(std::string(100000, 'x')));
    EXPECT_EQ(reader.fault(), CsvReader::Fault::TooLong);
    EXPECT_EQ(reader.faultLine(), blank.empty() ? 3 : 4);
    EXPECT_EQ(records, (Records{{2, {"12", "45"}}}));
  }
}

// libcsv is C: an exception must not unwind through it, yet still reach the
// caller.
TEST(CsvReaderTest, WhatTheHandlerThrowsComesOutOfFeed) {
  int seen = 0;
  CsvReader reader([&](CsvRecord&) {
    if (++seen == 2) throw std::runtime_error("second");
  });
  EXPECT_THROW(reader.feed("a\nb\nc\n"), std::runtime_error);
  EXPECT_EQ(seen, 2);
}

// A handler that has had enough stops the reading at its record: nothing
// after it is read, not even a fault further on in the same piece.
TEST(CsvReaderTest, AStopInTheHandlerEndsTheReadingWithoutAFault) {
  std::vector<std::string> seen;
  CsvReader* self = nullptr;
  CsvReader reader([&](CsvRecord& r) {
    seen.push_back(r.fields[0]);
    if (seen.size() == 2) self->stop();
  });
  self = &reader;
  EXPECT_FALSE(reader.feed("a\r\nb\r\nc\r\nd\"e\n"));
  EXPECT_TRUE(reader.stopped());
  EXPECT_EQ(reader.fault(), CsvReader::Fault::None);
  EXPECT_FALSE(reader.feed("f\n"));
  EXPECT_FALSE(reader.finish());
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace zeph::cli
