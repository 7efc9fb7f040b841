// Kept for the few files still to be moved over to index/issue_numbers.h, where
// it now lives; nothing new includes this.
#pragma once

#include "index/issue_numbers.h"
