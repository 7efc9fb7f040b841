// zeph_sqlite_peer DIRECTORY THREADS: the peer of bench/web_bench.sh, what a
// user might put up instead of `zephsearch serve`.  The entries of
// DIRECTORY/ZKRDB.DAT are copied into an SQLite database
// (DIRECTORY/peer.sqlite) with an FTS5 trigram table, and a pool of THREADS
// threads answers GET /api/search?q=STRING with one query through the C API
// per request: {"count": N, "entries": [the first 100]}, as the API of
// `serve`.  Strings under three characters find nothing (the trigram index
// cannot look for them).  Listens on a free port of 127.0.0.1, prints
// "listening on http://127.0.0.1:PORT/" once it does, ends on SIGTERM.
#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

#include "files/record_file.h"
#include "files/storage.h"
#include "index/entry_text.h"
#include "index/index_record.h"

namespace {

constexpr int kLimit = 100;
std::string database;  // the SQLite file, read by every thread

void check(int status, sqlite3* db) {
  if (status != SQLITE_OK && status != SQLITE_DONE && status != SQLITE_ROW)
    throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
}

void copyEntries(const std::string& directory) {
  zeph::PosixStorage storage(directory);
  zeph::RecordFile file(storage);
  const zeph::FieldLayout fields = zeph::openIndexFileToRead(file, zeph::kDatabaseName);
  std::remove(database.c_str());
  sqlite3* db = nullptr;
  check(sqlite3_open(database.c_str(), &db), db);
  std::string create = "CREATE VIRTUAL TABLE entry USING fts5(";
  for (std::string_view name : zeph::kIndexFieldNames) create += std::string(name) + ", ";
  check(
      sqlite3_exec(db, (create + "tokenize='trigram'); BEGIN").c_str(), nullptr, nullptr, nullptr),
      db);
  sqlite3_stmt* insert = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO entry VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr),
        db);
  const int64_t entries = file.recordCount();
  for (int n = 1; n <= entries; ++n) {
    file.get(n);
    for (int f = 0; f < zeph::kIndexFieldCount; ++f) {
      std::string text;
      zeph::appendEntryFieldAsUtf8(text, file.fieldView(fields, f));
      sqlite3_bind_text(insert, f + 1, text.c_str(), -1, SQLITE_TRANSIENT);
    }
    check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  sqlite3_close(db);
}

// The count and the first entries of a string, by one query on this
// thread's own connection.
std::string search(const std::string& q) {
  thread_local sqlite3* db = nullptr;
  thread_local sqlite3_stmt* query = nullptr;
  if (!db) {
    check(
        sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr),
        db);
    const std::string sql =
        "SELECT count(*) OVER (), * FROM entry WHERE entry MATCH ?"
        " ORDER BY rowid LIMIT " +
        std::to_string(kLimit);
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr), db);
  }
  std::string phrase = "\"";  // the string as one FTS5 phrase, its quotes doubled
  for (char c : q) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
  sqlite3_bind_text(query, 1, (phrase + "\"").c_str(), -1, SQLITE_TRANSIENT);
  nlohmann::json answer{{"count", 0}, {"entries", nlohmann::json::array()}};
  int status = SQLITE_OK;
  while ((status = sqlite3_step(query)) == SQLITE_ROW) {
    answer["count"] = sqlite3_column_int64(query, 0);
    nlohmann::json entry = nlohmann::json::object();
    for (int f = 0; f < zeph::kIndexFieldCount; ++f)
      entry[std::string(zeph::kIndexFieldNames[static_cast<size_t>(f)])] =
          reinterpret_cast<const char*>(sqlite3_column_text(query, f + 1));
    answer["entries"].push_back(std::move(entry));
  }
  sqlite3_reset(query);
  check(status, db);
  return answer.dump() + "\n";
}

MHD_Result answer(void*, MHD_Connection* connection, const char* url, const char*, const char*,
                  const char*, size_t*, void**) {
  const char* q = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "q");
  unsigned status = std::string(url) == "/api/search" && q ? MHD_HTTP_OK : MHD_HTTP_NOT_FOUND;
  std::string body = "{\"error\": \"not found\"}\n";
  try {
    if (status == MHD_HTTP_OK) body = search(q);
  } catch (const std::exception& e) {
    status = MHD_HTTP_INTERNAL_SERVER_ERROR;
    body = nlohmann::json{{"error", e.what()}}.dump() + "\n";
  }
  MHD_Response* response = MHD_create_response_from_buffer(
      body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
  MHD_add_response_header(response, "Content-Type", "application/json");
  const MHD_Result queued = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return queued;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: zeph_sqlite_peer DIRECTORY THREADS\n";
    return 2;
  }
  database = std::string(argv[1]) + "/peer.sqlite";
  copyEntries(argv[1]);
  // SIGTERM waited for below, blocked in every thread the pool starts.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  MHD_Daemon* daemon = MHD_start_daemon(MHD_USE_AUTO | MHD_USE_INTERNAL_POLLING_THREAD, 0, nullptr,
                                        nullptr, answer, nullptr, MHD_OPTION_THREAD_POOL_SIZE,
                                        static_cast<unsigned>(std::stoi(argv[2])),
                                        MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_END);
  if (!daemon) {
    std::cerr << "zeph_sqlite_peer: cannot listen\n";
    return 1;
  }
  const int port = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT)->port;
  std::cout << "listening on http://127.0.0.1:" << port << "/" << std::endl;
  int signal = 0;
  sigwait(&ending, &signal);
  MHD_stop_daemon(daemon);
  return 0;
}
