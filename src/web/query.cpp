#include "web/query.h"

#include <cctype>
#include <charconv>
#include <system_error>

#include "base/cp437.h"
#include "index/search_strings.h"

namespace zeph::web {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one name or value; false on a bad '%'.
bool decodePart(std::string_view part, std::string& out) {
  out.clear();
  for (size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      if (i + 2 >= part.size()) return false;
      const int high = hexDigit(part[i + 1]);
      const int low = hexDigit(part[i + 2]);
      if (high < 0 || low < 0) return false;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += c;
    }
  }
  return true;
}

}  // namespace

std::optional<TargetParts> readTarget(std::string_view target) {
  if (target.empty()) return std::nullopt;
  for (const char c : target) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte >= 0x7f || c == '#') return std::nullopt;
  }
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (target.size() < scheme.size()) continue;
    bool same = true;
    for (size_t i = 0; i < scheme.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(target[i])) == scheme[i];
    if (!same) continue;
    const std::string_view rest = target.substr(scheme.size());
    const size_t path = rest.find_first_of("/?");
    target = path == std::string_view::npos ? std::string_view("/") : rest.substr(path);
    break;
  }
  const size_t question = target.find('?');
  TargetParts parts;
  parts.path = question == 0 ? std::string_view("/") : target.substr(0, question);
  if (question != std::string_view::npos) parts.query = target.substr(question + 1);
  return parts;
}

std::optional<std::string> decodeQueryValue(std::string_view value) {
  std::string out;
  if (!decodePart(value, out)) return std::nullopt;
  return out;
}

std::optional<Parameters> decodeQuery(std::string_view query) {
  Parameters parameters;
  while (!query.empty()) {
    const size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (pair.empty()) continue;
    const size_t equals = pair.find('=');
    std::string name;
    std::string value;
    if (!decodePart(pair.substr(0, equals), name)) return std::nullopt;
    if (equals != std::string_view::npos && !decodePart(pair.substr(equals + 1), value))
      return std::nullopt;
    parameters.emplace_back(std::move(name), std::move(value));
  }
  return parameters;
}

std::optional<std::string> parameter(const Parameters& parameters, std::string_view name) {
  for (const auto& [key, value] : parameters)
    if (key == name) return value;
  return std::nullopt;
}

std::string encodeQueryValue(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

bool isUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();)
    if (!nextUtf8(text, at)) return false;
  return true;
}

SearchString readSearchString(std::string_view text, std::string_view name) {
  return readDataText(text, "the search string " + std::string(name));
}

SearchString readDataText(std::string_view text, std::string_view which) {
  SearchString result;
  if (!isUtf8(text)) {
    result.problem = std::string(which) + " is not UTF-8";
    return result;
  }
  std::optional<std::string> bytes = utf8ToCp437(text);
  if (!bytes) {
    result.problem = std::string(which) +
                     " holds a character the data files cannot hold (they are in code page 437)";
    return result;
  }
  if (bytes->size() > static_cast<size_t>(kMaxSearchStringLength)) {
    result.problem = std::string(which) + " is longer than " +
                     std::to_string(kMaxSearchStringLength) + " characters";
    return result;
  }
  result.cp437 = std::move(*bytes);
  return result;
}

std::optional<int64_t> readNumber(std::string_view text, int64_t lowest, int64_t highest) {
  if (text.empty()) return std::nullopt;
  for (const char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || value < lowest || value > highest) return std::nullopt;
  return value;
}

}  // namespace zeph::web
