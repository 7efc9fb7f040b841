// Misplaced includes for the layer check's own test (never compiled).
#include "base/failure.h"
#include "console/ncurses_include.h"
#include "files/record_file.h"
#include "index/index_record.h"
#include "search/search.h"
#include "ui/program.h"
