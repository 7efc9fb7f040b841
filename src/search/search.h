// Searching: the two search screens, the scan of the database that writes
// the results, and the warning screens.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ui/program.h"
#include "ui/screen_text.h"

namespace zeph {

// Main menu choices 1 and 2.
ScreenId singleStringSearchScreen(Program& program);
ScreenId doubleStringSearchScreen(Program& program);

// Scans the database for the search strings of the program state, writes
// every entry found into the free result slot and returns the screen that
// follows: the saved searches when entries were found, else (after the
// not-found screen) the main menu.
ScreenId executeSearch(Program& program);

// How the "Maximum Saved Files" warning ended.
enum class WarningOutcome {
  Quit,        // nothing changed; the search screen gives way to the main menu
  SlotsFreed,  // all eight slots are free; the search screen goes on
};

// The two faces of the screen titled " ERROR IN SEARCH ".  The "Maximum
// Saved Files" warning, shown by a search screen that found no free result
// slot: Enter frees all eight slots, Q quits.
WarningOutcome maximumSavedFilesWarning(Program& program);
// The not-found screen, shown after a search that found nothing: the search
// strings of the program state and the advice, until Enter.  Empties
// searchString1 and clears justSearched.
void searchNotFoundScreen(Program& program);

// The input fields of both search screens begin at this column.
inline constexpr int kSearchFieldCol = 39;

// The opening of a search screen: both strings emptied, a free result slot
// made sure of (with the "Maximum Saved Files" warning when there is none),
// then the frame and the screen's texts drawn.  False when the user quit the
// warning.
bool openSearchScreen(Program& program, std::span<const ScreenText> texts);

// Reads a search string at the input field of `row`: draws `prompt`, reads
// the field in yellow on red, and while nothing is typed refuses it ("You
// Must Enter Something " with the bell, two seconds), draws `afterRefusal`
// and asks again.  Leaves the colours at yellow on blue.
std::string askForString(TextConsole& con, int row, std::span<const ScreenText> prompt,
                         std::span<const ScreenText> afterRefusal);

// Shows the search string in a black on light grey box: a space, the string
// upper-cased, a space, with a line end; then yellow on blue again.
void showSearchString(TextConsole& con, int row, std::string_view text);

}  // namespace zeph
