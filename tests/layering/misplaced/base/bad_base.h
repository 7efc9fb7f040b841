// A tree of misplaced includes, for the test that the layer check finds
// them (never compiled).
#pragma once

#include <ncursesw/curses.h>
#include <string>

#include "base/cp437.h"
#include "files/storage.h"
#include "version.h"
