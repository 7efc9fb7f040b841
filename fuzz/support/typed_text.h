// What the targets' models take for a typed text: UTF-8 whose every
// character code page 437 has and none is a control character, as the
// import and the web front end both ask of what they are given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/cp437.h"

namespace zeph::fuzz {

// The text as code page 437; none when it is not UTF-8, holds a control
// character or one code page 437 lacks.
inline std::optional<std::string> typedCp437(std::string_view text) {
  std::string bytes;
  for (size_t at = 0; at < text.size();) {
    const std::optional<char32_t> ch = nextUtf8(text, at);
    if (!ch || *ch < 0x20 || (*ch >= 0x7F && *ch <= 0x9F)) return std::nullopt;
    const int byte = unicodeToCp437(*ch);
    if (byte < 0) return std::nullopt;
    bytes += static_cast<char>(byte);
  }
  return bytes;
}

}  // namespace zeph::fuzz
