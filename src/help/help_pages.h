// The texts of the help menu and of the fourteen help pages.
#pragma once

#include <span>
#include <string_view>

#include "ui/screen_text.h"

namespace zeph::help {

// The pages, topic by topic in reading order.
enum class HelpPage {
  DataEntryIntro,
  DataEntry1,
  DataEntry2,
  DataEntry3,
  Search,
  Files,
  Print,
  Editor1,
  Editor2,
  Editor3,
  Editor4,
  Combine1,
  Combine2,
  View,
};
inline constexpr int kHelpPageCount = 14;

// Every page and the menu have their prompt (or the menu's blank zone) on
// this row.
inline constexpr int kPromptRow = 19;

// A page: its items, written in order over the standard frame (the
// highlighted words last, into the gaps left for them), and its prompt in
// yellow on blue at column `promptCol` of the prompt row.
struct PageText {
  std::span<const ScreenText> items;
  int promptCol;
  std::string_view prompt;
};

const PageText& pageText(HelpPage page);

// The help menu: its heading and lines, then the key letters written into
// the parentheses of the choices.
std::span<const ScreenText> helpMenuTexts();
std::span<const ScreenText> helpMenuKeyLetters();

}  // namespace zeph::help
