// The pictures of the title screen and the main menu as the end-to-end tests
// expect them.
#pragma once

#include <string>

#include "e2e/tmux_session.h"

namespace zeph::e2e {

// The title screen with its waiting text (the counter itself not drawn).
inline ExpectedScreen titleScreenPicture() {
  ExpectedScreen s;
  s.standardFrame();
  s.put(5, 15, " A program to Search Velmarrow Magazine Index ", 14, 1);
  s.put(11, 17, "    The Database included with this program       ", 14, 1);
  s.put(12, 17, "    contains information taken from the Index     ", 14, 1);
  s.put(13, 17, "    pages of Velmarrow Magazine.           ", 14, 1);
  s.put(14, 17, "    This program will FIND Information and        ", 14, 1);
  s.put(15, 17, "    tell you which Issue the Article is in.       ", 14, 1);
  s.put(19, 30, "  Wait 5 Seconds                      ", 14, 1);
  return s;
}

inline ExpectedScreen mainMenuPicture() {
  ExpectedScreen s;
  s.standardFrame();
  std::string separator = "\u255e";
  for (int i = 0; i < 53; ++i) separator += "\u2550";
  separator += "\u2561";
  s.put(5, 30, " ZEPH SEARCH MAIN MENU ", 14, 12);
  s.put(8, 14, separator, 14, 1);
  s.put(9, 16, " 1- Single String Search (All Occurences of String)", 14, 1);
  s.put(10, 16, " 2- Double String Search (String 1 AND String 2)   ", 14, 1);
  s.put(11, 16, " 3- View INFOZK##.DAT File ", 14, 1);
  s.put(12, 16, " 4- Print INFOZK##.DAT File ", 14, 1);
  s.put(13, 16, " 5- Enter New Magazine Data ", 14, 1);
  s.put(14, 16, " 6- Edit Magazine Database  ", 14, 1);
  s.put(15, 16, " 7- Combine Databases       ", 14, 1);
  s.put(16, 16, " H- Help with Data Entry/Edit and Search ", 14, 1);
  s.put(19, 28, " Choose Number or (Q) to Quit ", 14, 12);
  return s;
}

}  // namespace zeph::e2e
