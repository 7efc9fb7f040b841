// Start-up and the title screen: the program's names, the title texts, the
// five-second counter and the prompt that leads on to the main menu.

#include <array>

#include "ui/screen_text.h"
#include "shell/screens.h"
#include "ui/standard_frame.h"

namespace zeph {
namespace {

constexpr std::array<ScreenText, 7> kTitleTexts{{
    {5, 15, 14, 1, " A program to Search Velmarrow Magazine Index "},
    {11, 17, 14, 1, "    The Database included with this program       "},
    {12, 17, 14, 1, "    contains information taken from the Index     "},
    {13, 17, 14, 1, "    pages of Velmarrow Magazine.           "},
    {14, 17, 14, 1, "    This program will FIND Information and        "},
    {15, 17, 14, 1, "    tell you which Issue the Article is in.       "},
    {19, 30, 14, 1, "  Wait 5 Seconds                      "},
}};

bool isLetter(const Key& key, char upper) {
  return key.size() == 1 && (key[0] == upper || key[0] == upper + ('a' - 'A'));
}

}  // namespace

ScreenId titleScreen(Program& program) {
  TextConsole& con = program.con;
  program.state.databaseName = "ZKRDB.DAT";
  program.state.catalogueName = "Infotxt.DAT";

  drawStandardFrame(con);
  drawTexts(con, kTitleTexts);

  // The counter: the digit moves one column right each second, the leading
  // space of each step erasing the digit before it.
  for (int16_t step = 1; step <= 5; ++step) {
    con.setColour(12);
    con.locate(19, 47 + step);
    con.printNumberLine(step);
    con.pause(1);
  }

  Key pending;
  for (;;) {
    con.locate(19, 20);
    con.setColour(14, 1);
    con.printZone("  Press Enter to Continue (Q) to Quit ");
    con.printLine(pending);  // the zone step has ended the line: row 20, column 1
    pending = con.pollKey();
    if (pending == keys::kEnter) return ScreenId::MainMenu;
    if (isLetter(pending, 'Q')) return quitProgram(program);
  }
}

}  // namespace zeph
