// Text from elsewhere (what a print command wrote on its standard error)
// made safe to write on the user's terminal: no byte of it can move the
// cursor, clear the screen or change the terminal's modes.
#pragma once

#include <string>
#include <string_view>

namespace zeph {

// `text` with its line ends kept (CR LF as LF) and tabs kept; every other
// control character shown in caret form (ESC as ^[, DEL as ^?).  For a
// UTF-8 terminal well-formed UTF-8 is kept, except the C1 control
// characters U+0080 to U+009F; those and the bytes of malformed UTF-8 are
// shown as \xNN, byte by byte.  For any other terminal every byte from 128
// up is shown so.
std::string visibleText(std::string_view text, bool utf8Terminal);

}  // namespace zeph
