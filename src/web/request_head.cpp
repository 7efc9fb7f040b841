#include "web/request_head.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "web/query.h"

namespace zeph::web {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool isVersion(std::string_view version) {
  return version.size() == 8 && version.starts_with("HTTP/") &&
         std::isdigit(static_cast<unsigned char>(version[5])) && version[6] == '.' &&
         std::isdigit(static_cast<unsigned char>(version[7]));
}

HeadCheck bad(HeadCheck check, std::string problem) {
  check.verdict = HeadCheck::Bad;
  check.problem = std::move(problem);
  return check;
}

}  // namespace

bool isHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) &&
        std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos)
      return false;
  return true;
}

bool isHeaderValue(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7f) return false;
  }
  return true;
}

bool isHostValue(std::string_view value) {
  std::string_view host = trimmed(value);
  if (host.starts_with('[')) {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    for (const char c : host.substr(1, close - 1))
      if (!std::isxdigit(static_cast<unsigned char>(c)) &&
          std::string_view(":.vV-_~%!$&'()*+,;=").find(c) == std::string_view::npos)
        return false;
    host.remove_prefix(close + 1);
  } else {
    const size_t colon = host.find(':');
    for (const char c : host.substr(0, colon))
      if (!std::isalnum(static_cast<unsigned char>(c)) &&
          std::string_view("-._~%!$&'()*+,;=").find(c) == std::string_view::npos)
        return false;
    host.remove_prefix(colon == std::string_view::npos ? host.size() : colon);
  }
  if (host.empty()) return true;
  if (host.front() != ':') return false;
  for (const char c : host.substr(1))
    if (c < '0' || c > '9') return false;
  return true;
}

bool isContentLength(std::string_view value) {
  if (value.empty() || value.size() > 18) return false;
  for (const char c : value)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string tooManyFields() {
  return "the request head has more than " + std::to_string(kMostHeaderFields) +
         " header fields or " + std::to_string(kMostCookies) + " cookies";
}

std::string HeaderFields::add(std::string_view name, std::string_view value) {
  if (!isHeaderName(name)) return "a header field's name holds a blank or a character no name has";
  if (!isHeaderValue(value)) return "a header field holds a control character";
  ++fields_;
  if (sameName(name, "Cookie"))
    cookies_ += 1 + static_cast<int>(std::count(value.begin(), value.end(), ';'));
  if (tooMany()) return {};
  if (sameName(name, "Host")) {
    ++hosts_;
    if (!isHostValue(value)) return "the Host header names no host";
  } else if (sameName(name, "Content-Length")) {
    ++lengths_;
    if (!isContentLength(trimmed(value))) return "the Content-Length is no length";
  } else if (sameName(name, "Transfer-Encoding")) {
    chunks_ = true;
  }
  return {};
}

std::string HeaderFields::problem(std::string_view version) const {
  if (hosts_ > 1) return "the request has more than one Host header";
  if (hosts_ == 0 && version == "HTTP/1.1") return "the request has no Host header";
  if (lengths_ > 1) return "the request has more than one Content-Length";
  if (lengths_ != 0 && chunks_)
    return "the request has both a Content-Length and a Transfer-Encoding";
  return {};
}

namespace {

// Where the request line starts: after the empty lines in front.
size_t requestLineStart(std::string_view bytes) {
  size_t start = 0;
  while (start < bytes.size()) {
    if (bytes[start] == '\n') {
      ++start;
    } else if (bytes.substr(start, 2) == "\r\n") {
      start += 2;
    } else {
      break;
    }
  }
  return start;
}

// The end of the head: past the first empty line after the request line
// (npos while it has not come).
size_t headEnd(std::string_view bytes, size_t start) {
  for (size_t at = start; at < bytes.size();) {
    const size_t lf = bytes.find('\n', at);
    if (lf == std::string_view::npos) break;
    std::string_view line = bytes.substr(at, lf - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() && at != start) return lf + 1;
    at = lf + 1;
  }
  return std::string_view::npos;
}

// The request line (METHOD SP TARGET SP VERSION) of a whole head: its
// version, or none with `check` made its refusal.
std::optional<std::string_view> checkRequestLine(HeadCheck& check, std::string_view requestLine) {
  const size_t firstBlank = requestLine.find(' ');
  if (!isHeaderValue(requestLine) || requestLine.find('\t') != std::string_view::npos) {
    check = bad(check, "the request line holds a control character");
    return std::nullopt;
  }
  const size_t secondBlank =
      firstBlank == std::string_view::npos ? firstBlank : requestLine.find(' ', firstBlank + 1);
  const char* problem = nullptr;
  if (secondBlank == std::string_view::npos ||
      requestLine.find(' ', secondBlank + 1) != std::string_view::npos)
    problem = "the request line is not a method, a target and a version, one blank apart";
  else if (!isHeaderName(requestLine.substr(0, firstBlank)))
    problem = "the request's method is no method";
  else if (!readTarget(requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1)))
    problem = kBadTargetProblem;
  else if (!isVersion(requestLine.substr(secondBlank + 1)))
    problem = "the request's HTTP version is no version";
  if (problem != nullptr) {
    check = bad(check, problem);
    return std::nullopt;
  }
  return requestLine.substr(secondBlank + 1);
}

// The header fields of a whole head, from `at` to `end`: false with
// `check` made their refusal.
bool checkFields(HeadCheck& check, std::string_view bytes, size_t at, size_t end,
                 std::string_view version) {
  HeaderFields fields;
  while (at < end) {
    const size_t lf = bytes.find('\n', at);
    std::string_view line = bytes.substr(at, lf - at);
    at = lf + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) break;
    std::string problem;
    if (line.front() == ' ' || line.front() == '\t') {
      problem = "a header field is folded onto a second line";
    } else if (const size_t colon = line.find(':'); colon == std::string_view::npos) {
      problem = "a header line has no colon";
    } else {
      problem = fields.add(line.substr(0, colon), line.substr(colon + 1));
    }
    if (!problem.empty()) {
      check = bad(check, std::move(problem));
      return false;
    }
    if (fields.tooMany()) {
      check.verdict = HeadCheck::TooLong;
      check.problem = tooManyFields();
      return false;
    }
  }
  if (std::string problem = fields.problem(version); !problem.empty()) {
    check = bad(check, std::move(problem));
    return false;
  }
  return true;
}

}  // namespace

HeadCheck checkRequestHead(std::string_view bytes, size_t longest) {
  HeadCheck check;
  const size_t start = requestLineStart(bytes);
  const size_t end = headEnd(bytes, start);

  // The request line, as far as it has come, to say how a refusal is put.
  const size_t lineEnd = bytes.find('\n', start);
  std::string_view requestLine = bytes.substr(start, lineEnd - start);
  if (requestLine.ends_with('\r')) requestLine.remove_suffix(1);
  const size_t firstBlank = requestLine.find(' ');
  check.head = requestLine.substr(0, firstBlank) == "HEAD";
  if (firstBlank != std::string_view::npos) {
    const std::string_view afterMethod = requestLine.substr(firstBlank + 1);
    check.target = std::string(afterMethod.substr(0, afterMethod.rfind(' ')));
  }
  // A CR that does not end its line makes the head bad however it goes on:
  // it is refused at once, not left to its deadline.
  for (size_t cr = bytes.find('\r', start); cr != std::string_view::npos && cr + 1 < bytes.size();
       cr = bytes.find('\r', cr + 1))
    if (bytes[cr + 1] != '\n' && (end == std::string_view::npos || cr < end))
      return bad(check, "the request head holds a CR that does not end a line");
  if (end == std::string_view::npos ? bytes.size() > longest : end > longest) {
    check.verdict = HeadCheck::TooLong;
    return check;
  }
  if (end == std::string_view::npos) return check;  // Incomplete

  const std::optional<std::string_view> version = checkRequestLine(check, requestLine);
  if (!version || !checkFields(check, bytes, lineEnd + 1, end, *version)) return check;
  // The version of HTTP/1.0 and HTTP/1.1 alone is answered.
  check.verdict = version->starts_with("HTTP/1.") ? HeadCheck::Good : HeadCheck::Version;
  check.size = end;
  return check;
}

}  // namespace zeph::web
