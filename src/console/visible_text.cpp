/*
 * Walks the text once, letting the byte at hand choose the branch: line ends and tabs, other
 * control bytes, plain ASCII, then bytes from 128 up. Only the last kind needs nextUtf8, and what
 * cannot be kept goes through appendHex.
 */
#include "console/visible_text.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "base/cp437.h"

namespace zeph {
namespace {

constexpr char kDelete = '\x7F';
constexpr uint8_t kFirstPrintable = 0x20;
constexpr uint8_t kFirstNonAscii = 0x80;
constexpr char32_t kFirstC1 = 0x80;
constexpr char32_t kLastC1 = 0x9F;

void appendHex(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    char hex[5];
    // Going through uint8_t keeps a negative char from widening to a huge number, so two digits
    // fit the five bytes.
    std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(static_cast<uint8_t>(c)));
    out += hex;
  }
}

}  // namespace

std::string visibleText(std::string_view text, bool utf8Terminal) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    const auto byte = static_cast<uint8_t>(c);
    // Only the CR is skipped; the LF is copied next round. A lone CR becomes ^M (13 + 64 = 77).
    if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
      ++at;
      continue;
    }
    if (c == '\n' || c == '\t') {
      out += c;
      ++at;
      continue;
    }
    if (byte < kFirstPrintable || c == kDelete) {
      out += '^';
      out += c == kDelete ? '?' : static_cast<char>(byte + '@');
      ++at;
      continue;
    }
    if (byte < kFirstNonAscii) {
      out += c;
      ++at;
      continue;
    }
    const size_t start = at;
    const std::optional<char32_t> ch = utf8Terminal ? nextUtf8(text, at) : std::nullopt;
    if (!ch) {
      // Stepping one byte past start, wherever at stands now, judges the next byte afresh.
      at = start + 1;
      appendHex(out, text.substr(start, 1));
    } else if (*ch >= kFirstC1 && *ch <= kLastC1) {
      appendHex(out, text.substr(start, at - start));
    } else {
      out += text.substr(start, at - start);
    }
  }
  return out;
}

}  // namespace zeph
