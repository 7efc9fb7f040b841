// The entity tags of the answers (ETag) and the request's If-None-Match,
// which tells whether the client's copy of an answer is still the answer.
#pragma once

#include <string>
#include <string_view>

#include "files/storage.h"

namespace zeph::web {

// The tag of an answer made from the database `version` for `target` (the
// target as it was requested: path and query): another version of the
// database, or another target, gives another tag.  Strong: the bytes of
// the answer are those of one version and one target.
std::string databaseTag(const FileIdentity& version, std::string_view target);
// The tag of an answer whose bytes are the same whatever the database
// (the style sheet): made from those bytes.
std::string bytesTag(std::string_view body);
// The tag of the gzip coding of the answer tagged `tag`: a representation
// of its own, with bytes of its own.
std::string gzipTag(std::string_view tag);

// Whether an If-None-Match field (all of them, joined by ", ") names
// `tag`, by the weak comparison (W/ ignored), or is "*".  A field that is
// no list of entity tags names none.
bool namesTag(std::string_view ifNoneMatch, std::string_view tag);

}  // namespace zeph::web
