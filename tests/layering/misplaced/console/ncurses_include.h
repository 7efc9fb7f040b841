// The one header of the terminal port that includes curses, for the layer
// check's own test (never compiled).
#pragma once

#include <curses.h>
