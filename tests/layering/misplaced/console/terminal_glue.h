// A header of the console that brings curses in through the terminal port's
// header, though it is no file of the port (never compiled).
#pragma once

#include "console/ncurses_include.h"
