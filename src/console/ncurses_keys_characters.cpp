// The key decoder's characters: UTF-8 put together by its own rules, any
// other character set through the C library's conversion, and what comes
// out of the decoder while Alt waits for a character or a paste goes on.
#include <cwchar>
#include <utility>

#include "console/ncurses_keys.h"
#include "console/ncurses_keys_detail.h"

namespace zeph {

using key_decoding::refuse;

namespace {

// wchar_t holds Unicode values in every locale (glibc and most others).
#ifdef __STDC_ISO_10646__
constexpr bool kWideIsUnicode = true;
#else
constexpr bool kWideIsUnicode = false;
#endif

bool isControl(uint8_t byte) {
  return byte < 0x20 || byte == 0x7F;
}

}  // namespace

void KeyDecoder::emit(TerminalKey key, std::vector<TerminalKey>& out) {
  if (altCharacter_) {
    // Alt with a character beyond ASCII: the PC has no key for it.
    altCharacter_ = false;
    if (key.action == TerminalKey::Action::Deliver) key = refuse();
  }
  if (paste_) {
    // Pasted text is typed characters; nothing else in it acts.
    const bool shows = key.action == TerminalKey::Action::Deliver && key.key.size() == 1 &&
                       static_cast<uint8_t>(key.key[0]) >= 32;
    if (!shows && key.action != TerminalKey::Action::Refuse) return;
  }
  out.push_back(std::move(key));
}

void KeyDecoder::character(uint8_t byte, std::vector<TerminalKey>& out) {
  if (!utf8_) {
    characterFromLocale(byte, out);
    return;
  }
  if (needed_ > 0) {
    if (byte >= low_ && byte <= high_) {
      partial_ = (partial_ << 6) | (byte & 0x3Fu);
      low_ = 0x80;
      high_ = 0xBF;
      if (--needed_ == 0) emit(mapTerminalChar(partial_, true), out);
      return;
    }
    flushCharacter(out);  // cut short: this byte starts afresh
  }
  startUtf8(byte, out);
}

// A character set other than UTF-8: the C library puts the bytes together
// (a control character always stands for itself and cuts a character short).
void KeyDecoder::characterFromLocale(uint8_t byte, std::vector<TerminalKey>& out) {
  if (isControl(byte)) {
    flushCharacter(out);
    emit(mapTerminalChar(byte, true), out);
    return;
  }
  const char c = static_cast<char>(byte);
  wchar_t wide = 0;
  const size_t n = std::mbrtowc(&wide, &c, 1, &mbState_);
  if (n == static_cast<size_t>(-2)) {
    mbPending_ = true;
    return;
  }
  if (n == static_cast<size_t>(-1)) {
    mbState_ = std::mbstate_t{};
    if (mbPending_) {
      mbPending_ = false;
      emit(refuse(), out);
      characterFromLocale(byte, out);  // cut short: this byte starts afresh
      return;
    }
    emit(refuse(), out);
    return;
  }
  mbPending_ = false;
  emit(mapTerminalChar(static_cast<char32_t>(wide), kWideIsUnicode), out);
}

void KeyDecoder::flushCharacter(std::vector<TerminalKey>& out) {
  if (needed_ == 0 && !mbPending_) return;
  needed_ = 0;
  low_ = 0x80;
  high_ = 0xBF;
  mbPending_ = false;
  mbState_ = std::mbstate_t{};
  emit(refuse(), out);
}

// The lead bytes of UTF-8 and the range of the byte after each, so that
// over-long forms, surrogates and values past U+10FFFF are refused.
void KeyDecoder::startUtf8(uint8_t byte, std::vector<TerminalKey>& out) {
  if (byte < 0x80) {
    emit(mapTerminalChar(byte, true), out);
    return;
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    needed_ = 1;
    partial_ = byte & 0x1Fu;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    needed_ = 2;
    partial_ = byte & 0x0Fu;
    if (byte == 0xE0) low_ = 0xA0;
    if (byte == 0xED) high_ = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    needed_ = 3;
    partial_ = byte & 0x07u;
    if (byte == 0xF0) low_ = 0x90;
    if (byte == 0xF4) high_ = 0x8F;
  } else {
    emit(refuse(), out);  // a continuation byte alone, C0, C1, F5 to FF
  }
}

}  // namespace zeph
