// What the two search screens share: the opening with its free slot check,
// the asking for a string, and the showing of what is searched for.

#include "base/cp437.h"
#include "console/line_editor.h"
#include "files/result_catalogue.h"
#include "index/search_strings.h"
#include "search/search.h"
#include "ui/colours.h"
#include "ui/standard_frame.h"

namespace zeph {
namespace {

using namespace colour;

// The longest string the commands and the web page take is the longest line
// these screens let the user type.
static_assert(LineEditor::kMaxLength == kMaxSearchStringLength);

// "You Must Enter Something " with the bell over the input field, for two
// seconds.
void refuseEmptyString(TextConsole& con, int row, int col) {
  con.locate(row, col);
  con.setColour(kYellow, kLightRed);
  con.beep();
  con.printText("You Must Enter Something ");
  con.pause(2);
}

// Makes sure a result slot is free, showing the "Maximum Saved Files"
// warning when none is.  False when the user quit the warning.
bool haveFreeSlot(Program& program) {
  ProgramState& state = program.state;
  if (const auto slot = freeSlotScan(program.files, state.catalogueName)) {
    state.resultFileName = resultFileNameOf(slot->slot);
    return true;
  }
  return maximumSavedFilesWarning(program) == WarningOutcome::SlotsFreed;
}

}  // namespace

bool openSearchScreen(Program& program, std::span<const ScreenText> texts) {
  program.state.searchString1.clear();
  program.state.searchString2.clear();
  if (!haveFreeSlot(program)) return false;
  drawStandardFrame(program.con);
  drawTexts(program.con, texts);
  return true;
}

std::string askForString(TextConsole& con, int row, std::span<const ScreenText> prompt,
                         std::span<const ScreenText> afterRefusal) {
  for (;;) {
    drawTexts(con, prompt);
    con.locate(row, kSearchFieldCol);
    con.setColour(kYellow, kLightRed);
    std::string typed = con.readField();
    if (!typed.empty()) {
      con.setColour(kYellow, kBlue);
      return typed;
    }
    refuseEmptyString(con, row, kSearchFieldCol);
    drawTexts(con, afterRefusal);
  }
}

void showSearchString(TextConsole& con, int row, std::string_view text) {
  con.locate(row, 26);
  con.setColour(kBlack, kWhite);
  con.printLine(" " + upperAscii(text) + " ");
  con.setColour(kYellow, kBlue);
}

}  // namespace zeph
