// The standard frame: the double-line box with the title tab " ZEPH SEARCH "
// on which nearly every screen is drawn (rows 2 to 20, columns 14 to 68).
#pragma once

#include <string>

#include "console/text_console.h"

namespace zeph {

// Clears the screen to blue on light grey and draws the frame in yellow on
// blue.  Leaves the colours at yellow on blue and the cursor at row 21,
// column 1.
void drawStandardFrame(TextConsole& con);

// A separator across the box: 198, fifty-three times 205, 181.
std::string frameSeparator();

}  // namespace zeph
