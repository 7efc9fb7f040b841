// Misplaced includes for the layer check's own test (never compiled).
#include "cli/cli.h"
#include "console/line_editor.h"
#include "console/screen.h"
#include "index/entry_scan.h"
#include "shell/screens.h"
#include "web/server.h"
