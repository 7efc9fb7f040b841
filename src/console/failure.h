// Kept for the few files still to be moved over to base/failure.h, where
// Failure now lives; nothing new includes this.
#pragma once

#include "base/failure.h"
