// An entry's field as text, where a reader wants the text and not the
// padded field: the commands' output.
#pragma once

#include <string>
#include <string_view>

namespace zeph {

// The field without its trailing blanks: the spaces of its padding and the
// zero bytes a record cut short is filled with, which the screens show as
// blanks.
std::string_view entryFieldText(std::string_view field);

// entryFieldText() of the field, turned from code page 437 into UTF-8 and
// appended to `out`.
void appendEntryFieldAsUtf8(std::string& out, std::string_view field);

}  // namespace zeph
