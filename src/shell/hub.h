// The hub: screens hand control on by returning the next screen, and the hub
// runs them in a loop, so nesting never grows however many screens are seen.
#pragma once

#include <string>

#include "ui/program.h"

namespace zeph {

// Runs screens from `first` until one returns ScreenId::End.
void runScreens(Program& program, ScreenId first);

// The failure path: the message on a new line, "Hit any key to return to
// system", and the wait for that key.
void showFailure(TextConsole& console, const std::string& message);

// The whole program on a console and a storage: start-up, the screens and
// the failure path.  Returns the exit status: 0 at every normal end, 1 after
// a failure, 130 after Ctrl-C during a typed line.  When the terminal goes
// away, closes the files and lets TerminalGone through.
int runProgram(TextConsole& console, Storage& files);

}  // namespace zeph
