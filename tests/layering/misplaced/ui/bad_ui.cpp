// Misplaced includes for the layer check's own test (never compiled).
#include "console/ncurses_include.h"
#include "console/screen.h"
#include "files/storage.h"
#include "index/entry_text.h"
#include "search/search.h"
#include "ui/colours.h"
