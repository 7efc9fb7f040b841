// What a search looks for, as every front end hands it to the scan: one
// string, or two that must both occur in an entry; and the longest string a
// search takes.
#pragma once

namespace zeph {

enum class SearchMode {
  Single,  // the first string alone
  Double,  // both strings, each in some field of the entry
};

// The longest search string, in characters (code page 437 bytes): as long as
// a line typed on the search screens may be.  The web page and the commands
// refuse a longer one.
inline constexpr int kMaxSearchStringLength = 255;

}  // namespace zeph
