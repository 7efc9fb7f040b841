// The terminal key decoder, taken two ways with the same input.
//
// Report by report: what the terminal library could report (characters of
// any 32-bit value, in a UTF-8 locale or not, key codes, and the key codes
// found at start-up for keys without a fixed code), each decided on its own,
// the same way every time; whatever is delivered is one of the program's key
// texts: a control key only for a control character typed, a printable byte
// only for the character it shows, a scan code only of a key the program
// knows.
//
// As a stream: the input read as the bytes and key codes the terminal sends,
// fed to a KeyDecoder for a UTF-8 and one for a single-byte terminal, and
// followed by a reference that decides with its own rules what every input
// must give.  A well-formed UTF-8 character comes out as the key of that
// character; a byte that no character can start with, a character cut short
// and a sequence that is no character (over-long, a surrogate, past
// U+10FFFF) is refused, each maximal run of bytes that could still have
// become a character once, and the byte or key that cut it short is then
// taken as it is, so nothing typed after a bad byte is lost.
//
// The stream: every byte stands for itself except 0xFE, which begins
//   FE FE        the byte 0xFE
//   FE FD        a pause: the decoder is flushed
//   FE FC a b c  the character (a | b << 8 | c << 16) % 0x110000 written in
//                UTF-8 (a surrogate too, which must be refused)
//   FE s h       (s below 0xFC) the key code 256 + s + 252 * h

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/cp437.h"
#include "console/ncurses_keys.h"
#include "support/fuzz_check.h"

namespace {

using namespace zeph;
using Action = TerminalKey::Action;

// Every scan code the program's keys have.
constexpr std::array<uint8_t, 29> kScanCodes = {
    keys::kF1,      keys::kF1 + 1,   keys::kF1 + 2,     keys::kF1 + 3,      keys::kF1 + 4,
    keys::kF1 + 5,  keys::kF1 + 6,   keys::kF1 + 7,     keys::kF1 + 8,      keys::kF1 + 9,
    keys::kF11,     keys::kF12,      keys::kHome,       keys::kUp,          keys::kPageUp,
    keys::kLeft,    keys::kRight,    keys::kEnd,        keys::kDown,        keys::kPageDown,
    keys::kInsert,  keys::kDelete,   keys::kShiftTab,   keys::kCtrlLeft,    keys::kCtrlRight,
    keys::kCtrlEnd, keys::kCtrlHome, keys::kCtrlPageUp, keys::kCtrlPageDown};

bool knownScanCode(uint8_t code) {
  return std::find(kScanCodes.begin(), kScanCodes.end(), code) != kScanCodes.end();
}

bool sameDecision(const TerminalKey& a, const TerminalKey& b) {
  return a.action == b.action && a.key == b.key;
}

void checkChar(char32_t ch, bool utf8) {
  const TerminalKey got = mapTerminalChar(ch, utf8);
  ZEPH_CHECK(sameDecision(got, mapTerminalChar(ch, utf8)));
  if (got.action != Action::Deliver) {
    ZEPH_CHECK(got.key.empty());
    // Ctrl-C must reach the program: it is how a typed line is broken off.
    ZEPH_CHECK(ch != 3);
    return;
  }
  ZEPH_CHECK(got.key.size() == 1);
  const auto byte = static_cast<uint8_t>(got.key[0]);
  ZEPH_CHECK(byte != 0);
  if (ch >= 32 && ch < 127) ZEPH_CHECK(byte == ch);
  if (byte < 32) {
    // A control key (Enter, Tab, Escape, Backspace, Ctrl with a letter) comes
    // only from a control character, never from a character that shows.
    ZEPH_CHECK(ch < 32 || ch == 127);
  } else if (byte >= 127) {
    ZEPH_CHECK(ch >= 127);
    // A single-byte terminal sends the byte itself; in UTF-8 a character
    // that has a byte of its own gives that byte (other spellings, such as
    // the Greek beta for the sharp s, give the byte they look like).
    if (utf8) {
      ZEPH_CHECK(unicodeToCp437(ch) == byte);
      for (int b = 0; b < 256; ++b)
        if (cp437ToUnicode(static_cast<uint8_t>(b)) == ch) ZEPH_CHECK(b == byte);
    } else {
      ZEPH_CHECK(ch == byte);
    }
  } else {
    ZEPH_CHECK(byte == ch);
  }
}

void checkKeyCode(int code, const std::map<int, uint8_t>& extra) {
  const TerminalKey got = mapTerminalKeyCode(code, extra);
  ZEPH_CHECK(sameDecision(got, mapTerminalKeyCode(code, extra)));
  if (const auto it = extra.find(code); it != extra.end()) {
    ZEPH_CHECK(got.action == Action::Deliver && got.key == keys::scan(it->second));
    return;
  }
  if (got.action != Action::Deliver) {
    ZEPH_CHECK(got.key.empty());
    return;
  }
  if (got.key.size() == 1) {
    ZEPH_CHECK(got.key == keys::kEnter || got.key == keys::kBackspace);
  } else {
    ZEPH_CHECK(got.key.size() == 2 && got.key[0] == '\0');
    ZEPH_CHECK(knownScanCode(static_cast<uint8_t>(got.key[1])));
  }
}

// Every key text the program has: a control key (Ctrl with a letter, Tab,
// Enter, Backspace, Escape; Ctrl-Z is a suspension, not a key), a byte that
// shows, or a scan code of a known key.  Anything not delivered has no text.
void checkKeyText(const TerminalKey& got) {
  if (got.action != Action::Deliver) {
    ZEPH_CHECK(got.key.empty());
    return;
  }
  if (got.key.size() == 1) {
    const auto byte = static_cast<uint8_t>(got.key[0]);
    ZEPH_CHECK((byte >= 1 && byte <= 25) || byte == 27 || byte >= 32);
  } else {
    ZEPH_CHECK(got.key.size() == 2 && got.key[0] == '\0');
    ZEPH_CHECK(knownScanCode(static_cast<uint8_t>(got.key[1])));
  }
}

TerminalKey refusal() {
  return TerminalKey{Action::Refuse, {}};
}

// UTF-8 decided from the numbers: the length a lead byte announces, and
// whether some way of completing the bytes so far gives a value that needs
// exactly that many bytes, is no surrogate and lies within U+10FFFF.
int announcedLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;  // a continuation byte or 0xF8 and above
}

struct Values {
  uint32_t low;
  uint32_t high;
};

// The values a lead byte and the continuation bytes after it can still
// become; `bytes` is no longer than the length the lead byte announces.
Values reachable(const std::vector<uint8_t>& bytes, int length) {
  constexpr std::array<uint8_t, 5> kLeadBits = {0, 0x7F, 0x1F, 0x0F, 0x07};
  const uint32_t lead = bytes[0] & kLeadBits[length];
  Values v{lead, lead};
  for (int i = 1; i < length; ++i) {
    if (static_cast<size_t>(i) < bytes.size()) {
      v.low = (v.low << 6) | (bytes[i] & 0x3Fu);
      v.high = (v.high << 6) | (bytes[i] & 0x3Fu);
    } else {
      v.low <<= 6;
      v.high = (v.high << 6) | 0x3Fu;
    }
  }
  return v;
}

bool canBecomeCharacter(const std::vector<uint8_t>& bytes) {
  const int length = announcedLength(bytes[0]);
  if (length == 0 || bytes.size() > static_cast<size_t>(length)) return false;
  for (size_t i = 1; i < bytes.size(); ++i)
    if ((bytes[i] & 0xC0) != 0x80) return false;
  constexpr std::array<uint32_t, 5> kShortest = {0, 0, 0x80, 0x800, 0x10000};
  const Values v = reachable(bytes, length);
  const uint32_t low = std::max(v.low, kShortest[length]);
  const uint32_t high = std::min<uint32_t>(v.high, 0x10FFFF);
  if (low > high) return false;
  return !(low >= 0xD800 && high <= 0xDFFF);
}

// What the decoder must make of each input.
class Reference {
 public:
  Reference(bool utf8, const std::map<int, uint8_t>& extra) : utf8_(utf8), extra_(extra) {}

  void byte(uint8_t b, std::vector<TerminalKey>& out) {
    if (!utf8_) {
      out.push_back(b < 128 ? mapTerminalChar(b, false) : refusal());
      return;
    }
    if (!pending_.empty()) {
      pending_.push_back(b);
      if (canBecomeCharacter(pending_)) {
        finishIfWhole(out);
        return;
      }
      pending_.clear();
      out.push_back(refusal());  // cut short; the byte starts afresh
    }
    pending_.push_back(b);
    if (!canBecomeCharacter(pending_)) {
      pending_.clear();
      out.push_back(refusal());
      return;
    }
    finishIfWhole(out);
  }
  void keyCode(int code, std::vector<TerminalKey>& out) {
    pause(out);
    out.push_back(mapTerminalKeyCode(code, extra_));
  }
  void pause(std::vector<TerminalKey>& out) {
    if (pending_.empty()) return;
    pending_.clear();
    out.push_back(refusal());
  }
  bool unfinished() const { return !pending_.empty(); }

 private:
  void finishIfWhole(std::vector<TerminalKey>& out) {
    const int length = announcedLength(pending_[0]);
    if (pending_.size() < static_cast<size_t>(length)) return;
    const Values v = reachable(pending_, length);
    out.push_back(mapTerminalChar(v.low, true));
    pending_.clear();
  }

  bool utf8_;
  const std::map<int, uint8_t>& extra_;
  std::vector<uint8_t> pending_;
};

// The shortest UTF-8 form of a value below 0x110000 (surrogates written the
// same way, as a terminal that does not care would send them).
std::vector<uint8_t> encode(uint32_t value) {
  if (value < 0x80) return {static_cast<uint8_t>(value)};
  if (value < 0x800)
    return {static_cast<uint8_t>(0xC0 | (value >> 6)), static_cast<uint8_t>(0x80 | (value & 0x3F))};
  if (value < 0x10000)
    return {static_cast<uint8_t>(0xE0 | (value >> 12)),
            static_cast<uint8_t>(0x80 | ((value >> 6) & 0x3F)),
            static_cast<uint8_t>(0x80 | (value & 0x3F))};
  return {static_cast<uint8_t>(0xF0 | (value >> 18)),
          static_cast<uint8_t>(0x80 | ((value >> 12) & 0x3F)),
          static_cast<uint8_t>(0x80 | ((value >> 6) & 0x3F)),
          static_cast<uint8_t>(0x80 | (value & 0x3F))};
}

constexpr int kPause = -1;  // not an input: the decoder is flushed

// The stream the input stands for (see the top of this file).
std::vector<int> streamOf(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  std::vector<int> inputs;
  while (!in.empty()) {
    const uint8_t b = in.byte();
    if (b != 0xFE) {
      inputs.push_back(b);
      continue;
    }
    const uint8_t s = in.byte();
    if (s == 0xFE) {
      inputs.push_back(0xFE);
    } else if (s == 0xFD) {
      inputs.push_back(kPause);
    } else if (s == 0xFC) {
      uint32_t value = in.byte();
      value |= static_cast<uint32_t>(in.byte()) << 8;
      value |= static_cast<uint32_t>(in.byte()) << 16;
      for (const uint8_t byte : encode(value % 0x110000)) inputs.push_back(byte);
    } else {
      inputs.push_back(256 + s + 252 * in.byte());
    }
  }
  return inputs;
}

bool sameOutcomes(const std::vector<TerminalKey>& a, size_t from,
                  const std::vector<TerminalKey>& b) {
  if (a.size() - from != b.size()) return false;
  for (size_t i = 0; i < b.size(); ++i)
    if (!sameDecision(a[from + i], b[i])) return false;
  return true;
}

void checkStream(const std::vector<int>& inputs, bool utf8, const std::map<int, uint8_t>& extra) {
  KeyDecoder decoder(utf8, extra);
  Reference reference(utf8, extra);
  std::vector<TerminalKey> out;
  std::vector<TerminalKey> expected;
  for (const int input : inputs) {
    const size_t before = out.size();
    expected.clear();
    if (input == kPause) {
      decoder.flush(out);
      reference.pause(expected);
      ZEPH_CHECK(!decoder.unfinished());
    } else if (input <= 0xFF) {
      decoder.feed(input, out);
      reference.byte(static_cast<uint8_t>(input), expected);
      // A byte either ends a character or takes it a byte further; first
      // the character it cut short, if any, is refused.
      const size_t added = out.size() - before;
      ZEPH_CHECK(added <= 2);
      if (!decoder.unfinished()) ZEPH_CHECK(added >= 1);
      if (added == 2 || (added == 1 && decoder.unfinished()))
        ZEPH_CHECK(out[before].action == Action::Refuse);
      if (!utf8 && input > 127) ZEPH_CHECK(added == 1 && out[before].action == Action::Refuse);
      // Ctrl-C breaks off whatever was going on, and always gets through.
      if (input == 3)
        ZEPH_CHECK(added >= 1 && sameDecision(out.back(), {Action::Deliver, keys::kCtrlC}));
    } else {
      decoder.feed(input, out);
      reference.keyCode(input, expected);
      ZEPH_CHECK(!decoder.unfinished());
      ZEPH_CHECK(out.size() > before && sameDecision(out.back(), mapTerminalKeyCode(input, extra)));
    }
    ZEPH_CHECK(sameOutcomes(out, before, expected));
    ZEPH_CHECK(decoder.unfinished() == reference.unfinished());
    for (size_t i = before; i < out.size(); ++i) checkKeyText(out[i]);
  }
  const size_t before = out.size();
  decoder.flush(out);
  ZEPH_CHECK(!decoder.unfinished());
  ZEPH_CHECK(out.size() - before == (reference.unfinished() ? 1u : 0u));
  if (out.size() > before) ZEPH_CHECK(out.back().action == Action::Refuse);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  std::map<int, uint8_t> extra;
  while (!in.empty()) {
    const uint8_t op = in.byte();
    const bool utf8 = (op & 0x08) != 0;
    switch (op & 0x03) {
      case 0:  // a character of any value
        checkChar(static_cast<char32_t>(in.u32()), utf8);
        break;
      case 1:  // a character below 65536, where nearly all of code page 437 lies
        checkChar(static_cast<char32_t>(in.u16()), utf8);
        break;
      case 2:  // a key code
        checkKeyCode(in.u16(), extra);
        break;
      case 3:  // a key code found at start-up (they lie above the library's own)
        extra[1024 + in.byte()] = kScanCodes[in.byte() % kScanCodes.size()];
        break;
    }
  }

  // The keys without a fixed code, as start-up finds them.
  std::map<int, uint8_t> found;
  for (size_t i = 0; i < kScanCodes.size(); ++i) found[1024 + static_cast<int>(i)] = kScanCodes[i];
  const std::vector<int> inputs = streamOf(data, size);
  checkStream(inputs, true, found);
  checkStream(inputs, false, found);
  return 0;
}
