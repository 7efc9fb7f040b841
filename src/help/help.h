// Help: a menu of seven topics and the fourteen pages that explain every
// function, reached from the main menu and from the screens that offer help.
#pragma once

#include "ui/program.h"

namespace zeph {

// Opens the page that contextCode asks for (the help menu when it asks for
// none) and runs the menu and the pages until the user leaves.  Hands over
// to the main menu or back to the calling screen, always with contextCode 0
// and the edit screen's file closed.
ScreenId showHelp(Program& program);

}  // namespace zeph
