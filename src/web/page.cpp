#include "web/page.h"

#include <array>

#include "index/entry_text.h"
#include "index/index_record.h"
#include "index/search_strings.h"
#include "web/query.h"

namespace zeph::web {
namespace {

// The column headings of the result, one per field in record order.
constexpr std::array<std::string_view, kIndexFieldCount> kHeadings{"Issue", "Title", "Author",
                                                                   "Description", "More"};

constexpr std::string_view kTitle = "ZEPH SEARCH";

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

void appendHead(std::string& out, std::string_view title) {
  out +=
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"referrer\" content=\"no-referrer\">\n<title>";
  appendEscaped(out, title);
  out +=
      "</title>\n<link rel=\"icon\" href=\"data:,\">\n"
      "<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>\n"
      "<header><h1>ZEPH SEARCH</h1>"
      "<p>The article index of the Velmarrow magazine</p></header>\n<main>\n";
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

void appendTail(std::string& out) {
  out += "</main>\n</body>\n</html>\n";
}

// The link to page `page` of the same search.
std::string pageLink(const PageView& view, int64_t page) {
  std::string link = "?q=" + encodeQueryValue(view.q);
  if (!view.q2.empty()) link += "&q2=" + encodeQueryValue(view.q2);
  if (page > 1) link += "&page=" + std::to_string(page);
  return escapeHtml(link);
}

void appendResult(std::string& out, const PageView& view) {
  const int64_t first = (view.page - 1) * kEntriesPerPage;
  const int64_t pages = (view.count + kEntriesPerPage - 1) / kEntriesPerPage;
  out += "<section class=\"result\">\n<p id=\"count\">" + std::to_string(view.count) +
         (view.count == 1 ? " entry" : " entries") + " found</p>\n";
  if (!view.entries.empty()) {
    out += "<p class=\"range\">Entries " + std::to_string(first + 1) + " to " +
           std::to_string(first + static_cast<int64_t>(view.entries.size())) + ", page " +
           std::to_string(view.page) + " of " + std::to_string(pages) + "</p>\n";
  } else if (view.count > 0) {
    out += "<p class=\"range\">Page " + std::to_string(view.page) + " is past the last one (" +
           std::to_string(pages) + ")</p>\n";
  }
  out += "<table id=\"results\">\n<thead><tr>";
  for (const std::string_view heading : kHeadings)
    out += "<th scope=\"col\">" + std::string(heading) + "</th>";
  out += "</tr></thead>\n<tbody>\n";
  for (const std::string& entry : view.entries) {
    out += "<tr>";
    for (int f = 0; f < kIndexFieldCount; ++f) {
      const auto at = static_cast<size_t>(f);
      out += "<td data-label=\"" + std::string(kHeadings[at]) + "\" class=\"" +
             std::string(kIndexFieldNames[at]) + "\">";
      appendEscaped(out, fieldAsUtf8(entry, f));
      out += "</td>";
    }
    out += "</tr>\n";
  }
  out += "</tbody>\n</table>\n";
  const bool prev = view.page > 1;
  const bool next = view.page < pages;
  if (prev || next) {
    out += "<nav class=\"pages\">";
    if (prev)
      out += "<a rel=\"prev\" href=\"" + pageLink(view, std::min(view.page - 1, pages)) +
             "\">&larr; Previous " + std::to_string(kEntriesPerPage) + "</a> ";
    if (next)
      out += "<a rel=\"next\" href=\"" + pageLink(view, view.page + 1) + "\">Next " +
             std::to_string(kEntriesPerPage) + " &rarr;</a>";
    out += "</nav>\n";
  }
  out += "</section>\n";
}

}  // namespace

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
  std::string title(kTitle);
  if (view.searched) title = view.q + (view.q2.empty() ? "" : " AND " + view.q2) + " - " + title;
  appendHead(out, title);
  appendForm(out, view.q, view.q2);
  if (view.searched) appendResult(out, view);
  appendTail(out);
  return out;
}

std::string problemPage(std::string_view title, std::string_view reason, std::string_view q,
                        std::string_view q2) {
  std::string out;
  appendHead(out, std::string(title) + " - " + std::string(kTitle));
  appendForm(out, isUtf8(q) ? q : "", isUtf8(q2) ? q2 : "");
  out += "<p class=\"problem\" role=\"alert\"><strong>";
  appendEscaped(out, title);
  out += ":</strong> ";
  appendEscaped(out, reason);
  out += "</p>\n";
  appendTail(out);
  return out;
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
  h1, #count, td.issue_code, td.title, td.author { color: #000; }
  header p, .range { color: #000; }
  form, nav, .problem { display: none; }
  table, thead, tbody, tr, td { display: block; }
  thead { display: none; }
  tr { break-inside: avoid; padding: 0.3rem 0; border-bottom: 1px solid #999; }
  td { border: 0; padding: 0; }
  td.issue_code { font-weight: bold; }
}
)css";

}  // namespace zeph::web
