// Misplaced includes for the layer check's own test (never compiled).
#pragma once

#include "base/failure.h"
#include "console/printer.h"
#include "files/storage.h"
