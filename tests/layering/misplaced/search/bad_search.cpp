// Misplaced includes for the layer check's own test (never compiled).
#include "index/entry_scan.h"
#include "results/results.h"
#include "search/search.h"
#include "ui/program.h"
