#include "web/etag.h"

#include <array>
#include <cstdint>

namespace zeph::web {
namespace {

// 64-bit FNV-1a: tags need to differ from one version to the next, not to
// withstand someone who makes two databases collide.
constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr int kBitsPerByte = 8;

class Hash {
 public:
  void add(std::string_view bytes) {
    for (const char c : bytes) {
      value_ ^= static_cast<unsigned char>(c);
      value_ *= kFnvPrime;
    }
  }
  void add(uint64_t number) {
    std::array<char, sizeof number> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<char>((number >> (kBitsPerByte * i)) & 0xFF);
    add(std::string_view(bytes.data(), bytes.size()));
  }
  // The value as a quoted entity tag of 16 hexadecimal digits.
  std::string tag() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text = "\"";
    for (int shift = 60; shift >= 0; shift -= 4) text += kDigits[(value_ >> shift) & 0xF];
    return text + "\"";
  }

 private:
  uint64_t value_ = kFnvOffset;
};

// What tells a tag of the database from one of fixed bytes, so that the
// two never meet.
constexpr std::string_view kDatabaseKind = "database";
constexpr std::string_view kBytesKind = "bytes";
constexpr std::string_view kGzipSuffix = "-gzip";

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::string databaseTag(const FileIdentity& version, std::string_view target) {
  Hash hash;
  hash.add(kDatabaseKind);
  hash.add(version.device);
  hash.add(version.inode);
  hash.add(version.size);
  hash.add(static_cast<uint64_t>(version.modifiedNs));
  hash.add(static_cast<uint64_t>(target.size()));
  hash.add(target);
  return hash.tag();
}

std::string bytesTag(std::string_view body) {
  Hash hash;
  hash.add(kBytesKind);
  hash.add(body);
  return hash.tag();
}

std::string gzipTag(std::string_view tag) {
  // "…" becomes "…-gzip".
  std::string coded(tag.substr(0, tag.size() - 1));
  return coded.append(kGzipSuffix).append("\"");
}

bool namesTag(std::string_view field, std::string_view tag) {
  // The opaque tag without its W/: the weak comparison.
  const std::string_view wanted = tag.substr(tag.starts_with("W/") ? 2 : 0);
  size_t at = 0;
  bool found = false;
  for (;;) {
    while (at < field.size() && (isBlank(field[at]) || field[at] == ',')) ++at;
    if (at == field.size()) return found;
    if (field[at] == '*') {
      found = true;
      ++at;
      continue;
    }
    if (field.substr(at, 2) == "W/") at += 2;
    if (at == field.size() || field[at] != '"') return false;
    const size_t close = field.find('"', at + 1);
    if (close == std::string_view::npos) return false;
    if (field.substr(at, close + 1 - at) == wanted) found = true;
    at = close + 1;
    while (at < field.size() && isBlank(field[at])) ++at;
    if (at < field.size() && field[at] != ',') return false;
  }
}

}  // namespace zeph::web
