// The pages a reader goes on to from a result, drawn by the server (no
// script), every text of a field escaped: an issue's page, an author's
// page, every issue (with a chart of the entries per year), every author,
// the page of an issue or author no entry has; and the documents for
// programs: the Atom feed of the newest issues, the OpenSearch description
// of the search, robots.txt.  Their entries are record bytes, their names
// and codes code page 437 as the entries hold them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/storage.h"

namespace zeph::web {

// An issue's page: its entries in database order, and the issues before
// and after it (the nearest entries with another code).
struct IssueView {
  std::string code;
  std::vector<std::string> entries;
  std::optional<std::string> previous;
  std::optional<std::string> next;
  std::string root;  // the way back to the server's root (PageHead)
};
std::string issuePage(const IssueView& view);

// An author's page: page `page` (from 1) of their `count` entries.
struct AuthorView {
  std::string name;  // as the first of their entries spells it
  int64_t count = 0;
  int64_t page = 1;
  std::vector<std::string> entries;
};
std::string authorPage(const AuthorView& view);

// An issue or an author and their number of entries.
struct Tally {
  std::string name;  // the issue code, the author's name
  int64_t count = 0;
};

// Every issue, in database order, grouped by year.
std::string issuesPage(const std::vector<Tally>& issues);
// Every author, in the order given.
std::string authorsPage(const std::vector<Tally>& authors);

// The 404 page of an issue or author no entry has: `what` says which.
std::string unknownPage(std::string_view title, std::string_view what, std::string_view root);

// An issue as the feed gives it.
struct FeedIssue {
  std::string code;
  std::vector<std::string> entries;
};
// The Atom feed of `issues` (newest first); `database` tells the time of
// an issue whose code gives no month.
std::string atomFeed(const std::vector<FeedIssue>& issues, const FileIdentity& database);

// The OpenSearch description of the search page.
std::string openSearchDescription();

// robots.txt: every page may be visited.
inline constexpr std::string_view kRobotsText = "User-agent: *\nDisallow:\n";

// The issues the feed holds.
inline constexpr size_t kFeedIssues = 20;

}  // namespace zeph::web
