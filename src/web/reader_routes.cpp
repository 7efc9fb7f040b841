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

// The issue codes of the entries in turn, each read once for a run of
// entries whose code field holds the same bytes: the entries of one issue
// stand together.  The fields are views of the version's bytes, compared
// where they are.
class CodeRuns {
 public:
  // Whether `entry` starts a new run; code() is then its issue code.
  bool next(std::string_view entry) {
    const std::string_view field = issueCodeField(entry);
    if (started_ && field == field_) return false;
    field_ = field;
    code_ = entryFieldText(field_);
    started_ = true;
    return true;
  }
  std::string_view code() const { return code_; }

 private:
  std::string_view field_;
  std::string_view code_;  // in field_
  bool started_ = false;
};

// Gives every entry of `version` to `visit`, in file order.
template <class Visit>
void forEachEntry(const DatabaseVersion& version, Visit visit) {
  for (int64_t n = 0, count = version.count(); n < count; ++n) visit(version.entry(n));
}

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
  forEachEntry(database->version(), [&](std::string_view entry) {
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
  if (auto refused =
          readNumberParameter(Route::Author, parameters, "page", 1, kLastPage, 1, view.page))
    return std::move(*refused);
  const std::string key = authorKey(asked.cp437);
  const std::unique_ptr<OpenDatabase> database = openDatabase(settings);
  const int64_t first = (view.page - 1) * kEntriesPerPage;
  forEachEntry(database->version(), [&](std::string_view entry) {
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

// The pages made of the whole version and of nothing else, each kept with
// the version in a slot of its own (DatabaseVersion::keptBody).
enum KeptPage : size_t { kIssuesSlot, kAuthorsSlot, kFeedSlot, kKeptPages };
static_assert(kKeptPages <= kKeptBodies);

// Every issue code with its number of entries, in the order of their first
// entries.
std::string issuesOf(const DatabaseVersion& version) {
  std::vector<Tally> tallies;
  // The codes are views of the version's bytes.
  std::unordered_map<std::string_view, size_t> places;
  size_t last = 0;  // the place of the code of the entry before
  bool counted = false;
  CodeRuns runs;
  forEachEntry(version, [&](std::string_view entry) {
    if (runs.next(entry)) {
      const std::string_view code = runs.code();
      counted = !code.empty();
      if (counted) {
        const auto [at, fresh] = places.try_emplace(code, tallies.size());
        if (fresh) tallies.push_back({std::string(code), 0});
        last = at->second;
      }
    }
    if (counted) ++tallies[last].count;
  });
  return issuesPage(tallies);
}

// Every author, as the author's page compares them, by their key.
std::string authorsOf(const DatabaseVersion& version) {
  std::vector<std::pair<std::string, Tally>>
      tallies;  // by key, in the order of their first entries
  std::unordered_map<std::string, size_t> byKey;
  // Each spelling of a name as the entries hold it (views of the version's
  // bytes), with the place of its key: the key is made once a spelling.
  std::unordered_map<std::string_view, size_t> bySpelling;
  forEachEntry(version, [&](std::string_view entry) {
    const std::string_view name = authorOf(entry);
    if (name.empty()) return;
    const auto [spelling, freshSpelling] = bySpelling.try_emplace(name, tallies.size());
    if (freshSpelling) {
      const auto [key, freshKey] = byKey.try_emplace(authorKey(name), tallies.size());
      if (freshKey) tallies.push_back({key->first, {std::string(name), 0}});
      spelling->second = key->second;
    }
    ++tallies[spelling->second].second.count;
  });
  std::vector<size_t> order(tallies.size());
  for (size_t n = 0; n < order.size(); ++n) order[n] = n;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return tallies[a].first < tallies[b].first; });
  std::vector<Tally> sorted;
  sorted.reserve(tallies.size());
  for (const size_t n : order) sorted.push_back(std::move(tallies[n].second));
  return authorsPage(sorted);
}

// The newest kFeedIssues issues: the last codes to have a first entry,
// each with all its entries.
std::string feedOf(const DatabaseVersion& version) {
  std::deque<FeedIssue> newest;
  std::unordered_set<std::string_view> seen;  // views of the version's bytes
  FeedIssue* current = nullptr;               // the issue of the run of entries, if kept
  CodeRuns runs;
  forEachEntry(version, [&](std::string_view entry) {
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
  return atomFeed({newest.rbegin(), newest.rend()}, version.identity());
}

// The answer of a page made of the whole version: the body the version
// keeps in `slot`, made by `make` for the first request that asks.  Nothing
// of the request enters it.
Reply keptPage(const ServerSettings& settings, KeptPage slot,
               std::string (*make)(const DatabaseVersion&), const char* type) {
  const std::unique_ptr<OpenDatabase> database = openDatabase(settings);
  const DatabaseVersion& version = database->version();
  std::shared_ptr<const KeptBody> kept = version.keptBody(slot, [&] { return make(version); });
  Reply reply = made(kept->bytes(), *database);
  reply.type = type;
  reply.kept = std::move(kept);
  return reply;
}

Reply issues(const ServerSettings& settings) {
  return keptPage(settings, kIssuesSlot, issuesOf, kHtml);
}

Reply authors(const ServerSettings& settings) {
  return keptPage(settings, kAuthorsSlot, authorsOf, kHtml);
}

Reply feed(const ServerSettings& settings) {
  return keptPage(settings, kFeedSlot, feedOf, kAtom);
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
