// The program may include any folder, but not curses (never compiled).
#include "cli/cli.h"
#include "console/ncurses_include.h"
#include "console/ncurses_terminal.h"
#include "shell/hub.h"
