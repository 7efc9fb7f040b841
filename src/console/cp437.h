// Kept for the few files still to be moved over to base/cp437.h, where code
// page 437 now lives; nothing new includes this.
#pragma once

#include "base/cp437.h"
