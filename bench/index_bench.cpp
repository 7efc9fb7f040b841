// The search as `zephsearch serve` answers it, in process, on a database of
// 32,767 entries, against SQLite's FTS5 with a trigram tokenizer over the
// same entries, queried through its C API in the same process:
//
//   (a) a string found nowhere    target: at most 20 us, and at most 0.7x FTS5
//   (b) "colo" (4,331 entries)    target: at most 0.7x FTS5
//
// The answer is what a request does once its head is read: the database
// opened and its identity read on the descriptor, the version the server
// keeps taken (its index built), the entries found counted and the first
// 100 of them copied.  FTS5 steps through every row that matches, the
// table and the statement made beforehand.  The lookup alone (the index
// and the match test, nothing opened) and the scan of every entry without
// the index are shown beside them, and the time the index takes to build.  Repeated and interleaved
// as bench/search_bench.cpp; the ratios take the fastest repetition of each.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "base/text.h"
#include "bench_support.h"
#include "files/storage.h"
#include "index/entry_index.h"
#include "index/index_record.h"
#include "sample_index.h"
#include "support/temp_dir.h"
#include "web/database.h"

namespace {

using zeph::test::TempDir;

constexpr int kEntries = zeph::kMaxEntries;
// The database `zeph_make_sample --entries 32767` writes, which
// bench/web_bench.sh serves: the sample's seed and first year.
constexpr uint64_t kSeed = 1;
constexpr int kFirstYear = 1986;
constexpr int kRepetitions = 5;
constexpr const char* kNowhere = "qxzqxz";
constexpr const char* kColo = "colo";
constexpr int64_t kWindow = 100;  // the entries of the first page of an answer

struct Sqlite {
  explicit Sqlite(const std::string& entries) {
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
    run("CREATE VIRTUAL TABLE entries USING fts5(issue_code, title, author, line1, line2,"
        " tokenize='trigram')");
    run("BEGIN");
    sqlite3_stmt* insert = prepare("INSERT INTO entries VALUES (?1, ?2, ?3, ?4, ?5)");
    const zeph::FieldLayout fields = zeph::indexFieldLayout();
    for (size_t e = 0; e < entries.size() / zeph::kIndexRecordLength; ++e) {
      std::vector<std::string> texts;
      for (int f = 0; f < zeph::kIndexFieldCount; ++f)
        texts.push_back(zeph::cp437ToUtf8(zeph::trimTrailingBlanks(std::string_view(entries).substr(
            e * zeph::kIndexRecordLength + static_cast<size_t>(fields.offset(f)),
            static_cast<size_t>(fields.width(f))))));
      for (int f = 0; f < zeph::kIndexFieldCount; ++f)
        sqlite3_bind_text(insert, f + 1, texts[static_cast<size_t>(f)].c_str(), -1,
                          SQLITE_TRANSIENT);
      if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    run("COMMIT");
    select = prepare("SELECT rowid FROM entries WHERE entries MATCH ?1");
  }
  ~Sqlite() {
    sqlite3_finalize(select);
    sqlite3_close(db);
  }
  void run(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db));
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db));
    return statement;
  }
  // The rows that hold `phrase` (a string in double quotes: one phrase).
  int64_t count(const std::string& phrase) {
    sqlite3_bind_text(select, 1, phrase.c_str(), -1, SQLITE_TRANSIENT);
    int64_t rows = 0;
    int64_t sum = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      sum += sqlite3_column_int64(select, 0);
      ++rows;
    }
    sqlite3_reset(select);
    benchmark::DoNotOptimize(sum);
    return rows;
  }
  sqlite3* db = nullptr;
  sqlite3_stmt* select = nullptr;
};

struct Database {
  Database()
      : entries(zeph::sample::indexBytesOfCount(kSeed, kFirstYear, kEntries)), sqlite(entries) {
    dir.write("ZKRDB.DAT", entries);
    index = zeph::EntryIndex::build(entries, zeph::indexFieldLayout());
    // The version kept, with its index, as a running server has it.
    zeph::web::OpenDatabase first(open(), &versions);
    versions.settle();
  }
  std::unique_ptr<zeph::Storage> open() const {
    return std::make_unique<zeph::PosixStorage>(dir.path().string());
  }
  std::string entries;
  Sqlite sqlite;
  TempDir dir;
  std::optional<zeph::EntryIndex> index;
  zeph::web::DatabaseVersions versions;
};

Database& database() {
  static Database db;
  return db;
}

void answer(benchmark::State& state, const char* string) {
  Database& db = database();
  int64_t found = 0;
  for (auto _ : state) {
    zeph::web::OpenDatabase opened(db.open(), &db.versions);
    found = opened.search({string, ""}, 0, kWindow).count;
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
}

void lookup(benchmark::State& state, const char* string, bool indexed) {
  Database& db = database();
  const zeph::FieldLayout fields = zeph::indexFieldLayout();
  size_t found = 0;
  for (auto _ : state) {
    found = zeph::findEntries(db.entries, fields, zeph::SearchMode::Single, string, "",
                              indexed ? &*db.index : nullptr)
                .size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
}

void fts(benchmark::State& state, const char* string) {
  Database& db = database();
  const std::string phrase = std::string("\"") + string + "\"";
  int64_t found = 0;
  for (auto _ : state) found = db.sqlite.count(phrase);
  state.counters["found"] = static_cast<double>(found);
}

void indexBuild(benchmark::State& state) {
  Database& db = database();
  for (auto _ : state)
    benchmark::DoNotOptimize(zeph::EntryIndex::build(db.entries, zeph::indexFieldLayout()));
}

void measured(benchmark::internal::Benchmark* b) {
  zeph::bench::repeatedFastest(b, kRepetitions)->Unit(benchmark::kMicrosecond);
}

// Each way of searching for each string, named after both: answerNowhere,
// ftsColo...
void registerAll() {
  for (const auto& [name, string] : {std::pair{"Nowhere", kNowhere}, std::pair{"Colo", kColo}}) {
    const std::string of(name);
    measured(benchmark::RegisterBenchmark(("answer" + of).c_str(), answer, string));
    measured(benchmark::RegisterBenchmark(("lookup" + of).c_str(), lookup, string, true));
    measured(benchmark::RegisterBenchmark(("scan" + of).c_str(), lookup, string, false));
    measured(benchmark::RegisterBenchmark(("fts" + of).c_str(), fts, string));
  }
  measured(benchmark::RegisterBenchmark("indexBuild", indexBuild));
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  auto s = zeph::bench::runInterleaved(argc, argv);
  constexpr double kMicroseconds = 1e6;
  std::printf("\nIndex search of %d entries, in process, against SQLite FTS5 (trigram):\n",
              kEntries);
  // A target of 0: the ratio is shown, with no target to meet.
  auto ratio = [&](const char* run, const char* peer, double target) {
    if (!s.count(run) || !s.count(peer) || s[peer] <= 0) return;
    const double r = s[run] / s[peer];
    std::printf("%-14s %8.1f us = %5.2fx %-11s", run, s[run] * kMicroseconds, r, peer);
    if (target > 0) std::printf(" (target at most %.1fx) %s", target, r <= target ? "ok" : "OVER");
    std::printf("\n");
  };
  auto atMost = [&](const char* run, double targetMicroseconds) {
    if (!s.count(run)) return;
    const double us = s[run] * kMicroseconds;
    std::printf("%-14s %8.1f us                   (target at most %.0f us) %s\n", run, us,
                targetMicroseconds, us <= targetMicroseconds ? "ok" : "OVER");
  };
  atMost("answerNowhere", 20);
  ratio("answerNowhere", "ftsNowhere", 0.7);
  ratio("answerColo", "ftsColo", 0.7);
  ratio("lookupNowhere", "ftsNowhere", 0);
  ratio("lookupColo", "ftsColo", 0);
  ratio("scanNowhere", "ftsNowhere", 0);
  ratio("scanColo", "ftsColo", 0);
  Database& db = database();
  const size_t colo = zeph::findEntries(db.entries, zeph::indexFieldLayout(),
                                        zeph::SearchMode::Single, kColo, "", &*db.index)
                          .size();
  constexpr double kMegabyte = 1024.0 * 1024.0;
  std::printf("\"%s\": %zu entries (FTS5 %lld); the index %.1f MB beside %.1f MB of entries\n",
              kColo, colo,
              static_cast<long long>(db.sqlite.count(std::string("\"") + kColo + "\"")),
              static_cast<double>(db.index->bytes()) / kMegabyte,
              static_cast<double>(db.entries.size()) / kMegabyte);
  if (s.count("indexBuild")) std::printf("The index built in %.1f ms\n", s["indexBuild"] * 1e3);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("Peak memory of the whole run: %.1f MB\n",
              static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}
