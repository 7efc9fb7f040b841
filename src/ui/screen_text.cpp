#include "ui/screen_text.h"

namespace zeph {

void drawTexts(TextConsole& con, std::span<const ScreenText> lines) {
  for (const ScreenText& line : lines) {
    con.locate(line.row, line.col);
    con.setColour(line.fg, line.bg);
    con.printLine(line.text);
  }
}

}  // namespace zeph
