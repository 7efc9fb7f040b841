#include "files/result_catalogue.h"
#include "search/search.h"

namespace zeph {

void refuseEmptyString(TextConsole& con, int row, int col) {
  con.locate(row, col);
  con.setColour(14, 12);
  con.beep();
  con.printText("You Must Enter Something ");
  con.pause(2);
}

void showSearchString(TextConsole& con, int row, std::string_view text) {
  con.locate(row, 26);
  con.setColour(0, 15);
  con.printLine(" " + upperAscii(text) + " ");
  con.setColour(14, 1);
}

bool haveFreeSlot(Program& program) {
  ProgramState& state = program.state;
  if (const auto slot = freeSlotScan(program.files, state.catalogueName)) {
    state.catalogueSlot = static_cast<int16_t>(slot->slot);
    state.resultFileName = resultFileNameOf(slot->slot);
    return true;
  }
  state.contextCode = 2;
  searchWarningScreen(program);
  return state.contextCode != 3;
}

}  // namespace zeph
