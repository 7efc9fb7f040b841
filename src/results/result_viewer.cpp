// The viewer: a result file or the holding file paged on the screen, four
// entries to a screen, with the more-prompt between screens and the
// end-of-file prompt after the last entry.

#include <array>
#include <string>

#include "base/cp437.h"
#include "results/results.h"
#include "ui/colours.h"

namespace zeph {
namespace {

using namespace colour;

constexpr int kEntriesPerScreen = 4;
constexpr int kFirstEntryRow = 4;
constexpr int kEntryRows = 5;  // four lines and the rule under them
constexpr int kPromptRow = 23;

constexpr std::array<std::string_view, 3> kLabels{"ISSUE  : ", "TITLE  : ", "AUTHOR : "};
constexpr int kColumnBar = 39;
constexpr int kDescriptionCol = 40;

void drawHeading(TextConsole& con, std::string_view heading) {
  con.locate(2, 25);
  con.setColour(kYellow, kLightRed);
  con.printLine(heading);
}

// The count under a heading: the number in black on light grey, then the
// words after it.
void drawCount(TextConsole& con, int col, int16_t count, std::string_view words) {
  con.locate(3, col);
  con.setColour(kBlack, kWhite);
  con.printNumber(count);
  con.printLine(words);
}

// One entry from screen row `row`: issue code, title and author after their
// labels, the description pieces and line 2 right of the bar, and a rule.
void drawEntry(TextConsole& con, int row, const EntryTexts& entry) {
  con.setColour(kBlack, kWhite);
  for (size_t i = 0; i < kLabels.size(); ++i) {
    con.locate(row + static_cast<int>(i), 1);
    con.printLine(kLabels[i]);
  }
  con.setColour(kYellow, kBlue);
  for (int field : {kIssueCode, kTitle, kAuthor}) {
    con.locate(row + field, 11);
    con.printLine(entry[static_cast<size_t>(field)]);
  }

  // The description text starts in column 41: piece 2 brings its own blank
  // for column 40 unless a hard break left it without one.
  const DescriptionPieces pieces = splitDescription(entry[kLine1]);
  con.locate(row, kDescriptionCol);
  con.printText(" ");
  con.printLine(pieces.piece1);
  con.locate(row + 1, kDescriptionCol);
  if (pieces.piece2.empty() || pieces.piece2.front() != ' ') con.printText(" ");
  con.printLine(pieces.piece2);
  if (pieces.piece3 != " ") {
    con.locate(row + 2, kDescriptionCol);
    con.printText(" ");
    con.printLine(pieces.piece3);
  }
  con.locate(row + 3, kDescriptionCol + 1);
  con.printLine(entry[kLine2]);

  for (int line = 0; line < 4; ++line) {
    con.locate(row + line, kColumnBar);
    con.printLine("|");
  }
  con.locate(row + 4, 1);
  con.printLine(std::string(80, '-'));
}

// " End Of File...Press Enter.. ": whatever is typed before Enter is
// ignored.
void waitAtEndOfFile(TextConsole& con) {
  con.locate(kPromptRow, 25);
  con.setColour(kYellow, kLightRed);
  con.printText(" End Of File...Press Enter.. ");
  con.readLine();
  con.setColour(kYellow, kBlue);
}

// " More......Y/N  ": true for Y, false for N; every other key is ignored.
bool wantsMore(TextConsole& con, std::string_view lastAnswer) {
  con.locate(kPromptRow, 30);
  con.setColour(kYellow, kLightRed);
  con.printLine(" More......Y/N  ");
  con.locate(kPromptRow, 45);
  con.printLine(lastAnswer);
  con.setColour(kYellow, kBlue);
  for (;;) {
    const Key key = con.pollKey();
    if (key.size() != 1) continue;
    const char c = upperAscii(key[0]);
    if (c == 'Y') return true;
    if (c == 'N') return false;
  }
}

}  // namespace

ScreenId resultViewer(Program& program, RecordFile& file, const FieldLayout& fields,
                      const ChosenFile& chosen, std::string_view heading) {
  TextConsole& con = program.con;
  ProgramState& state = program.state;
  // Only entries the file really holds are shown, and counted.
  const int16_t total = entriesToShow(chosen.entryTotal, file.recordCount());

  con.setColour(kYellow, kBlue);
  con.clearScreen();
  drawHeading(con, heading);
  if (total == 1) drawCount(con, 32, total, " Entry ");
  if (total > 1) drawCount(con, 32, total, " Entries ");
  con.setColour(kYellow, kBlue);

  int16_t toCome = total;
  int row = kFirstEntryRow;
  std::string lastAnswer;
  EntryTexts entry;
  for (int j = 1; j <= total; ++j) {
    file.get(j);
    readEntry(file, fields, entry);
    drawEntry(con, row, entry);
    row += kEntryRows;
    if (j == total) {
      waitAtEndOfFile(con);
      break;
    }
    if (row < kFirstEntryRow + kEntriesPerScreen * kEntryRows) continue;
    if (!wantsMore(con, lastAnswer)) {
      file.close();
      state.justSearched = false;
      return ScreenId::SavedSearchList;
    }
    lastAnswer.assign(1, ' ');
    toCome = static_cast<int16_t>(toCome - kEntriesPerScreen);
    con.setColour(kYellow, kBlue);
    con.clearScreen();
    row = kFirstEntryRow;
    drawHeading(con, " Contents of :" + chosen.name + " ");
    drawCount(con, 28, toCome, " More Entries ");
    con.setColour(kYellow, kBlue);
  }

  file.close();
  state.justSearched = false;
  state.listMode = ListMode::View;
  return ScreenId::SavedSearchList;
}

}  // namespace zeph
