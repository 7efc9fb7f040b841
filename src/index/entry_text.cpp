#include "index/entry_text.h"

#include "base/cp437.h"

namespace zeph {

std::string_view entryFieldText(std::string_view field) {
  return field.substr(0, field.find_last_not_of(std::string_view(" \0", 2)) + 1);
}

void appendEntryFieldAsUtf8(std::string& out, std::string_view field) {
  appendCp437AsUtf8(out, entryFieldText(field));
}

}  // namespace zeph
