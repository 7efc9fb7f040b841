// The HTML of the web front end: the search page with its form and its
// result, the page of a refused request, and the style sheet, all drawn by
// the server (no script), every text of a field or a request escaped.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zeph::web {

// Entries a result page shows.
inline constexpr int kEntriesPerPage = 100;

// What the search page shows.
struct PageView {
  std::string q;  // the strings as searched (UTF-8), put back in the form
  std::string q2;
  std::string first;  // the same in code page 437, marked in the result
  std::string second;
  bool searched = false;             // false: the form alone
  int64_t count = 0;                 // entries found
  int64_t page = 1;                  // from 1
  std::vector<std::string> entries;  // the record bytes of this page's entries
};

std::string searchPage(const PageView& view);

// A page that says why the request was refused (`reason`), with the form
// filled with what was asked where that is text.
std::string problemPage(std::string_view title, std::string_view reason, std::string_view q,
                        std::string_view q2);

// What the head of a page says: its title (the page's subject, " - ZEPH
// SEARCH" added; empty: the program's name alone) and description, and the way from the page's address
// back to the server's root ("" at the root, "../" one folder down), which
// its relative links start with, so that they hold behind a proxy under a
// path prefix.  `siteHeading`: the program's name is the page's <h1> (the
// search page); else a link home, the page's own <h1> following.
struct PageHead {
  std::string_view title;
  std::string_view description;
  std::string_view root;
  bool siteHeading = false;
};
void appendHead(std::string& out, const PageHead& head);
void appendTail(std::string& out);
// The line that says what went wrong (`title`: `reason`), and the end of
// the page.
void appendProblemAndTail(std::string& out, std::string_view title, std::string_view reason);

// The table of `entries` (record bytes, in the order given) with the
// columns of a search: every occurrence of `first` and `second` (code page
// 437; empty: none) in a cell marked, the issue code a link to its issue's
// page and the author a link to the author's page.
void appendEntryTable(std::string& out, const std::vector<std::string>& entries,
                      std::string_view root, std::string_view first = {},
                      std::string_view second = {});

// The "Entries 1 to 100, page 1 of 3" line, or the note of a page past the
// last one, for `shown` entries of `count` on page `page` (from 1).
void appendRange(std::string& out, int64_t count, int64_t page, size_t shown);
// The links to the pages before and after `page` (of `pages`), each made
// by `link` from the page's number (escaped here).
template <class Link>
void appendPageLinks(std::string& out, int64_t page, int64_t pages, Link link);

// The addresses of an issue's page and an author's page (code page 437
// code and name), relative to `root`, percent-encoded.
std::string issueAddress(std::string_view root, std::string_view issueCode);
std::string authorAddress(std::string_view root, std::string_view author);

// The path of an issue's page: kIssuePath and its code, percent-encoded.
inline constexpr std::string_view kIssuePath = "/issue/";

// The style sheet of the pages, served at kStyleSheetPath.
extern const std::string_view kStyleSheet;
inline constexpr std::string_view kStyleSheetPath = "/style.css";

// Field `field` (kIssueCode to kLine2) of an entry (its record bytes) as
// the commands print it: trimmed, in UTF-8.
std::string fieldAsUtf8(std::string_view entry, int field);

// `text` with the characters that mean something in HTML (& < > " ')
// written as references, for text and for attribute values.
std::string escapeHtml(std::string_view text);
void appendEscaped(std::string& out, std::string_view text);

// The name of the program as the pages' titles end with it.
inline constexpr std::string_view kSiteName = "ZEPH SEARCH";

template <class Link>
void appendPageLinks(std::string& out, int64_t page, int64_t pages, Link link) {
  const bool prev = page > 1;
  const bool next = page < pages;
  if (!prev && !next) return;
  out += "<nav class=\"pages\">";
  if (prev)
    out += "<a rel=\"prev\" href=\"" + escapeHtml(link(std::min(page - 1, pages))) +
           "\">&larr; Previous " + std::to_string(kEntriesPerPage) + "</a> ";
  if (next)
    out += "<a rel=\"next\" href=\"" + escapeHtml(link(page + 1)) + "\">Next " +
           std::to_string(kEntriesPerPage) + " &rarr;</a>";
  out += "</nav>\n";
}

}  // namespace zeph::web
