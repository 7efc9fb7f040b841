// " ERROR IN SEARCH ": the "Maximum Saved Files" warning shown before a
// search when all eight result slots are in use, and the not-found screen
// shown after a search that found nothing.

#include <array>
#include <cmath>

#include "base/cp437.h"
#include "base/text.h"
#include "files/result_catalogue.h"
#include "search/search.h"
#include "ui/colours.h"
#include "ui/screen_text.h"
#include "ui/standard_frame.h"

namespace zeph {
namespace {

using namespace colour;

constexpr std::array<ScreenText, 9> kWarningTexts{{
    {7, 31, kYellow, kLightRed, " Maximum Saved Files "},
    {9, 16, kYellow, kBlue, " You currently have 8 Previously saved Info Files."},
    {10, 16, kYellow, kBlue, " The program will begin creating New INFO files "},
    {11, 16, kYellow, kBlue, " with this SEARCH. The new Information will begin to"},
    {12, 16, kYellow, kBlue, " Overwrite the Older files, beginning with    "},
    {13, 16, kYellow, kBlue, " INFOZK01.DAT/INFOZK02.DAT etc.                    "},
    {15, 16, kYellow, kBlue, " You may Quit this Function now and review the     "},
    {16, 16, kYellow, kBlue, " previous SEARCH Files, or Press Enter to Continue."},
    {17, 16, kYellow, kBlue, "                                                   "},
}};

constexpr std::array<ScreenText, 6> kNotFoundTexts{{
    {9, 16, kYellow, kBlue, "                  Was Not Found. "},
    {10, 16, kYellow, kBlue, " The Database contains a number of entries such as "},
    {11, 16, kYellow, kBlue, " N-Scale, O-Scale etc. Case is Not Important, the "},
    {12, 16, kYellow, kBlue, " program will find anything containing the Search"},
    {13, 16, kYellow, kBlue, " String.  Perhaps check the Spelling.     "},
    {14, 16, kYellow, kBlue, " Things like GP-40 might be GP40. Remove the DASH."},
}};

bool isQuitOrEnter(const Key& key) {
  return key == keys::kEnter || key == "Q" || key == "q";
}

// Both faces open alike: the frame and the heading.
void drawErrorFrame(TextConsole& con) {
  drawStandardFrame(con);
  con.locate(5, 33);
  con.setColour(kYellow, kLightRed);
  con.printLine(" ERROR IN SEARCH ");
  con.setColour(kYellow, kBlue);
}

// The search string upper-cased without trailing spaces, at its centred
// column.  A string that would not fit on the row from there is shown from
// the start of its box, cut to the box.
void showCentred(TextConsole& con, std::string_view text, int boxCol, int boxWidth,
                 int centredCol) {
  std::string shown = upperAscii(trimTrailingBlanks(text));
  int col = centredCol;
  if (col < 1 || col + static_cast<int>(shown.size()) - 1 > kCols) {
    col = boxCol;
    shown.resize(std::min(shown.size(), static_cast<size_t>(boxWidth)));
  }
  con.locate(8, col);
  con.printText(shown);
}

int trimmedLength(std::string_view text) {
  return static_cast<int>(trimTrailingBlanks(text).size());
}

// floor(a / 2) for any sign of a.
int halfDown(int a) {
  return a >= 0 ? a / 2 : -((-a + 1) / 2);
}

}  // namespace

WarningOutcome maximumSavedFilesWarning(Program& program) {
  TextConsole& con = program.con;
  drawErrorFrame(con);
  con.beep();
  drawTexts(con, kWarningTexts);
  con.setColour(kYellow, kBlue);
  con.locate(19, 25);
  con.printZone("  Press Enter to Continue (Q) to Quit");
  con.printLine();
  Key key;
  while (!isQuitOrEnter(key)) key = con.pollKey();
  if (key != keys::kEnter) return WarningOutcome::Quit;
  ResultCatalogue catalogue(program.files, program.state.catalogueName);
  catalogue.open();
  catalogue.freeAllSlots();
  catalogue.close();
  con.clearScreen();
  return WarningOutcome::SlotsFreed;
}

void searchNotFoundScreen(Program& program) {
  TextConsole& con = program.con;
  ProgramState& state = program.state;
  drawErrorFrame(con);
  con.locate(7, 16);
  con.printLine("         Your Requested Search String : ");
  con.setColour(kBlack, kWhite);
  if (state.searchMode == SearchMode::Double) {
    con.locate(8, 16);
    con.printText(std::string(22, ' '));
    showCentred(con, state.searchString1, 16, 22,
                16 + halfDown(22 - trimmedLength(state.searchString1)));
    con.setColour(kYellow, kBlue);
    con.locate(8, 39);
    con.printText("And");
    con.setColour(kBlack, kWhite);
    con.locate(8, 43);
    con.printText(std::string(22, ' '));
    showCentred(con, state.searchString2, 43, 22,
                43 + halfDown(22 - trimmedLength(state.searchString2)));
  } else {
    con.locate(8, 25);
    con.printText(std::string(30, ' '));
    // 25 + (30 - L) / 2 rounded to the nearest column, halves to the even one.
    const double centre = 25 + (30 - trimmedLength(state.searchString1)) / 2.0;
    showCentred(con, state.searchString1, 25, 30, static_cast<int>(std::nearbyint(centre)));
  }
  con.setColour(kYellow, kBlue);
  drawTexts(con, kNotFoundTexts);
  con.setColour(kYellow, kBlue);
  con.locate(19, 25);
  con.printText("  Press Enter to Continue ");
  con.readField();
  state.searchString1.clear();
  state.justSearched = false;
}

}  // namespace zeph
