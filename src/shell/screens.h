// The screens of the program.  Each one takes the program, does its work
// and returns the screen that comes next.
#pragma once

#include "shell/hub.h"

namespace zeph {

ScreenId titleScreen(Program& program);
ScreenId mainMenuScreen(Program& program);

// Closes all files, sets light grey on black and clears the screen: the
// picture the program leaves when the user quits.
ScreenId quitProgram(Program& program);

}  // namespace zeph
