// The web front end's reading of a request's target, the input the target
// as it comes: readTarget (the characters a target may hold, its absolute
// form, its path and query), decodeQuery and parameter, readSearchString on
// q and q2, readNumber on the numbers, and checkRequestHead on a request
// with that target.  Each against a reading worked out here another way: a
// target read byte by byte in one pass, a query decoded with a table of
// digits, numbers compared as strings of digits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cp437.h"
#include "index/search_strings.h"
#include "support/fuzz_check.h"
#include "web/query.h"
#include "web/request_head.h"

namespace {

using namespace zeph;

struct Model {
  std::string path;
  std::string query;
};

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// One pass over the bytes: refused at the first byte that is no visible
// ASCII character or is '#'; "http://" or "https://" (in any case) in front
// and then the host to the first '/' or '?'; the path to the first '?',
// "/" when it is empty; the query after it.
std::optional<Model> readModel(std::string_view target) {
  if (target.empty()) return std::nullopt;
  for (const char c : target) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x21 || byte > 0x7e || c == '#') return std::nullopt;
  }
  size_t at = 0;
  std::string head;
  for (size_t i = 0; i < target.size() && i < 8; ++i) head += lower(target[i]);
  const size_t scheme = head.starts_with("http://") ? 7 : head.starts_with("https://") ? 8 : 0;
  if (scheme != 0) {
    at = scheme;
    while (at < target.size() && target[at] != '/' && target[at] != '?') ++at;
    if (at == target.size()) return Model{"/", ""};
  }
  Model model;
  bool inQuery = false;
  for (; at < target.size(); ++at) {
    if (!inQuery && target[at] == '?') {
      inQuery = true;
      continue;
    }
    (inQuery ? model.query : model.path) += target[at];
  }
  // Only a '?' right at the front leaves the path empty.
  if (model.path.empty()) model.path = "/";
  return model;
}

int digitValue(char c) {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  const size_t at = kDigits.find(lower(c));
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// The form's encoding undone: pairs between '&'s (empty ones left out),
// the name to the first '=', '+' a blank and %XX the byte.
std::optional<web::Parameters> decodeModel(std::string_view query) {
  web::Parameters parameters;
  std::string name;
  std::string value;
  bool inValue = false;
  bool any = false;
  const auto finish = [&] {
    if (any) parameters.emplace_back(name, value);
    name.clear();
    value.clear();
    inValue = false;
    any = false;
  };
  for (size_t i = 0; i < query.size(); ++i) {
    const char c = query[i];
    if (c == '&') {
      finish();
      continue;
    }
    any = true;
    std::string& part = inValue ? value : name;
    if (c == '=' && !inValue) {
      inValue = true;
    } else if (c == '+') {
      part += ' ';
    } else if (c == '%') {
      if (i + 2 >= query.size()) return std::nullopt;
      const int high = digitValue(query[i + 1]);
      const int low = digitValue(query[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      part += static_cast<char>(high << 4 | low);
      i += 2;
    } else {
      part += c;
    }
  }
  finish();
  return parameters;
}

// A whole number from `lowest` to `highest` (both of few digits), compared
// as digits: no sign, no blank, leading zeros allowed.
std::optional<int64_t> numberModel(std::string_view text, int64_t lowest, int64_t highest) {
  if (text.empty()) return std::nullopt;
  for (const char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  const size_t first = text.find_first_not_of('0');
  const std::string_view digits =
      first == std::string_view::npos ? std::string_view("0") : text.substr(first);
  const std::string top = std::to_string(highest);
  if (digits.size() > top.size() || (digits.size() == top.size() && digits > top))
    return std::nullopt;
  int64_t value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  if (value < lowest) return std::nullopt;
  return value;
}

void checkSearchString(std::string_view text) {
  const web::SearchString read = web::readSearchString(text, "q");
  if (read.problem.empty()) {
    // Taken: one byte a character, each back in UTF-8 the character it was
    // or, for another spelling the table takes (Greek mu for the micro
    // sign), the byte that spelling stands for.
    size_t at = 0;
    for (const char byte : read.cp437) {
      ZEPH_CHECK(at < text.size());
      const size_t from = at;
      const std::optional<char32_t> ch = nextUtf8(text, at);
      ZEPH_CHECK(ch.has_value());
      ZEPH_CHECK(cp437ToUtf8(std::string_view(&byte, 1)) == text.substr(from, at - from) ||
                 unicodeToCp437(*ch) == static_cast<unsigned char>(byte));
    }
    ZEPH_CHECK(at == text.size());
    ZEPH_CHECK(read.cp437.size() <= static_cast<size_t>(kMaxSearchStringLength));
    ZEPH_CHECK(text.empty() == read.cp437.empty());
  } else {
    ZEPH_CHECK(read.cp437.empty());
    ZEPH_CHECK(read.problem.starts_with("the search string q "));
    const bool utf8 = web::isUtf8(text);
    ZEPH_CHECK(utf8 == (read.problem.find("is not UTF-8") == std::string::npos));
  }
  // Printable ASCII alone is always in code page 437 as itself.
  bool printable = true;
  for (const char c : text) printable = printable && c >= 0x20 && c <= 0x7e;
  if (printable) {
    const bool fits = text.size() <= static_cast<size_t>(kMaxSearchStringLength);
    ZEPH_CHECK(read.problem.empty() == fits);
    if (fits) ZEPH_CHECK(read.cp437 == text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view target(reinterpret_cast<const char*>(data), size);
  const std::optional<web::TargetParts> parts = web::readTarget(target);
  const std::optional<Model> model = readModel(target);
  ZEPH_CHECK(parts.has_value() == model.has_value());

  // The same target in a request head: a whole, good head exactly when the
  // target is one (a target with a line end in it makes other lines).
  const bool oneLine = target.find_first_of("\r\n") == std::string_view::npos;
  for (const std::string_view method : {"GET", "HEAD"}) {
    if (!oneLine) break;
    const std::string request =
        std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n\r\n";
    const web::HeadCheck check = web::checkRequestHead(request, 8192);
    ZEPH_CHECK((check.verdict == web::HeadCheck::Good) == model.has_value());
    if (model) {
      ZEPH_CHECK(check.size == request.size());
      ZEPH_CHECK(check.target == target);
      ZEPH_CHECK(check.head == (method == "HEAD"));
    } else {
      // Whatever the target holds, the head is whole (its blank line is the
      // one put after it, or one the target holds).
      ZEPH_CHECK(check.verdict == web::HeadCheck::Bad);
      ZEPH_CHECK(!check.problem.empty());
    }
  }
  if (!model) return 0;
  ZEPH_CHECK(parts->path == model->path);
  ZEPH_CHECK(parts->query == model->query);

  const std::optional<web::Parameters> parameters = web::decodeQuery(parts->query);
  const std::optional<web::Parameters> expected = decodeModel(model->query);
  ZEPH_CHECK(parameters.has_value() == expected.has_value());
  if (!parameters) return 0;
  ZEPH_CHECK(*parameters == *expected);

  for (const std::string_view name : {"q", "q2", "page", "offset", "limit"}) {
    std::optional<std::string> first;
    for (const auto& [key, value] : *expected)
      if (key == name) {
        first = value;
        break;
      }
    const std::optional<std::string> got = web::parameter(*parameters, name);
    ZEPH_CHECK(got == first);
    if (!got) continue;
    if (name == "q" || name == "q2") {
      checkSearchString(*got);
    } else {
      for (const auto& [lowest, highest] :
           {std::pair<int64_t, int64_t>{0, 32767}, {1, 1000}, {1, 328}})
        ZEPH_CHECK(web::readNumber(*got, lowest, highest) == numberModel(*got, lowest, highest));
    }
  }
  return 0;
}
