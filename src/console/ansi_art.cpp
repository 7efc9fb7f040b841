#include "console/ansi_art.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace zeph {
namespace {

// The ANSI colour number (30 + n, 40 + n) of each of the eight base colours
// of the text palette: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 light grey.
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr char kEndOfFile = '\x1A';
constexpr const char* kReset = "\x1b[0m";

// SAUCE: data type 1 "character", file type 1 "ANSi"; the flags byte holds
// the letter spacing in bits 1 and 2 (2: 9-pixel cells).
constexpr uint8_t kSauceCharacter = 1;
constexpr uint8_t kSauceAnsi = 1;
constexpr uint8_t kSauceNinePixels = 2 << 1;
constexpr const char* kSauceFont = "IBM VGA";

void appendField(std::string& out, const std::string& text, size_t width, char pad) {
  std::string field = text.substr(0, width);
  field.resize(width, pad);
  out += field;
}

void appendLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

uint8_t ansiGlyph(uint8_t ch) {
  switch (ch) {
    case 9:
      return 'o';
    case 10:
      return 8;
    case 13:
      return 14;
    case 26:
      return 16;
    case 27:
      return 17;
    default:
      return ch;
  }
}

std::string ansiColours(Attr attr) {
  const int fg = attr.fg();
  std::string sgr = "\x1b[0;";
  if (fg >= 8) sgr += "1;";
  sgr += std::to_string(30 + kAnsiColour[static_cast<size_t>(fg & 7)]);
  sgr += ';';
  sgr += std::to_string(40 + kAnsiColour[static_cast<size_t>(attr.bg())]);
  sgr += 'm';
  return sgr;
}

std::string ansiArtCells(const Screen& screen, int rows) {
  rows = std::clamp(rows, 0, kRows);
  std::string out;
  out.reserve(static_cast<size_t>(rows * kCols) + 64);
  bool first = true;
  Attr current;
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const Cell& cell = screen.at(row, col);
      if (first || cell.attr != current) out += ansiColours(cell.attr);
      first = false;
      current = cell.attr;
      out += static_cast<char>(ansiGlyph(cell.ch));
    }
  }
  out += kReset;
  return out;
}

std::string sauceRecord(const SauceInfo& info, uint32_t fileSize, int rows) {
  std::string out = "SAUCE00";
  appendField(out, info.title, 35, ' ');
  appendField(out, info.author, 20, ' ');
  appendField(out, info.group, 20, ' ');
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02d%02d", std::clamp(info.date.year, 0, 9999),
                std::clamp(info.date.month, 0, 99), std::clamp(info.date.day, 0, 99));
  out += date;
  appendLittleEndian(out, fileSize, 4);
  out += static_cast<char>(kSauceCharacter);
  out += static_cast<char>(kSauceAnsi);
  appendLittleEndian(out, kCols, 2);
  appendLittleEndian(out, static_cast<uint32_t>(rows), 2);
  appendLittleEndian(out, 0, 2);  // TInfo3, TInfo4: unused for ANSi
  appendLittleEndian(out, 0, 2);
  out += '\0';  // no comment block
  out += static_cast<char>(kSauceNinePixels);
  appendField(out, kSauceFont, 22, '\0');
  return out;
}

std::string ansiArt(const Screen& screen, const SauceInfo& info) {
  std::string out = ansiArtCells(screen);
  const auto size = static_cast<uint32_t>(out.size());
  out += kEndOfFile;
  out += sauceRecord(info, size);
  return out;
}

}  // namespace zeph
