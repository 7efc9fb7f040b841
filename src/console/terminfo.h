// What the terminal port reads from terminal descriptions, shared by the
// port's own files and the choice of a terminal type
// (ncurses_terminal_type.cpp): string capabilities, and the colour counts
// that tell one kind of colour terminal from another.
#pragma once

#include <string>

namespace zeph::tty {

// A terminfo string capability of the current terminal, or an empty string
// when it has none.  Padding ("$<5>") is dropped: nothing here needs delays.
std::string capability(const char* name);

// The number of colours of a terminal type that takes any RGB value as a
// colour number (0xRRGGBB), such as xterm-direct.
inline constexpr int kDirectColours = 1 << 24;
// The colours of a terminal with a colour of its own for each text colour,
// and of one with only the dark eight (the bright ones are their dark
// colour plus this many).
inline constexpr int kFullColours = 16;
inline constexpr int kBaseColours = 8;

// How the screens' 16 text colours are shown.
enum class ColourMode {
  Direct,  // RGB colours: every text colour is its VGA palette value
  Full,    // 16 colours: every text colour has its own terminal colour
  Eight,   // 8 colours: bright foregrounds are the base colour in bold
  None,    // no colours: what the colours tell shows as reverse and bold
};

// The mode a terminal description of `colours` colours (its "colors"
// number; -1 or 0 for none) gives.
inline constexpr ColourMode colourModeOf(int colours) {
  if (colours >= kDirectColours) return ColourMode::Direct;
  if (colours >= kFullColours) return ColourMode::Full;
  if (colours >= kBaseColours) return ColourMode::Eight;
  return ColourMode::None;
}

}  // namespace zeph::tty
