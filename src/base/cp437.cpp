#include "base/cp437.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace zeph {

namespace {

// The character each byte stands for.  Byte 0 has no glyph of its own and
// shows as a space; bytes 1..31 and 127 are the graphic characters the PC
// shows for them.
constexpr std::array<char32_t, 256> kToUnicode = [] {
  std::array<char32_t, 256> table{};
  constexpr char32_t kLow[32] = {
      U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
      U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
      U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
      U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
  constexpr char32_t kHigh[128] = {
      // 128..143
      U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
      U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
      // 144..159
      U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
      U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
      // 160..175
      U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
      U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
      // 176..191
      U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
      U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
      // 192..207
      U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
      U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
      // 208..223
      U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
      U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
      // 224..239
      U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
      U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
      // 240..255
      U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
      U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};
  for (int i = 0; i < 32; ++i) table[static_cast<size_t>(i)] = kLow[i];
  for (int i = 32; i < 127; ++i) table[static_cast<size_t>(i)] = static_cast<char32_t>(i);
  table[127] = U'\u2302';
  for (int i = 0; i < 128; ++i) table[static_cast<size_t>(128 + i)] = kHigh[i];
  return table;
}();

// Look-alikes, byte for byte.  Line characters: vertical lines as |, single
// horizontal lines as -, double ones as =, corners and crossings as +.
constexpr char kToAscii[257] =
    // 0..31
    " oo****.#o#mfdd*><|!PS-|^v><L-^v"
    // 32..127
    " !\"#$%&'()*+,-./0123456789:;<=>?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~^"
    // 128..159
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
    // 160..191
    "aiounNao?--//!<>###|++++++|+++++"
    // 192..223
    "++++-++++++++=+++++++++++++#####"
    // 224..255
    "aBGpSsutFOOd8oen=+><()/~o..vn2# ";
static_assert(sizeof(kToAscii) == 257);

// Other spellings of characters the table holds, so that text typed with
// them still finds its byte.
constexpr std::pair<char32_t, uint8_t> kAlternates[] = {
    {U'\u03B2', 225},  // Greek beta for the sharp s
    {U'\u03BC', 230},  // Greek mu for the micro sign
    {U'\u2126', 234},  // ohm sign
    {U'\u03D5', 237},  // phi symbol
    {U'\u2205', 237},  // empty set
    {U'\u2208', 238},  // element of
    {U'\u2211', 228},  // n-ary sum
    {U'\u220A', 238},  // small element of
};

struct Reverse {
  std::array<std::pair<char32_t, uint8_t>, 256 - 33 + std::size(kAlternates)> entries{};
  Reverse() {
    size_t n = 0;
    for (int b = 1; b < 256; ++b) {
      if (b >= 32 && b < 127) continue;  // ASCII maps to itself
      entries[n++] = {kToUnicode[static_cast<size_t>(b)], static_cast<uint8_t>(b)};
    }
    for (const auto& alt : kAlternates) entries[n++] = alt;
    std::sort(entries.begin(), entries.end());
  }
};

}  // namespace

char32_t cp437ToUnicode(uint8_t byte) {
  return kToUnicode[byte];
}

int unicodeToCp437(char32_t ch) {
  if (ch >= 32 && ch < 127) return static_cast<int>(ch);
  if (ch < 32 || ch == 127) return -1;  // control characters
  static const Reverse reverse;
  const auto it = std::lower_bound(reverse.entries.begin(), reverse.entries.end(),
                                   std::pair<char32_t, uint8_t>{ch, 0});
  if (it == reverse.entries.end() || it->first != ch) return -1;
  return it->second;
}

char cp437ToAscii(uint8_t byte) {
  return kToAscii[byte];
}

namespace {

// The UTF-8 bytes of each code page 437 byte: up to three, then their count.
struct Utf8Of {
  std::array<char, 3> bytes;
  uint8_t length;
};

constexpr std::array<Utf8Of, 256> kToUtf8 = [] {
  std::array<Utf8Of, 256> table{};
  for (size_t b = 0; b < 256; ++b) {
    const char32_t u = kToUnicode[b];
    Utf8Of& e = table[b];
    if (u < 0x80) {
      e = {{static_cast<char>(u), 0, 0}, 1};
    } else if (u < 0x800) {
      e = {{static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F)), 0}, 2};
    } else {
      e = {{static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
            static_cast<char>(0x80 | (u & 0x3F))},
           3};
    }
  }
  return table;
}();

}  // namespace

std::optional<char32_t> nextUtf8(std::string_view text, size_t& at) {
  const auto lead = static_cast<uint8_t>(text[at]);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  // The bytes that follow the lead byte, its bits of the value, and the
  // least value a sequence of that length may stand for.
  size_t extra = 0;
  char32_t ch = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    ch = lead & 0x1F;
    least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    ch = lead & 0x0F;
    least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    ch = lead & 0x07;
    least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - at <= extra) return std::nullopt;
  for (size_t k = 1; k <= extra; ++k) {
    const auto next = static_cast<uint8_t>(text[at + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    ch = (ch << 6) | (next & 0x3F);
  }
  if (ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;
  at += extra + 1;
  return ch;
}

std::string cp437ToUtf8(std::string_view text) {
  std::string out;
  appendCp437AsUtf8(out, text);
  return out;
}

void appendCp437AsUtf8(std::string& out, std::string_view text) {
  const size_t start = out.size();
  out.resize(start + 3 * text.size());
  char* to = out.data() + start;
  for (const char c : text) {
    // Printable ASCII, nearly all of any text, stands for itself.
    if (c >= ' ' && c < '\x7f') {
      *to++ = c;
      continue;
    }
    const Utf8Of& e = kToUtf8[static_cast<uint8_t>(c)];
    // All three bytes are copied; the length says how many of them count.
    to[0] = e.bytes[0];
    to[1] = e.bytes[1];
    to[2] = e.bytes[2];
    to += e.length;
  }
  out.resize(static_cast<size_t>(to - out.data()));
}

std::optional<std::string> utf8ToCp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const std::optional<char32_t> ch = nextUtf8(text, at);
    if (!ch) return std::nullopt;
    const int byte = unicodeToCp437(*ch);
    if (byte < 0) return std::nullopt;
    out += static_cast<char>(byte);
  }
  return out;
}

std::string upperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = upperAscii(c);
  return upper;
}

}  // namespace zeph
