/*
 * Settles from the Accept-Encoding field whether gzip may be sent, and makes the gzip either in
 * one call or piecemeal as a reader asks for it. Both ways set zlib up through one shared routine,
 * so they use the same settings. The piecemeal coder takes its opening bytes first, then pulls
 * blocks from the CSV only when zlib has used up the last one, so memory stays bounded by the
 * opening bytes and a block. Its state moves forward only: bytes once given cannot be read again.
 */
#include "web/compression.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

namespace zeph::web {
namespace {

// zlib's window with a gzip header and trailer (15 + 16), its default
// memory level and its default level: the same bytes always give the same
// gzip, which the length of an answer to HEAD relies on.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;

// The stream must come in zeroed: null allocator pointers make zlib use its own.
void startDeflate(z_stream& zlib) {
  if (deflateInit2(&zlib, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::bad_alloc();
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The casts matter: tolower is undefined for a negative char.
bool sameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Whether a coding's parameters ("; q=0.5") leave it taken: a q-value of 0
// (0, 0.0, 0.000) or one that is no q-value refuses it.
bool takenByParameters(std::string_view parameters) {
  while (!parameters.empty()) {
    // The text starts with a semicolon here, so the search begins after it: ";a=1;q=0" gives "a=1"
    // and leaves ";q=0".
    const size_t end = parameters.find(';', 1);
    std::string_view parameter = trimmed(
        parameters.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
    parameters = end == std::string_view::npos ? std::string_view() : parameters.substr(end);
    if (parameter.size() < 2 || (parameter[0] != 'q' && parameter[0] != 'Q') || parameter[1] != '=')
      continue;
    const std::string_view value = parameter.substr(2);
    if (value.empty() || (value[0] != '0' && value[0] != '1')) return false;
    if (value.size() > 1 && value[1] != '.') return false;
    bool above = value[0] == '1';
    // The min keeps substr from throwing on a bare "0" or "1". For "0.05" the digits 0 and 5 are
    // looked at, and the 5 makes it above zero.
    for (const char c : value.substr(std::min<size_t>(2, value.size()))) {
      if (c < '0' || c > '9') return false;
      above = above || c != '0';
    }
    return above;
  }
  return true;
}

}  // namespace

bool acceptsGzip(std::string_view field) {
  // -1: not named.
  int gzip = -1;
  int any = -1;
  while (!field.empty()) {
    const size_t end = field.find(',');
    const std::string_view item =
        field.substr(0, end == std::string_view::npos ? std::string_view::npos : end);
    field = end == std::string_view::npos ? std::string_view() : field.substr(end + 1);
    const size_t semicolon = item.find(';');
    const std::string_view coding = trimmed(item.substr(0, semicolon));
    const int taken =
        semicolon == std::string_view::npos || takenByParameters(item.substr(semicolon)) ? 1 : 0;
    if (sameLetters(coding, "gzip") || sameLetters(coding, "x-gzip"))
      gzip = std::max(gzip, taken);
    else if (coding == "*")
      any = std::max(any, taken);
  }
  // A coding named outright beats the star: "gzip;q=0, *" leaves gzip at 0 and is refused.
  return gzip == 1 || (gzip == -1 && any == 1);
}

std::string gzipped(std::string_view bytes) {
  z_stream zlib{};
  startDeflate(zlib);
  std::string out(deflateBound(&zlib, static_cast<uLong>(bytes.size())), '\0');
  zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zlib.avail_in = static_cast<uInt>(bytes.size());
  zlib.next_out = reinterpret_cast<Bytef*>(out.data());
  zlib.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&zlib, Z_FINISH);
  // Cut to what was written, since the bound is an upper limit.
  out.resize(out.size() - zlib.avail_out);
  deflateEnd(&zlib);
  // deflateBound leaves room for the whole gzip: anything else is no memory.
  if (result != Z_STREAM_END) throw std::bad_alloc();
  return out;
}

GzipStream::GzipStream(std::string start, std::unique_ptr<CsvStream> rest)
    : start_(std::move(start)), rest_(std::move(rest)), input_(kGzipBlock) {
  startDeflate(zlib_);
  // Points into the member, not the argument, so the bytes stay put while zlib reads them.
  zlib_.next_in = reinterpret_cast<Bytef*>(start_.data());
  zlib_.avail_in = static_cast<uInt>(start_.size());
  inputEnded_ = rest_ == nullptr;
}

GzipStream::~GzipStream() {
  deflateEnd(&zlib_);
}

size_t GzipStream::read(char* out, size_t room) {
  if (ended_ || room == 0) return 0;
  zlib_.next_out = reinterpret_cast<Bytef*>(out);
  zlib_.avail_out = static_cast<uInt>(room);
  while (zlib_.avail_out > 0 && !ended_) {
    // The block is refilled only once zlib has used all of it, as refilling overwrites it.
    if (zlib_.avail_in == 0 && !inputEnded_) {
      const size_t n = rest_->read(input_.data(), input_.size());
      if (n == 0) {
        inputEnded_ = true;
        rest_.reset();
      }
      zlib_.next_in = reinterpret_cast<Bytef*>(input_.data());
      zlib_.avail_in = static_cast<uInt>(n);
    }
    // Once input has ended, every further call must finish, over several reads if room is short.
    // Z_BUF_ERROR only means no progress was possible.
    const int result = deflate(&zlib_, inputEnded_ ? Z_FINISH : Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      ended_ = true;
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      throw std::bad_alloc();  // a z_stream in a state deflate cannot go on from
    }
  }
  return room - zlib_.avail_out;
}

uint64_t GzipStream::length() {
  std::vector<char> block(kGzipBlock);
  uint64_t bytes = 0;
  for (size_t n; (n = read(block.data(), block.size())) != 0;) bytes += n;
  return bytes;
}

}  // namespace zeph::web
