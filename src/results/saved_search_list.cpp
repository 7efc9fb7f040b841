// The list of saved searches: the eight result slots of the catalogue, one
// row each, the row of the latest search highlighted, and in view mode the
// holding file as a ninth choice.  A choice opens the file and hands it to
// the viewer, or in print mode to the printer.

#include <algorithm>
#include <array>
#include <string>

#include "base/cp437.h"
#include "base/text.h"
#include "files/result_catalogue.h"
#include "results/results.h"
#include "ui/colours.h"
#include "ui/screen_text.h"
#include "ui/standard_frame.h"

namespace zeph {
namespace {

using namespace colour;

// The searched-for text of a row is cut to this many characters.
constexpr size_t kSearchedForWidth = 28;
constexpr int kFirstSlotRow = 9;  // slot k stands on row 8 + k

constexpr std::array<ScreenText, 4> kListTexts{{
    {7, 20, kYellow, kBlue, " Highlighted File is Latest SEARCH result."},
    {8, 20, kYellow, kLightRed, " Filename "},
    {8, 39, kYellow, kLightRed, " Searched For "},
    {8, 60, kYellow, kLightRed, " Found "},
}};

constexpr std::string_view kSlotTemplate = "-(________.___)";

constexpr std::array<ScreenText, 1> kHoldingLine{{
    {17, 16, kLightCyan, kBlue, "9- (__          )"},
}};
constexpr std::array<ScreenText, 2> kNoHoldingData{{
    {17, 22, kDarkGrey, kWhite, "TEMPZK.DAT"},
    {17, 34, kYellow, kBlue, "NO New Data in TEMPZK.DAT"},
}};
constexpr std::array<ScreenText, 2> kHoldingData{{
    {17, 22, kWhite, kBlue, "TEMPZK.DAT"},
    {17, 34, kYellow, kBlue, "View File Before Combining"},
}};

constexpr std::array<ScreenText, 6> kViewTexts{{
    {5, 27, kYellow, kLightRed, " VIEW PREVIOUS SEARCH FILES "},
    {19, 15, kYellow, kBlue, " Enter   of File to      ( ) to Quit or ( ) for Help "},
    {19, 22, kWhite, kBlue, "#"},
    {19, 41, kWhite, kBlue, "Q"},
    {19, 56, kWhite, kBlue, "H"},
    {19, 35, kLightCyan, kBlue, "VIEW"},
}};

constexpr std::array<ScreenText, 8> kPrintTexts{{
    {5, 26, kYellow, kLightRed, " Print Previous Searched Files "},
    {17, 25, kYellow, kLightRed, "  Make sure your PRINTER is ON.  "},
    {18, 25, kYellow, kLightRed, " BEFORE selecting file to Print. "},
    {19, 15, kYellow, kBlue, "Enter   of File to       ( ) to Quit or ( ) for Help "},
    {19, 21, kWhite, kBlue, "#"},
    {19, 41, kWhite, kBlue, "Q"},
    {19, 56, kWhite, kBlue, "H"},
    {19, 34, kLightCyan, kBlue, "PRINT"},
}};

constexpr std::string_view kHoldingHeading = " Contents of : TEMPZK.DAT ";

bool printMode(const ProgramState& state) {
  return state.listMode == ListMode::Print;
}

std::string contentsHeading(std::string_view fileName) {
  return " Contents of :" + std::string(fileName) + " ";
}

// Record numbers are 16-bit: a count of records never goes past them.
int16_t cappedCount(int64_t records) {
  return static_cast<int16_t>(std::min<int64_t>(records, kMaxEntries));
}

// One row of the list, as the catalogue record in the buffer makes it.
struct SlotRow {
  std::string name;
  std::string searchedFor;
  int16_t found = 0;
  bool highlighted = false;
};

SlotRow slotRow(ResultCatalogue& catalogue, std::string_view latest) {
  const RecordFile& file = catalogue.file();
  const std::string_view stored = file.fieldView(catalogue.fields(), kFileName);
  const std::string string1 = catalogue.string1();
  const std::string string2 = catalogue.string2();
  std::string s1(trimTrailingBlanks(string1));
  const std::string_view s2 = trimTrailingBlanks(string2);
  if (s1.empty()) s1 = "EMPTY";
  std::string searched = s2.empty() ? s1 : s1 + " & " + std::string(s2);
  searched.resize(std::min(searched.size(), kSearchedForWidth));

  SlotRow row;
  row.name = upperAscii(stored);
  row.searchedFor = upperAscii(searched);
  // A free slot that never held a search shows 0, whatever its count holds.
  const bool neverUsed = !catalogue.inUse() && upperAscii(s1) == "EMPTY";
  row.found = neverUsed ? 0 : catalogue.entryCount();
  row.highlighted = !latest.empty() && upperAscii(stored) == upperAscii(latest);
  return row;
}

void drawSlotRow(TextConsole& con, int rowNumber, const SlotRow& row) {
  const int nameFg = row.highlighted ? kBlack : kWhite;
  const int textFg = row.highlighted ? kBlack : kYellow;
  const int bg = row.highlighted ? kWhite : kBlue;
  con.locate(rowNumber, 20);
  con.setColour(nameFg, bg);
  con.printLine(row.name);
  con.locate(rowNumber, 34);
  con.setColour(textFg, bg);
  con.printLine(row.searchedFor);
  con.locate(rowNumber, 62);
  con.printNumberLine(row.found);
}

void drawSlots(Program& program) {
  TextConsole& con = program.con;
  con.setColour(kLightCyan, kBlue);
  for (int16_t slot = 1; slot <= kSlotCount; ++slot) {
    con.locate(kFirstSlotRow + slot - 1, 15);
    con.printNumber(slot);
    con.printLine(kSlotTemplate);
  }
  ResultCatalogue catalogue(program.files, program.state.catalogueName);
  catalogue.open();
  const int64_t records = std::min<int64_t>(catalogue.file().recordCount(), kSlotCount);
  for (int slot = 1; slot <= records; ++slot) {
    catalogue.read(slot);
    drawSlotRow(con, kFirstSlotRow + slot - 1, slotRow(catalogue, program.state.resultFileName));
  }
  catalogue.close();
}

// Whole records in the holding file; a missing one holds none and is left
// missing.
int16_t countHoldingEntries(Program& program) {
  return cappedCount(entryCountOf(program.files, kHoldingFileName));
}

void drawList(Program& program) {
  TextConsole& con = program.con;
  ProgramState& state = program.state;
  drawStandardFrame(con);
  drawTexts(con, kListTexts);
  drawSlots(program);
  if (printMode(state)) {
    drawTexts(con, kPrintTexts);
    state.contextCode = Context::PrintList;
  } else {
    state.holdingCount = countHoldingEntries(program);
    drawTexts(con, kHoldingLine);
    drawTexts(con, state.holdingCount == 0 ? std::span<const ScreenText>(kNoHoldingData)
                                           : std::span<const ScreenText>(kHoldingData));
    con.locate(17, 62);
    con.setColour(kYellow, kBlue);
    con.printNumberLine(state.holdingCount);
    drawTexts(con, kViewTexts);
    state.contextCode = Context::ViewList;
  }
  con.setColour(kYellow, kBlue);
}

// The result file chosen (or just written by a search): opened, created
// empty when missing, with the count the catalogue records for it.
ScreenId openResultFile(Program& program, const std::string& fileName) {
  RecordFile file(program.files);
  const FieldLayout fields = openIndexFile(file, fileName);
  const CatalogueEntry catalogued = catalogueEntryFor(program, fileName);
  if (printMode(program.state)) {
    file.close();
    return resultPrinter(program, fileName, catalogued);
  }
  const ChosenFile chosen{fileName, catalogued.entryCount};
  return resultViewer(program, file, fields, chosen, contentsHeading(fileName));
}

// The holding file, counted record by record; always shown on the screen,
// whichever the mode.
ScreenId openHoldingFile(Program& program) {
  RecordFile file(program.files);
  const FieldLayout fields = openIndexFile(file, kHoldingFileName);
  const ChosenFile chosen{std::string(kHoldingFileName), cappedCount(file.recordCount())};
  return resultViewer(program, file, fields, chosen, kHoldingHeading);
}

}  // namespace

ScreenId savedSearchListScreen(Program& program) {
  TextConsole& con = program.con;
  ProgramState& state = program.state;
  if (state.justSearched && !state.resultFileName.empty())
    return openResultFile(program, state.resultFileName);
  drawList(program);
  for (;;) {
    const Key key = con.pollKey();
    if (key.size() != 1) continue;
    const char c = upperAscii(key[0]);
    if (c >= '1' && c <= '8') return openResultFile(program, resultFileNameOf(c - '0'));
    if (c == '9') return openHoldingFile(program);
    if (c == 'H') return ScreenId::Help;
    if (c == 'Q') return ScreenId::MainMenu;
  }
}

}  // namespace zeph
