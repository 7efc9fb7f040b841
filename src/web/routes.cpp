#include "web/routes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "index/entry_output.h"
#include "index/index_record.h"
#include "web/database.h"
#include "web/entry_json.h"
#include "web/page.h"
#include "web/query.h"
#include "web/reader_routes.h"

namespace zeph::web {
namespace {

// The API's window of entries.
constexpr int64_t kDefaultLimit = 100;
constexpr int64_t kLargestLimit = 1000;

// The strings of a search, or the refusal of a bad one (none: they are
// good).
std::optional<Reply> readStrings(Route route, const Parameters& parameters, SearchStrings& strings,
                                 std::string& q, std::string& q2) {
  q = parameter(parameters, "q").value_or("");
  q2 = parameter(parameters, "q2").value_or("");
  const SearchString first = readSearchString(q, "q");
  if (!first.problem.empty()) return refusal(route, kBadRequest, first.problem, q, q2);
  const SearchString second = readSearchString(q2, "q2");
  if (!second.problem.empty()) return refusal(route, kBadRequest, second.problem, q, q2);
  strings.first = first.cp437;
  strings.second = second.cp437;
  return std::nullopt;
}

// The answer of one search route.  A database that cannot be searched
// (DatabaseUnavailable) ends the answer: answer() makes it the refusal.
class Answering {
 public:
  Answering(const ServerSettings& settings, Route route, const Parameters& parameters, bool head)
      : settings_(settings), route_(route), parameters_(parameters), head_(head) {}

  Reply answer() {
    try {
      switch (route_) {
        case Route::Page:
          return page();
        case Route::Api:
          return api();
        case Route::Csv:
          return csv();
        default:
          return {};
      }
    } catch (const DatabaseUnavailable& e) {
      return refusal(route_, e.status(), e.what(), q_, q2_);
    }
  }

 private:
  std::unique_ptr<OpenDatabase> open() {
    std::unique_ptr<OpenDatabase> database = openDatabase(settings_);
    version_ = database->identity();
    return database;
  }

  // The strings of the API and the CSV, which search for something or
  // refuse: no first string is a refusal too.
  std::optional<Reply> readGivenStrings(SearchStrings& strings, std::string& q, std::string& q2) {
    if (auto refused = readStrings(route_, parameters_, strings, q, q2)) return refused;
    if (strings.first.empty()) return refusal(route_, kBadRequest, "give a search string: q");
    return std::nullopt;
  }

  Reply page() {
    PageView view;
    SearchStrings strings;
    if (auto refused = readStrings(route_, parameters_, strings, view.q, view.q2))
      return std::move(*refused);
    if (auto refused = readNumberParameter(route_, parameters_, "page", 1, kLastPage, 1, view.page,
                                           view.q, view.q2))
      return std::move(*refused);
    if (!strings.first.empty()) {
      // The refusal of an unavailable database keeps the strings in its form.
      q_ = view.q;
      q2_ = view.q2;
      const Found found =
          open()->search(strings, (view.page - 1) * kEntriesPerPage, kEntriesPerPage);
      view.searched = true;
      view.first = strings.first;
      view.second = strings.second;
      view.count = found.count;
      view.entries = found.entries;
    }
    Reply reply;
    reply.body = searchPage(view);
    reply.version = version_;
    return reply;
  }

  Reply api() {
    SearchStrings strings;
    std::string q, q2;
    if (auto refused = readGivenStrings(strings, q, q2)) return std::move(*refused);
    int64_t offset = 0;
    int64_t limit = 0;
    if (auto refused =
            readNumberParameter(route_, parameters_, "offset", 0, kMaxEntries, 0, offset, q, q2))
      return std::move(*refused);
    if (auto refused = readNumberParameter(route_, parameters_, "limit", 1, kLargestLimit,
                                           kDefaultLimit, limit, q, q2))
      return std::move(*refused);
    const Found found = open()->search(strings, offset, limit);
    Reply reply;
    reply.type = kJson;
    reply.body = foundAsJson(found, offset, limit);
    reply.version = version_;
    return reply;
  }

  Reply csv() {
    SearchStrings strings;
    std::string q, q2;
    if (auto refused = readGivenStrings(strings, q, q2)) return std::move(*refused);
    Reply reply;
    reply.type = kCsv;
    reply.stream = std::make_unique<CsvStream>(open(), strings);
    reply.version = version_;
    // The library ends a streamed answer to HEAD with the last chunk of a
    // chunked body all the same, which a client that keeps the connection
    // reads as the start of the next answer: the head of HEAD tells the
    // length instead, and no byte follows it.  The CSV is made to count
    // its bytes, a run of rows at a time, and none of it is kept.
    if (head_) {
      reply.bodyLength = reply.stream->length();
      reply.stream.reset();
    }
    return reply;
  }

  const ServerSettings& settings_;
  Route route_;
  const Parameters& parameters_;
  bool head_;
  // The search page's strings once it searches: its refusal shows them.
  std::string q_, q2_;
  // The version of the database the answer is made from, once opened.
  std::optional<FileIdentity> version_;
};

}  // namespace

std::optional<Reply> readNumberParameter(Route route, const Parameters& parameters,
                                         std::string_view name, int64_t lowest, int64_t highest,
                                         int64_t fallback, int64_t& value, std::string_view q,
                                         std::string_view q2) {
  const std::optional<std::string> text = parameter(parameters, name);
  if (!text) {
    value = fallback;
    return std::nullopt;
  }
  const std::optional<int64_t> number = readNumber(*text, lowest, highest);
  if (!number)
    return refusal(route, kBadRequest,
                   std::string(name) + " must be a whole number from " + std::to_string(lowest) +
                       " to " + std::to_string(highest),
                   q, q2);
  value = *number;
  return std::nullopt;
}

std::unique_ptr<OpenDatabase> openDatabase(const ServerSettings& settings) {
  return std::make_unique<OpenDatabase>(settings.openStorage(), settings.versions.get());
}

Reply answerRoute(const ServerSettings& settings, Route route, const TargetParts& target,
                  bool head) {
  const std::optional<Parameters> parameters = decodeQuery(target.query);
  if (!parameters) return refusal(route, kBadRequest, std::string("the query") + kBadPercent);
  if (route == Route::Page || route == Route::Api || route == Route::Csv)
    return Answering(settings, route, *parameters, head).answer();
  return answerReaderRoute(settings, route, target.path, *parameters);
}

Reply styleSheetReply() {
  Reply reply;
  reply.type = kCss;
  reply.body = kStyleSheet;
  return reply;
}

Answer answerSearchRoute(const ServerSettings& settings, std::string_view path,
                         std::string_view query, bool head) {
  const Route route = routeOf(path);
  Reply reply = route == Route::Style || route == Route::Other
                    ? refusal(route, kNotFound, kNothingHere)
                    : answerRoute(settings, route, {path, query}, head);
  Answer answer;
  answer.status = reply.status;
  answer.type = reply.type;
  if (head) answer.length = reply.bodyLength.value_or(reply.body.size());
  answer.body = head ? std::string() : std::move(reply.body);
  if (reply.stream) {
    std::vector<char> block(kCsvBlock);
    try {
      for (size_t n; (n = reply.stream->read(block.data(), block.size())) != 0;)
        answer.body.append(block.data(), n);
    } catch (const DatabaseUnavailable&) {
      answer.whole = false;
    }
  }
  return answer;
}

}  // namespace zeph::web
