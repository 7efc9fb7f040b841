// The terminal key decoder, taken two ways with the same input.
//
// Function by function: what a character of any 32-bit value maps to (in a
// Unicode locale or not), the PC keys of named keys with modifiers and of
// Alt with a byte, and the key of a code with modifiers as the CSI u and
// modifyOtherKeys forms report it; whatever is delivered is one of the
// program's key texts: a control key only for a control character typed or
// Ctrl, a printable byte only for the character it shows, a scan code only
// of a key a PC keyboard has.
//
// As a stream: the input read as the bytes the terminal sends, with pauses
// between them, fed to a KeyDecoder for a UTF-8 and one for a C-locale
// terminal, and followed by a model that reads the same bytes with its own
// rules of the sequences' syntax and says what must come of them:
// - the characters typed (outside every sequence, or pasted) come out as the
//   characters they are, and a byte that no character can start with, a
//   character cut short or a sequence that is no character is refused, each
//   maximal run of bytes that could still have become a character once;
// - no byte of a sequence ever comes out as a typed character: the only
//   characters that come of sequences are the numeric keypad's and those
//   the modern keyboard encodings name (ESC [ code ; modifiers u, with
//   kitty's sub-fields, and xterm's ESC [ 27 ; modifiers ; code ~), read by
//   the model's own rules: the character with Shift (a small letter's
//   capital) or none, Ctrl-C for Ctrl with C, a refusal for Alt with a
//   character beyond ASCII;
// - Ctrl-C outside a paste always gets through, whatever it cut short;
// - at the end, after the wait, nothing is left unfinished.
//
// The stream: every byte stands for itself except 0xFE, which begins
//   FE FE        the byte 0xFE
//   FE FD        a pause longer than the decoder's wait
//   FE FB        a pause of half the decoder's wait
//   FE FC a b c  the character (a | b << 8 | c << 16) % 0x110000 written in
//                UTF-8 (a surrogate too, which must be refused)
//   FE FA a b c m f
//                the key of code (a | b << 8 | c << 16) % 0x110000 with the
//                modifier parameter m + 1: ESC [ code ; m+1 u (ESC [ code u
//                when f & 2 is 0), or ESC [ 27 ; m+1 ; code ~ when f & 1
//   FE s         (s below 0xFA) one of the sequences of kSequences

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.h"
#include "console/ncurses_keys.h"
#include "support/fuzz_check.h"

namespace {

using namespace zeph;
using Action = TerminalKey::Action;

// The PC keyboard's extended codes (BIOS scan codes of keys that give no
// character), in ranges.
constexpr std::array<std::array<uint8_t, 2>, 15> kPcCodeRanges = {{
    {0x0E, 0x1C},  // Alt+Backspace, Shift-Tab, Alt with Q..] and Enter
    {0x1E, 0x29},  // Alt with A..`
    {0x2B, 0x35},  // Alt with \..
    {0x39, 0x39},  // Alt+Space
    {0x3B, 0x44},  // F1..F10
    {0x47, 0x49},  // Home, Up, Page Up
    {0x4B, 0x4B},  // Left
    {0x4D, 0x4D},  // Right
    {0x4F, 0x71},  // End..Delete, Shift, Ctrl and Alt with F1..F10
    {0x73, 0x8D},  // Ctrl with the cursor keys, Alt with 1..=, F11, F12, Ctrl+Up
    {0x91, 0x94},  // Ctrl with Down, Insert, Delete, Tab
    {0x97, 0x99},  // Alt with Home, Up, Page Up
    {0x9B, 0x9B},  // Alt+Left
    {0x9D, 0x9D},  // Alt+Right
    {0x9F, 0xA6},  // Alt with End..Delete, Tab, keypad / and Enter
}};

bool pcCode(uint8_t code) {
  for (const auto& range : kPcCodeRanges)
    if (code >= range[0] && code <= range[1]) return true;
  return false;
}

bool sameDecision(const TerminalKey& a, const TerminalKey& b) {
  return a.action == b.action && a.key == b.key;
}

bool isScan(const TerminalKey& k) {
  return k.action == Action::Deliver && k.key.size() == 2 && k.key[0] == '\0';
}

void checkChar(char32_t ch, bool unicode) {
  const TerminalKey got = mapTerminalChar(ch, unicode);
  ZEPH_CHECK(sameDecision(got, mapTerminalChar(ch, unicode)));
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
    // A character that has a byte of its own gives that byte (other
    // spellings, such as the Greek beta for the sharp s, give the byte they
    // look like); without Unicode nothing beyond ASCII is taken.
    ZEPH_CHECK(unicode && ch >= 127);
    ZEPH_CHECK(unicodeToCp437(ch) == byte);
    for (int b = 0; b < 256; ++b)
      if (cp437ToUnicode(static_cast<uint8_t>(b)) == ch) ZEPH_CHECK(b == byte);
  } else {
    ZEPH_CHECK(byte == ch);
  }
}

// Every key text the program has: a control key (Ctrl with a letter, Tab,
// Enter, Backspace, Escape; Ctrl-Z is a suspension, not a key), a byte that
// shows, or a PC extended code.  Anything not delivered has no text.
void checkKeyText(const TerminalKey& got) {
  if (got.action != Action::Deliver) {
    ZEPH_CHECK(got.key.empty());
    return;
  }
  if (got.key.size() == 1) {
    const auto byte = static_cast<uint8_t>(got.key[0]);
    ZEPH_CHECK((byte >= 1 && byte <= 25) || byte == 27 || byte >= 32);
  } else {
    ZEPH_CHECK(isScan(got) && pcCode(static_cast<uint8_t>(got.key[1])));
  }
}

void checkNamedKey(uint8_t which, uint8_t modifiers) {
  const auto key = static_cast<NamedKey>(which % (static_cast<int>(NamedKey::KeypadEnter) + 1));
  const TerminalKey got = pcKey(key, modifiers);
  checkKeyText(got);
  // A named key is never a character that shows: Enter at most.
  if (got.action == Action::Deliver && !isScan(got)) ZEPH_CHECK(got.key == keys::kEnter);
  // Without modifiers every key but the keypad's Enter has its own code.
  if (modifiers == 0 && key != NamedKey::KeypadEnter) ZEPH_CHECK(isScan(got));
}

void checkAltKey(uint8_t byte) {
  const TerminalKey got = altKey(byte);
  checkKeyText(got);
  // Alt with any printable ASCII character is a PC key, never the character.
  if (byte >= 0x20 && byte < 0x7F) ZEPH_CHECK(isScan(got));
  if (got.action == Action::Deliver) ZEPH_CHECK(isScan(got));
}

bool isPrivateUse(uint32_t code) {
  return code >= 0xE000 && code <= 0xF8FF;
}

void checkModifiedKey(uint32_t code, uint8_t modifiers) {
  const TerminalKey got = modifiedKey(static_cast<char32_t>(code), modifiers);
  checkKeyText(got);
  ZEPH_CHECK(sameDecision(got, modifiedKey(static_cast<char32_t>(code), modifiers)));
  const bool alt = (modifiers & (modifier::kAlt | modifier::kMeta)) != 0;
  const bool ctrl = (modifiers & modifier::kCtrl) != 0;
  const bool shift = (modifiers & modifier::kShift) != 0;
  const bool character = got.action == Action::Deliver && got.key.size() == 1;
  // Alt with anything is no character; Ctrl with anything no character
  // that shows, and Ctrl with C is always Ctrl-C.
  if (alt) ZEPH_CHECK(!character);
  if (ctrl && !alt && character) ZEPH_CHECK(static_cast<uint8_t>(got.key[0]) < 32);
  if (ctrl && !alt && (code == 'c' || code == 'C'))
    ZEPH_CHECK(sameDecision(got, {Action::Deliver, keys::kCtrlC}));
  // Without Ctrl and Alt a character is taken as typed (a small letter's
  // capital with Shift); the control characters are keys, never typed.
  const bool plainCharacter = code >= 32 && code != 127 && !isPrivateUse(code);
  if (!alt && !ctrl && plainCharacter) {
    const uint32_t typed = shift && code >= 'a' && code <= 'z' ? code - 32 : code;
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      ZEPH_CHECK(got.action == Action::Drop);
    else
      ZEPH_CHECK(sameDecision(got, mapTerminalChar(typed, true)));
  }
  if (code < 32 || code == 127) ZEPH_CHECK(!character || static_cast<uint8_t>(got.key[0]) < 32);
  // A key kitty numbers gives a character only as the keypad's, unmodified
  // (and the keypad's Enter is Enter).
  if (isPrivateUse(code) && character && got.key != keys::kEnter) {
    ZEPH_CHECK(!alt && !ctrl && !shift);
    ZEPH_CHECK(std::string_view("0123456789./*-+=,").find(got.key[0]) != std::string_view::npos);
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

// What the decoder must make of the bytes of characters (outside any
// sequence): in UTF-8 decided from the numbers above; in the C locale a byte
// above 127 is no character.
class CharacterModel {
 public:
  explicit CharacterModel(bool utf8) : utf8_(utf8) {}

  void byte(uint8_t b, std::vector<TerminalKey>& out) {
    if (!utf8_) {
      out.push_back(b < 128 ? mapTerminalChar(b, true) : refusal());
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

// Sequences worth combining, one token each in the stream.
constexpr std::array<std::string_view, 34> kSequences = {
    "\x1b[",       "\x1bO",           "\x1b[[",      "\x1b[1~",       "\x1b[200~",   "\x1b[201~",
    "\x1b[1;5D",   "\x1bOp",          "\x1bOM",      "\x1b[11~",      "\x1b\x1b",    "\x1b[2$",
    "\x1b[7^",     "\x1b[[A",         "\x1bOd",      "\x1b[?1;2c",    "\x1b[ q",     "\x1b[Z",
    "\x1b[5A",     "\x1b[3;5~",       "\x1b[1;3P",   "\x1bq",         "\x1b\r",      "\x1b[23$",
    "\x1b[65;2u",  "\x1b[27;2;65~",   "\x1b[99;5u",  "\x1b[27;5;99~", "\x1b[228;2u", "\x1b[9;2u",
    "\x1b[57399u", "\x1b[97:65;2:1u", "\x1b[113;3u", "\x1b[27;",
};

// No key's sequence is longer after ESC [ (final byte included); a longer
// one is dropped whatever it says.
constexpr size_t kLongestKeySequence = 32;

constexpr int kLongPause = -1;
constexpr int kShortPause = -2;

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
      inputs.push_back(kLongPause);
    } else if (s == 0xFB) {
      inputs.push_back(kShortPause);
    } else if (s == 0xFC) {
      uint32_t value = in.byte();
      value |= static_cast<uint32_t>(in.byte()) << 8;
      value |= static_cast<uint32_t>(in.byte()) << 16;
      for (const uint8_t byte : encode(value % 0x110000)) inputs.push_back(byte);
    } else if (s == 0xFA) {
      uint32_t value = in.byte();
      value |= static_cast<uint32_t>(in.byte()) << 8;
      value |= static_cast<uint32_t>(in.byte()) << 16;
      const std::string code = std::to_string(value % 0x110000);
      const std::string parameter = std::to_string(in.byte() + 1);
      const uint8_t form = in.byte();
      std::string sequence = "\x1b[";
      if ((form & 1) != 0)
        sequence += "27;" + parameter + ";" + code + "~";
      else if ((form & 2) != 0)
        sequence += code + ";" + parameter + "u";
      else
        sequence += code + "u";
      for (const char c : sequence) inputs.push_back(static_cast<uint8_t>(c));
    } else {
      for (const char c : kSequences[s % kSequences.size()])
        inputs.push_back(static_cast<uint8_t>(c));
    }
  }
  return inputs;
}

// What must come of the stream, as far as the checks go: the characters
// typed (and refusals) and Ctrl-C, in order.  Everything else a decoder
// delivers (Escape, Alt keys, named keys, other control keys) is left out of
// the comparison and only held to being a key text.
class StreamModel {
 public:
  explicit StreamModel(bool utf8) : chars_(utf8) {}

  void byte(uint8_t b, int64_t now, std::vector<TerminalKey>& out) {
    last_ = now;
    switch (state_) {
      case State::Ground:
        if (b == 0x1B) {
          character(-1, out);  // the ESC cuts a character short
          state_ = State::Escape;
        } else {
          character(b, out);
        }
        return;
      case State::Escape:
        if (b == '[') {
          state_ = State::Csi;
        } else if (b == 'O') {
          state_ = State::Ss3;
        } else if (b == 0x1B) {
          state_ = State::EscapeEscape;
        } else if (b >= 0x80) {
          state_ = State::Ground;
          altCharacter_ = true;
          character(b, out);
        } else if (b >= 0x20 || b == '\r' || b == '\t' || b == 8) {
          state_ = State::Ground;  // Alt with the key: no character
        } else {
          state_ = State::Ground;  // Escape, then the control character
          character(b, out);
        }
        return;
      case State::EscapeEscape:
        if (b == '[' || b == 'O') {
          state_ = b == '[' ? State::Csi : State::Ss3;
          alt_ = true;
        } else {
          state_ = State::Escape;
          byte(b, now, out);
        }
        return;
      case State::Csi:
        if (sequence_.empty() && b == '[') {
          state_ = State::CsiLinux;
        } else if (b >= 0x20 && b <= 0x3F) {
          const bool digits =
              !sequence_.empty() && sequence_.find_first_not_of("0123456789") == std::string::npos;
          sequence_ += static_cast<char>(b);
          if (b == '$' && digits) end();
        } else if (b >= 0x40 && b <= 0x7E) {
          sequence_ += static_cast<char>(b);
          // A sequence longer than any key's is dropped unread.
          if (!paste_ && sequence_.size() <= kLongestKeySequence) modernKey(out);
          if (sequence_ == "200~") paste_ = true;
          if (sequence_ == "201~") paste_ = false;
          end();
        } else {
          end();
          byte(b, now, out);
        }
        return;
      case State::CsiLinux:
        end();
        if (b < 0x40 || b > 0x7E) byte(b, now, out);
        return;
      case State::Ss3:
        if (b >= 0x30 && b <= 0x3F) {
          sequence_ += static_cast<char>(b);
        } else if (b >= 0x20 && b <= 0x7E) {
          // The keypad's characters in application mode.
          constexpr std::string_view kKeypad = "pqrstuvwxyklmnjoX";
          constexpr std::string_view kChars = "0123456789+,-.*/=";
          const size_t at = kKeypad.find(static_cast<char>(b));
          if (sequence_.empty() && !alt_ && at != std::string_view::npos && !paste_)
            out.push_back(TerminalKey{Action::Deliver, Key(1, kChars[at])});
          end();
        } else {
          end();
          byte(b, now, out);
        }
        return;
    }
  }

  // Time passes: what waits longer than the wait since its last byte is
  // settled (none of it a character but a refusal), and a paste silent for
  // its idle limit is over.
  void time(int64_t now, std::vector<TerminalKey>& out) {
    if (unfinished() && now >= last_ + KeyDecoder::kWaitMs) {
      end();
      character(-1, out);
    }
    if (paste_ && !unfinished() && now >= last_ + KeyDecoder::kPasteIdleMs) paste_ = false;
  }
  bool unfinished() const { return state_ != State::Ground || chars_.unfinished(); }
  bool inPaste() const { return paste_; }

 private:
  enum class State { Ground, Escape, EscapeEscape, Csi, CsiLinux, Ss3 };

  void end() {
    state_ = State::Ground;
    alt_ = false;
    sequence_.clear();
  }
  // A byte of a character, or -1: whatever has begun is cut short.
  void character(int b, std::vector<TerminalKey>& out) {
    std::vector<TerminalKey> made;
    if (b < 0)
      chars_.pause(made);
    else
      chars_.byte(static_cast<uint8_t>(b), made);
    for (TerminalKey& key : made) {
      if (altCharacter_) {
        altCharacter_ = false;
        key = refusal();
      }
      if (key.action == Action::Refuse) {
        out.push_back(key);
      } else if (key.action == Action::Deliver && key.key.size() == 1) {
        const auto c = static_cast<uint8_t>(key.key[0]);
        if (c >= 32 || (c == 3 && !paste_)) out.push_back(key);
      }
    }
  }

  // The modern keyboard encodings (`sequence_` is what followed ESC [):
  // what of them is counted, by the model's own reading of their syntax.
  void modernKey(std::vector<TerminalKey>& out) const {
    const char final = sequence_.back();
    const std::string body = sequence_.substr(0, sequence_.size() - 1);
    std::vector<std::vector<std::string>> fields(1, std::vector<std::string>(1));
    for (const char c : body) {
      if (c == ';')
        fields.emplace_back(1);
      else if (c == ':')
        fields.back().emplace_back();
      else if (c >= '0' && c <= '9')
        fields.back().back() += c;
      else
        return;  // another form, or none
    }
    // Each number as a value (0 for an empty one), none past U+10FFFF.
    auto value = [](const std::string& digits) -> int64_t {
      int64_t v = 0;
      for (const char c : digits) {
        v = v * 10 + (c - '0');
        if (v > 0x10FFFF) return -1;
      }
      return v;
    };
    for (const auto& field : fields)
      for (const std::string& piece : field)
        if (value(piece) < 0) return;

    int64_t code = 0;
    int64_t parameter = 1;
    bool shiftedGiven = false;
    int64_t shiftedCode = 0;
    if (final == 'u') {
      if (fields.size() > 3 || fields[0].size() > 3 || fields[0][0].empty()) return;
      code = value(fields[0][0]);
      if (fields[0].size() > 1 && !fields[0][1].empty()) {
        shiftedGiven = true;
        shiftedCode = value(fields[0][1]);
      }
      if (fields.size() > 1) {
        if (fields[1].size() > 2) return;
        if (!fields[1][0].empty()) parameter = value(fields[1][0]);
        if (fields[1].size() == 2 && !fields[1][1].empty()) {
          const int64_t event = value(fields[1][1]);
          if (event != 1 && event != 2) return;  // a release is no key
        }
      }
    } else if (final == '~' && body.rfind("27;", 0) == 0 && fields.size() == 3) {
      for (const auto& field : fields)
        if (field.size() != 1) return;
      if (fields[2][0].empty()) return;
      code = value(fields[2][0]);
      if (!fields[1][0].empty()) parameter = value(fields[1][0]);
    } else {
      return;
    }
    if (parameter < 1 || parameter > 256) return;
    const int64_t bits = parameter - 1;
    const bool alt = alt_ || (bits & (2 | 8 | 16 | 32)) != 0;
    const bool ctrl = (bits & 4) != 0;
    const bool shift = (bits & 1) != 0;
    if (shift && shiftedGiven) code = shiftedCode;

    if (code == 8 || code == 9 || code == 13 || code == 27 || code == 127) return;
    if (code < 32 || (code >= 0xD800 && code <= 0xDFFF)) return;
    if (code >= 0xE000 && code <= 0xF8FF) {
      // kitty's numbers for the keypad's digits and signs.
      constexpr std::string_view kKeypad = "0123456789./*-+?=,";
      const int64_t at = code - 57399;
      if (!alt && !ctrl && !shift && at >= 0 && at < static_cast<int64_t>(kKeypad.size()) &&
          kKeypad[static_cast<size_t>(at)] != '?')
        out.push_back(TerminalKey{Action::Deliver, Key(1, kKeypad[static_cast<size_t>(at)])});
      return;
    }
    if (alt) {
      if (code >= 128) out.push_back(refusal());
      return;
    }
    if (ctrl) {
      if (code == 'c' || code == 'C') out.push_back(TerminalKey{Action::Deliver, keys::kCtrlC});
      return;
    }
    if (shift && code >= 'a' && code <= 'z') code -= 32;
    const TerminalKey key = mapTerminalChar(static_cast<char32_t>(code), true);
    if (key.action == Action::Refuse ||
        (key.action == Action::Deliver && static_cast<uint8_t>(key.key[0]) >= 32))
      out.push_back(key);
  }

  CharacterModel chars_;
  State state_ = State::Ground;
  bool alt_ = false;
  bool altCharacter_ = false;
  bool paste_ = false;
  std::string sequence_;
  int64_t last_ = 0;
};

// The outcomes the model speaks for: characters that show, refusals, Ctrl-C.
bool counted(const TerminalKey& k) {
  if (k.action == Action::Refuse) return true;
  if (k.action != Action::Deliver || k.key.size() != 1) return false;
  const auto c = static_cast<uint8_t>(k.key[0]);
  return c >= 32 || c == 3;
}

void checkStream(const std::vector<int>& inputs, bool utf8) {
  KeyDecoder decoder(utf8);
  StreamModel model(utf8);
  std::vector<TerminalKey> out;
  std::vector<TerminalKey> expected;
  int64_t now = 0;
  for (const int input : inputs) {
    if (input == kLongPause || input == kShortPause) {
      now += input == kLongPause ? KeyDecoder::kWaitMs + 1 : KeyDecoder::kWaitMs / 2;
      decoder.expire(now, out);
      model.time(now, expected);
    } else {
      decoder.feed(static_cast<uint8_t>(input), now, out);
      model.byte(static_cast<uint8_t>(input), now, expected);
      // Ctrl-C breaks off whatever was going on, and always gets through
      // (in a paste it is pasted text, and dropped).
      if (input == 3 && !model.inPaste())
        ZEPH_CHECK(!out.empty() && sameDecision(out.back(), {Action::Deliver, keys::kCtrlC}));
    }
    ZEPH_CHECK(decoder.unfinished() == model.unfinished());
    ZEPH_CHECK(decoder.inPaste() == model.inPaste());
    if (decoder.unfinished()) ZEPH_CHECK(decoder.deadline() > now - 1);
  }
  now += KeyDecoder::kWaitMs;
  decoder.expire(now, out);
  model.time(now, expected);
  ZEPH_CHECK(!decoder.unfinished());
  ZEPH_CHECK(decoder.inPaste() == model.inPaste());
  // Only a paste still open waits, for its idle limit; after it nothing.
  now += KeyDecoder::kPasteIdleMs;
  decoder.expire(now, out);
  ZEPH_CHECK(!decoder.inPaste());
  ZEPH_CHECK(decoder.deadline() == -1);

  std::vector<TerminalKey> got;
  for (const TerminalKey& key : out) {
    checkKeyText(key);
    if (counted(key)) got.push_back(key);
  }
  ZEPH_CHECK(got.size() == expected.size());
  for (size_t i = 0; i < got.size(); ++i) ZEPH_CHECK(sameDecision(got[i], expected[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  while (!in.empty()) {
    const uint8_t op = in.byte();
    const bool unicode = (op & 0x08) != 0;
    if ((op & 0x04) != 0) {  // a code with modifiers, of any value or below 65536
      const uint32_t code = (op & 0x01) != 0 ? in.u32() : in.u16();
      checkModifiedKey(code, in.byte());
      continue;
    }
    switch (op & 0x03) {
      case 0:  // a character of any value
        checkChar(static_cast<char32_t>(in.u32()), unicode);
        break;
      case 1:  // a character below 65536, where nearly all of code page 437 lies
        checkChar(static_cast<char32_t>(in.u16()), unicode);
        break;
      case 2: {  // a named key with modifiers
        const uint8_t which = in.byte();
        checkNamedKey(which, in.byte());
        break;
      }
      case 3:  // Alt with a byte
        checkAltKey(in.byte());
        break;
    }
  }

  const std::vector<int> inputs = streamOf(data, size);
  checkStream(inputs, true);
  checkStream(inputs, false);
  return 0;
}
