#include "index/entry_text.h"

#include <cstdint>
#include <cstring>

#include "base/cp437.h"

namespace zeph {

std::string_view entryFieldText(std::string_view field) {
  // A blank is a space (0x20) or a zero byte: the only bytes that are 0x20
  // with the 0x20 bit set.  The padding goes a machine word at a time.
  using Word = uint64_t;
  constexpr Word kSpaces = ~Word{0} / 0xFF * ' ';
  constexpr auto kSpace = static_cast<unsigned char>(' ');
  size_t length = field.size();
  for (Word word; length >= sizeof word; length -= sizeof word) {
    std::memcpy(&word, field.data() + length - sizeof word, sizeof word);
    if ((word | kSpaces) != kSpaces) break;
  }
  while (length > 0 && (static_cast<unsigned char>(field[length - 1]) | kSpace) == kSpace) --length;
  return field.substr(0, length);
}

void appendEntryFieldAsUtf8(std::string& out, std::string_view field) {
  appendCp437AsUtf8(out, entryFieldText(field));
}

}  // namespace zeph
