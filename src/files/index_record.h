// Kept for the few files still to be moved over to index/index_record.h, where
// it now lives; nothing new includes this.
#pragma once

#include "index/index_record.h"
