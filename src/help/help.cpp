// Help as a small state machine: its states are the help menu and the
// fourteen pages, the entry test picks the first one, the menu's keys and
// the page rules below are the transitions, and the exits are the main menu
// and the screens that called help.

#include "help/help.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/cp437.h"
#include "help/help_pages.h"
#include "ui/colours.h"
#include "ui/screen_text.h"
#include "ui/standard_frame.h"

namespace zeph {
namespace {

using namespace colour;
using help::HelpPage;

// A state of help: one of its pages, or (no page) its menu.
using HelpState = std::optional<HelpPage>;
constexpr HelpState kHelpMenu = std::nullopt;

// The first page for the callers that ask for one; any other contextCode
// opens the help menu.
struct FirstPage {
  Context code;
  HelpPage page;
};
constexpr FirstPage kFirstPages[] = {
    {Context::DataEntry, HelpPage::DataEntryIntro},
    {Context::SingleSearch, HelpPage::Search},
    {Context::DoubleSearch, HelpPage::Search},
    {Context::PrintList, HelpPage::Print},
    {Context::Editor, HelpPage::Editor1},
    {Context::ViewList, HelpPage::View},
    {Context::EditMatchLimit, HelpPage::Editor4},
    {Context::IssueCodeTooLong, HelpPage::DataEntry2},
};

// The help menu's choices (the letter upper-cased).
struct MenuChoice {
  char key;
  HelpPage page;
};
constexpr MenuChoice kMenuChoices[] = {
    {'D', HelpPage::DataEntryIntro}, {'S', HelpPage::Search},  {'F', HelpPage::Files},
    {'P', HelpPage::Print},          {'E', HelpPage::Editor1}, {'C', HelpPage::Combine1},
    {'V', HelpPage::View},
};

// Q on a page while contextCode is `code` goes back to the screen that
// called help, in the list mode given (none: the mode stays).
struct BackToCaller {
  Context code;
  ScreenId screen;
  std::optional<ListMode> listMode;
};
constexpr BackToCaller kToSearches[] = {
    {Context::SingleSearch, ScreenId::SingleStringSearch, std::nullopt},
    {Context::DoubleSearch, ScreenId::DoubleStringSearch, std::nullopt},
};
constexpr BackToCaller kToPrintList[] = {
    {Context::PrintList, ScreenId::SavedSearchList, ListMode::Print}};
constexpr BackToCaller kToViewList[] = {
    {Context::ViewList, ScreenId::SavedSearchList, std::nullopt}};
constexpr BackToCaller kToDataEntry[] = {{Context::DataEntry, ScreenId::DataEntry, std::nullopt}};
constexpr BackToCaller kToEditor[] = {{Context::Editor, ScreenId::Edit, std::nullopt}};
constexpr BackToCaller kToEditorAtLimit[] = {
    {Context::EditMatchLimit, ScreenId::Edit, std::nullopt}};
constexpr std::span<const BackToCaller> kNoCaller{};

// The keys of a page: Q goes back to the caller its contextCode names, or
// else to the main menu; Enter goes on to the topic's next page with the
// same contextCode, or from a topic's last page to the help menu with
// contextCode 0.
struct PageRule {
  HelpPage page;
  std::span<const BackToCaller> backToCaller;
  HelpState onEnter;
};
constexpr PageRule kPageRules[] = {
    {HelpPage::DataEntryIntro, kToDataEntry, HelpPage::DataEntry1},
    {HelpPage::DataEntry1, kToDataEntry, HelpPage::DataEntry2},
    {HelpPage::DataEntry2, kToDataEntry, HelpPage::DataEntry3},
    {HelpPage::DataEntry3, kToDataEntry, kHelpMenu},
    {HelpPage::Search, kToSearches, kHelpMenu},
    {HelpPage::Files, kNoCaller, kHelpMenu},
    {HelpPage::Print, kToPrintList, kHelpMenu},
    {HelpPage::Editor1, kToEditor, HelpPage::Editor2},
    {HelpPage::Editor2, kToEditor, HelpPage::Editor3},
    {HelpPage::Editor3, kToEditor, HelpPage::Editor4},
    {HelpPage::Editor4, kToEditorAtLimit, kHelpMenu},
    {HelpPage::Combine1, kNoCaller, HelpPage::Combine2},
    {HelpPage::Combine2, kNoCaller, kHelpMenu},
    {HelpPage::View, kToViewList, kHelpMenu},
};

constexpr bool rulesInPageOrder() {
  for (size_t i = 0; i < std::size(kPageRules); ++i)
    if (kPageRules[i].page != static_cast<HelpPage>(i)) return false;
  return std::size(kPageRules) == help::kHelpPageCount;
}
static_assert(rulesInPageOrder(), "one rule for each page, in the order of HelpPage");

// What a state hands on to: the next state of help, or a screen outside it.
struct Step {
  HelpState next = kHelpMenu;
  std::optional<ScreenId> leaveTo{};
};

Step goTo(HelpState state) {
  return Step{state, std::nullopt};
}

// Help hands over with contextCode 0, what each screen it goes to expects.
Step leaveTo(Program& program, ScreenId screen) {
  program.state.contextCode = Context::None;
  return Step{kHelpMenu, screen};
}

HelpState firstState(Context contextCode) {
  for (const FirstPage& first : kFirstPages)
    if (first.code == contextCode) return first.page;
  return kHelpMenu;
}

void drawHelpMenu(TextConsole& con) {
  drawStandardFrame(con);
  drawTexts(con, help::helpMenuTexts());
  // The blank zone ends the line at column 66, so the (empty) key echo that
  // follows lands on row 20 and the frame's right edge stays.
  con.setColour(kYellow, kBlue);
  con.locate(help::kPromptRow, 18);
  con.printZone(std::string(48, ' '));
  con.printLine();
  drawTexts(con, help::helpMenuKeyLetters());
  con.setColour(kYellow, kBlue);
}

// The help menu waits for a choice and echoes nothing.  Enter draws it
// again, keeping contextCode, as does coming back to it from a page.
Step helpMenu(Program& program) {
  TextConsole& con = program.con;
  drawHelpMenu(con);
  for (;;) {
    const Key key = con.pollKey();
    if (key == keys::kEnter) return goTo(kHelpMenu);
    if (key.size() != 1) continue;
    const char choice = upperAscii(key[0]);
    if (choice == 'Q') return leaveTo(program, ScreenId::MainMenu);
    for (const MenuChoice& c : kMenuChoices)
      if (c.key == choice) return goTo(c.page);
  }
}

Step quitPage(Program& program, const PageRule& rule) {
  ProgramState& state = program.state;
  for (const BackToCaller& caller : rule.backToCaller) {
    if (state.contextCode != caller.code) continue;
    if (caller.listMode) state.listMode = *caller.listMode;
    return leaveTo(program, caller.screen);
  }
  return leaveTo(program, ScreenId::MainMenu);
}

// A page: drawn once, then its prompt and the echo of the key last read are
// written on every pass, so a key that leads nowhere stays shown right after
// the prompt until the next key replaces it.  The echo starts empty on every
// page: the key that opened it is not shown.
Step helpPage(Program& program, HelpPage page) {
  TextConsole& con = program.con;
  const help::PageText& text = help::pageText(page);
  const PageRule& rule = kPageRules[static_cast<size_t>(page)];
  drawStandardFrame(con);
  drawTexts(con, text.items);
  con.setColour(kYellow, kBlue);
  Key lastKey;
  for (;;) {
    con.locate(help::kPromptRow, text.promptCol);
    con.printText(text.prompt);
    con.printLine(lastKey);
    lastKey = con.pollKey();
    if (lastKey.size() == 1 && upperAscii(lastKey[0]) == 'Q') return quitPage(program, rule);
    if (lastKey == keys::kEnter) {
      if (rule.onEnter == kHelpMenu) program.state.contextCode = Context::None;
      return goTo(rule.onEnter);
    }
  }
}

}  // namespace

ScreenId showHelp(Program& program) {
  HelpState state = firstState(program.state.contextCode);
  for (;;) {
    const Step step = state ? helpPage(program, *state) : helpMenu(program);
    if (step.leaveTo) return *step.leaveTo;
    state = step.next;
  }
}

}  // namespace zeph
