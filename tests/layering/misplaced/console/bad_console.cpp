// Misplaced includes for the layer check's own test (never compiled).
#include "base/cp437.h"
#include "console/screen.h"
#include "files/storage.h"
#include "ui/program.h"
