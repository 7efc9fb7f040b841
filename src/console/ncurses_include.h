// The curses header as the terminal port uses it: wide characters, and no
// function-like macros, whose names clash with the standard library.
#pragma once

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#define NCURSES_NOMACROS
#include <curses.h>
