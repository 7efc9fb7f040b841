// Misplaced includes for the layer check's own test (never compiled).
#include "cli/cli.h"
#include "console/text_console.h"
#include "index/index_record.h"
#include "version.h"
#include "web/server.h"
