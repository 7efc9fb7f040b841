// The drawing half of the real terminal port: the colours, the screen
// model drawn cell by cell where it changed, the notice shown while the
// terminal is too small, and the picture left on the terminal at the end.

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.h"
#include "console/ncurses_terminal_impl.h"

namespace zeph {

using tty::capability;
using tty::ColourMode;
using tty::kTerminalColour;

namespace {

std::string withParams(const std::string& cap, long a, long b = 0) {
  if (cap.empty()) return {};
  std::vector<char> copy(cap.begin(), cap.end());
  copy.push_back('\0');
  const char* s = tparm(copy.data(), a, b, 0L, 0L, 0L, 0L, 0L, 0L, 0L);
  return s != nullptr ? std::string(s) : std::string();
}

bool isDefaultBlank(const Cell& cell) {
  return cell.ch == ' ' && cell.attr == Attr::make(7, 0);
}

// The notice shown while the terminal is too small, broken into lines of at
// most `width` columns.
std::vector<std::string> smallTerminalNotice(int rows, int cols) {
  const std::string text = "ZEPH SEARCH needs a terminal of at least " +
                           std::to_string(tty::kLeastCols) + " x " +
                           std::to_string(tty::kLeastRows) + " (columns x rows).";
  const std::string size = "This one has " + std::to_string(cols) + " x " + std::to_string(rows) +
                           ". Please enlarge it.";
  const std::string quit = "Ctrl-C ends the program.";
  std::vector<std::string> lines;
  const size_t width = static_cast<size_t>(std::max(cols, 1));
  for (const std::string& paragraph : {text, size, quit}) {
    std::string line;
    size_t pos = 0;
    while (pos < paragraph.size()) {
      size_t next = paragraph.find(' ', pos);
      if (next == std::string::npos) next = paragraph.size();
      std::string word = paragraph.substr(pos, next - pos).substr(0, width);
      pos = next + 1;
      if (!line.empty() && line.size() + 1 + word.size() > width) {
        lines.push_back(line);
        line.clear();
      }
      if (!line.empty()) line += ' ';
      line += word;
    }
    lines.push_back(line);
  }
  return lines;
}

// Without colours, what the colours tell is kept as far as reverse video
// and bold can tell it.  The screens' panels are yellow on blue, and their
// menus and messages stand on them: panel text shows in the terminal's own
// colours, as does any text on black or blue; a light or red background (the
// bars, the key echo, the highlighted latest search, the headings and
// warnings on red) shows reversed; and a light foreground other than the
// panel's yellow (white and light cyan keys and labels, light red titles)
// shows bold, reversed or not.
constexpr int kBlackBackground = 0;
constexpr int kBlueBackground = 1;
constexpr int kPanelForeground = 14;      // yellow, on blue
constexpr int kFirstLightForeground = 9;  // light blue; dark grey is no lighter than grey

tty::TerminalLook monochromeLook(Attr a) {
  tty::TerminalLook look;
  look.reverse = a.bg() != kBlackBackground && a.bg() != kBlueBackground;
  look.bold =
      a.fg() >= kFirstLightForeground && !(a.fg() == kPanelForeground && a.bg() == kBlueBackground);
  return look;
}

}  // namespace

tty::Placement tty::placeScreen(int lines, int cols) {
  Placement place;
  place.fits = lines >= kLeastRows && cols >= kLeastCols;
  if (!place.fits) return place;
  place.rows = std::min(lines, kRows);
  place.top = (lines - place.rows) / 2;
  place.left = (cols - kCols) / 2;
  return place;
}

namespace {

// The character that the UTF-8 text `utf8` holds as the current locale
// writes it, through `toLocale` (iconv from UTF-8 to the locale's character
// set): none when the set lacks it (iconv has no identical character for
// it) or it does not take one column there.
std::optional<tty::Glyph> inLocale(iconv_t toLocale, const std::string& utf8) {
  iconv(toLocale, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  char out[16];
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* at = out;
  size_t outLeft = sizeof out;
  // Anything but 0 is a failure or a conversion to a stand-in character.
  if (iconv(toLocale, &in, &inLeft, &at, &outLeft) != 0 || inLeft != 0) return std::nullopt;
  if (iconv(toLocale, nullptr, nullptr, &at, &outLeft) != 0) return std::nullopt;
  tty::Glyph glyph;
  glyph.bytes.assign(out, at);
  std::mbstate_t state{};
  const size_t used = std::mbrtowc(&glyph.wide, glyph.bytes.data(), glyph.bytes.size(), &state);
  if (used != glyph.bytes.size() || wcwidth(glyph.wide) != 1) return std::nullopt;
  return glyph;
}

tty::Glyph lookAlike(uint8_t byte) {
  const char c = cp437ToAscii(byte);
  tty::Glyph glyph;
  const wint_t wide = std::btowc(static_cast<unsigned char>(c));
  glyph.wide = wide != WEOF ? static_cast<wchar_t>(wide) : static_cast<wchar_t>(c);
  glyph.bytes.assign(1, c);
  return glyph;
}

}  // namespace

// Each code page 437 byte is drawn as its own character wherever the
// locale's character set has it (all of them in UTF-8; in Latin-1 the
// accented letters, the currency signs, ½ « » ° ± ² and more), and as its
// ASCII look-alike where it has not (the frame's lines, in Latin-1).  Byte 0
// and byte 255 (a no-break space) are drawn as blanks.
void NcursesTerminal::Impl::prepareGlyphs() {
  const char* codeset = nl_langinfo(CODESET);
  const iconv_t toLocale = iconv_open(codeset != nullptr ? codeset : "", "UTF-8");
  const bool canConvert = toLocale != reinterpret_cast<iconv_t>(-1);
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<uint8_t>(b);
    tty::Glyph& glyph = glyphs[byte];
    if (byte == 0 || byte == 255) {
      glyph = tty::Glyph{};
      continue;
    }
    const char c = static_cast<char>(byte);
    std::optional<tty::Glyph> own;
    if (canConvert) own = inLocale(toLocale, cp437ToUtf8(std::string_view(&c, 1)));
    glyph = own ? *own : lookAlike(byte);
  }
  if (canConvert) iconv_close(toLocale);
}

tty::TerminalLook tty::lookOf(Attr a, ColourMode mode) {
  TerminalLook look;
  if (mode == ColourMode::None) return monochromeLook(a);
  look.coloured = true;
  look.fg = kTerminalColour[static_cast<size_t>(a.fg())];
  look.bg = kTerminalColour[static_cast<size_t>(a.bg())];
  if (mode == ColourMode::Direct) {
    look.fg = tty::kVgaPalette[static_cast<size_t>(a.fg())];
    look.bg = tty::kVgaPalette[static_cast<size_t>(a.bg())];
  } else if (mode == ColourMode::Eight && look.fg >= tty::kBaseColours) {
    look.fg -= tty::kBaseColours;
    look.bold = true;
  }
  return look;
}

attr_t NcursesTerminal::Impl::attributesFor(Attr a, short& pair) {
  pair = 0;
  const tty::TerminalLook look = tty::lookOf(a, colourMode);
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.reverse) attrs |= A_REVERSE;
  if (!look.coloured) return attrs;
  if (const auto it = pairs.find(a.value); it != pairs.end()) {
    pair = it->second;
  } else if (nextPair < COLOR_PAIRS) {
    // The extended call takes RGB colour numbers beyond a short.
    if (init_extended_pair(nextPair, look.fg, look.bg) == OK) {
      pair = nextPair++;
      pairs.emplace(a.value, pair);
    }
  }
  return attrs;
}

// The attribute as terminal sequences, after a reset to the terminal's own.
std::string NcursesTerminal::Impl::attributeText(Attr a) const {
  const tty::TerminalLook look = tty::lookOf(a, colourMode);
  std::string s = capability("sgr0");
  if (look.bold) s += capability("bold");
  if (look.reverse) s += capability("rev");
  if (look.coloured)
    s += withParams(capability("setaf"), look.fg) + withParams(capability("setab"), look.bg);
  return s;
}

void NcursesTerminal::Impl::startColours() {
  colourMode = ColourMode::None;
  // No colours where the choice of the description says so (NO_COLOR, or a
  // type without them).
  if (chosenColours == ColourMode::None) return;
  if (!has_colors() || start_color() != OK) return;
  // Colour pair 0 is the terminal's own colours, as the cells around a
  // screen centred in a larger terminal are blanked in.
  use_default_colors();
  colourMode = tty::colourModeOf(COLORS);
}

void NcursesTerminal::Impl::putCell(int row, int col, const Cell& cell) {
  wchar_t text[2] = {glyphs[cell.ch].wide, L'\0'};
  short pair = 0;
  const attr_t attrs = attributesFor(cell.attr, pair);
  cchar_t cc;
  setcchar(&cc, text, attrs, pair, nullptr);
  mvwadd_wch(stdscr, place.top + row - 1, place.left + col - 1, &cc);
}

void NcursesTerminal::Impl::checkSize() {
  place = tty::placeScreen(LINES, COLS);
  // A change either way, or a new size while small, means a fresh picture:
  // the whole screen at its new place, nothing left at the old one.
  small = !place.fits;
  noticeShown = false;
  redrawAll = true;
}

void NcursesTerminal::Impl::drawNotice() {
  werase(stdscr);
  const std::vector<std::string> lines = smallTerminalNotice(LINES, COLS);
  const int count = static_cast<int>(lines.size());
  const int top = std::max(0, (LINES - count) / 2);
  int lastRow = 0;
  int lastCol = 0;
  for (int i = 0; i < count && top + i < LINES; ++i) {
    const int len = static_cast<int>(lines[static_cast<size_t>(i)].size());
    const int left = std::max(0, (COLS - len) / 2);
    mvwaddnstr(stdscr, top + i, left, lines[static_cast<size_t>(i)].c_str(), COLS - left);
    lastRow = top + i;
    lastCol = std::min(left + len, COLS - 1);
  }
  wmove(stdscr, lastRow, lastCol);
  clearok(curscr, TRUE);
  wrefresh(stdscr);
  noticeShown = true;
}

void NcursesTerminal::Impl::draw() {
  if (!active) return;
  if (small) {
    if (!noticeShown) drawNotice();
    return;
  }
  if (!haveModel) return;
  bool changed = false;
  if (redrawAll) {
    // The cells around the screen are blank in the terminal's own colours.
    werase(stdscr);
    clearok(curscr, TRUE);
    changed = true;
  }
  for (int row = 1; row <= place.rows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const Cell& cell = model.at(row, col);
      if (!redrawAll && cell == shown.at(row, col)) continue;
      putCell(row, col, cell);
      changed = true;
    }
  }
  if (redrawAll || model.row() != shown.row() || model.col() != shown.col()) changed = true;
  redrawAll = false;
  shown = model;
  if (!changed) return;
  wmove(stdscr, place.top + std::min(model.row(), place.rows) - 1, place.left + model.col() - 1);
  wrefresh(stdscr);
}

std::string NcursesTerminal::Impl::finalPictureText(const Screen& picture) {
  const std::string cup = capability("cup");
  if (cup.empty()) return {};
  const std::string sgr0 = capability("sgr0");
  // The picture stands where the screen was shown; on a terminal too small
  // what fits of it from the top left.
  const tty::Placement at = tty::placeScreen(LINES, COLS);
  const int top = at.top;
  const int left = at.left;
  const int rows = std::min(at.fits ? at.rows : kRows, LINES);
  const int cols = std::min(COLS - left, kCols);
  // The terminal's bottom right cell is left alone where writing it would
  // scroll the whole screen (automatic margins without the delayed wrap).
  const bool cornerScrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  std::string out = sgr0 + capability("clear");
  int lastRowUsed = -1;  // the terminal row (from 0) of the picture's last row
  for (int row = 1; row <= rows; ++row) {
    int last = 0;
    for (int col = 1; col <= cols; ++col)
      if (!isDefaultBlank(picture.at(row, col))) last = col;
    if (last == 0) continue;
    const int terminalRow = top + row - 1;
    lastRowUsed = terminalRow;
    if (cornerScrolls && terminalRow == LINES - 1 && left + last == COLS) --last;
    out += withParams(cup, terminalRow, left);
    bool plain = true;  // the terminal's own colours are in effect
    Attr current;
    for (int col = 1; col <= last; ++col) {
      const Cell& cell = picture.at(row, col);
      if (isDefaultBlank(cell)) {
        if (!plain) out += sgr0;
        plain = true;
      } else if (plain || !(cell.attr == current)) {
        out += attributeText(cell.attr);
        current = cell.attr;
        plain = false;
      }
      out += glyphs[cell.ch].bytes;
    }
    out += sgr0;
  }
  // The shell's prompt starts on the row below the picture, never inside
  // it: after a picture that reaches the terminal's last row the terminal
  // scrolls up one row to make that row.
  if (lastRowUsed < 0) {
    out += withParams(cup, 0, 0);
  } else if (lastRowUsed + 1 < LINES) {
    out += withParams(cup, lastRowUsed + 1, 0);
  } else {
    out += withParams(cup, LINES - 1, 0);
    out += "\r\n";
  }
  return out;
}

void NcursesTerminal::present(const Screen& screen) {
  impl_->model = screen;
  impl_->haveModel = true;
  impl_->takeWindowChange();
  impl_->draw();
}

}  // namespace zeph
