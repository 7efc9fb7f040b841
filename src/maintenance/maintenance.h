// Database maintenance: typing new entries into the holding file, correcting
// entries, and combining the holding file into the main database.
#pragma once

#include "ui/program.h"

namespace zeph {

// Main menu choice 7: merges the entries of the holding file TEMPZK.DAT into
// the main database in issue order, through TEMPZKDB.DAT and a backup, and
// returns to the main menu.
ScreenId combineScreen(Program& program);

}  // namespace zeph
