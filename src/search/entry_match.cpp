#include <algorithm>

#include "search/search.h"

namespace zeph {

EntryMatcher::EntryMatcher(int mode, std::string_view string1, std::string_view string2)
    : mode_(mode), string1_(upperAscii(string1)), string2_(upperAscii(string2)) {}

bool EntryMatcher::matches(const EntryTexts& entry) {
  for (size_t i = 0; i < entry.size(); ++i) {
    std::string& upper = upper_[i];
    upper.resize(entry[i].size());
    std::transform(entry[i].begin(), entry[i].end(), upper.begin(),
                   [](char c) { return upperAscii(c); });
  }
  if (!occurs(string1_)) return false;
  return mode_ != 2 || occurs(string2_);
}

bool EntryMatcher::occurs(std::string_view needle) const {
  return std::any_of(upper_.begin(), upper_.end(), [needle](const std::string& field) {
    return field.find(needle) != std::string::npos;
  });
}

bool entryMatches(const ProgramState& state) {
  EntryMatcher matcher(state.searchMode, state.searchString1, state.searchString2);
  return matcher.matches(state.currentEntry);
}

}  // namespace zeph
