// The inside of the real terminal port, shared by its three files:
//   ncurses_terminal.cpp  taking the terminal over and giving it back, the
//                         signals, suspend and resume;
//   ncurses_input.cpp     waiting for input and turning it into keys;
//   ncurses_drawing.cpp   the colours, drawing the screen model, the notice
//                         of a terminal too small, and the final picture.
// Private to those files: nothing else includes it.
#pragma once

#include <signal.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "base/os_signals.h"
#include "console/ncurses_keys.h"
#include "console/ncurses_terminal.h"
#include "console/screen.h"
#include "console/terminfo.h"

#include "console/ncurses_include.h"

namespace zeph::tty {

// The 16 text colours as the terminal's standard colour numbers.
constexpr std::array<short, 16> kTerminalColour = {0, 4,  2,  6,  1, 5,  3,  7,
                                                   8, 12, 10, 14, 9, 13, 11, 15};

// The VGA text palette: the red, green and blue of each of the 16 text
// colours (0xRRGGBB), for terminals that take colours as RGB values.
constexpr std::array<int, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// How one code page 437 byte is drawn in the locale: as a wide character
// for ncurses, and as the bytes of the locale's character set for the
// picture left behind at the end.
struct Glyph {
  wchar_t wide = L' ';
  std::string bytes = " ";
};

// How a text colour attribute is shown in a colour mode: terminal colour
// numbers for the foreground and background (when `coloured`), and the
// video attributes that go with them.
struct TerminalLook {
  bool coloured = false;
  int fg = 0;
  int bg = 0;
  bool bold = false;
  bool reverse = false;
};
TerminalLook lookOf(Attr a, ColourMode mode);

enum class Readiness { Input, Interrupted, TimeUp, Gone };

// The least terminal the screen is shown on: all 80 columns and the 24 rows
// the program writes on (row 25 is only ever cleared, so a terminal of 24
// rows leaves nothing out).
inline constexpr int kLeastRows = kScrollRows;
inline constexpr int kLeastCols = kCols;

// Where the 80x25 screen stands on a terminal of `lines` rows and `cols`
// columns: centred (rounded towards the top left), from the top row when
// the terminal has fewer than 25 rows.  `top` and `left` are the terminal's
// row and column (from 0) of the screen's top left cell, `rows` the number
// of screen rows shown.  `fits` is false below the least size.
struct Placement {
  bool fits = false;
  int top = 0;
  int left = 0;
  int rows = kRows;
};
Placement placeScreen(int lines, int cols);

// Bracketed paste (xterm's mode 2004): pasted text arrives between
// ESC [ 200 ~ and ESC [ 201 ~.
inline constexpr const char* kPasteOn = "\033[?2004h";
inline constexpr const char* kPasteOff = "\033[?2004l";
// xterm's "meta sends escape" (mode 1036): Alt with a key sends ESC and the
// key, not the key's character with its eighth bit set (Debian's xterm sends
// Alt+Q as the UTF-8 of n with tilde).  What the mode was is saved first
// (XTSAVE) and restored at the end (XTRESTORE), so that a user's own setting
// is put back as it was.
inline constexpr const char* kMetaEscapeOn = "\033[?1036s\033[?1036h";
inline constexpr const char* kMetaEscapeOff = "\033[?1036r";

// All of `data` written to `fd`, as far as it goes; async-signal-safe.
void writeAll(int fd, const char* data, size_t length);

// The signal mask from before the program took the terminal over: in
// effect while the program waits for input.
const sigset_t& maskFromBefore();

}  // namespace zeph::tty

namespace zeph {

struct NcursesTerminal::Impl {
  TerminalDevice device;
  FILE* inFile = nullptr;  // streams of our own on the descriptors, for ncurses
  FILE* outFile = nullptr;
  SCREEN* term = nullptr;
  std::string chosenType;                                 // the terminal description in use
  tty::ColourMode chosenColours = tty::ColourMode::None;  // what the choice of it allows
  bool utf8 = false;
  std::array<tty::Glyph, 256> glyphs;  // by code page 437 byte, for the locale
  tty::ColourMode colourMode = tty::ColourMode::None;
  std::map<int, short> pairs;  // attribute value -> colour pair, made when first used
  short nextPair = 1;
  KeyDecoder decoder{false};
  bool stopIgnored = false;            // SIGTSTP was ignored when we started: no job control
  SignalActions signals;               // the signals taken over while the terminal is ours
  std::optional<BlockedSignals> held;  // SIGCONT, SIGTSTP and SIGWINCH, but in the wait

  Screen model;  // the screen as last presented
  bool haveModel = false;
  Screen shown;  // what the terminal shows (when not `redrawAll`)
  bool redrawAll = true;
  bool small = false;
  tty::Placement place;  // where the screen stands on the terminal now
  bool noticeShown = false;
  bool active = false;  // true from start() until the terminal is given back

  // ncurses_terminal.cpp
  void start();
  void checkTerminalType();
  void openStreams();
  void takeOverSignals();
  void giveSignalsBack();
  void setUpScreen();
  void prepareResetString();
  void keyModes(bool on);
  void suspend(bool wholeJob);
  void resume();
  void takeSignals();
  void giveBack(const Screen* finalPicture);
  void closeStreams();
  void takeWindowChange();
  void takeTerminalSize();

  // ncurses_input.cpp
  KnownSequences terminalKeySequences();
  tty::Readiness waitForInput(int timeoutMs);
  int readInput(std::deque<Key>& keys, int& error, int64_t nowMs);
  void handle(const TerminalKey& key, std::deque<Key>& keys, bool& ring);
  void settleUnfinished(std::deque<Key>& keys, int64_t nowMs);

  // ncurses_drawing.cpp
  void prepareGlyphs();
  void startColours();
  attr_t attributesFor(Attr a, short& pair);
  std::string attributeText(Attr a) const;
  void putCell(int row, int col, const Cell& cell);
  void draw();
  void drawNotice();
  void checkSize();
  std::string finalPictureText(const Screen& picture);
};

}  // namespace zeph
