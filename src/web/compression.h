// The gzip coding of the answers (zlib): whether a request takes it, a body
// made at once, and the CSV coded as it is made, a block at a time, never
// held whole.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "web/database.h"

namespace zeph::web {

// Answers up to this many bytes are sent as they are: their gzip would be
// hardly smaller, if at all.
inline constexpr size_t kLargestUncoded = 1024;
// The bytes of the CSV coded at a time.
inline constexpr size_t kGzipBlock = 64 * 1024;

// Whether an Accept-Encoding field (all of them, joined by ", ") takes
// gzip: "gzip" or "x-gzip" with a q-value above 0, or else "*" with one.
// No field, an empty one or "identity" takes nothing but the bytes as
// they are.
bool acceptsGzip(std::string_view acceptEncoding);

// The gzip of `bytes`, whole.
std::string gzipped(std::string_view bytes);

// The gzip of `start` followed by the rest of `rest` (none: `start`
// alone), made as it is read.
class GzipStream {
 public:
  GzipStream(std::string start, std::unique_ptr<CsvStream> rest);
  ~GzipStream();
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  // Copies up to `room` bytes of the gzip into `out`; 0 once it has all
  // been given.  Fails as CsvStream::read() does: the gzip given so far is
  // not whole.
  size_t read(char* out, size_t room);
  // The bytes of the gzip not yet given, counted to its end as read()
  // would give them (for the head of an answer to HEAD).  Fails as read()
  // does; read() gives nothing more after it.
  uint64_t length();

 private:
  z_stream zlib_{};
  std::string start_;
  std::unique_ptr<CsvStream> rest_;
  std::vector<char> input_;
  bool inputEnded_ = false;
  bool ended_ = false;
};

}  // namespace zeph::web
