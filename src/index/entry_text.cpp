#include "index/entry_text.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "base/cp437.h"

namespace zeph {

std::string_view entryFieldText(std::string_view field) {
  // A blank is a space (0x20) or a zero byte: the two bytes that are 0x20
  // once their 0x20 bit is set.  The padding goes a machine word at a time,
  // and the last byte of text in the word that holds it is found by its
  // bits.
  using Word = uint64_t;
  constexpr Word kSpaces = ~Word{0} / 0xFF * ' ';
  constexpr int kByteBits = 8;
  constexpr auto kSpace = static_cast<unsigned char>(' ');
  size_t length = field.size();
  for (Word word; length >= sizeof word; length -= sizeof word) {
    std::memcpy(&word, field.data() + length - sizeof word, sizeof word);
    // A byte other than zero for each byte of text.
    const Word text = (word | kSpaces) ^ kSpaces;
    if (text == 0) continue;
    // The byte of text latest in the field, counted from the word's start.
    const int last =
        std::endian::native == std::endian::little
            ? (std::numeric_limits<Word>::digits - 1 - std::countl_zero(text)) / kByteBits
            : static_cast<int>(sizeof word) - 1 - std::countr_zero(text) / kByteBits;
    return field.substr(0, length - sizeof word + static_cast<size_t>(last) + 1);
  }
  while (length > 0 && (static_cast<unsigned char>(field[length - 1]) | kSpace) == kSpace) --length;
  return field.substr(0, length);
}

void appendEntryFieldAsUtf8(std::string& out, std::string_view field) {
  appendCp437AsUtf8(out, entryFieldText(field));
}

}  // namespace zeph
