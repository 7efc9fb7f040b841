// The key decoder's states and how a byte moves it between them:
//
//   Ground        ESC: Escape; any other byte is (part of) a character.
//   Escape        [: Csi; O: Ss3; ESC: EscapeEscape; a character that shows,
//                 Enter, Tab or Backspace: Alt with it; a byte beyond ASCII:
//                 Alt with the character it begins (refused); a control
//                 character: Escape, then the character.
//   EscapeEscape  [ or O: Csi or Ss3 with Alt; anything else: Escape, then
//                 the byte in Escape.
//   Csi           [ first: CsiLinux; parameter and intermediate bytes are
//                 kept (rxvt's n $ ends there); a final byte ends it.
//   CsiLinux      a final byte ends it.
//   Ss3           parameter bytes are kept; a final or intermediate byte
//                 ends it.
//
// A sequence ends with its key (or nothing) and Ground.  In Csi, CsiLinux
// and Ss3 any other byte cuts the sequence short: what was begun is
// settled, and the byte is taken afresh in Ground.
#include "console/ncurses_keys.h"

#include <utility>

#include "console/ncurses_keys_detail.h"

namespace zeph {

using key_decoding::deliver;
using key_decoding::drop;
using key_decoding::kEsc;

namespace {

// No sequence a terminal sends for a key is longer than this after ESC [.
constexpr size_t kLongestSequence = 32;

bool isFinal(uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}
bool isParameter(uint8_t byte) {
  return byte >= 0x30 && byte <= 0x3F;
}
bool isIntermediate(uint8_t byte) {
  return byte >= 0x20 && byte <= 0x2F;
}
// A byte after ESC that is Alt with a key of the PC's main block.
bool takesAlt(uint8_t byte) {
  return (byte >= 0x20 && byte < 0x7F) || byte == '\r' || byte == '\t' || byte == 8 || byte == 0x7F;
}

}  // namespace

KeyDecoder::KeyDecoder(bool utf8, KnownSequences known) : utf8_(utf8), known_(std::move(known)) {}

bool KeyDecoder::unfinished() const {
  return state_ != State::Ground || needed_ > 0 || mbPending_;
}

int64_t KeyDecoder::deadline() const {
  if (unfinished()) return last_ + kWaitMs;
  return paste_ ? last_ + kPasteIdleMs : -1;
}

void KeyDecoder::expire(int64_t nowMs, std::vector<TerminalKey>& out) {
  if (unfinished() && nowMs >= last_ + kWaitMs) flush(out);
  if (paste_ && !unfinished() && nowMs >= last_ + kPasteIdleMs) paste_ = false;
}

void KeyDecoder::flush(std::vector<TerminalKey>& out) {
  settleSequence(out);
  flushCharacter(out);
}

void KeyDecoder::feed(uint8_t byte, int64_t nowMs, std::vector<TerminalKey>& out) {
  last_ = nowMs;
  step(byte, out);
}

void KeyDecoder::step(uint8_t byte, std::vector<TerminalKey>& out) {
  switch (state_) {
    case State::Ground:
      return inGround(byte, out);
    case State::Escape:
      return inEscape(byte, out);
    case State::EscapeEscape:
      return inEscapeEscape(byte, out);
    case State::Csi:
      return inCsi(byte, out);
    case State::CsiLinux:
      return inCsiLinux(byte, out);
    case State::Ss3:
      return inSs3(byte, out);
  }
}

void KeyDecoder::inGround(uint8_t byte, std::vector<TerminalKey>& out) {
  if (byte == kEsc) {
    flushCharacter(out);  // cut short by the ESC
    state_ = State::Escape;
    return;
  }
  character(byte, out);
}

void KeyDecoder::inEscape(uint8_t byte, std::vector<TerminalKey>& out) {
  switch (byte) {
    case '[':
      state_ = State::Csi;
      return;
    case 'O':
      state_ = State::Ss3;
      return;
    case kEsc:
      state_ = State::EscapeEscape;
      return;
    default:
      break;
  }
  state_ = State::Ground;
  if (takesAlt(byte)) {
    emit(altKey(byte), out);
  } else if (byte >= 0x80) {
    // Alt with a character beyond ASCII, which is put together first.
    altCharacter_ = true;
    character(byte, out);
  } else {
    // A control character cannot follow: the ESC was Escape.
    emit(deliver(keys::kEscape), out);
    character(byte, out);
  }
}

void KeyDecoder::inEscapeEscape(uint8_t byte, std::vector<TerminalKey>& out) {
  if (byte == '[' || byte == 'O') {
    alt_ = true;
    state_ = byte == '[' ? State::Csi : State::Ss3;
    return;
  }
  // The first ESC was Escape; the second starts afresh.
  emit(deliver(keys::kEscape), out);
  state_ = State::Escape;
  step(byte, out);
}

void KeyDecoder::inCsi(uint8_t byte, std::vector<TerminalKey>& out) {
  if (sequence_.empty() && byte == '[') {
    state_ = State::CsiLinux;
  } else if (isParameter(byte) || isIntermediate(byte)) {
    // rxvt's Shift forms end at the $ (ESC [ 2 $ is Shift-Insert).
    const bool rxvtShift = byte == '$' && !sequence_.empty() && digitsOnly_;
    if (byte < '0' || byte > '9') digitsOnly_ = false;
    keep(byte);
    if (rxvtShift) complete('[', out);
  } else if (isFinal(byte)) {
    keep(byte);
    complete('[', out);
  } else {
    cutShort(byte, out);
  }
}

void KeyDecoder::inCsiLinux(uint8_t byte, std::vector<TerminalKey>& out) {
  if (!isFinal(byte)) return cutShort(byte, out);
  sequence_ = std::string(1, '[') + static_cast<char>(byte);
  complete('[', out);
}

void KeyDecoder::inSs3(uint8_t byte, std::vector<TerminalKey>& out) {
  if (isParameter(byte)) {
    keep(byte);
  } else if (isFinal(byte) || isIntermediate(byte)) {
    sequence_ += static_cast<char>(byte);
    complete('O', out);
  } else {
    cutShort(byte, out);
  }
}

void KeyDecoder::cutShort(uint8_t byte, std::vector<TerminalKey>& out) {
  settleSequence(out);
  step(byte, out);
}

// A byte of the sequence being read, kept while the sequence is no longer
// than any key's.
void KeyDecoder::keep(uint8_t byte) {
  if (sequence_.size() < kLongestSequence)
    sequence_ += static_cast<char>(byte);
  else
    overlong_ = true;
}

void KeyDecoder::endSequence() {
  state_ = State::Ground;
  alt_ = false;
  sequence_.clear();
  overlong_ = false;
  digitsOnly_ = true;
}

// What was begun and is settled before its end: a lone ESC is Escape, ESC [
// and ESC O alone are Alt with [ and O, anything longer is dropped whole.
void KeyDecoder::settleSequence(std::vector<TerminalKey>& out) {
  const State state = state_;
  const bool alt = alt_;
  const bool bare = sequence_.empty();
  endSequence();
  switch (state) {
    case State::Ground:
      return;
    case State::Escape:
      emit(deliver(keys::kEscape), out);
      return;
    case State::EscapeEscape:
      emit(deliver(keys::kEscape), out);
      emit(deliver(keys::kEscape), out);
      return;
    case State::Csi:
    case State::Ss3:
      if (!bare) return;
      if (alt) emit(deliver(keys::kEscape), out);  // ESC ESC [: Escape, Alt+[
      emit(altKey(state == State::Csi ? '[' : 'O'), out);
      return;
    case State::CsiLinux:
      return;
  }
}

void KeyDecoder::complete(char introducer, std::vector<TerminalKey>& out) {
  // In a paste a sequence is pasted text that is no character: dropped.
  TerminalKey key =
      overlong_ || paste_ ? drop() : key_decoding::sequenceKey(known_, introducer, sequence_, alt_);
  if (introducer == '[' && !overlong_) {
    if (sequence_ == "200~") paste_ = true;
    if (sequence_ == "201~") paste_ = false;
  }
  endSequence();
  emit(std::move(key), out);
}

}  // namespace zeph
