#include "web/reader_pages.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <map>

#include "base/cp437.h"
#include "index/entry_keys.h"
#include "index/index_record.h"
#include "web/page.h"
#include "web/query.h"

namespace zeph::web {
namespace {

// The chart of entries per year, in the units of its view box: each bar's
// width and the room between bars, the tallest bar's height, the room above
// the bars (for the counts) and below them (for the years), and where a
// bar's texts stand: its count above the bar, its year under it.
struct ChartSizes {
  int barWidth, barGap, barsHeight, roomAbove, roomBelow, countRaise, yearDrop;
};
constexpr ChartSizes kChart{36, 12, 160, 20, 24, 5, 17};

constexpr std::string_view kAtomNamespace = "http://www.w3.org/2005/Atom";
constexpr std::string_view kXhtmlNamespace = "http://www.w3.org/1999/xhtml";
// The feed's and each issue's identifiers: made from nothing but the name
// of the index and an issue's code, so that an issue keeps its identifier
// whatever else changes, on any host and under any path.
constexpr std::string_view kFeedId = "urn:zephsearch:velmarrow-index";
constexpr std::string_view kIssueIdPrefix = "urn:zephsearch:velmarrow-index:issue:";
constexpr std::string_view kFeedTitle = "ZEPH SEARCH: the newest issues of the Velmarrow index";
constexpr int64_t kNanosecondsPerSecond = 1000000000;
// Room for the digits of a number of entries.
constexpr size_t kNumberRoom = 24;
// What a line of the list of issues or of authors takes, about (a longer
// one makes the page grow), and what the rest of such a page takes: its
// head, its tail, its headings and its chart.
constexpr size_t kListLineRoom = 128;
constexpr size_t kPageRoom = 16 * 1024;

std::string utf8Of(std::string_view cp437) {
  std::string text;
  appendCp437AsUtf8(text, cp437);
  return text;
}

std::string escapedUtf8(std::string_view cp437) {
  return escapeHtml(utf8Of(cp437));
}

std::string entriesText(int64_t count) {
  return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

void appendCount(std::string& out, int64_t count, std::string_view what) {
  out += "<p id=\"count\">" + entriesText(count) + std::string(what) + "</p>\n";
}

// An entry in a line of the feed's table of contents: title, author and
// description.
void appendContentsLine(std::string& out, std::string_view entry) {
  out += "<li><b>" + escapeHtml(fieldAsUtf8(entry, kTitle)) + "</b>";
  const std::string author = fieldAsUtf8(entry, kAuthor);
  if (!author.empty()) out += " by " + escapeHtml(author);
  const std::string line1 = fieldAsUtf8(entry, kLine1);
  const std::string line2 = fieldAsUtf8(entry, kLine2);
  if (!line1.empty() || !line2.empty())
    out +=
        ": " + escapeHtml(line1) + (line1.empty() || line2.empty() ? "" : " ") + escapeHtml(line2);
  out += "</li>";
}

// The time an issue of `code` came out as RFC 3339 has it: the first of
// its month; for a code that gives no month, the time of the database.
std::string issueTime(std::string_view code, const FileIdentity& database) {
  const std::optional<int> year = issueYear(code);
  const std::optional<int> month = issueMonth(code);
  std::array<char, 32> text{};
  if (year && month) {
    std::snprintf(text.data(), text.size(), "%04d-%02d-01T00:00:00Z", *year, *month);
  } else {
    const auto seconds = static_cast<std::time_t>(database.modifiedNs / kNanosecondsPerSecond);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
  }
  return text.data();
}

// The chart of the entries per year: one bar each, with its count above and
// its year under it, and a title a pointer or a reader of the page tells.
void appendChart(std::string& out, const std::vector<std::pair<int, int64_t>>& years) {
  int64_t most = 1;
  for (const auto& [year, count] : years) most = std::max(most, count);
  const int width =
      std::max<int>(1, static_cast<int>(years.size()) * (kChart.barWidth + kChart.barGap));
  const int height = kChart.roomAbove + kChart.barsHeight + kChart.roomBelow;
  const int base = kChart.roomAbove + kChart.barsHeight;
  out +=
      "<figure>\n<svg class=\"chart\" role=\"img\" aria-labelledby=\"chart-title\" viewBox=\"0 0 " +
      std::to_string(width) + " " + std::to_string(height) + "\" width=\"" + std::to_string(width) +
      "\" height=\"" + std::to_string(height) +
      "\" xmlns=\"http://www.w3.org/2000/svg\">\n<title id=\"chart-title\">Entries per "
      "year</title>\n";
  for (size_t i = 0; i < years.size(); ++i) {
    const auto& [year, count] = years[i];
    const int x = static_cast<int>(i) * (kChart.barWidth + kChart.barGap) + kChart.barGap / 2;
    const auto bar = static_cast<int>(std::max<int64_t>(1, count * kChart.barsHeight / most));
    const std::string middle = std::to_string(x + kChart.barWidth / 2);
    out += "<g class=\"bar\"><rect x=\"" + std::to_string(x) + "\" y=\"" +
           std::to_string(base - bar) + "\" width=\"" + std::to_string(kChart.barWidth) +
           "\" height=\"" + std::to_string(bar) + "\"><title>" + std::to_string(year) + ": " +
           entriesText(count) + "</title></rect><text x=\"" + middle + "\" y=\"" +
           std::to_string(base - bar - kChart.countRaise) + "\" text-anchor=\"middle\">" +
           std::to_string(count) + "</text><text x=\"" + middle + "\" y=\"" +
           std::to_string(base + kChart.yearDrop) + "\" text-anchor=\"middle\">" +
           std::to_string(year) + "</text></g>\n";
  }
  out += "<line class=\"axis\" x1=\"0\" y1=\"" + std::to_string(base) + "\" x2=\"" +
         std::to_string(width) + "\" y2=\"" + std::to_string(base) + "\"/>\n</svg>\n" +
         "<figcaption>Entries per year</figcaption>\n</figure>\n";
}

void appendNumber(std::string& out, int64_t number) {
  std::array<char, kNumberRoom> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
  out.append(digits.data(), end);
}

// entriesText(), appended.
void appendEntriesText(std::string& out, int64_t count) {
  appendNumber(out, count);
  out += count == 1 ? " entry" : " entries";
}

// A line of the list of issues or of authors: the link to `address`
// holding `name` (code page 437), then its number of entries; `utf8` is
// room for the name's text, used again line after line.
void appendTallyLine(std::string& out, std::string& utf8, std::string_view address,
                     std::string_view name, int64_t count) {
  out += "<li><a href=\"";
  appendEscaped(out, address);
  out += "\">";
  utf8.clear();
  appendCp437AsUtf8(utf8, name);
  appendEscaped(out, utf8);
  out += "</a> <span class=\"number\">";
  appendEntriesText(out, count);
  out += "</span></li>\n";
}

// Room for a page of `lines` lines of a list: about what each takes, and
// the head, the tail and the rest of the page around them.
size_t listPageRoom(size_t lines) {
  return lines * kListLineRoom + kPageRoom;
}

void appendIssueList(std::string& out, const std::vector<const Tally*>& issues) {
  out += "<ul class=\"issues\">\n";
  std::string utf8;
  for (const Tally* issue : issues)
    appendTallyLine(out, utf8, issueAddress("", issue->name), issue->name, issue->count);
  out += "</ul>\n";
}

}  // namespace

std::string issuePage(const IssueView& view) {
  const std::string code = utf8Of(view.code);
  std::string out;
  appendHead(out, {"Issue " + code, "The entries of issue " + code + " of the Velmarrow magazine",
                   view.root});
  out += "<h1>" + escapeHtml(code) + "</h1>\n";
  appendCount(out, static_cast<int64_t>(view.entries.size()), " in this issue");
  appendEntryTable(out, view.entries, view.root);
  if (view.previous || view.next) {
    out += "<nav class=\"neighbours\">";
    if (view.previous)
      out += "<a rel=\"prev\" href=\"" + escapeHtml(issueAddress(view.root, *view.previous)) +
             "\">&larr; " + escapedUtf8(*view.previous) + "</a> ";
    if (view.next)
      out += "<a rel=\"next\" href=\"" + escapeHtml(issueAddress(view.root, *view.next)) + "\">" +
             escapedUtf8(*view.next) + " &rarr;</a>";
    out += "</nav>\n";
  }
  appendTail(out);
  return out;
}

std::string authorPage(const AuthorView& view) {
  const std::string name = utf8Of(view.name);
  const int64_t pages = (view.count + kEntriesPerPage - 1) / kEntriesPerPage;
  std::string out;
  appendHead(out, {"Author " + name, "The articles by " + name + " in the Velmarrow magazine", ""});
  out += "<h1>" + escapeHtml(name) + "</h1>\n";
  appendCount(out, view.count, " by this author");
  appendRange(out, view.count, view.page, view.entries.size());
  appendEntryTable(out, view.entries, "");
  appendPageLinks(out, view.page, pages, [&](int64_t page) {
    std::string link = authorAddress("", view.name);
    if (page > 1) link += "&page=" + std::to_string(page);
    return link;
  });
  appendTail(out);
  return out;
}

std::string issuesPage(const std::vector<Tally>& issues) {
  // The years in rising order, each with its issues in database order;
  // the codes that give no year last.
  std::map<int, std::vector<const Tally*>> byYear;
  std::vector<const Tally*> noYear;
  int64_t entries = 0;
  for (const Tally& issue : issues) {
    entries += issue.count;
    if (const std::optional<int> year = issueYear(issue.name))
      byYear[*year].push_back(&issue);
    else
      noYear.push_back(&issue);
  }
  std::vector<std::pair<int, int64_t>> perYear;
  for (const auto& [year, list] : byYear) {
    int64_t count = 0;
    for (const Tally* issue : list) count += issue->count;
    perYear.emplace_back(year, count);
  }
  std::string out;
  out.reserve(listPageRoom(issues.size()));
  appendHead(out, {"Every issue",
                   "Every issue of the Velmarrow magazine in the index, by year, with its "
                   "number of entries",
                   ""});
  out += "<h1>Every issue</h1>\n";
  out += "<p id=\"count\">" + std::to_string(issues.size()) +
         (issues.size() == 1 ? " issue, " : " issues, ") + entriesText(entries) + "</p>\n";
  if (!perYear.empty()) appendChart(out, perYear);
  for (const auto& [year, list] : byYear) {
    out += "<section class=\"year\" id=\"year-" + std::to_string(year) + "\">\n<h2>" +
           std::to_string(year) + "</h2>\n";
    appendIssueList(out, list);
    out += "</section>\n";
  }
  if (!noYear.empty()) {
    out += "<section class=\"year\" id=\"year-none\">\n<h2>Other issue codes</h2>\n";
    appendIssueList(out, noYear);
    out += "</section>\n";
  }
  appendTail(out);
  return out;
}

std::string authorsPage(const std::vector<Tally>& authors) {
  std::string out;
  out.reserve(listPageRoom(authors.size()));
  appendHead(out, {"Every author",
                   "Every author in the index of the Velmarrow magazine, with their number "
                   "of entries",
                   ""});
  out += "<h1>Every author</h1>\n<p id=\"count\">" + std::to_string(authors.size()) +
         (authors.size() == 1 ? " author" : " authors") + "</p>\n<ul class=\"authors\">\n";
  std::string utf8;
  for (const Tally& author : authors)
    appendTallyLine(out, utf8, authorAddress("", author.name), author.name, author.count);
  out += "</ul>\n";
  appendTail(out);
  return out;
}

std::string unknownPage(std::string_view title, std::string_view what, std::string_view root) {
  std::string out;
  appendHead(out, {title, what, root});
  out += "<h1>";
  appendEscaped(out, title);
  out += "</h1>\n";
  appendProblemAndTail(out, title, what);
  return out;
}

std::string atomFeed(const std::vector<FeedIssue>& issues, const FileIdentity& database) {
  std::string updated = issues.empty() ? issueTime("", database) : std::string();
  for (const FeedIssue& issue : issues)
    updated = std::max(updated, issueTime(issue.code, database));
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"" +
                    std::string(kAtomNamespace) + "\">\n<title>" + std::string(kFeedTitle) +
                    "</title>\n<id>" + std::string(kFeedId) + "</id>\n<updated>" + updated +
                    "</updated>\n"
                    "<link rel=\"self\" type=\"application/atom+xml\" href=\"feed.atom\"/>\n"
                    "<link rel=\"alternate\" type=\"text/html\" href=\"./\"/>\n"
                    "<author><name>ZEPH SEARCH</name></author>\n";
  for (const FeedIssue& issue : issues) {
    const std::string code = utf8Of(issue.code);
    out += "<entry>\n<title>Issue " + escapeHtml(code) + "</title>\n<id>" +
           std::string(kIssueIdPrefix) + encodeQueryValue(code) + "</id>\n<updated>" +
           issueTime(issue.code, database) +
           "</updated>\n<link rel=\"alternate\" type=\"text/html\" href=\"" +
           escapeHtml(issueAddress("", issue.code)) + "\"/>\n<summary>" +
           entriesText(static_cast<int64_t>(issue.entries.size())) +
           "</summary>\n<content type=\"xhtml\"><div xmlns=\"" + std::string(kXhtmlNamespace) +
           "\"><ul>";
    for (const std::string& entry : issue.entries) appendContentsLine(out, entry);
    out += "</ul></div></content>\n</entry>\n";
  }
  out += "</feed>\n";
  return out;
}

std::string openSearchDescription() {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<OpenSearchDescription xmlns=\"http://a9.com/-/spec/opensearch/1.1/\">\n"
         "<ShortName>ZEPH SEARCH</ShortName>\n"
         "<Description>The article index of the Velmarrow magazine</Description>\n"
         "<InputEncoding>UTF-8</InputEncoding>\n"
         "<OutputEncoding>UTF-8</OutputEncoding>\n"
         "<Url type=\"text/html\" method=\"get\" template=\"./?q={searchTerms}\"/>\n"
         "</OpenSearchDescription>\n";
}

}  // namespace zeph::web
