// Curses reached two headers down, through a header that is no file of the
// terminal port (never compiled).
#include "console/terminal_glue.h"
#include "results/results.h"
