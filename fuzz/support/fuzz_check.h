// What every fuzz target shares: a check that holds in every build (assert()
// is gone with NDEBUG), and a reader that takes an input apart into the
// values a target needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace zeph::fuzz {

[[noreturn]] inline void checkFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

// Reads an input from the front: single bytes, little-endian numbers and
// runs of bytes.  Past the end every read gives zeros or an empty run, so a
// short input is as good as any other.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : bytes_(reinterpret_cast<const char*>(data), size) {}

  bool empty() const { return bytes_.empty(); }
  size_t left() const { return bytes_.size(); }

  uint8_t byte() {
    if (bytes_.empty()) return 0;
    const auto b = static_cast<uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return b;
  }
  uint16_t u16() {
    const uint16_t low = byte();
    return static_cast<uint16_t>(low | (byte() << 8));
  }
  uint32_t u32() {
    const uint32_t low = u16();
    return low | (static_cast<uint32_t>(u16()) << 16);
  }
  // Up to `n` bytes.
  std::string_view take(size_t n) {
    const std::string_view run = bytes_.substr(0, n);
    bytes_.remove_prefix(run.size());
    return run;
  }
  // A run whose length (0 to `max`) is given by the byte in front of it.
  std::string_view sized(size_t max) { return take(byte() % (max + 1)); }
  std::string_view rest() { return take(bytes_.size()); }

 private:
  std::string_view bytes_;
};

}  // namespace zeph::fuzz

// Holds in every build type; a failure aborts, which the fuzzer reports with
// the input that caused it.
#define ZEPH_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::zeph::fuzz::checkFailed(#condition, __FILE__, __LINE__))
