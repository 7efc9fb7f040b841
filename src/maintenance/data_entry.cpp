// Main menu choice 5: new index entries typed one after another, six
// prompts each, reviewed and accepted with Enter.  Each accepted entry is
// appended to the holding file, and its issue number stored beside it,
// before the next entry starts.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "index/holding_file.h"
#include "index/index_record.h"
#include "maintenance/maintenance.h"
#include "ui/colours.h"
#include "ui/screen_text.h"

namespace zeph {
namespace {

using namespace colour;

// 30 underscores between brackets. The box is drawn at column 44 and typing starts at column 45,
// just inside the opening bracket.
constexpr std::string_view kTextBox = "(______________________________)";
constexpr std::string_view kLine1Box =
    "____________________________________Line 1____________________________________";
constexpr std::string_view kLine2Box = "__________________Line 2_________________";
static_assert(kTextBox.size() == 32 && kLine1Box.size() == 78 && kLine2Box.size() == 41);

// Drawn at the start of every entry, over what the entry before left.
constexpr std::array<ScreenText, 22> kEntryTexts{{
    {5, 29, kYellow, kLightRed, " ZEPH SEARCH DATA ENTRY "},
    {7, 5, kYellow, kBlue, "            Use Caution these first few times as a Mistake  "},
    {8, 5, kYellow, kBlue, "                   COULD ruin your ZKRDB.DAT File."},
    {10, 3, kYellow, kBlue, "1- Month and Year of Issue i.e. 9502    : "},
    {10, 44, kBlue, kWhite, "(____)"},
    {10, 51, kYellow, kBlue, "Enter 8 to QUIT or 9 for HELP"},
    {11, 3, kYellow, kBlue, "2- Year Month Alphanumeric i.e. 95Feb   : "},
    {11, 44, kBlue, kWhite, "(_____ZK)"},
    {12, 3, kYellow, kBlue, "3- Title of Article 30 Character MAXIMUM: "},
    {12, 44, kBlue, kWhite, kTextBox},
    {13, 3, kYellow, kBlue, "4- Author Name. 30 Character MAXIMUM    : "},
    {13, 44, kBlue, kWhite, kTextBox},
    {14, 3, kYellow, kBlue, "5- Line 1 of Article Description MAY be 78 Characters long. "},
    {15, 1, kYellow, kBlack, "("},
    {15, 80, kYellow, kBlack, ")"},
    {15, 2, kBlue, kWhite, kLine1Box},
    {16, 3, kYellow, kBlue, "6- Line 2 of Article Description MAY be 40 Characters long. "},
    {17, 20, kBlue, kWhite, kLine2Box},
    {19, 24, kWhite, kBlue, " Enter `8' to Quit at the First Prompt."},
    {20, 14, kWhite, kBlue, " Enter (Q) to Quit on any line EXCEPT the First Prompt."},
    {21, 14, kWhite, kBlue, "  This will ABORT Writing this Entry to the Database.  "},
    {22, 14, kWhite, kBlue, "        Simply Hit Enter to leave a Blank Line.        "},
}};

// Covers rows 19 to 22 of the entry texts, which come back when the next entry draws kEntryTexts.
// The accept label must stay last, because it lies over the right part of row 22.
constexpr std::array<ScreenText, 5> kReviewTexts{{
    {19, 14, kBlue, kWhite, " Now you may EDIT any of the above lines. If you see    "},
    {20, 14, kBlue, kWhite, " that you have made a mistake, simply choose the NUMBER "},
    {21, 14, kBlue, kWhite, " beside the Line. Now you can RE-Type the ENTIRE Line   "},
    {22, 14, kBlue, kWhite, " before committing it to the File.                      "},
    {22, 49, kYellow, kLightRed, " Hit ENTER to Accept "},
}};

// Shown instead of the first prompt when the holding file cannot take
// another entry: record numbers end at 32767.
constexpr std::array<ScreenText, 2> kHoldingFileFull{{
    {19, 14, kYellow, kLightRed, "  TEMPZK.DAT holds 32767 Entries, as many as it can.   "},
    {20, 14, kYellow, kLightRed, "  Combine it with the Database before entering more.   "},
}};

// Where prompts 3 to 6 read their texts.
struct TextPrompt {
  int row;
  int col;
  IndexField field;
};
constexpr std::array<TextPrompt, 4> kTextPrompts{{
    {12, 45, kTitle},
    {13, 45, kAuthor},
    {15, 2, kLine1},
    {17, 20, kLine2},
}};

// Gives exactly the field's width: at a width of 30, a text of 35 characters loses its last 5 and
// one of 4 gains 26 spaces. An empty text becomes all spaces.
std::string fitted(std::string_view text, IndexField field) {
  std::string out(text.substr(0, kIndexFieldWidths[field]));
  out.resize(static_cast<size_t>(kIndexFieldWidths[field]), ' ');
  return out;
}

// Only the single letter counts, so a longer text that begins with Q is taken as data.
bool isQuit(std::string_view typed) {
  return typed == "Q" || typed == "q";
}

// One visit of the screen. The holding file belongs to the visit, and the last number and code are
// kept from entry to entry as defaults. The texts themselves are collected in
// program_.state.currentEntry, and only write() passes them on to the file.
class DataEntry {
 public:
  explicit DataEntry(Program& program)
      : program_(program), con_(program.con), holding_(program.files) {}

  ScreenId run();

 private:
  // Each prompt returns the screen to hand over to when the user leaves, or
  // nothing when the prompt was answered.
  std::optional<ScreenId> ask(int line);
  std::optional<ScreenId> askIssueNumber();
  std::optional<ScreenId> askIssueCode();
  std::optional<ScreenId> askText(const TextPrompt& prompt);
  // Nothing when the entry is accepted.
  std::optional<ScreenId> review();
  void write();
  ScreenId refuseFullHoldingFile();
  // Every way out except the end of the program goes through here, so the holding file is closed
  // before another screen starts. An entry in progress is dropped, as nothing of it has been
  // written yet.
  ScreenId leave(ScreenId next) {
    holding_.close();
    return next;
  }

  Program& program_;
  TextConsole& con_;
  HoldingFile holding_;
  int64_t entries_ = 0;  // whole entries of the holding file
  int16_t issueNumber_ = 0;
  // 0 means that there is no default to offer yet.
  int16_t previousNumber_ = 0;
  // Without a value until the code prompt has been answered once in this visit; an empty string is
  // a value, too.
  std::optional<std::string> previousCode_;
};

ScreenId DataEntry::run() {
  entries_ = holding_.entries();
  con_.setColour(kWhite, kBlue);
  con_.clearScreen();
  do {
    drawTexts(con_, kEntryTexts);
    // Tested before each entry, so that nobody types six lines that cannot be stored. It follows
    // the drawing of the entry texts, which would otherwise cover the message.
    if (entries_ >= kMaxEntries) return refuseFullHoldingFile();
    for (int line = 1; line <= 6; ++line)
      if (auto next = ask(line)) return *next;
    if (auto next = review()) return *next;
    // Blanks columns 49 to 69 of row 22: the accept label and, in its last column, the key echo of
    // review().
    con_.locate(22, 49);
    con_.setColour(kYellow, kBlue);
    con_.printLine(std::string(21, ' '));
    write();
  } while (issueNumber_ != 0);
  // An entry with issue number 0 ends the program, the screen left as it is.
  holding_.close();
  return ScreenId::End;
}

// Used for the first typing and for corrections in review() alike, so a re-typed line follows the
// same rules.
std::optional<ScreenId> DataEntry::ask(int line) {
  if (line == 1) return askIssueNumber();
  if (line == 2) return askIssueCode();
  return askText(kTextPrompts.at(static_cast<size_t>(line - 3)));
}

std::optional<ScreenId> DataEntry::askIssueNumber() {
  int16_t typed = 0;
  if (previousNumber_ != 0) {
    con_.locate(10, 44);
    con_.setColour(kBlue, kWhite);
    con_.printText("     ");
    con_.locate(10, 44);
    con_.printNumberLine(previousNumber_);
    con_.locate(10, 50);
    con_.setColour(kWhite, kLightRed);
    con_.printLine(" Hit Enter to Accept 8 To Quit");
    con_.setColour(kYellow, kBlue);
    con_.locate(10, 45);
    typed = con_.readNumber();
    con_.locate(10, 50);
    con_.setColour(kYellow, kBlue);
    // Clears the 30 columns of the hint, 50 to 79, once the number has been read.
    con_.printLine(std::string(30, ' '));
  } else {
    con_.locate(10, 45);
    con_.setColour(kBlue, kWhite);
    con_.printText("*");
    con_.locate(10, 45);
    typed = con_.readNumber();
  }
  // An empty line reads as 0 and so takes the default: after 9502, Enter alone gives 9502 again.
  // Without a default it stays 0, which ends the loop in run() once the entry is written.
  if (typed == 0) typed = previousNumber_;
  // 8 and 9 are commands here, never issue numbers. Both leave before the number is remembered, so
  // neither can turn into the default.
  if (typed == 8) {
    program_.state.contextCode = Context::None;
    return leave(ScreenId::MainMenu);
  }
  if (typed == 9) {
    program_.state.contextCode = Context::DataEntry;
    return leave(ScreenId::Help);
  }
  issueNumber_ = typed;
  previousNumber_ = typed;
  return std::nullopt;
}

std::optional<ScreenId> DataEntry::askIssueCode() {
  std::string& code = program_.state.currentEntry[kIssueCode];
  if (!previousCode_) {
    // The first code of a visit: whatever is typed becomes the default.
    con_.locate(11, 45);
    con_.setColour(kBlue, kWhite);
    con_.printText("*");
    con_.locate(11, 45);
    std::string typed = con_.readField();
    previousCode_ = typed;
    if (isQuit(typed)) return leave(ScreenId::MainMenu);
    // Five characters or more are made into an issue code at once. A shorter answer goes on to the
    // loop below, which shows it as the default to accept or replace.
    if (typed.size() >= 5) {
      previousCode_ = makeIssueCode(typed);
      code = fitted(*previousCode_, kIssueCode);
      return std::nullopt;
    }
  }
  for (;;) {
    con_.locate(11, 45);
    con_.setColour(kBlue, kWhite);
    con_.printLine(*previousCode_);
    con_.locate(11, 53);
    con_.setColour(kWhite, kLightRed);
    con_.printLine(" Enter to Accept Q To Quit ");
    con_.locate(11, 45);
    con_.setColour(kBlue, kWhite);
    const std::string typed = con_.readField();
    con_.locate(11, 53);
    con_.setColour(kYellow, kBlue);
    con_.printLine(std::string(27, ' '));
    if (isQuit(typed)) return leave(ScreenId::MainMenu);
    if (typed.empty()) break;  // the default, as it is
    // One to four characters, other than Q, are ignored: the prompt comes back with the same
    // default.
    if (typed.size() >= 5) {
      previousCode_ = makeIssueCode(typed);
      break;
    }
  }
  code = fitted(*previousCode_, kIssueCode);
  return std::nullopt;
}

// The answer replaces the whole field. Enter alone therefore blanks it, also when the line was
// chosen again in review(); no earlier text is kept.
std::optional<ScreenId> DataEntry::askText(const TextPrompt& prompt) {
  con_.locate(prompt.row, prompt.col);
  con_.setColour(kBlue, kWhite);
  con_.printText("*");
  con_.locate(prompt.row, prompt.col);
  const std::string typed = con_.readLine();
  if (isQuit(typed)) return leave(ScreenId::MainMenu);
  program_.state.currentEntry[prompt.field] = fitted(typed, prompt.field);
  return std::nullopt;
}

// Loops until Enter accepts the entry or a re-typed line is answered with a quit or help command,
// which drops the whole entry.
std::optional<ScreenId> DataEntry::review() {
  for (;;) {
    drawTexts(con_, kReviewTexts);
    con_.setColour(kYellow, kBlue);
    Key lastKey;
    int line = 0;
    while (line == 0) {
      // The last key is echoed in the final column of the accept label.
      con_.locate(22, 69);
      con_.setColour(kLightCyan);
      con_.printLine(lastKey);
      lastKey = con_.pollKey();
      if (lastKey == keys::kEnter) return std::nullopt;
      // The digit is the prompt number: '4' - '0' gives 4, the author. Other keys leave line at 0
      // and the wait goes on.
      if (lastKey.size() == 1 && lastKey[0] >= '1' && lastKey[0] <= '6') line = lastKey[0] - '0';
    }
    if (auto next = ask(line)) return *next;
  }
}

// The entry goes to the holding file, its number beside it.
void DataEntry::write() {
  // The new count is what run() compares with kMaxEntries before the next entry.
  entries_ = holding_.append(program_.state.currentEntry, issueNumber_);
}

// Reached before the first prompt, so no typed text is lost. The pause keeps the message readable
// before the main menu replaces it.
ScreenId DataEntry::refuseFullHoldingFile() {
  con_.beep();
  drawTexts(con_, kHoldingFileFull);
  con_.setColour(kYellow, kBlue);
  con_.pause(5);
  program_.state.contextCode = Context::None;
  return leave(ScreenId::MainMenu);
}

}  // namespace

// A new DataEntry for each visit, so the default number and code do not outlast it.
ScreenId dataEntryScreen(Program& program) {
  return DataEntry(program).run();
}

}  // namespace zeph
