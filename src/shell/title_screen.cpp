// Start-up and the title screen: the program's names, the title texts, the
// five-second counter and the prompt that leads on to the main menu.

#include <array>

#include "files/result_catalogue.h"
#include "index/index_record.h"
#include "shell/screens.h"
#include "ui/colours.h"
#include "ui/screen_text.h"
#include "ui/standard_frame.h"

namespace zeph {
namespace {

using namespace colour;

constexpr std::array<ScreenText, 7> kTitleTexts{{
    {5, 15, kYellow, kBlue, " A program to Search Velmarrow Magazine Index "},
    {11, 17, kYellow, kBlue, "    The Database included with this program       "},
    {12, 17, kYellow, kBlue, "    contains information taken from the Index     "},
    {13, 17, kYellow, kBlue, "    pages of Velmarrow Magazine.           "},
    {14, 17, kYellow, kBlue, "    This program will FIND Information and        "},
    {15, 17, kYellow, kBlue, "    tell you which Issue the Article is in.       "},
    {19, 30, kYellow, kBlue, "  Wait 5 Seconds                      "},
}};

bool isLetter(const Key& key, char upper) {
  return key.size() == 1 && (key[0] == upper || key[0] == upper + ('a' - 'A'));
}

}  // namespace

ScreenId titleScreen(Program& program) {
  TextConsole& con = program.con;
  program.state.databaseName = kDatabaseName;
  program.state.catalogueName = kCatalogueName;

  drawStandardFrame(con);
  drawTexts(con, kTitleTexts);

  // The counter: the digit moves one column right each second, the leading
  // space of each step erasing the digit before it.
  for (int16_t step = 1; step <= 5; ++step) {
    con.setColour(kLightRed);
    con.locate(19, 47 + step);
    con.printNumberLine(step);
    con.pause(1);
  }

  Key pending;
  for (;;) {
    con.locate(19, 20);
    con.setColour(kYellow, kBlue);
    con.printZone("  Press Enter to Continue (Q) to Quit ");
    con.printLine(pending);  // the zone step has ended the line: row 20, column 1
    pending = con.pollKey();
    if (pending == keys::kEnter) return ScreenId::MainMenu;
    if (isLetter(pending, 'Q')) return quitProgram(program);
  }
}

}  // namespace zeph
