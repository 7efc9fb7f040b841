// A folder in no row of the layer table (never compiled).
#include "base/cp437.h"
