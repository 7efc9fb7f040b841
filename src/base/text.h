// The program's one rule for trailing blanks of a text: the spaces at its
// end, as the padded fields of its files and the rows of its screen have.
#pragma once

#include <string_view>

namespace zeph {

// Text without its trailing spaces (all of it gone when it is only spaces).
inline std::string_view trimTrailingBlanks(std::string_view text) {
  return text.substr(0, text.find_last_not_of(' ') + 1);  // npos + 1 is 0
}

}  // namespace zeph
