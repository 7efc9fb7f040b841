#include "web/page.h"

#include <algorithm>
#include <array>

#include "base/cp437.h"
#include "index/entry_text.h"
#include "index/index_record.h"
#include "index/record_scan.h"
#include "index/search_strings.h"
#include "web/query.h"

namespace zeph::web {
namespace {

// The column headings of the result, one per field in record order.
constexpr std::array<std::string_view, kIndexFieldCount> kHeadings{"Issue", "Title", "Author",
                                                                   "Description", "More"};

// What every page says of itself beside its own description.
constexpr std::string_view kSiteLine = "The article index of the Velmarrow magazine";

// The text of a cell: the field's bytes (without its trailing blanks, code
// page 437) in UTF-8, escaped, each of `marks` (places in those bytes) a
// <mark>.
void appendMarked(std::string& out, std::string_view text, const std::vector<Occurrence>& marks) {
  size_t at = 0;
  std::string utf8;
  const auto append = [&](std::string_view bytes) {
    utf8.clear();
    appendCp437AsUtf8(utf8, bytes);
    appendEscaped(out, utf8);
  };
  for (const Occurrence& mark : marks) {
    if (mark.begin >= text.size()) break;
    const size_t end = std::min(mark.end, text.size());
    append(text.substr(at, mark.begin - at));
    out += "<mark>";
    append(text.substr(mark.begin, end - mark.begin));
    out += "</mark>";
    at = end;
  }
  append(text.substr(at));
}

// The form, its fields filled with `q` and `q2`.
void appendForm(std::string& out, std::string_view q, std::string_view q2) {
  const std::string longest = std::to_string(kMaxSearchStringLength);
  out +=
      "<form method=\"get\" action=\".\" role=\"search\">\n"
      "<p><label for=\"q\">String 1</label>\n"
      "<input type=\"search\" id=\"q\" name=\"q\" maxlength=\"" +
      longest + "\" value=\"";
  appendEscaped(out, q);
  out +=
      "\"></p>\n"
      "<p><label for=\"q2\">AND String 2 <span class=\"note\">(may be left empty)</span></label>\n"
      "<input type=\"search\" id=\"q2\" name=\"q2\" maxlength=\"" +
      longest + "\" value=\"";
  appendEscaped(out, q2);
  out += "\"></p>\n<p><button type=\"submit\">Search</button></p>\n</form>\n";
}

// The link to page `page` of the same search.
std::string pageLink(const PageView& view, int64_t page) {
  std::string link = "?q=" + encodeQueryValue(view.q);
  if (!view.q2.empty()) link += "&q2=" + encodeQueryValue(view.q2);
  if (page > 1) link += "&page=" + std::to_string(page);
  return link;
}

void appendResult(std::string& out, const PageView& view) {
  const int64_t pages = (view.count + kEntriesPerPage - 1) / kEntriesPerPage;
  out += "<section class=\"result\">\n<p id=\"count\">" + std::to_string(view.count) +
         (view.count == 1 ? " entry" : " entries") + " found</p>\n";
  appendRange(out, view.count, view.page, view.entries.size());
  appendEntryTable(out, view.entries, "", view.first, view.second);
  appendPageLinks(out, view.page, pages, [&](int64_t page) { return pageLink(view, page); });
  out += "</section>\n";
}

}  // namespace

void appendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

void appendHead(std::string& out, const PageHead& head) {
  const std::string home = head.root.empty() ? "./" : std::string(head.root);
  const std::string root(head.root);
  out +=
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"referrer\" content=\"no-referrer\">\n<title>";
  if (!head.title.empty()) {
    appendEscaped(out, head.title);
    out += " - ";
  }
  out += kSiteName;
  out += "</title>\n<meta name=\"description\" content=\"";
  appendEscaped(out, head.description);
  out += "\">\n<link rel=\"icon\" href=\"data:,\">\n<link rel=\"stylesheet\" href=\"" + root +
         "style.css\">\n<link rel=\"alternate\" type=\"application/atom+xml\" title=\"New issues\" "
         "href=\"" +
         root +
         "feed.atom\">\n<link rel=\"search\" type=\"application/opensearchdescription+xml\" "
         "title=\"ZEPH SEARCH\" href=\"" +
         root + "opensearch.xml\">\n</head>\n<body>\n<header>";
  if (head.siteHeading)
    out += "<h1>ZEPH SEARCH</h1>";
  else
    out += "<p class=\"site\"><a href=\"" + home + "\">ZEPH SEARCH</a></p>";
  out += "<p>" + std::string(kSiteLine) + "</p>\n<nav class=\"site-nav\"><a href=\"" + home +
         "\">Search</a> <a href=\"" + root + "issues\">Every issue</a> <a href=\"" + root +
         "authors\">Every author</a></nav></header>\n<main>\n";
}

void appendTail(std::string& out) {
  out += "</main>\n</body>\n</html>\n";
}

std::string issueAddress(std::string_view root, std::string_view issueCode) {
  std::string code;
  appendCp437AsUtf8(code, issueCode);
  return std::string(root) + std::string(kIssuePath.substr(1)) + encodeQueryValue(code);
}

std::string authorAddress(std::string_view root, std::string_view author) {
  std::string name;
  appendCp437AsUtf8(name, author);
  return std::string(root) + "author?name=" + encodeQueryValue(name);
}

void appendRange(std::string& out, int64_t count, int64_t page, size_t shown) {
  const int64_t first = (page - 1) * kEntriesPerPage;
  const int64_t pages = (count + kEntriesPerPage - 1) / kEntriesPerPage;
  if (shown > 0) {
    out += "<p class=\"range\">Entries " + std::to_string(first + 1) + " to " +
           std::to_string(first + static_cast<int64_t>(shown)) + ", page " + std::to_string(page) +
           " of " + std::to_string(pages) + "</p>\n";
  } else if (count > 0) {
    out += "<p class=\"range\">Page " + std::to_string(page) + " is past the last one (" +
           std::to_string(pages) + ")</p>\n";
  }
}

void appendEntryTable(std::string& out, const std::vector<std::string>& entries,
                      std::string_view root, std::string_view first, std::string_view second) {
  out += "<table id=\"results\">\n<thead><tr>";
  for (const std::string_view heading : kHeadings)
    out += "<th scope=\"col\">" + std::string(heading) + "</th>";
  out += "</tr></thead>\n<tbody>\n";
  for (const std::string& entry : entries) {
    out += "<tr>";
    for (int f = 0; f < kIndexFieldCount; ++f) {
      const auto at = static_cast<size_t>(f);
      const std::string_view field = std::string_view(entry).substr(
          static_cast<size_t>(kIndexFieldOffsets[at]), static_cast<size_t>(kIndexFieldWidths[at]));
      const std::string_view text = entryFieldText(field);
      out += "<td data-label=\"" + std::string(kHeadings[at]) + "\" class=\"" +
             std::string(kIndexFieldNames[at]) + "\">";
      // An empty field has no page to link to.
      std::string link;
      if (!text.empty() && f == kIssueCode) link = issueAddress(root, text);
      if (!text.empty() && f == kAuthor) link = authorAddress(root, text);
      if (!link.empty()) out += "<a href=\"" + escapeHtml(link) + "\">";
      if (first.empty() && second.empty())
        appendMarked(out, text, {});
      else
        appendMarked(out, text, occurrencesInField(field, {first, second}));
      if (!link.empty()) out += "</a>";
      out += "</td>";
    }
    out += "</tr>\n";
  }
  out += "</tbody>\n</table>\n";
}

std::string fieldAsUtf8(std::string_view entry, int field) {
  const auto at = static_cast<size_t>(field);
  std::string text;
  appendEntryFieldAsUtf8(text, entry.substr(static_cast<size_t>(kIndexFieldOffsets[at]),
                                            static_cast<size_t>(kIndexFieldWidths[at])));
  return text;
}

std::string escapeHtml(std::string_view text) {
  std::string out;
  appendEscaped(out, text);
  return out;
}

std::string searchPage(const PageView& view) {
  std::string out;
  std::string title;
  if (view.searched) title = view.q + (view.q2.empty() ? "" : " AND " + view.q2);
  const std::string description =
      view.searched ? "The entries of the Velmarrow index that hold " + title
                    : "Search the article index of the Velmarrow magazine: which issue an "
                      "article appeared in";
  appendHead(out, {title, description, "", true});
  appendForm(out, view.q, view.q2);
  if (view.searched) appendResult(out, view);
  appendTail(out);
  return out;
}

std::string problemPage(std::string_view title, std::string_view reason, std::string_view q,
                        std::string_view q2) {
  std::string out;
  appendHead(out, {title, reason, "", true});
  appendForm(out, isUtf8(q) ? q : "", isUtf8(q2) ? q2 : "");
  appendProblemAndTail(out, title, reason);
  return out;
}

void appendProblemAndTail(std::string& out, std::string_view title, std::string_view reason) {
  out += "<p class=\"problem\" role=\"alert\"><strong>";
  appendEscaped(out, title);
  out += ":</strong> ";
  appendEscaped(out, reason);
  out += "</p>\n";
  appendTail(out);
}

// The screens' palette: yellow, white and cyan on blue, the input fields
// yellow on red, the search string black on grey.
const std::string_view kStyleSheet = R"css(:root {
  --blue: #0000aa;
  --yellow: #ffff55;
  --white: #ffffff;
  --cyan: #55ffff;
  --grey: #aaaaaa;
  --red: #aa0000;
  --black: #000000;
  color-scheme: dark;
}
* { box-sizing: border-box; }
html { background: var(--blue); }
body {
  margin: 0 auto;
  max-width: 72rem;
  padding: 0.5rem 1rem 2rem;
  background: var(--blue);
  color: var(--white);
  font: 1rem/1.4 "DejaVu Sans Mono", "Liberation Mono", Consolas, monospace;
}
header { border-bottom: 3px double var(--white); margin-bottom: 1rem; }
h1 { color: var(--yellow); font-size: 1.6rem; margin: 0.5rem 0 0; letter-spacing: 0.1em; }
header p { color: var(--cyan); margin: 0 0 0.5rem; }
form p { margin: 0.4rem 0; }
label { display: block; color: var(--yellow); }
.note { color: var(--cyan); }
input {
  width: 100%;
  max-width: 40rem;
  padding: 0.3rem 0.4rem;
  font: inherit;
  color: var(--yellow);
  background: var(--red);
  border: 1px solid var(--white);
  border-radius: 0;
}
input:focus { outline: 2px solid var(--yellow); outline-offset: 1px; }
button {
  font: inherit;
  padding: 0.3rem 1.2rem;
  color: var(--black);
  background: var(--grey);
  border: 1px solid var(--white);
  border-radius: 0;
  cursor: pointer;
}
button:focus { outline: 2px solid var(--yellow); outline-offset: 1px; }
#count { color: var(--yellow); font-weight: bold; margin: 1rem 0 0.2rem; }
.range { color: var(--cyan); margin: 0 0 0.5rem; }
.problem { color: var(--yellow); border: 1px solid var(--yellow); padding: 0.5rem; }
table { border-collapse: collapse; width: 100%; }
th { color: var(--cyan); text-align: left; border-bottom: 1px solid var(--white); padding: 0.2rem 0.4rem; }
td { vertical-align: top; padding: 0.3rem 0.4rem; border-bottom: 1px solid #3333bb; }
td.issue_code { color: var(--yellow); white-space: nowrap; }
td.title { color: var(--white); font-weight: bold; }
td.author { color: var(--cyan); }
a { color: var(--yellow); }
mark { background: var(--yellow); color: var(--blue); }
a mark { text-decoration: underline; }
.site { color: var(--yellow); font-size: 1.6rem; font-weight: bold; margin: 0.5rem 0 0; letter-spacing: 0.1em; }
.site a { text-decoration: none; }
.site-nav { display: flex; flex-wrap: wrap; gap: 0 1.5rem; margin: 0 0 0.5rem; }
h2 { color: var(--cyan); font-size: 1.2rem; margin: 1.5rem 0 0.4rem; }
.neighbours { display: flex; flex-wrap: wrap; gap: 0.5rem 2rem; margin: 1rem 0; }
.chart { width: 100%; height: auto; max-height: 24rem; }
.chart rect { fill: var(--yellow); }
.chart text { fill: var(--white); font: 12px "DejaVu Sans Mono", "Liberation Mono", monospace; }
.chart .axis { stroke: var(--white); }
ul.issues, ul.authors { list-style: none; padding: 0; margin: 0; columns: 16rem; }
ul.issues li, ul.authors li { padding: 0.1rem 0; break-inside: avoid; }
.number { color: var(--cyan); }
a:focus, a:hover { background: var(--yellow); color: var(--blue); }
.pages { display: flex; gap: 2rem; margin: 1rem 0; }
@media (max-width: 48rem) {
  table, thead, tbody, tr, th, td { display: block; }
  thead { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); }
  tr { border-bottom: 1px solid var(--white); padding: 0.4rem 0; }
  td { border: 0; padding: 0.1rem 0; }
  td:empty { display: none; }
  td::before { content: attr(data-label) ": "; color: var(--cyan); font-weight: normal; }
}
@media print {
  html, body { background: #fff; color: #000; max-width: none; padding: 0; }
  header { border-bottom: 1px solid #000; }
  h1, #count, td.issue_code, td.title, td.author, .site, h2, a { color: #000; }
  mark { background: none; color: #000; font-weight: bold; }
  .chart rect { fill: #000; }
  .chart text { fill: #000; }
  header p, .range { color: #000; }
  form, nav, .problem, .site-nav { display: none; }
  table, thead, tbody, tr, td { display: block; }
  thead { display: none; }
  tr { break-inside: avoid; padding: 0.3rem 0; border-bottom: 1px solid #999; }
  td { border: 0; padding: 0; }
  td.issue_code { font-weight: bold; }
}
)css";

}  // namespace zeph::web
