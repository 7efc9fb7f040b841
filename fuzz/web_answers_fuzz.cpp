// The web front end's answers to any query of a database of any bytes, made
// in process as the server makes them (web::answerSearchRoute), against a
// plain model of the query's parameters and of the search (the one-entry
// match test, EntryMatch).  Every answer has the status and type the model
// gives.  The search page holds no markup from the data: its result table
// parses strictly, the text of each cell decoding back to the entry's
// field, and the strings put back in its title and form decode back to what
// was asked.  The JSON of /api/search parses (nlohmann) to the count, the
// window and the fields of the entries.  The CSV of /search.csv reads back
// (libcsv, as import reads) to the header and one row per entry found, and
// its HEAD tells the length of that CSV and has no body.  Each cell of a
// result marks exactly the bytes of the field's text that an occurrence of
// either string covers (by a plain search of the field of its own), and
// the issue code and the author link to their pages.  The reader's pages
// (an issue's, an author's, every issue, every author, the feed) give the
// status and the entries or counts the model gathers, and hold no markup
// from the data either.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.h"
#include "cli/csv_reader.h"
#include "files/memory_storage.h"
#include "index/entry_scan.h"
#include "index/entry_text.h"
#include "index/index_record.h"
#include "support/fuzz_check.h"
#include "support/typed_text.h"
#include "web/query.h"
#include "web/server.h"

namespace {

using namespace zeph;
using Json = nlohmann::json;

enum class Route { Page, Api, Csv, Issue, Author, Issues, Authors, Feed };

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kJson = "application/json";
constexpr std::string_view kCsv = "text/csv; charset=utf-8";
constexpr int64_t kPerPage = 100;
constexpr int64_t kLastPage = (kMaxEntries + kPerPage - 1) / kPerPage;
constexpr const char* kHeadings[kIndexFieldCount] = {"Issue", "Title", "Author", "Description",
                                                     "More"};
constexpr uint64_t kEntry = kIndexRecordLength;

// A query value as a form would send it, in one of four ways: every byte
// as %XX (upper or lower case digits), blanks as '+' and the rest but the
// unreserved characters as %XX, or every byte as it is but the four that
// mean something in a query.
std::string encode(std::string_view text, uint8_t style) {
  static constexpr char kUpper[] = "0123456789ABCDEF";
  static constexpr char kLower[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    const bool special = c == '&' || c == '=' || c == '+' || c == '%';
    const char* hex = style % 4 == 1 ? kLower : kUpper;
    if ((style % 4 == 2 && c == ' ')) {
      out += '+';
    } else if ((style % 4 == 2 && unreserved) || (style % 4 == 3 && !special)) {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    }
  }
  return out;
}

// A search string as the data files hold it (code page 437), or none when
// the server must refuse it: not UTF-8, a control character or one code
// page 437 lacks, longer than the search screens' fields.
std::optional<std::string> searchString(std::string_view text) {
  std::optional<std::string> bytes = fuzz::typedCp437(text);
  if (bytes && bytes->size() > static_cast<size_t>(kMaxSearchStringLength)) return std::nullopt;
  return bytes;
}

// A whole number from `lowest` to `highest`, digits alone.
std::optional<int64_t> number(std::string_view text, int64_t lowest, int64_t highest) {
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min<int64_t>(value * 10 + (c - '0'), int64_t{1} << 40);
  }
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

// A field of an entry as the answers give it: its trailing blanks and zero
// bytes dropped, in UTF-8.
std::string fieldText(std::string_view entry, size_t field) {
  std::string_view bytes = entry.substr(static_cast<size_t>(kIndexFieldOffsets[field]),
                                        static_cast<size_t>(kIndexFieldWidths[field]));
  while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.remove_suffix(1);
  std::string out;
  appendCp437AsUtf8(out, bytes);
  return out;
}

// A field's bytes without trailing blanks and zero bytes.
std::string_view fieldBytes(std::string_view entry, size_t field) {
  std::string_view bytes = entry.substr(static_cast<size_t>(kIndexFieldOffsets[field]),
                                        static_cast<size_t>(kIndexFieldWidths[field]));
  while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.remove_suffix(1);
  return bytes;
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool sameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// A cell as pieces of text, each marked or not, in UTF-8: the model's
// marks cover each byte of the field's text that an occurrence of `first`
// or `second` (anywhere in the whole field) covers.
using Pieces = std::vector<std::pair<bool, std::string>>;
Pieces markedPieces(std::string_view entry, size_t field, const std::string& first,
                    const std::string& second) {
  const std::string_view whole = entry.substr(static_cast<size_t>(kIndexFieldOffsets[field]),
                                              static_cast<size_t>(kIndexFieldWidths[field]));
  const std::string_view text = fieldBytes(entry, field);
  std::vector<bool> marked(text.size(), false);
  for (const std::string& needle : {first, second}) {
    if (needle.empty()) continue;
    for (size_t at = 0; at + needle.size() <= whole.size(); ++at)
      if (sameFolded(whole.substr(at, needle.size()), needle))
        for (size_t k = at; k < at + needle.size() && k < text.size(); ++k) marked[k] = true;
  }
  Pieces pieces;
  for (size_t at = 0; at < text.size();) {
    size_t end = at;
    while (end < text.size() && marked[end] == marked[at]) ++end;
    std::string utf8;
    appendCp437AsUtf8(utf8, text.substr(at, end - at));
    pieces.emplace_back(marked[at], utf8);
    at = end;
  }
  return pieces;
}

// HTML text or attribute value back to what it stands for; none when it
// holds markup (< > " ') or an '&' that starts none of the five references
// the pages write.
std::optional<std::string> unescape(std::string_view html) {
  static constexpr std::pair<std::string_view, char> kReferences[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  std::string out;
  for (size_t i = 0; i < html.size();) {
    const char c = html[i];
    if (c == '<' || c == '>' || c == '"' || c == '\'') return std::nullopt;
    if (c != '&') {
      out += c;
      ++i;
      continue;
    }
    bool known = false;
    for (const auto& [reference, character] : kReferences) {
      if (html.substr(i).starts_with(reference)) {
        out += character;
        i += reference.size();
        known = true;
        break;
      }
    }
    if (!known) return std::nullopt;
  }
  return out;
}

// Takes `expected` from the front of `in`.
bool take(std::string_view& in, std::string_view expected) {
  if (!in.starts_with(expected)) return false;
  in.remove_prefix(expected.size());
  return true;
}

// The text between `before` (its first place) and the next `after`.
std::optional<std::string_view> between(std::string_view in, std::string_view before,
                                        std::string_view after) {
  const size_t start = in.find(before);
  if (start == std::string_view::npos) return std::nullopt;
  in.remove_prefix(start + before.size());
  const size_t end = in.find(after);
  if (end == std::string_view::npos) return std::nullopt;
  return in.substr(0, end);
}

// A percent-encoded address part back to its bytes; none when it holds
// anything but unreserved characters and %XX.
std::optional<std::string> percentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += c;
      continue;
    }
    if (c != '%' || i + 2 >= text.size()) return std::nullopt;
    const std::string hex(text.substr(i + 1, 2));
    if (!std::isxdigit(static_cast<unsigned char>(hex[0])) ||
        !std::isxdigit(static_cast<unsigned char>(hex[1])))
      return std::nullopt;
    out += static_cast<char>(std::stoi(hex, nullptr, 16));
    i += 2;
  }
  return out;
}

// Takes one cell's contents from the front of `in` (up to its </td>): the
// link a linked field has, then text and <mark> pieces.
bool takeCell(std::string_view& in, std::string_view entry, size_t field, const std::string& first,
              const std::string& second, std::string_view root) {
  const std::string_view text = fieldBytes(entry, field);
  const bool linked = !text.empty() && (field == kIssueCode || field == kAuthor);
  if (linked) {
    const std::string start = std::string(root) + (field == kIssueCode ? "issue/" : "author?name=");
    if (!take(in, "<a href=\"" + start)) return false;
    const size_t quote = in.find('"');
    if (quote == std::string_view::npos) return false;
    const std::optional<std::string> target = percentDecoded(in.substr(0, quote));
    if (!target || *target != fieldText(entry, field)) return false;
    in.remove_prefix(quote);
    if (!take(in, "\">")) return false;
  }
  Pieces shown;
  while (!in.starts_with(linked ? "</a>" : "</td>")) {
    const bool mark = take(in, "<mark>");
    const size_t end = in.find('<');
    if (end == std::string_view::npos || end == 0) return false;
    const std::optional<std::string> piece = unescape(in.substr(0, end));
    if (!piece) return false;
    in.remove_prefix(end);
    if (mark && !take(in, "</mark>")) return false;
    shown.emplace_back(mark, *piece);
  }
  if (shown != markedPieces(entry, field, first, second)) return false;
  return (!linked || take(in, "</a>")) && take(in, "</td>");
}

// Takes the rows of `entries` (record numbers) of a result table, from its
// <tbody> to its </table>, from the front of `in`.
bool takeRows(std::string_view& in, const std::vector<std::string>& entries,
              const std::string& first, const std::string& second, std::string_view root) {
  const size_t body = in.find("<tbody>\n");
  if (body == std::string_view::npos) return false;
  in.remove_prefix(body + 8);
  for (const std::string& entry : entries) {
    if (!take(in, "<tr>")) return false;
    for (size_t f = 0; f < kIndexFieldCount; ++f)
      if (!take(in, "<td data-label=\"" + std::string(kHeadings[f]) + "\" class=\"" +
                        std::string(kIndexFieldNames[f]) + "\">") ||
          !takeCell(in, entry, f, first, second, root))
        return false;
    if (!take(in, "</tr>\n")) return false;
  }
  return take(in, "</tbody>\n</table>\n");
}

struct Database {
  std::string stored;  // the bytes given
  uint64_t size = 0;   // its length; past the stored bytes zeros
  uint64_t records() const { return size / kEntry; }
  std::string entry(uint64_t r) const {
    std::string bytes(kEntry, '\0');
    if (r * kEntry < stored.size())
      bytes.replace(0, std::min<size_t>(kEntry, stored.size() - r * kEntry),
                    stored.substr(static_cast<size_t>(r * kEntry), kEntry));
    return bytes;
  }
};

// The entries found, in database order, as record numbers (from 0).
std::vector<uint64_t> find(const Database& database, const std::string& first,
                           const std::string& second) {
  const EntryMatch match(second.empty() ? SearchMode::Single : SearchMode::Double, first, second);
  const std::string zeros(kEntry, '\0');
  const bool zerosMatch = match.matches(zeros);
  const uint64_t storedRecords = (database.stored.size() + kEntry - 1) / kEntry;
  std::vector<uint64_t> found;
  for (uint64_t r = 0; r < database.records(); ++r)
    if (r < storedRecords ? match.matches(database.entry(r)) : zerosMatch) found.push_back(r);
  return found;
}

void checkPage(const web::Answer& answer, const Database& database,
               const std::vector<uint64_t>& found, const std::string& q, const std::string& q2,
               const std::string& cp437q, const std::string& cp437q2, int64_t page) {
  const std::string_view html = answer.body;
  // The strings asked, in the title and back in the form.
  const std::optional<std::string_view> title = between(html, "<title>", "</title>");
  ZEPH_CHECK(title);
  ZEPH_CHECK(unescape(*title) == q + (q2.empty() ? "" : " AND " + q2) + " - ZEPH SEARCH");
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"q", q}, {"q2", q2}}) {
    const std::string field = "id=\"" + name + "\" name=\"" + name + "\" maxlength=\"" +
                              std::to_string(kMaxSearchStringLength) + "\" value=\"";
    const std::optional<std::string_view> put = between(html, field, "\"");
    ZEPH_CHECK(put);
    ZEPH_CHECK(unescape(*put) == value);
  }

  const auto count = static_cast<int64_t>(found.size());
  const int64_t pages = (count + kPerPage - 1) / kPerPage;
  const int64_t first = (page - 1) * kPerPage;
  const int64_t shown = std::clamp<int64_t>(count - first, 0, kPerPage);
  std::string_view rest = html.substr(html.find("<section class=\"result\">"));
  ZEPH_CHECK(take(rest, "<section class=\"result\">\n<p id=\"count\">" + std::to_string(count) +
                            (count == 1 ? " entry" : " entries") + " found</p>\n"));
  if (shown > 0)
    ZEPH_CHECK(take(rest, "<p class=\"range\">Entries " + std::to_string(first + 1) + " to " +
                              std::to_string(first + shown) + ", page " + std::to_string(page) +
                              " of " + std::to_string(pages) + "</p>\n"));
  else if (count > 0)
    ZEPH_CHECK(take(rest, "<p class=\"range\">Page " + std::to_string(page) +
                              " is past the last one (" + std::to_string(pages) + ")</p>\n"));
  std::vector<std::string> entries;
  for (int64_t row = 0; row < shown; ++row)
    entries.push_back(database.entry(found[static_cast<size_t>(first + row)]));
  ZEPH_CHECK(takeRows(rest, entries, cp437q, cp437q2, ""));

  ZEPH_CHECK((rest.find("rel=\"prev\"") != std::string_view::npos) == (page > 1));
  ZEPH_CHECK((rest.find("rel=\"next\"") != std::string_view::npos) == (page < pages));
  ZEPH_CHECK(rest.ends_with("</section>\n</main>\n</body>\n</html>\n"));
}

void checkApi(const web::Answer& answer, const Database& database,
              const std::vector<uint64_t>& found, int64_t offset, int64_t limit) {
  const Json json = Json::parse(answer.body, nullptr, false);
  ZEPH_CHECK(!json.is_discarded() && json.is_object());
  ZEPH_CHECK(json.size() == 4);
  ZEPH_CHECK(json["count"] == found.size());
  ZEPH_CHECK(json["offset"] == offset);
  ZEPH_CHECK(json["limit"] == limit);
  const Json& entries = json["entries"];
  ZEPH_CHECK(entries.is_array());
  const auto count = static_cast<int64_t>(found.size());
  const int64_t shown = std::clamp<int64_t>(count - offset, 0, limit);
  ZEPH_CHECK(entries.size() == static_cast<size_t>(shown));
  for (int64_t i = 0; i < shown; ++i) {
    const std::string entry = database.entry(found[static_cast<size_t>(offset + i)]);
    const Json& item = entries[static_cast<size_t>(i)];
    ZEPH_CHECK(item.is_object() && item.size() == kIndexFieldCount);
    for (size_t f = 0; f < kIndexFieldCount; ++f) {
      const auto value = item.find(std::string(kIndexFieldNames[f]));
      ZEPH_CHECK(value != item.end() && value->is_string());
      ZEPH_CHECK(value->get<std::string>() == fieldText(entry, f));
    }
  }
}

void checkCsv(const web::Answer& answer, const Database& database,
              const std::vector<uint64_t>& found) {
  ZEPH_CHECK(answer.whole);
  std::vector<std::vector<std::string>> records;
  cli::CsvReader reader([&](cli::CsvRecord& record) { records.push_back(record.fields); });
  ZEPH_CHECK(reader.feed(answer.body));
  ZEPH_CHECK(reader.finish());
  ZEPH_CHECK(reader.fault() == cli::CsvReader::Fault::None);
  ZEPH_CHECK(records.size() == found.size() + 1);
  ZEPH_CHECK(records[0] ==
             std::vector<std::string>(kIndexFieldNames.begin(), kIndexFieldNames.end()));
  for (size_t i = 0; i < found.size(); ++i) {
    const std::string entry = database.entry(found[i]);
    ZEPH_CHECK(records[i + 1].size() == kIndexFieldCount);
    for (size_t f = 0; f < kIndexFieldCount; ++f)
      ZEPH_CHECK(records[i + 1][f] == fieldText(entry, f));
  }
}

// The count line of a page: "<p id=\"count\">" and what follows.
bool hasCount(std::string_view html, std::string_view count) {
  return html.find("<p id=\"count\">" + std::string(count)) != std::string_view::npos;
}

std::string entriesText(size_t count) {
  return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

// Every '<' of the feed starts one of the tags it is made of: none comes
// from the data.
bool feedHoldsOnlyItsTags(std::string_view feed) {
  static constexpr std::string_view kTags[] = {
      "<?xml ",    "<feed ",     "</feed>",   "<title>",    "</title>",  "<id>",       "</id>",
      "<updated>", "</updated>", "<link ",    "<author>",   "</author>", "<name>",     "</name>",
      "<entry>",   "</entry>",   "<summary>", "</summary>", "<content ", "</content>", "<div ",
      "</div>",    "<ul>",       "</ul>",     "<li>",       "</li>",     "<b>",        "</b>"};
  for (size_t at = feed.find('<'); at != std::string_view::npos; at = feed.find('<', at + 1)) {
    bool known = false;
    for (const std::string_view tag : kTags) known = known || feed.substr(at).starts_with(tag);
    if (!known) return false;
  }
  return true;
}

// The reader's routes against the model: the status, and the entries or
// counts the model gathers from the database.
template <class Value>
void checkReader(Route route, uint8_t shape, const std::string& query, bool badPercent,
                 const Database& database, const web::ServerSettings& settings, Value value) {
  std::string path;
  std::optional<std::string> asked;  // the issue code or the author's name (UTF-8)
  switch (route) {
    case Route::Issue:
      asked = value("x").value_or("");
      path = "/issue/" + encode(*asked, static_cast<uint8_t>((shape >> 4) % 3));
      break;
    case Route::Author:
      path = "/author";
      asked = value("name");
      break;
    case Route::Issues:
      path = "/issues";
      break;
    case Route::Authors:
      path = "/authors";
      break;
    default:
      path = "/feed.atom";
      break;
  }
  const web::Answer answer = web::answerSearchRoute(settings, path, query);
  ZEPH_CHECK(answer.whole && !answer.length);
  const auto status = [&](int expected) {
    ZEPH_CHECK(answer.status == expected);
    ZEPH_CHECK(
        answer.type ==
        (expected == 200 && route == Route::Feed ? "application/atom+xml; charset=utf-8" : kHtml));
    ZEPH_CHECK(answer.body.find("<script") == std::string::npos);
  };
  if (badPercent) return status(400);
  std::optional<std::string> text;
  if (route == Route::Issue || route == Route::Author) {
    if (!asked) return status(400);
    text = searchString(*asked);
    if (!text) return status(400);
  }
  int64_t page = 1;
  if (route == Route::Author) {
    if (const auto number = value("page")) {
      const std::optional<int64_t> n = ::number(*number, 1, kLastPage);
      if (!n) return status(400);
      page = *n;
    }
  }
  if (database.records() > static_cast<uint64_t>(kMaxEntries)) return status(503);

  std::vector<std::string> entries;
  for (uint64_t r = 0; r < database.records(); ++r) entries.push_back(database.entry(r));
  switch (route) {
    case Route::Issue: {
      std::vector<std::string> in;
      for (const std::string& e : entries)
        if (!text->empty() && fieldBytes(e, kIssueCode) == *text) in.push_back(e);
      if (in.empty()) return status(404);
      status(200);
      std::string_view rest = answer.body;
      ZEPH_CHECK(hasCount(rest, entriesText(in.size())));
      ZEPH_CHECK(takeRows(rest, in, "", "", "../"));
      break;
    }
    case Route::Author: {
      std::string_view key = *text;
      while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
      std::vector<std::string> by;
      for (const std::string& e : entries)
        if (!key.empty() && sameFolded(fieldBytes(e, kAuthor), key)) by.push_back(e);
      if (by.empty()) return status(404);
      status(200);
      const auto from = static_cast<size_t>(
          std::min<int64_t>((page - 1) * kPerPage, static_cast<int64_t>(by.size())));
      const std::vector<std::string> shown(
          by.begin() + static_cast<std::ptrdiff_t>(from),
          by.begin() + static_cast<std::ptrdiff_t>(std::min(by.size(), from + kPerPage)));
      std::string_view rest = answer.body;
      ZEPH_CHECK(hasCount(rest, entriesText(by.size())));
      ZEPH_CHECK(takeRows(rest, shown, "", "", ""));
      break;
    }
    case Route::Issues: {
      std::set<std::string> codes;
      size_t counted = 0;
      for (const std::string& e : entries)
        if (const std::string_view code = fieldBytes(e, kIssueCode); !code.empty()) {
          codes.emplace(code);
          ++counted;
        }
      status(200);
      ZEPH_CHECK(hasCount(answer.body, std::to_string(codes.size()) +
                                           (codes.size() == 1 ? " issue, " : " issues, ") +
                                           entriesText(counted) + "</p>"));
      break;
    }
    case Route::Authors: {
      std::set<std::string> keys;
      for (const std::string& e : entries) {
        std::string key(fieldBytes(e, kAuthor));
        for (char& c : key) c = upper(c);
        if (!key.empty()) keys.insert(key);
      }
      status(200);
      ZEPH_CHECK(hasCount(answer.body, std::to_string(keys.size()) +
                                           (keys.size() == 1 ? " author" : " authors") + "</p>"));
      break;
    }
    default: {
      std::set<std::string> codes;
      for (const std::string& e : entries)
        if (const std::string_view code = fieldBytes(e, kIssueCode); !code.empty())
          codes.emplace(code);
      status(200);
      size_t shown = 0;
      for (size_t at = answer.body.find("<entry>"); at != std::string::npos;
           at = answer.body.find("<entry>", at + 1))
        ++shown;
      ZEPH_CHECK(shown == std::min<size_t>(codes.size(), 20));
      ZEPH_CHECK(feedHoldsOnlyItsTags(answer.body));
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  const uint8_t shape = in.byte();
  // The search routes, or (3) one of the reader's, picked by one more byte.
  const auto route = (shape & 0x03) == 3 ? static_cast<Route>(3 + in.byte() % 5)
                                         : static_cast<Route>(shape & 0x03);
  const bool badPercent = (shape & 0x04) != 0 && (shape & 0x08) != 0;

  // The query: up to five parameters, each name one the routes read or
  // another, each value encoded one way or another (a number written out
  // as digits now and then).
  static constexpr std::string_view kNames[] = {"q", "q2", "page", "offset", "limit", "x"};
  std::vector<std::pair<std::string, std::string>> parameters;
  std::string query;
  const int given = in.byte() % 6;
  for (int i = 0; i < given; ++i) {
    const uint8_t which = in.byte();
    // The author's page reads its name where the search reads q.
    std::string name(kNames[which % 6]);
    if (route == Route::Author && name == "q") name = "name";
    const uint8_t style = in.byte();
    std::string value =
        (style & 0x10) != 0 ? std::to_string(in.u16() % 1200) : std::string(in.sized(48));
    parameters.emplace_back(name, value);
    if (!query.empty() || (style & 0x20) != 0) query += '&';
    query += encode(name, style);
    if (!value.empty() || (style & 0x40) == 0) query += "=" + encode(value, style);
  }
  if (badPercent) query += (shape & 0x80) != 0 ? "&q=%4" : "&%zz=1";

  // The database: the bytes given, and in one case of sixteen zero records
  // up to 32,767 entries or one more.
  Database database;
  database.stored = std::string(in.rest());
  database.size = database.stored.size();
  if ((shape & 0x78) == 0x70) database.size = (32767 + (shape >> 7)) * kEntry;
  web::ServerSettings settings;
  settings.openStorage = [&database] {
    auto storage = std::make_unique<MemoryStorage>();
    storage->setFile(kDatabaseName, database.stored, database.size);
    return storage;
  };

  const auto value = [&](std::string_view name) -> std::optional<std::string> {
    for (const auto& [key, text] : parameters)
      if (key == name) return text;
    return std::nullopt;
  };
  if (route >= Route::Issue) {
    checkReader(route, shape, query, badPercent, database, settings, value);
    return 0;
  }
  const std::string q = value("q").value_or("");
  const std::string q2 = value("q2").value_or("");
  static constexpr std::string_view kPaths[] = {"/", "/api/search", "/search.csv"};
  const std::string_view path = kPaths[static_cast<size_t>(route)];
  const web::Answer answer = web::answerSearchRoute(settings, path, query);
  ZEPH_CHECK(answer.whole);
  ZEPH_CHECK(!answer.length);

  // What the model says of the request: refused (400), the form alone, the
  // database too long (503), or an answer.
  const std::string_view refusedType = route == Route::Page ? kHtml : kJson;
  const auto refused = [&](int status) {
    ZEPH_CHECK(answer.status == status);
    ZEPH_CHECK(answer.type == refusedType);
    if (route == Route::Page) {
      ZEPH_CHECK(answer.body.find("<p class=\"problem\" role=\"alert\"><strong>") !=
                 std::string::npos);
    } else {
      const Json json = Json::parse(answer.body, nullptr, false);
      ZEPH_CHECK(!json.is_discarded() && json.is_object() && json.size() == 1);
      ZEPH_CHECK(json["error"].is_string());
    }
    return 0;
  };
  if (badPercent) return refused(400);
  const std::optional<std::string> first = searchString(q);
  const std::optional<std::string> second = searchString(q2);
  if (!first || !second) return refused(400);
  int64_t page = 1;
  int64_t offset = 0;
  int64_t limit = 100;
  if (route == Route::Page) {
    if (const auto text = value("page")) {
      const std::optional<int64_t> n = number(*text, 1, kLastPage);
      if (!n) return refused(400);
      page = *n;
    }
    if (first->empty()) {
      ZEPH_CHECK(answer.status == 200 && answer.type == kHtml);
      ZEPH_CHECK(answer.body.find("<section") == std::string::npos);
      return 0;
    }
  } else {
    if (first->empty()) return refused(400);
  }
  if (route == Route::Api) {
    if (const auto text = value("offset")) {
      const std::optional<int64_t> n = number(*text, 0, kMaxEntries);
      if (!n) return refused(400);
      offset = *n;
    }
    if (const auto text = value("limit")) {
      const std::optional<int64_t> n = number(*text, 1, 1000);
      if (!n) return refused(400);
      limit = *n;
    }
  }
  if (database.records() > static_cast<uint64_t>(kMaxEntries)) return refused(503);

  const std::vector<uint64_t> found = find(database, *first, *second);
  ZEPH_CHECK(answer.status == 200);
  switch (route) {
    case Route::Page:
      ZEPH_CHECK(answer.type == kHtml);
      checkPage(answer, database, found, q, q2, *first, *second, page);
      break;
    case Route::Api:
      ZEPH_CHECK(answer.type == kJson);
      checkApi(answer, database, found, offset, limit);
      break;
    case Route::Csv: {
      ZEPH_CHECK(answer.type == kCsv);
      checkCsv(answer, database, found);
      // Its HEAD: the same length, no body.
      const web::Answer head = web::answerSearchRoute(settings, path, query, true);
      ZEPH_CHECK(head.status == 200 && head.type == kCsv && head.whole);
      ZEPH_CHECK(head.length == answer.body.size());
      ZEPH_CHECK(head.body.empty());
      break;
    }
    default:  // the reader's routes, checked above
      break;
  }
  return 0;
}
