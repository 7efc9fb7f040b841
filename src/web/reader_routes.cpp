#include "web/reader_routes.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "index/entry_keys.h"
#include "index/entry_text.h"
#include "web/database.h"
#include "web/page.h"
#include "web/reader_pages.h"
#include "web/routes.h"

namespace zeph::web {
namespace {

// The last page that can hold an entry.
constexpr int64_t kLastPage = (kMaxEntries + kEntriesPerPage - 1) / kEntriesPerPage;

// The issue codes of the entries in turn, each read once for a run of
// entries whose code field holds the same bytes: the entries of one issue
// stand together.
class CodeRuns {
 public:
  // Whether `entry` starts a new run; code() is then its issue code.
  bool next(std::string_view entry) {
    const std::string_view field = issueCodeField(entry);
    if (started_ && field == field_) return false;
    field_.assign(field);
    code_ = entryFieldText(field_);
    started_ = true;
    return true;
  }
  std::string_view code() const { return code_; }

 private:
  std::string field_;
  std::string_view code_;  // in field_
  bool started_ = false;
};

Reply made(std::string body, const OpenDatabase& database, int status = kOk) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.version = database.identity();
  return reply;
}

// The way back to the server's root from `path`: "../" for each folder
// below it.
std::string rootOf(std::string_view path) {
  std::string root;
  for (size_t slashes = std::count(path.begin(), path.end(), '/'); slashes > 1; --slashes)
    root += "../";
  return root;
}

Reply issue(const ServerSettings& settings, std::string_view path) {
  const std::string root = rootOf(path);
  const std::optional<std::string> decoded = decodeQueryValue(path.substr(kIssuePath.size()));
  if (!decoded)
    return refusal(Route::Issue, kBadRequest, std::string("the issue code") + kBadPercent);
  const SearchString code = readDataText(*decoded, "the issue code");
  if (!code.problem.empty()) return refusal(Route::Issue, kBadRequest, code.problem);
  const std::unique_ptr<OpenDatabase> database = openDatabase(settings);
  IssueView view;
  view.code = code.cp437;
  view.root = root;
  // The last other code before the issue's first entry, and the first one
  // after its last entry.
  std::string before;
  bool after = false;
  bool inIssue = false;
  CodeRuns runs;
  database->forEachEntry([&](std::string_view entry) {
    if (runs.next(entry)) {
      const std::string_view other = runs.code();
      inIssue = !other.empty() && other == view.code;
      if (inIssue) {
        if (view.entries.empty() && !before.empty()) view.previous = before;
        view.next.reset();
        after = true;
      } else if (!other.empty()) {
        if (after && !view.next) view.next = std::string(other);
        if (view.entries.empty()) before = other;
      }
    }
    if (inIssue) view.entries.emplace_back(entry);
  });
  if (view.entries.empty())
    return made(unknownPage("No such issue",
                            "No entry of the index is in an issue " + *decoded + ".", root),
                *database, kNotFound);
  return made(issuePage(view), *database);
}

Reply author(const ServerSettings& settings, const Parameters& parameters) {
  const std::optional<std::string> name = parameter(parameters, "name");
  if (!name) return refusal(Route::Author, kBadRequest, "give an author's name: name");
  const SearchString asked = readDataText(*name, "the author's name");
  if (!asked.problem.empty()) return refusal(Route::Author, kBadRequest, asked.problem);
  AuthorView view;
  if (const std::optional<std::string> page = parameter(parameters, "page")) {
    const std::optional<int64_t> number = readNumber(*page, 1, kLastPage);
    if (!number)
      return refusal(Route::Author, kBadRequest,
                     "page must be a whole number from 1 to " + std::to_string(kLastPage));
    view.page = *number;
  }
  const std::string key = authorKey(asked.cp437);
  const std::unique_ptr<OpenDatabase> database = openDatabase(settings);
  const int64_t first = (view.page - 1) * kEntriesPerPage;
  database->forEachEntry([&](std::string_view entry) {
    if (key.empty() || !isByAuthor(entry, key)) return;
    if (view.count == 0) view.name = authorOf(entry);
    if (view.count >= first && view.count - first < kEntriesPerPage)
      view.entries.emplace_back(entry);
    ++view.count;
  });
  if (view.count == 0)
    return made(
        unknownPage("No such author", "No entry of the index is by an author " + *name + ".", ""),
        *database, kNotFound);
  return made(authorPage(view), *database);
}

// Every issue code with its number of entries, in the order of their first
// entries.
Reply issues(const ServerSettings& settings) {
  const std::unique_ptr<OpenDatabase> database = openDatabase(settings);
  std::vector<Tally> tallies;
  std::unordered_map<std::string, size_t> places;
  size_t last = 0;  // the place of the code of the entry before
  bool counted = false;
  CodeRuns runs;
  database->forEachEntry([&](std::string_view entry) {
    if (runs.next(entry)) {
      const std::string_view code = runs.code();
      counted = !code.empty();
      if (counted) {
        const auto [at, fresh] = places.try_emplace(std::string(code), tallies.size());
        if (fresh) tallies.push_back({std::string(code), 0});
        last = at->second;
      }
    }
    if (counted) ++tallies[last].count;
  });
  return made(issuesPage(tallies), *database);
}

Reply authors(const ServerSettings& settings) {
  const std::unique_ptr<OpenDatabase> database = openDatabase(settings);
  std::vector<std::pair<std::string, Tally>> tallies;  // by key
  std::unordered_map<std::string, size_t> places;
  database->forEachEntry([&](std::string_view entry) {
    const std::string_view name = authorOf(entry);
    if (name.empty()) return;
    std::string key = authorKey(name);
    const auto [at, fresh] = places.try_emplace(key, tallies.size());
    if (fresh) tallies.push_back({std::move(key), {std::string(name), 0}});
    ++tallies[at->second].second.count;
  });
  std::sort(tallies.begin(), tallies.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Tally> sorted;
  sorted.reserve(tallies.size());
  for (auto& [key, tally] : tallies) sorted.push_back(std::move(tally));
  return made(authorsPage(sorted), *database);
}

// The newest kFeedIssues issues: the last codes to have a first entry,
// each with all its entries.
Reply feed(const ServerSettings& settings) {
  const std::unique_ptr<OpenDatabase> database = openDatabase(settings);
  std::deque<FeedIssue> newest;
  std::unordered_set<std::string> seen;
  FeedIssue* current = nullptr;  // the issue of the run of entries, if kept
  CodeRuns runs;
  database->forEachEntry([&](std::string_view entry) {
    if (runs.next(entry)) {
      const std::string_view code = runs.code();
      current = nullptr;
      if (code.empty()) return;
      const auto in = std::find_if(newest.begin(), newest.end(),
                                   [&](const FeedIssue& issue) { return issue.code == code; });
      if (in != newest.end()) {
        current = &*in;
      } else if (seen.emplace(code).second) {  // else an older issue than those kept
        newest.push_back({std::string(code), {}});
        if (newest.size() > kFeedIssues) newest.pop_front();
        current = &newest.back();
      }
    }
    if (current != nullptr) current->entries.emplace_back(entry);
  });
  Reply reply = made(atomFeed({newest.rbegin(), newest.rend()}, database->identity()), *database);
  reply.type = kAtom;
  return reply;
}

// The routes that take no parameter and gather the whole database.
constexpr std::pair<Route, Reply (*)(const ServerSettings&)> kWholeDatabaseRoutes[] = {
    {Route::Issues, issues}, {Route::Authors, authors}, {Route::Feed, feed}};

}  // namespace

Reply answerReaderRoute(const ServerSettings& settings, Route route, std::string_view path,
                        const Parameters& parameters) {
  try {
    if (route == Route::Issue) return issue(settings, path);
    if (route == Route::Author) return author(settings, parameters);
    for (const auto& [which, answer] : kWholeDatabaseRoutes)
      if (route == which) return answer(settings);
    Reply reply;
    if (route == Route::OpenSearch) {
      reply.type = kOpenSearch;
      reply.body = openSearchDescription();
    } else if (route == Route::Robots) {
      reply.type = kPlainText;
      reply.body = kRobotsText;
    } else {
      return refusal(route, kNotFound, kNothingHere);
    }
    // The same bytes whatever the database holds.
    reply.fixed = true;
    return reply;
  } catch (const DatabaseUnavailable& e) {
    return refusal(route, e.status(), e.what());
  }
}

}  // namespace zeph::web
