// The terminal port may include curses (never compiled).
#include "console/ncurses_include.h"
#include "console/screen.h"
