// Golden screens: a whole 80x25 screen written out in a text file that a
// reviewer can read and edit, and the comparison of a screen against one
// with a readable report of the rows that differ.
//
// The file: lines starting with "#" are comments.  "cursor ROW COL" (or
// "cursor any") tells where the cursor must wait.  The line "text" is
// followed by 25 rows "NN|<80 cells>|" of UTF-8 text (printable ASCII and
// the frame's line characters as their box-drawing look-alikes); the line
// "colours" by 25 rows of one character per cell naming its colour pair:
//   . blue on light grey (1 on 15)   Y yellow on blue (14 on 1)
//   R yellow on red (14 on 12)       W white on blue (15 on 1)
//   C light cyan on blue (11 on 1)
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cp437.h"
#include "base/text.h"
#include "console/screen.h"

namespace zeph::test {

struct GoldenScreen {
  std::array<std::string, kRows> text;     // code page 437 bytes, 80 a row
  std::array<std::string, kRows> colours;  // one legend character a cell
  std::optional<std::pair<int, int>> cursor;
};

namespace golden {

struct Colour {
  char letter;
  Attr attr;
};
inline const std::array<Colour, 5> kLegend{{
    {'.', Attr::make(1, 15)},
    {'Y', Attr::make(14, 1)},
    {'R', Attr::make(14, 12)},
    {'W', Attr::make(15, 1)},
    {'C', Attr::make(11, 1)},
}};

// The frame's line characters: code page 437 byte and Unicode look-alike,
// written out here so that the files are read without the program's own
// code page table.
struct LineChar {
  uint8_t byte;
  char32_t unicode;
};
inline constexpr std::array<LineChar, 9> kLineChars{{
    {179, U'\u2502'},  // │
    {181, U'\u2561'},  // ╡
    {184, U'\u2555'},  // ╕
    {190, U'\u255B'},  // ╛
    {198, U'\u255E'},  // ╞
    {205, U'\u2550'},  // ═
    {207, U'\u2567'},  // ╧
    {212, U'\u2558'},  // ╘
    {213, U'\u2552'},  // ╒
}};

inline std::string twoDigits(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

inline char letterOf(Attr attr) {
  for (const Colour& c : kLegend)
    if (c.attr == attr) return c.letter;
  return '?';
}

inline std::optional<Attr> attrOf(char letter) {
  for (const Colour& c : kLegend)
    if (c.letter == letter) return c.attr;
  return std::nullopt;
}

// Decodes one row of UTF-8 cells to code page 437 bytes; nullopt when a
// character is neither printable ASCII nor a line character.
inline std::optional<std::string> decodeCells(std::string_view utf8) {
  std::string bytes;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead >= 0x20 && lead < 0x7F) {
      bytes += static_cast<char>(lead);
      ++i;
      continue;
    }
    // The line characters are all three-byte sequences.
    if ((lead & 0xF0) != 0xE0 || i + 2 >= utf8.size()) return std::nullopt;
    const char32_t ch = (char32_t{lead & 0x0Fu} << 12) |
                        (char32_t{static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu} << 6) |
                        char32_t{static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu};
    bool known = false;
    for (const LineChar& lc : kLineChars) {
      if (lc.unicode == ch) {
        bytes += static_cast<char>(lc.byte);
        known = true;
      }
    }
    if (!known) return std::nullopt;
    i += 3;
  }
  return bytes;
}

inline std::string utf8Of(char32_t ch) {
  std::string out;
  out += static_cast<char>(0xE0 | (ch >> 12));
  out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (ch & 0x3F));
  return out;
}

// A row of code page 437 bytes as the file writes it (other bytes than
// ASCII and the line characters, which no golden file holds, are shown as
// their code page 437 look-alikes).
inline std::string encodeCells(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    const LineChar* line = nullptr;
    for (const LineChar& lc : kLineChars)
      if (lc.byte == byte) line = &lc;
    if (line)
      out += utf8Of(line->unicode);
    else if (byte >= 0x20 && byte < 0x7F)
      out += c;
    else
      out += cp437ToUtf8(std::string_view(&c, 1));
  }
  return out;
}

}  // namespace golden

// Reads a golden screen file; throws std::runtime_error naming the file and
// line of anything malformed.
inline GoldenScreen loadGoldenScreen(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  auto fail = [&](int lineNo, const std::string& why) {
    throw std::runtime_error(path.string() + ":" + std::to_string(lineNo) + ": " + why);
  };

  GoldenScreen golden;
  bool cursorSeen = false;
  enum class Section { None, Text, Colours } section = Section::None;
  int rowsRead[2] = {0, 0};
  std::string line;
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    if (line.empty() || line[0] == '#') continue;
    if (line == "text") {
      section = Section::Text;
      continue;
    }
    if (line == "colours") {
      section = Section::Colours;
      continue;
    }
    if (line.rfind("cursor ", 0) == 0) {
      cursorSeen = true;
      if (line == "cursor any") continue;
      std::istringstream fields(line.substr(7));
      int row = 0, col = 0;
      if (!(fields >> row >> col) || row < 1 || row > kRows || col < 1 || col > kCols)
        fail(lineNo, "bad cursor line");
      golden.cursor = std::make_pair(row, col);
      continue;
    }
    if (section == Section::None) fail(lineNo, "a row before \"text\"");
    const int index = section == Section::Text ? 0 : 1;
    const int row = rowsRead[index] + 1;
    const std::string number = golden::twoDigits(row) + "|";
    if (row > kRows || line.rfind(number, 0) != 0 || line.back() != '|')
      fail(lineNo, "expected row " + number + "...|");
    const std::string_view cells = std::string_view(line).substr(3, line.size() - 4);
    if (section == Section::Text) {
      std::optional<std::string> bytes = golden::decodeCells(cells);
      if (!bytes) fail(lineNo, "a character that is neither ASCII nor a line character");
      if (bytes->size() != static_cast<size_t>(kCols)) fail(lineNo, "a row of other than 80 cells");
      golden.text[static_cast<size_t>(row - 1)] = *bytes;
    } else {
      if (cells.size() != static_cast<size_t>(kCols)) fail(lineNo, "a row of other than 80 cells");
      for (char c : cells)
        if (!golden::attrOf(c)) fail(lineNo, std::string("no colour pair named ") + c);
      golden.colours[static_cast<size_t>(row - 1)] = std::string(cells);
    }
    ++rowsRead[index];
  }
  if (!cursorSeen) fail(0, "no cursor line");
  if (rowsRead[0] != kRows || rowsRead[1] != kRows) fail(0, "not 25 rows of text and of colours");
  return golden;
}

// The screen against the golden one: an empty text when they agree, else
// for every row that differs the expected and the actual row with the
// differing columns marked, and the cursor when it is elsewhere.
inline std::string compareWithGolden(const Screen& screen, const GoldenScreen& golden) {
  std::ostringstream report;
  auto block = [&](int row, const char* what, const std::string& want, const std::string& got,
                   const std::string& marks) {
    report << "row " << golden::twoDigits(row) << " " << what << ":\n"
           << "  expected |" << want << "|\n"
           << "  actual   |" << got << "|\n"
           << "            " << trimTrailingBlanks(marks) << "\n";
  };
  for (int row = 1; row <= kRows; ++row) {
    const std::string& wantText = golden.text[static_cast<size_t>(row - 1)];
    const std::string& wantColours = golden.colours[static_cast<size_t>(row - 1)];
    const std::string gotText = screen.rowBytes(row);
    std::string gotColours;
    for (int col = 1; col <= kCols; ++col) gotColours += golden::letterOf(screen.at(row, col).attr);

    std::string textMarks, colourMarks;
    for (size_t i = 0; i < static_cast<size_t>(kCols); ++i) {
      textMarks += wantText[i] == gotText[i] ? ' ' : '^';
      colourMarks += wantColours[i] == gotColours[i] ? ' ' : '^';
    }
    if (textMarks.find('^') != std::string::npos)
      block(row, "text", golden::encodeCells(wantText), golden::encodeCells(gotText), textMarks);
    if (colourMarks.find('^') != std::string::npos) {
      block(row, "colours", wantColours, gotColours, colourMarks);
      for (int col = 1; col <= kCols; ++col) {
        const Attr a = screen.at(row, col).attr;
        if (golden::letterOf(a) == '?')
          report << "  column " << col << " has " << a.fg() << " on " << a.bg()
                 << ", a pair of no letter\n";
      }
    }
  }
  if (golden.cursor) {
    const auto [row, col] = *golden.cursor;
    if (screen.row() != row || screen.col() != col || screen.pastEnd())
      report << "cursor: expected row " << row << " column " << col << ", actual row "
             << screen.row() << " column " << screen.col()
             << (screen.pastEnd() ? " (past the end)" : "") << "\n";
  }
  return report.str();
}

}  // namespace zeph::test
