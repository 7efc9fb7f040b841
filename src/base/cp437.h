// Code page 437: the Unicode character each byte stands for, the way back,
// and ASCII look-alikes for terminals that cannot show Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zeph {

// The Unicode character of a code page 437 byte (all 256, including the
// graphic characters of bytes 0..31 and 127).
char32_t cp437ToUnicode(uint8_t byte);
// The code page 437 byte of a Unicode character, or -1 when it has none.
// Byte 0..31 and 127 glyphs are mapped back too, except where the character
// is a control character.
int unicodeToCp437(char32_t ch);
// A printable ASCII character that looks like the byte (line characters as
// + - | =, accented letters as their base letter, and so on).
char cp437ToAscii(uint8_t byte);
// Code page 437 text as UTF-8, byte by byte.
std::string cp437ToUtf8(std::string_view text);
// The same, appended to `out` (through a table: for long runs of text).
void appendCp437AsUtf8(std::string& out, std::string_view text);
// The next character of well-formed UTF-8 at `at` (which moves past it), or
// none: a stray or missing continuation byte, an overlong form, a surrogate
// or a value past U+10FFFF.
std::optional<char32_t> nextUtf8(std::string_view text, size_t& at);
// UTF-8 text as code page 437, character by character; none when the text is
// not well-formed UTF-8 or holds a character code page 437 has no byte for
// (control characters included).
std::optional<std::string> utf8ToCp437(std::string_view text);

// The line characters the program draws its frames with.
namespace line {
inline constexpr char kVertical = '\xB3';     // 179
inline constexpr char kRightJoin = '\xB5';    // 181
inline constexpr char kTopRight = '\xB8';     // 184
inline constexpr char kBottomRight = '\xBE';  // 190
inline constexpr char kLeftJoin = '\xC6';     // 198
inline constexpr char kDouble = '\xCD';       // 205
inline constexpr char kTeeUp = '\xCF';        // 207
inline constexpr char kBottomLeft = '\xD4';   // 212
inline constexpr char kTopLeft = '\xD5';      // 213
}  // namespace line

// The program's one rule of letter case: the letters a to z upper-cased,
// every other byte (accented letters included) kept.
inline char upperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}
std::string upperAscii(std::string_view text);

}  // namespace zeph
