// Static screen texts as data: each line is written with locate, setColour
// and printLine, in table order, by one routine.
#pragma once

#include <span>
#include <string_view>

#include "console/text_console.h"

namespace zeph {

struct ScreenText {
  int row;
  int col;
  int fg;
  int bg;
  std::string_view text;
};

void drawTexts(TextConsole& con, std::span<const ScreenText> lines);

}  // namespace zeph
