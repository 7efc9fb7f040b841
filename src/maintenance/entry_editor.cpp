// The entry editor: the entries the edit screen's search found, one after
// another, each with its current data on the left and a highlighted letter
// for each part that can be re-typed.  Every stored change is written back
// into the entry's own record (its issue number beside the file) at once,
// before any other record is read.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.h"
#include "base/failure.h"
#include "base/text.h"
#include "index/index_record.h"
#include "index/issue_numbers.h"
#include "maintenance/maintenance.h"
#include "ui/colours.h"
#include "ui/screen_text.h"
#include "ui/standard_frame.h"

namespace zeph {
namespace {

using namespace colour;
using namespace line;

// Line 1 may fill the highlighted boundary, columns 2 to 79.
constexpr size_t kLine1Room = 78;
// An issue code typed at M may be this long, trailing spaces not counted.
constexpr size_t kLongestIssueCode = 8;

std::string repeated(char c, size_t n) {
  return std::string(n, c);
}

std::string boxRow(std::string_view inside) {
  return kVertical + std::string(inside) + kVertical;
}

std::string boxRow(size_t spaces, std::string_view box, size_t after) {
  return boxRow(repeated(' ', spaces) + std::string(box) + repeated(' ', after));
}

// The editor screen, drawn over the standard frame: the caution in the
// heading row, the wide box below the frame with the input boxes under NEW
// DATA, and the choices.
const std::vector<ScreenText>& editorScreen() {
  static const std::array<std::string, 10> rows = {
      boxRow("Please use Caution This Function could ruin ZKRDB.DAT"),
      kTopLeft + repeated(kDouble, 12) + kBottomRight + repeated(' ', 53) + kBottomLeft +
          repeated(kDouble, 11) + kTopRight,
      boxRow(repeated(' ', 78)),
      boxRow(44, "(____)", 28),
      boxRow(44, "(_____ZK)", 25),
      boxRow(44, "(" + repeated('_', 30) + ")", 2),
      boxRow("     Choose Highlighted Letter of the Information Entry you wish to Edit      "),
      boxRow("               Choices are" + repeated(' ', 52)),
      kBottomLeft + repeated(kDouble, 78) + kBottomRight,
      boxRow(repeated(' ', 53)),
  };
  const std::string& blank = rows[2];
  static const std::vector<ScreenText> lines = {
      {5, 14, kYellow, kBlue, rows[0]},
      {7, 14, kYellow, kBlue, rows[9]},
      {7, 24, kYellow, kLightRed, " The following Data May be Edited "},
      {8, 1, kYellow, kBlue, rows[1]},
      {9, 1, kYellow, kBlue, blank},
      {10, 1, kYellow, kBlue, rows[3]},
      {11, 1, kYellow, kBlue, rows[4]},
      {12, 1, kYellow, kBlue, rows[5]},
      {13, 1, kYellow, kBlue, rows[5]},
      {14, 1, kYellow, kBlue, blank},
      {15, 1, kYellow, kBlue, blank},
      {16, 1, kYellow, kBlue, blank},
      {17, 1, kYellow, kBlue, blank},
      {18, 1, kYellow, kBlue, blank},
      {19, 1, kYellow, kBlue, rows[6]},
      {20, 1, kYellow, kBlue, rows[7]},
      {21, 1, kYellow, kBlue, blank},
      {22, 1, kYellow, kBlue, rows[8]},
      {9, 12, kWhite, kBlue, "CURRENT DATA"},
      {9, 50, kWhite, kBlue, "NEW DATA"},
      {20, 29, kBlack, kLightCyan, "(I) (M) (T) (A) (1) (2) ( )uit ( )elp"},
      {20, 54, kWhite, kLightCyan, "Q"},
      {20, 61, kWhite, kLightCyan, "H"},
  };
  return lines;
}

// The letters in front of the parts of the current data; they cover the
// first characters of the labels.
constexpr std::array<ScreenText, 6> kLetters{{
    {10, 3, kBlack, kLightCyan, "(I)"},
    {11, 3, kBlack, kLightCyan, "(M)"},
    {12, 3, kBlack, kLightCyan, "(T)"},
    {13, 3, kBlack, kLightCyan, "(A)"},
    {14, 9, kBlack, kLightCyan, "(1)"},
    {16, 9, kBlack, kLightCyan, "(2)"},
}};

// The two description lines, each re-typed whole under its banner.  Line 1
// is refused when longer than the boundary it is shown in and stays as it
// was when left blank; line 2 takes any line but an empty one, blanks
// included, and a stored line 2 ends the edit of the entry.
struct DescriptionLine {
  IndexField field;
  int bannerRow;  // the line is shown and typed on the row below
  std::string_view banner;
  size_t room;               // the longest line taken, trailing blanks not counted
  bool blanksChangeNothing;  // else only an empty line does
  bool storedEndsTheEntry;   // else the same entry is edited on
};

constexpr DescriptionLine kEditLine1{
    kLine1,     14,   "   To EDIT Line 1 RE-TYPE the entire Line, correcting Mistakes.    ",
    kLine1Room, true, false};
constexpr DescriptionLine kEditLine2{
    kLine2,
    16,
    "   To EDIT Line 2 RE-TYPE the entire Line, correcting Mistakes.    ",
    std::string_view::npos,
    false,
    true};

// What follows a key.
enum class After { SameEntry, NextPosition, Search, HandOver };

class EntryEditor {
 public:
  EntryEditor(Program& program, RecordFile& file, const FieldLayout& fields,
              const std::vector<int16_t>& occurrences)
      : program_(program),
        con_(program.con),
        state_(program.state),
        file_(file),
        fields_(fields),
        occurrences_(occurrences) {}

  std::optional<ScreenId> run();

 private:
  void show(size_t position);
  After handle(const Key& key);
  // The input box under NEW DATA on `row`, `width` underscores, with the
  // cursor at its start for the typing.
  void drawNewDataBox(int row, size_t width);
  After editIssueNumber(bool capital);
  After editIssueCode(bool capital);
  After editText(int row, IndexField field);
  After editLine(const DescriptionLine& line);
  // Sets the field into the record and writes the record back at once.
  void store(IndexField field, std::string_view text);
  // Fails, before anything is written, when the entry's record is no longer
  // whole in the file (the file was cut shorter since the entry was shown):
  // a change written there would make a new record of it.
  void checkRecordIsThere();

  Program& program_;
  TextConsole& con_;
  ProgramState& state_;
  RecordFile& file_;
  const FieldLayout& fields_;
  const std::vector<int16_t>& occurrences_;
  int record_ = 0;
  bool edited_ = false;
};

std::optional<ScreenId> EntryEditor::run() {
  const std::vector<int16_t>& list = occurrences_;
  for (size_t position = 0; position < list.size() && list[position] != 0; ++position) {
    show(position);
    for (;;) {
      if (edited_) {
        con_.locate(21, 25);
        con_.setColour(kYellow, kBlue);
        con_.printLine("Next Choice to EDIT or (Q)UIT      ");
      }
      // The zone step at column 59 ends the line, so the blank key echo
      // lands on row 22, column 1.
      con_.locate(21, 59);
      con_.setColour(kYellow, kBlue);
      con_.printZone("");
      con_.printLine(" ");
      const After after = handle(con_.pollKey());
      if (after == After::SameEntry) continue;
      if (after == After::HandOver) return ScreenId::Help;
      if (after == After::Search) return std::nullopt;
      break;  // the next position
    }
  }
  edited_ = false;
  return std::nullopt;
}

void EntryEditor::show(size_t position) {
  drawStandardFrame(con_);
  drawTexts(con_, editorScreen());
  con_.setColour(kYellow, kBlue);

  record_ = occurrences_[position];
  file_.get(record_);
  readEntry(file_, fields_, state_.currentEntry);
  const int16_t issueNumber =
      readIssueNumber(program_.files, file_.name(), storedNumbersOf(file_.name()), record_);

  const EntryTexts& entry = state_.currentEntry;
  struct Part {
    int labelRow;
    int labelCol;
    std::string_view label;
    int valueRow;
    int valueCol;
    std::string value;
  };
  const std::array<Part, 6> parts{{
      {10, 4, "  ssue #:", 10, 14, {}},
      {11, 4, "  onth  :", 11, 14, entry[kIssueCode]},
      {12, 4, "  itle  :", 12, 14, entry[kTitle]},
      {13, 4, "  uthor :", 13, 14, entry[kAuthor]},
      {14, 3, " Line    :", 15, 2, entry[kLine1].substr(0, kLine1Room)},
      {16, 3, " Line    :", 17, 2, std::string(trimTrailingBlanks(entry[kLine2]))},
  }};
  for (const Part& part : parts) {
    con_.locate(part.labelRow, part.labelCol);
    con_.setColour(kYellow, kLightCyan);
    con_.printLine(part.label);
    con_.locate(part.valueRow, part.valueCol);
    con_.setColour(kYellow, kBlue);
    if (part.labelRow == 10)
      con_.printNumberLine(issueNumber);
    else
      con_.printLine(part.value);
  }
  drawTexts(con_, kLetters);
  con_.setColour(kYellow, kBlue);

  if (!edited_) {
    const size_t next = position + 1;
    const int16_t nextRecord = next < occurrences_.size() ? occurrences_[next] : 0;
    con_.locate(21, 30);
    con_.printLine("( )ext File Position #:");
    con_.locate(21, 54);
    con_.setColour(kYellow, kLightRed);
    con_.printNumberLine(nextRecord);
    con_.locate(21, 31);
    con_.setColour(kWhite, kBlue);
    con_.printLine("N");
    con_.setColour(kYellow, kBlue);
  }
}

After EntryEditor::handle(const Key& key) {
  if (key.size() != 1) return After::SameEntry;
  const bool capital = key[0] >= 'A' && key[0] <= 'Z';
  switch (upperAscii(key[0])) {
    case 'Q':
      edited_ = false;
      return After::Search;
    case 'H':
      state_.contextCode = Context::Editor;
      return After::HandOver;
    case 'N':
      edited_ = false;
      return After::NextPosition;
    case 'I':
      return editIssueNumber(capital);
    case 'M':
      return editIssueCode(capital);
    case 'T':
      return editText(12, kTitle);
    case 'A':
      return editText(13, kAuthor);
    case '1':
      return editLine(kEditLine1);
    case '2':
      return editLine(kEditLine2);
    default:
      return After::SameEntry;
  }
}

void EntryEditor::drawNewDataBox(int row, size_t width) {
  con_.locate(row, 47);
  con_.setColour(kBlue, kWhite);
  con_.printLine(repeated('_', width));
  con_.locate(row, 47);
}

After EntryEditor::editIssueNumber(bool capital) {
  edited_ = true;
  drawNewDataBox(10, 4);
  const int16_t typed = con_.readNumber();
  // An empty line (which reads as 0) keeps the number the entry has: no
  // issue is numbered 0, and a slip of the Enter key must not move the
  // entry to the front of the database when it is combined.
  if (typed != 0) {
    checkRecordIsThere();
    writeIssueNumber(program_.files, file_.name(), storedNumbersOf(file_.name()), record_, typed);
  }
  return capital ? After::NextPosition : After::SameEntry;
}

After EntryEditor::editIssueCode(bool capital) {
  edited_ = true;
  drawNewDataBox(11, 5);
  const std::string typed = con_.readField();
  state_.currentEntry[kIssueCode] = typed;
  if (trimTrailingBlanks(typed).size() > kLongestIssueCode) {
    // Refused: nothing is stored, and the help page on the issue code opens.
    state_.contextCode = Context::IssueCodeTooLong;
    con_.beep();
    return After::HandOver;
  }
  if (!typed.empty()) store(kIssueCode, makeIssueCode(typed));
  return capital ? After::NextPosition : After::SameEntry;
}

After EntryEditor::editText(int row, IndexField field) {
  drawNewDataBox(row, 30);
  const std::string typed = con_.readField();
  edited_ = true;
  state_.currentEntry[field] = typed;
  if (!typed.empty()) store(field, typed);
  return After::SameEntry;
}

After EntryEditor::editLine(const DescriptionLine& line) {
  edited_ = true;
  const int row = line.bannerRow + 1;
  con_.locate(line.bannerRow, 13);
  con_.setColour(kWhite, kBlack);
  con_.printLine(line.banner);
  con_.setColour(kYellow, kBlue);
  con_.locate(row, 2);
  con_.setColour(kBlue, kWhite);
  con_.printLine(std::string_view(state_.currentEntry[line.field]).substr(0, line.room));
  con_.locate(row, 2);
  const std::string typed = con_.readLine();
  state_.currentEntry[line.field] = typed;
  const std::string_view text = trimTrailingBlanks(typed);
  if (text.size() > line.room) {
    con_.locate(row, 2);
    con_.setColour(kYellow, kLightRed);
    con_.printLine(" Do Not exceeed the Highlighted Boundary.  This line is too long ");
    con_.beep();
    con_.pause(2);
    return After::Search;
  }
  if (line.blanksChangeNothing ? text.empty() : typed.empty()) return After::NextPosition;
  store(line.field, typed);
  if (!line.storedEndsTheEntry) return After::SameEntry;
  edited_ = false;
  return After::NextPosition;
}

void EntryEditor::checkRecordIsThere() {
  if (file_.recordCount() < record_)
    throw Failure("Bad record number: entry " + std::to_string(record_) + " is no longer in " +
                  upperAscii(file_.name()));
}

void EntryEditor::store(IndexField field, std::string_view text) {
  checkRecordIsThere();
  file_.setField(fields_, field, text);
  file_.put(record_);
  state_.currentEntry[field] = file_.field(fields_, field);
}

}  // namespace

std::optional<ScreenId> entryEditor(Program& program, RecordFile& file, const FieldLayout& fields,
                                    const std::vector<int16_t>& occurrences) {
  return EntryEditor(program, file, fields, occurrences).run();
}

}  // namespace zeph
