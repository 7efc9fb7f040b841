// The gzip answers read back, by zlib.
#pragma once

#include <zlib.h>

#include <string>
#include <vector>

namespace zeph::test {

// The bytes a gzip decodes to, read by zlib; "(not gzip)" when it is none
// or not whole.
inline std::string gunzip(const std::string& bytes) {
  z_stream zlib{};
  if (inflateInit2(&zlib, 15 + 16) != Z_OK) return "(no zlib)";
  std::string out;
  std::vector<char> block(64 * 1024);
  zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zlib.avail_in = static_cast<uInt>(bytes.size());
  int result = Z_OK;
  while (result == Z_OK) {
    zlib.next_out = reinterpret_cast<Bytef*>(block.data());
    zlib.avail_out = static_cast<uInt>(block.size());
    result = inflate(&zlib, Z_NO_FLUSH);
    out.append(block.data(), block.size() - zlib.avail_out);
  }
  const bool whole = result == Z_STREAM_END && zlib.avail_in == 0;
  inflateEnd(&zlib);
  return whole ? out : "(not gzip)";
}

}  // namespace zeph::test
