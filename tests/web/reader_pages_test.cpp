// The reader's pages in process: the marks in a result, the links from its
// cells, an issue's and an author's page with their neighbours, every issue
// and every author, the feed, the search description and robots.txt, each
// against the same gathering done by hand here; their refusals, 404s and
// escaping, and the version of the database every answer made from it
// tells.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "files/record_file.h"
#include "index/entry_keys.h"
#include "web/routes.h"
#include "web/server_fixture.h"

namespace zeph::test {
namespace {

// A title that fills its field and ends in "co", an author that starts with
// "lo": "colo" across the two must not be marked.
const std::string kFullTitle = padTo("Field end", 28) + "co";

// The order counts: tests pick rows and neighbours by it. There are six entries, four issues and
// four authors, since Ann Colonna and ann colonna are one author. Only Special gives no year. The
// string "colo" is in the first, second, third and fifth entries. kFullTitle has to be defined
// above, because such objects in one source file are initialized in the order of their
// definitions.
const std::vector<TestEntry> kReaderEntries = {
    {"86JanZK", "Colorado in the Basement", "Gladys Blackwood", "A club layout in HO.", ""},
    {"86JanZK", "Signals for Beginners", "Ann Colonna", "Wiring the first block.", ""},
    {"86FebZK", "Track Plans", "ann colonna", "colocolo and COLOR", ""},
    {"86FebZK", "<script>alert(1)</script>", "\"&'<b>Bold</b>", "Markup <b>bold</b>", "a & b"},
    {"87MarZK", kFullTitle, "lo Reed", "Coal and colour.", ""},
    {"Special", "Index of the Year", "Gladys Blackwood", "", ""},
};

class ReaderPagesTest : public WebTest {
 protected:
  void SetUp() override { startServerOn(kReaderEntries); }
  // For answers that must be 200; tests of refusals call get() instead. The checks are EXPECTs, as
  // an ASSERT needs a function that returns void, so a failed answer is still returned to the
  // caller.
  HttpResponse ok(const std::string& target) {
    HttpResponse response = get(target);
    EXPECT_EQ(response.status, 200) << target << ": " << response.body;
    expectSafetyHeaders(response, target);
    return response;
  }
};

// The rows of a page's result table, each as its cells' inner HTML.
std::vector<std::vector<std::string>> tableRows(const std::string& html) {
  std::vector<std::vector<std::string>> rows;
  // Looking only inside the table's body keeps a head row out. A page without a table gives no
  // rows, so a caller has to check the size before it takes a row.
  const size_t start = html.find("<tbody>");
  const size_t end = html.find("</tbody>");
  if (start == std::string::npos || end == std::string::npos) return rows;
  const std::string body = html.substr(start, end - start);
  // The lazy .*? ends a row at the nearest closing tag; a greedy one would run on to the last. The
  // dot does not match a line break, so a row written over several lines would not be found.
  static const std::regex row("<tr>(.*?)</tr>");
  static const std::regex cell("<td data-label=\"[^\"]*\" class=\"[a-z_0-9]*\">(.*?)</td>");
  for (auto r = std::sregex_iterator(body.begin(), body.end(), row); r != std::sregex_iterator();
       ++r) {
    // A named copy, because the regex iterators of the inner loop point into the string they
    // search, and it has to outlive them.
    const std::string text = (*r)[1];
    std::vector<std::string> cells;
    for (auto c = std::sregex_iterator(text.begin(), text.end(), cell); c != std::sregex_iterator();
         ++c)
      cells.push_back((*c)[1]);
    rows.push_back(cells);
  }
  return rows;
}

// A cell's text: its markup dropped, the references read back.
std::string textOf(std::string html) {
  // The tags go first: once the references are read back, an escaped title such as the script one
  // would look like markup and be dropped with them.
  html = std::regex_replace(html, std::regex("<[^>]*>"), "");
  // The ampersand's reference is read back last: a stored "&lt;" is escaped as "&amp;lt;", and
  // with the ampersand first it would go on to become "<".
  for (const auto& [reference, character] : std::vector<std::pair<std::string, std::string>>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}}) {
    for (size_t at; (at = html.find(reference)) != std::string::npos;)
      html.replace(at, reference.size(), character);
  }
  return html;
}

std::string trimmed(std::string text) {
  // find_last_not_of gives npos for a text that is empty or all blanks, and npos + 1 is 0, so the
  // whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The titles of the rows of a page.
std::vector<std::string> titlesOf(const std::string& html) {
  std::vector<std::string> titles;
  for (const auto& row : tableRows(html)) titles.push_back(textOf(row.at(kTitle)));
  return titles;
}

// The titles of the test's entries that `keep` keeps, in database order.
template <class Keep>
std::vector<std::string> titlesWhere(const std::vector<TestEntry>& entries, Keep keep) {
  std::vector<std::string> titles;
  for (const TestEntry& e : entries)
    if (keep(e)) titles.push_back(trimmed(e.title));
  return titles;
}

// The search goes on one character after each start, so overlapping occurrences count too: "aa" is
// in "aaa" twice.
int occurrences(const std::string& text, const std::string& of) {
  int n = 0;
  for (size_t at = text.find(of); at != std::string::npos; at = text.find(of, at + 1)) ++n;
  return n;
}

TEST_F(ReaderPagesTest, ResultCellsMarkEachOccurrenceAndLinkIssueAndAuthor) {
  struct Case {
    std::string query;
    size_t row;  // of the result
    int field;
    std::string cell;
  };
  // Rows are numbered within the result: for "colo", row 3 is the fifth entry of the database, the
  // one with kFullTitle. With two strings an entry must hold both, so "oloc" and "colo" give the
  // third entry as row 0, though the first one holds "colo". In colocolo, "colo" covers characters
  // 0 to 3 and 4 to 7 and "oloc" 1 to 4, which join into one mark over all eight.
  const std::vector<Case> cases = {
      {"q=colo", 0, kTitle, "<mark>Colo</mark>rado in the Basement"},
      {"q=colo", 0, kIssueCode, "<a href=\"issue/86JanZK\">86JanZK</a>"},
      {"q=colo", 0, kAuthor, "<a href=\"author?name=Gladys%20Blackwood\">Gladys Blackwood</a>"},
      {"q=colo", 1, kAuthor, "<a href=\"author?name=Ann%20Colonna\">Ann <mark>Colo</mark>nna</a>"},
      // Touching occurrences are one mark; the letter case as stored.
      {"q=colo", 2, kLine1, "<mark>colocolo</mark> and <mark>COLO</mark>R"},
      // "co" at the end of the title and "lo" at the start of the author is
      // no occurrence; the entry is found by its description.
      {"q=colo", 3, kTitle, kFullTitle},
      {"q=colo", 3, kAuthor, "<a href=\"author?name=lo%20Reed\">lo Reed</a>"},
      {"q=colo", 3, kLine1, "Coal and <mark>colo</mark>ur."},
      // Two strings, and occurrences of both that overlap or touch: one mark.
      {"q=signals&q2=BLOCK", 0, kTitle, "<mark>Signals</mark> for Beginners"},
      {"q=signals&q2=BLOCK", 0, kLine1, "Wiring the first <mark>block</mark>."},
      {"q=oloc&q2=colo", 0, kLine1, "<mark>colocolo</mark> and <mark>COLO</mark>R"},
      {"q=86&q2=jan", 0, kIssueCode, "<a href=\"issue/86JanZK\"><mark>86Jan</mark>ZK</a>"},
      // Marks around escaped text, and the author's odd name in the link.
      {"q=%3Cb%3E", 0, kLine1, "Markup <mark>&lt;b&gt;</mark>bold&lt;/b&gt;"},
      {"q=%3Cb%3E", 0, kAuthor,
       "<a href=\"author?name=%22%26%27%3Cb%3EBold%3C%2Fb%3E\">&quot;&amp;&#39;<mark>&lt;b&gt;"
       "</mark>Bold&lt;/b&gt;</a>"},
      {"q=%3Cb%3E", 0, kLine2, "a &amp; b"},
  };
  for (const Case& c : cases) {
    const HttpResponse page = ok("/?" + c.query);
    const auto rows = tableRows(page.body);
    ASSERT_LT(c.row, rows.size()) << c.query;
    ASSERT_EQ(rows[c.row].size(), static_cast<size_t>(kIndexFieldCount)) << c.query;
    EXPECT_EQ(rows[c.row][static_cast<size_t>(c.field)], c.cell) << c.query;
  }
}

TEST_F(ReaderPagesTest, IssuePagesHoldTheirEntriesAndLinkTheirNeighbours) {
  struct Case {
    std::string code;
    std::string previous, next;  // empty: none
  };
  // Neighbours follow the order in which the issues first appear in the database, so Special,
  // which has no year, still has its place after 87MarZK. The first and the last issue have one
  // neighbour each.
  for (const Case& c : std::vector<Case>{{"86JanZK", "", "86FebZK"},
                                         {"86FebZK", "86JanZK", "87MarZK"},
                                         {"87MarZK", "86FebZK", "Special"},
                                         {"Special", "87MarZK", ""}}) {
    const HttpResponse page = ok("/issue/" + c.code);
    EXPECT_NE(page.body.find("<h1>" + c.code + "</h1>"), std::string::npos) << c.code;
    const auto expected =
        titlesWhere(kReaderEntries, [&](const TestEntry& e) { return e.issue == c.code; });
    EXPECT_NE(page.body.find("<p id=\"count\">" + std::to_string(expected.size()) +
                             (expected.size() == 1 ? " entry" : " entries")),
              std::string::npos)
        << c.code;
    std::vector<std::string> shown = titlesOf(page.body);
    for (std::string& title : shown) title = trimmed(title);
    EXPECT_EQ(shown, expected) << c.code;
    EXPECT_NE(page.body.find("<title>Issue " + c.code + " - ZEPH SEARCH</title>"),
              std::string::npos);
    // One folder down: its links go back up.
    EXPECT_NE(page.body.find("href=\"../style.css\""), std::string::npos);
    EXPECT_NE(page.body.find("<a href=\"../issue/" + c.code + "\">"), std::string::npos);
    for (const auto& [rel, code] : {std::pair{"prev", c.previous}, std::pair{"next", c.next}}) {
      const std::string link =
          "<a rel=\"" + std::string(rel) + "\" href=\"../issue/" + code + "\">";
      if (code.empty())
        EXPECT_EQ(page.body.find("rel=\"" + std::string(rel) + "\""), std::string::npos) << c.code;
      else
        EXPECT_NE(page.body.find(link), std::string::npos) << c.code << " " << rel;
    }
  }
}

TEST_F(ReaderPagesTest, LinksOfAPageFurtherDownGoBackToTheRoot) {
  // A code with a '/' as it came: its page is two folders down.
  const HttpResponse nested = get("/issue/86/JanZK");
  // A browser resolves relative links against the path as it was sent, where %2F is no separator,
  // so the steps up depend on the path before decoding. The plain slash gives two steps, the
  // encoded one a single step, though the message below shows the code decoded.
  EXPECT_EQ(nested.status, 404);
  EXPECT_NE(nested.body.find("href=\"../../style.css\""), std::string::npos);
  EXPECT_NE(nested.body.find("<a href=\"../../issues\">"), std::string::npos);
  // Encoded, it is one folder down.
  const HttpResponse encoded = get("/issue/86%2FJanZK");
  EXPECT_EQ(encoded.status, 404);
  EXPECT_NE(encoded.body.find("href=\"../style.css\""), std::string::npos);
  EXPECT_NE(encoded.body.find("an issue 86/JanZK."), std::string::npos);
}

TEST_F(ReaderPagesTest, AuthorPagesCompareNamesWithoutCaseAndTrailingBlanks) {
  // A blank may come as %20 or as a plus sign. All three names lead to the two entries stored as
  // Ann Colonna and ann colonna, and the heading has the spelling of the first entry, not that of
  // the request.
  for (const std::string name : {"Ann%20Colonna", "ANN+COLONNA", "ann%20colonna%20%20"}) {
    const HttpResponse page = ok("/author?name=" + name);
    EXPECT_NE(page.body.find("<h1>Ann Colonna</h1>"), std::string::npos) << name;
    EXPECT_NE(page.body.find("<p id=\"count\">2 entries"), std::string::npos) << name;
    EXPECT_EQ(titlesOf(page.body), titlesWhere(kReaderEntries, [](const TestEntry& e) {
                return authorKey(e.author) == "ANN COLONNA";
              }));
  }
  // The name with markup shows as the characters it is, as its link asks.
  const HttpResponse odd = ok("/author?name=%22%26%27%3Cb%3EBold%3C%2Fb%3E");
  EXPECT_NE(odd.body.find("<h1>&quot;&amp;&#39;&lt;b&gt;Bold&lt;/b&gt;</h1>"), std::string::npos);
  EXPECT_NE(odd.body.find("<title>Author &quot;&amp;&#39;&lt;b&gt;Bold&lt;/b&gt; - ZEPH"),
            std::string::npos);
  EXPECT_EQ(odd.body.find("<b>Bold"), std::string::npos);
  EXPECT_EQ(titlesOf(odd.body), std::vector<std::string>{"<script>alert(1)</script>"});
}

TEST_F(ReaderPagesTest, UnknownIssuesAndAuthorsAre404AndBadNames400) {
  struct Case {
    std::string target;
    int status;
    std::string said;
  };
  // 400 is for a request that cannot be read, 404 for a readable name the database does not have.
  // %FF never starts a UTF-8 character and %C3 lacks its second byte; %E2%82%AC is a valid euro
  // sign, but code page 437 has none. An author's name left out is refused, an empty one is merely
  // unknown. A blank at the end counts in an issue code, unlike in an author's name. The %4 of the
  // last case lacks its second digit.
  const std::vector<Case> cases = {
      {"/issue/86janzk", 404, "No such issue"},  // byte for byte
      {"/issue/86JanZK%20", 404, "No such issue"},
      {"/issue/", 404, "No such issue"},
      {"/issue/%3Cb%3E", 404, "an issue &lt;b&gt;."},
      {"/author?name=Nobody", 404, "No such author"},
      {"/author?name=", 404, "No such author"},
      {"/author?name=Gladys", 404, "No such author"},
      {"/author", 400, "give an author&#39;s name"},
      {"/issue/86Jan%ZZ", 400, "hexadecimal"},
      {"/issue/%FF", 400, "not UTF-8"},
      {"/issue/%E2%82%AC", 400, "code page 437"},
      {"/author?name=%C3", 400, "not UTF-8"},
      {"/author?name=%E2%82%AC", 400, "code page 437"},
      {"/author?name=%zz", 400, "hexadecimal"},
      {"/author?name=Ann+Colonna&page=0", 400, "page must be"},
      {"/authors?x=%4", 400, "hexadecimal"},
  };
  for (const Case& c : cases) {
    const HttpResponse response = get(c.target);
    EXPECT_EQ(response.status, c.status) << c.target;
    EXPECT_EQ(response.header("content-type"), "text/html; charset=utf-8") << c.target;
    EXPECT_NE(response.body.find(c.said), std::string::npos) << c.target << ": " << response.body;
    expectSafetyHeaders(response, c.target);
  }
}

TEST_F(ReaderPagesTest, EveryIssueByYearWithAChartAndEveryAuthorWithTheirCounts) {
  // By hand: the codes in the order of their first entries, and the years.
  std::vector<std::string> codes;
  std::map<std::string, int> perCode;
  std::map<int, int> perYear;
  for (const TestEntry& e : kReaderEntries) {
    if (perCode[e.issue]++ == 0) codes.push_back(e.issue);
    // Special has no year and is left out, so four entries fall in one year and one in the next:
    // the years add up to 5 of the 6 entries.
    if (const auto year = issueYear(e.issue)) ++perYear[*year];
  }
  const HttpResponse issues = ok("/issues");
  EXPECT_NE(issues.body.find("<p id=\"count\">4 issues, 6 entries</p>"), std::string::npos);
  size_t at = 0;
  for (const std::string code : {"86JanZK", "86FebZK", "87MarZK", "Special"}) {
    const std::string item = "<li><a href=\"issue/" + code + "\">" + code +
                             "</a> <span class=\"number\">" + std::to_string(perCode[code]) +
                             (perCode[code] == 1 ? " entry" : " entries") + "</span></li>";
    // Searching from the last item found makes the order part of the check. A missing item leaves
    // npos as the position, from which the later searches fail too.
    const size_t found = issues.body.find(item, at);
    EXPECT_NE(found, std::string::npos) << item;
    at = found;
  }
  // One bar for each year that has entries, two here; Special has no bar and goes under the other
  // issue codes.
  EXPECT_EQ(occurrences(issues.body, "<rect "), static_cast<int>(perYear.size()));
  for (const auto& [year, count] : perYear) {
    const std::string title = "<title>" + std::to_string(year) + ": " + std::to_string(count) +
                              (count == 1 ? " entry" : " entries") + "</title>";
    EXPECT_NE(issues.body.find(title), std::string::npos) << title;
    EXPECT_NE(issues.body.find(">" + std::to_string(year) + "</text>"), std::string::npos);
    EXPECT_NE(issues.body.find("<h2>" + std::to_string(year) + "</h2>"), std::string::npos);
  }
  EXPECT_NE(issues.body.find("<h2>Other issue codes</h2>"), std::string::npos);
  EXPECT_EQ(issues.body.find("<script"), std::string::npos);

  const HttpResponse authors = ok("/authors");
  EXPECT_NE(authors.body.find("<p id=\"count\">4 authors</p>"), std::string::npos);
  // Alphabetical as compared: '"' before the letters; the first spelling.
  const std::vector<std::string> expected = {
      "<li><a href=\"author?name=%22%26%27%3Cb%3EBold%3C%2Fb%3E\">&quot;&amp;&#39;&lt;b&gt;Bold"
      "&lt;/b&gt;</a> <span class=\"number\">1 entry</span></li>",
      "<li><a href=\"author?name=Ann%20Colonna\">Ann Colonna</a> <span class=\"number\">2 "
      "entries</span></li>",
      "<li><a href=\"author?name=Gladys%20Blackwood\">Gladys Blackwood</a> <span "
      "class=\"number\">2 entries</span></li>",
      "<li><a href=\"author?name=lo%20Reed\">lo Reed</a> <span class=\"number\">1 "
      "entry</span></li>"};
  at = 0;
  for (const std::string& item : expected) {
    const size_t found = authors.body.find(item, at);
    EXPECT_NE(found, std::string::npos) << item;
    at = found;
  }
}

TEST_F(ReaderPagesTest, EveryPageNamesItselfAndAnnouncesTheFeedAndTheSearch) {
  for (const std::string target : {"/", "/?q=colo", "/issue/86JanZK", "/author?name=lo+Reed",
                                   "/issues", "/authors", "/issue/Nope"}) {
    // This is get() and not ok(), because the last target is a 404, and that page has to announce
    // the same links. Pages under /issue/ lie one folder down; /author takes its name from the
    // query and stays at the root.
    const HttpResponse page = get(target);
    const std::string root = target.starts_with("/issue/") ? "../" : "";
    EXPECT_NE(page.body.find("<meta name=\"description\" content=\""), std::string::npos) << target;
    EXPECT_NE(page.body.find("<link rel=\"alternate\" type=\"application/atom+xml\" title=\"New "
                             "issues\" href=\"" +
                             root + "feed.atom\">"),
              std::string::npos)
        << target;
    EXPECT_NE(page.body.find("<link rel=\"search\" type=\"application/opensearchdescription+xml\" "
                             "title=\"ZEPH SEARCH\" href=\"" +
                             root + "opensearch.xml\">"),
              std::string::npos)
        << target;
    static const std::regex title("<title>[^<]+ - ZEPH SEARCH</title>|<title>ZEPH SEARCH</title>");
    EXPECT_TRUE(std::regex_search(page.body, title)) << target;
  }
  EXPECT_NE(ok("/?q=colo").body.find("<title>colo - ZEPH SEARCH</title>"), std::string::npos);
  EXPECT_NE(ok("/issues").body.find("<title>Every issue - ZEPH SEARCH</title>"), std::string::npos);

  const HttpResponse robots = ok("/robots.txt");
  EXPECT_EQ(robots.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(robots.body, "User-agent: *\nDisallow:\n");
  const HttpResponse description = ok("/opensearch.xml");
  EXPECT_EQ(description.header("content-type"),
            "application/opensearchdescription+xml; charset=utf-8");
  EXPECT_NE(description.body.find("xmlns=\"http://a9.com/-/spec/opensearch/1.1/\""),
            std::string::npos);
  EXPECT_NE(description.body.find("template=\"./?q={searchTerms}\""), std::string::npos);
}

TEST_F(ReaderPagesTest, FeedHoldsTheIssuesNewestFirstWithStableIdsAndTheirMonths) {
  const HttpResponse feed = ok("/feed.atom");
  EXPECT_EQ(feed.header("content-type"), "application/atom+xml; charset=utf-8");
  // An XML declaration has to be the very first thing in a document, so the start is compared and
  // not merely searched for.
  EXPECT_TRUE(
      feed.body.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed "
                            "xmlns=\"http://www.w3.org/2005/Atom\">"));
  std::vector<std::string> ids;
  // Takes the id, the date and the link out of each entry. It fixes the order of the elements and
  // the line ends between them, so an entry laid out otherwise is not matched and the size check
  // below fails.
  static const std::regex id(
      "<entry>\n<title>Issue [^<]*</title>\n<id>([^<]*)</id>\n<updated>"
      "([^<]*)</updated>\n<link rel=\"alternate\" type=\"text/html\" "
      "href=\"([^\"]*)\"/>");
  std::vector<std::vector<std::string>> entries;
  for (auto e = std::sregex_iterator(feed.body.begin(), feed.body.end(), id);
       e != std::sregex_iterator(); ++e)
    entries.push_back({(*e)[1], (*e)[2], (*e)[3]});
  ASSERT_EQ(entries.size(), 4u);
  // Newest means last in the database: the feed reverses the order in which the issues first
  // appear, and Special comes first although its code gives no year.
  EXPECT_EQ(entries[0][2], "issue/Special");
  // The id is a fixed prefix and the issue code, with nothing in it of the entry's place in the
  // feed. The date is the first day of the code's month at midnight UTC.
  EXPECT_EQ(entries[1], (std::vector<std::string>{"urn:zephsearch:velmarrow-index:issue:87MarZK",
                                                  "1987-03-01T00:00:00Z", "issue/87MarZK"}));
  EXPECT_EQ(entries[3], (std::vector<std::string>{"urn:zephsearch:velmarrow-index:issue:86JanZK",
                                                  "1986-01-01T00:00:00Z", "issue/86JanZK"}));
  // The table of contents, escaped.
  EXPECT_NE(
      feed.body.find("<li><b>&lt;script&gt;alert(1)&lt;/script&gt;</b> by "
                     "&quot;&amp;&#39;&lt;b&gt;Bold&lt;/b&gt;: Markup &lt;b&gt;bold&lt;/b&gt; "
                     "a &amp; b</li>"),
      std::string::npos);
  EXPECT_EQ(occurrences(feed.body, "<entry>"), 4);

  // More issues than the feed holds: the newest 20, each id as before.
  std::vector<TestEntry> many = kReaderEntries;
  // Twenty-five issues, 70NovZK to 94NovZK, after the four there are: 29 in all. The newest 20 are
  // 94 down to 75, so 74NovZK is the first left out, and Special falls out as well although it was
  // the newest before.
  for (int year = 70; year < 95; ++year)
    many.push_back({std::to_string(year) + "NovZK", "Late issue", "Someone", "", ""});
  writeEntries(dir, "ZKRDB.DAT", many);
  const HttpResponse longer = ok("/feed.atom");
  EXPECT_EQ(occurrences(longer.body, "<entry>"), 20);
  EXPECT_NE(longer.body.find("<entry>\n<title>Issue 94NovZK</title>\n<id>urn:zephsearch:"
                             "velmarrow-index:issue:94NovZK</id>\n<updated>1994-11-01"),
            std::string::npos);
  EXPECT_NE(longer.body.find(":issue:75NovZK<"), std::string::npos);
  EXPECT_EQ(longer.body.find(":issue:74NovZK<"), std::string::npos);
  EXPECT_EQ(longer.body.find(":issue:Special<"), std::string::npos);
}

TEST_F(ReaderPagesTest, OnlyGetAndHeadAndEveryAnswerFromTheDatabaseTellsItsVersion) {
  // The method is checked before the query: /author without a name is 405 for a POST, not the 400
  // a GET gets.
  for (const std::string path : {"/issue/86JanZK", "/author", "/issues", "/authors", "/feed.atom",
                                 "/opensearch.xml", "/robots.txt"}) {
    const HttpResponse post = request(port, path, "POST");
    EXPECT_EQ(post.status, 405) << path;
    EXPECT_EQ(post.header("allow"), "GET, HEAD") << path;
  }
  web::ServerSettings settings;
  settings.openStorage = [path = dir.path().string()] {
    return std::make_unique<PosixStorage>(path);
  };
  const FileIdentity identity = web::openDatabase(settings)->identity();
  // An unknown issue is here too: that there is none was also read from the database, so its 404
  // has a version like the pages found.
  for (const auto& [route, path, query] :
       std::vector<std::tuple<web::Route, std::string, std::string>>{
           {web::Route::Issue, "/issue/86JanZK", ""},
           {web::Route::Issue, "/issue/Nope", ""},
           {web::Route::Author, "/author", "name=Ann+Colonna"},
           {web::Route::Issues, "/issues", ""},
           {web::Route::Authors, "/authors", ""},
           {web::Route::Feed, "/feed.atom", ""}}) {
    const web::Reply reply = web::answerRoute(settings, route, {path, query}, false);
    ASSERT_TRUE(reply.version) << path;
    EXPECT_EQ(reply.version->inode, identity.inode) << path;
    EXPECT_EQ(reply.version->size, identity.size) << path;
    EXPECT_EQ(reply.version->modifiedNs, identity.modifiedNs) << path;
  }
  // HEAD: the head of GET alone.
  const web::Answer head = web::answerSearchRoute(settings, "/issues", "", true);
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  EXPECT_EQ(head.length, web::answerSearchRoute(settings, "/issues", "").body.size());

  // Without the file the answer is 503 and not 404, even for an issue that was there before:
  // nothing can be said about what the database holds.
  std::filesystem::remove(dir.path() / "ZKRDB.DAT");
  for (const std::string target : {"/issues", "/issue/86JanZK", "/feed.atom"})
    EXPECT_EQ(get(target).status, 503) << target;
}

class AuthorPagesTest : public WebTest {};

TEST_F(AuthorPagesTest, AHundredAPageWithPrevAndNext) {
  std::vector<TestEntry> entries;
  // The two spellings alternate but are one author, shown as Prolific because entry 0 has it so.
  // The titles carry their number, which tells below where a page begins. The other author's
  // entry, added after these, may not be counted in the 205.
  for (int i = 0; i < 205; ++i)
    entries.push_back(
        {"86JanZK", "Part " + std::to_string(i), i % 2 == 0 ? "Prolific" : "PROLIFIC", "", ""});
  entries.push_back({"86FebZK", "Someone else's", "Other", "", ""});
  startServerOn(entries);
  struct Case {
    std::string query;
    size_t first, shown;
    bool prev, next;
  };
  // 205 entries make pages of 100, 100 and 5, beginning at Part 0, Part 100 and Part 200. Without
  // a page parameter the first is shown; it has no prev, and the last has no next.
  for (const Case& c : std::vector<Case>{{"", 0, 100, false, true},
                                         {"&page=2", 100, 100, true, true},
                                         {"&page=3", 200, 5, true, false}}) {
    const HttpResponse page = get("/author?name=prolific" + c.query);
    ASSERT_EQ(page.status, 200) << c.query;
    EXPECT_NE(page.body.find("<p id=\"count\">205 entries"), std::string::npos);
    const auto titles = titlesOf(page.body);
    ASSERT_EQ(titles.size(), c.shown) << c.query;
    EXPECT_EQ(titles.front(), "Part " + std::to_string(c.first));
    EXPECT_EQ(page.body.find("rel=\"prev\"") != std::string::npos, c.prev) << c.query;
    EXPECT_EQ(page.body.find("rel=\"next\"") != std::string::npos, c.next) << c.query;
  }
  // From page 2, asked for as prolific, the links have the stored spelling Prolific. The ampersand
  // is escaped inside the attribute, and the link back to the first page has no page parameter, so
  // it is the same address as that page without one.
  EXPECT_NE(get("/author?name=prolific&page=2")
                .body.find("<a rel=\"next\" href=\"author?name=Prolific&amp;page=3\">"),
            std::string::npos);
  EXPECT_NE(get("/author?name=prolific&page=2")
                .body.find("<a rel=\"prev\" href=\"author?name=Prolific\">"),
            std::string::npos);
}

}  // namespace
}  // namespace zeph::test
