// The shell may include every screen folder (never compiled).
#include "shell/hub.h"
#include "help/help.h"
#include "maintenance/maintenance.h"
#include "results/results.h"
#include "search/search.h"
#include "ui/program.h"
