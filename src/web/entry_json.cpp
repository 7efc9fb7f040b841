#include "web/entry_json.h"

// RapidJSON 1.1.0, its last release, adds an offset to the null pointer of
// a stack not yet allocated (Stack::Reserve, on the writer's first object):
// harmless where it runs, but undefined behaviour that clang's
// -fsanitize=undefined stops at.  Its functions are left out of that one
// check; what the writer writes is held against the reference by the tests.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

#include <string_view>

#include "index/entry_text.h"
#include "index/index_record.h"

namespace zeph::web {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// The bytes of the answer held at first: a window of the largest size.
constexpr size_t kFirstCapacity = 64 * 1024;

void writeKey(Writer& writer, std::string_view key) {
  writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}

void writeEntry(Writer& writer, std::string_view entry, std::string& text) {
  writer.StartObject();
  for (int f = 0; f < kIndexFieldCount; ++f) {
    const auto at = static_cast<size_t>(f);
    writeKey(writer, kIndexFieldNames[at]);
    text.clear();
    appendEntryFieldAsUtf8(text, entry.substr(static_cast<size_t>(kIndexFieldOffsets[at]),
                                              static_cast<size_t>(kIndexFieldWidths[at])));
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  }
  writer.EndObject();
}

}  // namespace

std::string foundAsJson(const Found& found, int64_t offset, int64_t limit) {
  rapidjson::StringBuffer buffer(nullptr, kFirstCapacity);
  Writer writer(buffer);
  writer.StartObject();
  writeKey(writer, "count");
  writer.Int64(found.count);
  writeKey(writer, "offset");
  writer.Int64(offset);
  writeKey(writer, "limit");
  writer.Int64(limit);
  writeKey(writer, "entries");
  writer.StartArray();
  std::string text;  // one field's UTF-8 at a time
  for (const std::string& entry : found.entries) writeEntry(writer, entry, text);
  writer.EndArray();
  writer.EndObject();
  std::string body(buffer.GetString(), buffer.GetSize());
  body += '\n';
  return body;
}

}  // namespace zeph::web
