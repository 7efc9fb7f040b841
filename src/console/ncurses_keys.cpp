#include "console/ncurses_keys.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "base/cp437.h"

namespace zeph {

namespace {

constexpr uint8_t kEsc = 0x1B;
// wchar_t holds Unicode values in every locale (glibc and most others).
#ifdef __STDC_ISO_10646__
constexpr bool kWideIsUnicode = true;
#else
constexpr bool kWideIsUnicode = false;
#endif
// No sequence a terminal sends for a key is longer than this after ESC [.
constexpr size_t kLongestSequence = 32;

TerminalKey deliver(Key key) {
  return TerminalKey{TerminalKey::Action::Deliver, std::move(key)};
}
TerminalKey deliverScan(uint8_t code) {
  return deliver(keys::scan(code));
}
TerminalKey drop() {
  return TerminalKey{};
}
TerminalKey refuse() {
  return TerminalKey{TerminalKey::Action::Refuse, {}};
}

bool isControl(uint8_t byte) {
  return byte < 0x20 || byte == 0x7F;
}
bool isFinal(uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}
bool isParameter(uint8_t byte) {
  return byte >= 0x30 && byte <= 0x3F;
}
bool isIntermediate(uint8_t byte) {
  return byte >= 0x20 && byte <= 0x2F;
}

// The PC keyboard's scan codes for a key alone, with Shift, with Ctrl and
// with Alt (0: it gives none).  Shift with a cursor or editing key gives the
// key itself.
struct PcCodes {
  uint8_t plain, shift, ctrl, alt;
};
constexpr std::array<PcCodes, 24> kPcCodes = {{
    {keys::kUp, keys::kUp, 141, 152},
    {keys::kDown, keys::kDown, 145, 160},
    {keys::kRight, keys::kRight, keys::kCtrlRight, 157},
    {keys::kLeft, keys::kLeft, keys::kCtrlLeft, 155},
    {keys::kHome, keys::kHome, keys::kCtrlHome, 151},
    {keys::kEnd, keys::kEnd, keys::kCtrlEnd, 159},
    {keys::kInsert, keys::kInsert, 146, 162},
    {keys::kDelete, keys::kDelete, 147, 163},
    {keys::kPageUp, keys::kPageUp, keys::kCtrlPageUp, 153},
    {keys::kPageDown, keys::kPageDown, keys::kCtrlPageDown, 161},
    {59, 84, 94, 104},  // F1
    {60, 85, 95, 105},
    {61, 86, 96, 106},
    {62, 87, 97, 107},
    {63, 88, 98, 108},
    {64, 89, 99, 109},
    {65, 90, 100, 110},
    {66, 91, 101, 111},
    {67, 92, 102, 112},
    {68, 93, 103, 113},  // F10
    {keys::kF11, 135, 137, 139},
    {keys::kF12, 136, 138, 140},
    {keys::kShiftTab, keys::kShiftTab, 148, 165},  // Ctrl-Tab, Alt-Tab
    {0, 0, 0, 166},                                // keypad Enter (Alt: 0xA6)
}};

// Alt with the keys of the PC's main block, by the character the key gives
// unshifted; shifted characters count as their key (Alt+! is Alt+1).
constexpr std::string_view kUnshifted = "1234567890-=qwertyuiop[]asdfghjkl;'`\\zxcvbnm,./ ";
constexpr std::string_view kShifted = "!@#$%^&*()_+QWERTYUIOP{}ASDFGHJKL:\"~|ZXCVBNM<>?";
constexpr std::array<uint8_t, 48> kAltScan = {
    0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83,  // 1..=
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B,  // q..]
    0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29,  // a..`
    0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,        // \../
    0x39,                                                                    // space
};
static_assert(kUnshifted.size() == kAltScan.size());
static_assert(kShifted.size() + 1 == kAltScan.size());

constexpr uint8_t kAltBackspace = 0x0E;
constexpr uint8_t kAltEnter = 0x1C;
constexpr uint8_t kAltTab = 0xA5;

// The characters of the numeric keypad in application mode (ESC O and the
// letter), which the program reads as the keys they are.
std::optional<Key> keypadCharacter(char final) {
  constexpr std::string_view kFinals = "pqrstuvwxyklmnjoXI";
  constexpr std::string_view kChars = "0123456789+,-.*/=\t";
  const size_t at = kFinals.find(final);
  if (at == std::string_view::npos) return std::nullopt;
  return Key(1, kChars[at]);
}

// Numbers separated by ';', all of them plain decimal; empty ones count as
// 1 (the default).  Nothing for a private or sub-parameter form.
std::optional<std::vector<int>> numbers(std::string_view text) {
  std::vector<int> out;
  int value = 0;
  bool any = false;
  for (const char c : text) {
    if (c == ';') {
      out.push_back(any ? value : 1);
      value = 0;
      any = false;
    } else if (c >= '0' && c <= '9') {
      if (value > 100000) return std::nullopt;
      value = value * 10 + (c - '0');
      any = true;
    } else {
      return std::nullopt;
    }
  }
  if (!text.empty()) out.push_back(any ? value : 1);
  return out;
}

// The key of ESC [ n ~ (VT220, xterm, rxvt, the Linux console).
std::optional<SequenceKey> tildeKey(int n) {
  using K = NamedKey;
  switch (n) {
    case 1:  // Find on a VT220 keyboard, Home on the others
    case 7:  // rxvt
      return SequenceKey{K::Home};
    case 2:
      return SequenceKey{K::Insert};
    case 3:
      return SequenceKey{K::Delete};
    case 4:  // Select on a VT220 keyboard, End on the others
    case 8:  // rxvt
      return SequenceKey{K::End};
    case 5:
      return SequenceKey{K::PageUp};
    case 6:
      return SequenceKey{K::PageDown};
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return SequenceKey{static_cast<K>(static_cast<int>(K::F1) + n - 11)};
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return SequenceKey{static_cast<K>(static_cast<int>(K::F6) + n - 17)};
    case 23:
      return SequenceKey{K::F11};
    case 24:
      return SequenceKey{K::F12};
    // rxvt's Shift with F3 to F10 (its Shift-F1 and F2 are F11 and F12).
    case 25:
    case 26:
      return SequenceKey{static_cast<K>(static_cast<int>(K::F3) + n - 25), modifier::kShift};
    case 28:
    case 29:
      return SequenceKey{static_cast<K>(static_cast<int>(K::F5) + n - 28), modifier::kShift};
    case 31:
    case 32:
    case 33:
    case 34:
      return SequenceKey{static_cast<K>(static_cast<int>(K::F7) + n - 31), modifier::kShift};
    default:
      return std::nullopt;
  }
}

// The key of a letter ending ESC [ or ESC O.
std::optional<SequenceKey> letterKey(char final) {
  using K = NamedKey;
  switch (final) {
    case 'A':
      return SequenceKey{K::Up};
    case 'B':
      return SequenceKey{K::Down};
    case 'C':
      return SequenceKey{K::Right};
    case 'D':
      return SequenceKey{K::Left};
    case 'H':
      return SequenceKey{K::Home};
    case 'F':
      return SequenceKey{K::End};
    case 'P':
      return SequenceKey{K::F1};
    case 'Q':
      return SequenceKey{K::F2};
    case 'R':
      return SequenceKey{K::F3};
    case 'S':
      return SequenceKey{K::F4};
    case 'Z':
      return SequenceKey{K::BackTab};
    default:
      return std::nullopt;
  }
}

// The editing keys of st (and of the terminals whose descriptions list
// ESC [ P for Delete) while the keypad is in its normal mode, which the
// program never changes: the ANSI editing functions' own sequences, by what
// follows ESC [.  (st's description lists the VT220 forms of application
// mode, ESC [ 3 ~ and the like.)  Shift with one of these keys is the key
// alone, as on a PC.
struct EditingSequence {
  std::string_view text;
  NamedKey key;
  uint8_t modifiers;
};
constexpr std::array<EditingSequence, 9> kEditingSequences = {{
    {"P", NamedKey::Delete, 0},
    {"2K", NamedKey::Delete, modifier::kShift},
    {"M", NamedKey::Delete, modifier::kCtrl},
    {"4h", NamedKey::Insert, 0},
    {"4l", NamedKey::Insert, modifier::kShift},
    {"L", NamedKey::Insert, modifier::kCtrl},
    {"2J", NamedKey::Home, modifier::kShift},
    {"K", NamedKey::End, modifier::kShift},
    {"J", NamedKey::End, modifier::kCtrl},
}};

// The arrows of rxvt's modified forms, by their final letters a to d.
constexpr std::array<NamedKey, 4> kRxvtArrows = {NamedKey::Up, NamedKey::Down, NamedKey::Right,
                                                 NamedKey::Left};

// The xterm modifier parameter (1 + the bits) as bits, Meta as Alt.
std::optional<uint8_t> modifierBits(int parameter) {
  if (parameter < 1 || parameter > 16) return std::nullopt;
  auto bits = static_cast<uint8_t>(parameter - 1);
  if ((bits & modifier::kMeta) != 0) bits = static_cast<uint8_t>((bits & 7) | modifier::kAlt);
  return bits;
}

// The modifier parameter of the CSI u and modifyOtherKeys forms (1 + the
// bits, as kitty counts them: Shift 1, Alt 2, Ctrl 4, Super 8, Hyper 16,
// Meta 32, Caps Lock 64, Num Lock 128) as the bits of `modifier`: Super,
// Hyper and Meta are taken as Alt, the two locks count for nothing.
std::optional<uint8_t> modernModifierBits(uint32_t parameter) {
  if (parameter < 1 || parameter > 256) return std::nullopt;
  const uint32_t bits = parameter - 1;
  uint8_t out = static_cast<uint8_t>(bits & (modifier::kShift | modifier::kCtrl));
  if ((bits & (2 | 8 | 16 | 32)) != 0) out |= modifier::kAlt;
  return out;
}

// The parameters of a CSI u or modifyOtherKeys form: fields separated by
// ';', each of sub-fields separated by ':', every one a decimal number or
// empty (nullopt).  Nothing when any is something else or past U+10FFFF.
using Fields = std::vector<std::vector<std::optional<uint32_t>>>;
std::optional<Fields> fieldsOf(std::string_view text) {
  Fields fields(1, std::vector<std::optional<uint32_t>>(1));
  for (const char c : text) {
    if (c == ';') {
      fields.emplace_back(1);
    } else if (c == ':') {
      fields.back().emplace_back();
    } else if (c >= '0' && c <= '9') {
      std::optional<uint32_t>& value = fields.back().back();
      value = value.value_or(0) * 10 + static_cast<uint32_t>(c - '0');
      if (*value > 0x10FFFF) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return fields;
}

// Kitty's numbers for the keys of the numeric keypad (in Unicode's private
// use area): the digits, the signs and the keypad's cursor and editing keys.
constexpr char32_t kKittyKeypad0 = 57399;
constexpr std::string_view kKittyKeypadChars = "0123456789./*-+";  // KP_0 .. KP_ADD
constexpr char32_t kKittyKeypadEnter = 57414;
constexpr char32_t kKittyKeypadEqual = 57415;
constexpr char32_t kKittyKeypadSeparator = 57416;
constexpr char32_t kKittyKeypadLeft = 57417;
constexpr std::array<NamedKey, 10> kKittyKeypadKeys = {
    NamedKey::Left,     NamedKey::Right, NamedKey::Up,  NamedKey::Down,   NamedKey::PageUp,
    NamedKey::PageDown, NamedKey::Home,  NamedKey::End, NamedKey::Insert, NamedKey::Delete};

// A key kitty numbers in the private use area: the keypad's (a character
// only without modifiers, as in application mode); any other (F13 and up,
// media keys, the keypad's centre key, a lock key) gives nothing.
TerminalKey kittyFunctionalKey(char32_t code, uint8_t modifiers) {
  if (code >= kKittyKeypad0 && code < kKittyKeypad0 + kKittyKeypadChars.size()) {
    if (modifiers != 0) return drop();
    return deliver(Key(1, kKittyKeypadChars[code - kKittyKeypad0]));
  }
  if (code == kKittyKeypadEqual || code == kKittyKeypadSeparator) {
    if (modifiers != 0) return drop();
    return deliver(Key(1, code == kKittyKeypadEqual ? '=' : ','));
  }
  if (code == kKittyKeypadEnter) return pcKey(NamedKey::KeypadEnter, modifiers);
  if (code >= kKittyKeypadLeft && code < kKittyKeypadLeft + kKittyKeypadKeys.size())
    return pcKey(kKittyKeypadKeys[code - kKittyKeypadLeft], modifiers);
  return drop();
}

// Ctrl with a character as a terminal sends it in its plain encoding (the
// VT100's table, which kitty's keyboard protocol lists): a letter's control
// character, Escape for Ctrl-[ and Ctrl-3, DEL (Backspace) for Ctrl-? and
// Ctrl-8.  The others it gives (Ctrl-@, Ctrl-\ and the like) mean nothing
// here, as typed; Ctrl with any other character gives nothing either.
std::optional<char32_t> controlCharacter(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return c & 0x1F;
  if (c == '[' || c == '3') return 27;
  if (c == '?' || c == '8') return 127;
  return std::nullopt;
}

// Shift with a character: the capital of a small letter a to z, any other
// character as it is (the terminal sends the character Shift gave: 65 for
// Shift+A, 33 for Shift+1, the a with diaeresis of a layout that has it on a
// shifted key).
char32_t shifted(char32_t c) {
  return c >= 'a' && c <= 'z' ? c - 32 : c;
}

// The key of a CSI u form (`parameters` before the u): the key's code, with
// kitty's shifted key as a sub-field; the modifiers, with kitty's event type
// as a sub-field (a release is no key); kitty's text as a third field,
// which the key says already.
TerminalKey csiUKey(std::string_view parameters, uint8_t altBit) {
  const std::optional<Fields> fields = fieldsOf(parameters);
  if (!fields || fields->size() > 3) return drop();
  const std::vector<std::optional<uint32_t>>& key = (*fields)[0];
  if (key.size() > 3 || !key[0]) return drop();
  uint32_t parameter = 1;
  uint32_t event = 1;  // a press
  if (fields->size() > 1) {
    const std::vector<std::optional<uint32_t>>& m = (*fields)[1];
    if (m.size() > 2) return drop();
    parameter = m[0].value_or(1);
    if (m.size() == 2) event = m[1].value_or(1);
  }
  if (event != 1 && event != 2) return drop();  // a release, or no event kitty has
  const std::optional<uint8_t> bits = modernModifierBits(parameter);
  if (!bits) return drop();
  char32_t code = *key[0];
  // Shift with the key: the character it gives, when the terminal says.
  if ((*bits & modifier::kShift) != 0 && key.size() > 1 && key[1]) code = *key[1];
  return modifiedKey(code, *bits | altBit);
}

// The key of xterm's modifyOtherKeys form ESC [ 27 ; modifiers ; code ~, or
// nothing for any other ESC [ ... ~.
std::optional<TerminalKey> modifyOtherKeysKey(std::string_view parameters, uint8_t altBit) {
  if (parameters.substr(0, 3) != "27;") return std::nullopt;
  const std::optional<Fields> fields = fieldsOf(parameters);
  if (!fields || fields->size() != 3) return std::nullopt;
  for (const auto& field : *fields)
    if (field.size() != 1) return drop();
  const std::optional<uint8_t> bits = modernModifierBits((*fields)[1][0].value_or(1));
  if (!bits || !(*fields)[2][0]) return drop();
  return modifiedKey(*(*fields)[2][0], *bits | altBit);
}

}  // namespace

TerminalKey modifiedKey(char32_t code, uint8_t modifiers) {
  modifiers &= modifier::kShift | modifier::kAlt | modifier::kCtrl | modifier::kMeta;
  const bool alt = (modifiers & (modifier::kAlt | modifier::kMeta)) != 0;
  const bool ctrl = (modifiers & modifier::kCtrl) != 0;
  const bool shift = (modifiers & modifier::kShift) != 0;
  // The keys of the main block that are control characters; modifiers the
  // PC has no key for drop out (Shift-Enter, Ctrl-Backspace and Ctrl-Escape
  // are the key alone, as the terminals' plain encodings send them).
  switch (code) {
    case U'\r':
      return alt ? altKey('\r') : deliver(keys::kEnter);
    case U'\t':
      return modifiers == 0 ? deliver(keys::kTab) : pcKey(NamedKey::BackTab, modifiers);
    case 8:
    case 127:
      return alt ? altKey(127) : deliver(keys::kBackspace);
    case 27:
      return alt ? drop() : deliver(keys::kEscape);
    default:
      break;
  }
  if (code >= 0xE000 && code <= 0xF8FF) return kittyFunctionalKey(code, modifiers);
  // No key is any other control character, a surrogate or past U+10FFFF.
  if (code < 32 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return drop();
  if (alt) return code < 128 ? altKey(static_cast<uint8_t>(code)) : refuse();
  if (ctrl) {
    const std::optional<char32_t> control = controlCharacter(code);
    return control ? mapTerminalChar(*control, true) : drop();
  }
  return mapTerminalChar(shift ? shifted(code) : code, true);
}

TerminalKey mapTerminalChar(char32_t ch, bool unicode) {
  switch (ch) {
    case U'\r':
      return deliver(keys::kEnter);
    case 8:
    case 127:
      return deliver(keys::kBackspace);
    case 26:
      return TerminalKey{TerminalKey::Action::Suspend, {}};
    default:
      break;
  }
  // Tab, Escape and Ctrl with a letter (Ctrl-J included) arrive as themselves.
  if ((ch >= 1 && ch <= 26) || ch == 27) return deliver(Key(1, static_cast<char>(ch)));
  if (ch < 32) return drop();  // Ctrl-@, Ctrl-\ and the like mean nothing here
  if (ch < 127) return deliver(Key(1, static_cast<char>(ch)));
  const int byte = unicode ? unicodeToCp437(ch) : -1;
  // The graphic characters of bytes 1..31 are refused too: delivered as
  // their byte they would be Ctrl keys (a typed heart Ctrl-C, a note Enter).
  if (byte < 32) return refuse();
  return deliver(Key(1, static_cast<char>(byte)));
}

TerminalKey pcKey(NamedKey key, uint8_t modifiers) {
  const PcCodes& codes = kPcCodes[static_cast<size_t>(key)];
  uint8_t code = codes.plain;
  if ((modifiers & (modifier::kAlt | modifier::kMeta)) != 0)
    code = codes.alt;
  else if ((modifiers & modifier::kCtrl) != 0)
    code = codes.ctrl;
  else if ((modifiers & modifier::kShift) != 0)
    code = codes.shift;
  if (key == NamedKey::KeypadEnter && code == 0 && modifiers == 0) return deliver(keys::kEnter);
  if (code == 0) return drop();
  return deliverScan(code);
}

TerminalKey altKey(uint8_t ascii) {
  switch (ascii) {
    case '\r':
      return deliverScan(kAltEnter);
    case '\t':
      return deliverScan(kAltTab);
    case 8:
    case 127:
      return deliverScan(kAltBackspace);
    default:
      break;
  }
  const char c = static_cast<char>(ascii);
  if (size_t at = kUnshifted.find(c); at != std::string_view::npos)
    return deliverScan(kAltScan[at]);
  if (size_t at = kShifted.find(c); at != std::string_view::npos) return deliverScan(kAltScan[at]);
  return drop();
}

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

void KeyDecoder::feed(uint8_t byte, int64_t nowMs, std::vector<TerminalKey>& out) {
  last_ = nowMs;
  switch (state_) {
    case State::Ground:
      if (byte == kEsc) {
        flushCharacter(out);  // cut short by the ESC
        state_ = State::Escape;
        return;
      }
      character(byte, out);
      return;

    case State::Escape:
      if (byte == '[') {
        state_ = State::Csi;
        return;
      }
      if (byte == 'O') {
        state_ = State::Ss3;
        return;
      }
      if (byte == kEsc) {
        state_ = State::EscapeEscape;
        return;
      }
      if ((byte >= 0x20 && byte < 0x7F) || byte == '\r' || byte == '\t' || byte == 8 ||
          byte == 0x7F) {
        state_ = State::Ground;
        emit(altKey(byte), out);
        return;
      }
      if (byte >= 0x80) {
        // Alt with a character beyond ASCII, which is put together first.
        state_ = State::Ground;
        altCharacter_ = true;
        character(byte, out);
        return;
      }
      // A control character cannot follow: the ESC was Escape.
      state_ = State::Ground;
      emit(deliver(keys::kEscape), out);
      character(byte, out);
      return;

    case State::EscapeEscape:
      if (byte == '[' || byte == 'O') {
        alt_ = true;
        state_ = byte == '[' ? State::Csi : State::Ss3;
        return;
      }
      // The first ESC was Escape; the second starts afresh.
      emit(deliver(keys::kEscape), out);
      state_ = State::Escape;
      feed(byte, nowMs, out);
      return;

    case State::Csi:
      if (sequence_.empty() && byte == '[') {
        state_ = State::CsiLinux;
        return;
      }
      if (isParameter(byte) || isIntermediate(byte)) {
        // rxvt's Shift forms end at the $ (ESC [ 2 $ is Shift-Insert).
        const bool rxvtShift = byte == '$' && !sequence_.empty() && digitsOnly_;
        if (byte < '0' || byte > '9') digitsOnly_ = false;
        keep(byte);
        if (rxvtShift) complete('[', out);
        return;
      }
      if (isFinal(byte)) {
        keep(byte);
        complete('[', out);
        return;
      }
      settleSequence(out);  // cut short by a byte no sequence has
      feed(byte, nowMs, out);
      return;

    case State::CsiLinux:
      if (isFinal(byte)) {
        sequence_ = std::string(1, '[') + static_cast<char>(byte);
        complete('[', out);
        return;
      }
      settleSequence(out);
      feed(byte, nowMs, out);
      return;

    case State::Ss3:
      if (isParameter(byte)) {
        keep(byte);
        return;
      }
      if (isFinal(byte) || isIntermediate(byte)) {
        sequence_ += static_cast<char>(byte);
        complete('O', out);
        return;
      }
      settleSequence(out);
      feed(byte, nowMs, out);
      return;
  }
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
  TerminalKey key = overlong_ || paste_ ? drop() : meaning(introducer);
  if (introducer == '[' && !overlong_) {
    if (sequence_ == "200~") paste_ = true;
    if (sequence_ == "201~") paste_ = false;
  }
  endSequence();
  emit(std::move(key), out);
}

// The key a whole sequence stands for (`sequence_` holds what came after
// ESC and the introducer).
TerminalKey KeyDecoder::meaning(char introducer) const {
  const std::string whole = std::string(1, static_cast<char>(kEsc)) + introducer + sequence_;
  const uint8_t altBit = alt_ ? modifier::kAlt : 0;
  if (const auto it = known_.find(whole); it != known_.end())
    return pcKey(it->second.key, it->second.modifiers | altBit);

  const std::string_view s = sequence_;
  const char final = s.back();
  const std::string_view parameters = s.substr(0, s.size() - 1);

  if (introducer == '[') {
    for (const EditingSequence& e : kEditingSequences)
      if (s == e.text) return pcKey(e.key, e.modifiers | altBit);
  }
  if (introducer == '[' && s.size() == 2 && s[0] == '[') {
    // The Linux console's F1 to F5.
    if (final >= 'A' && final <= 'E')
      return pcKey(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (final - 'A')), altBit);
    return drop();
  }
  if (introducer == '[' && final == 'u') return csiUKey(parameters, altBit);
  if (introducer == '[' && final == '~') {
    if (std::optional<TerminalKey> key = modifyOtherKeysKey(parameters, altBit)) return *key;
  }
  const std::optional<std::vector<int>> n = numbers(parameters);
  if (!n) return drop();

  if (introducer == 'O') {
    if (n->empty()) {
      if (final == 'M') return pcKey(NamedKey::KeypadEnter, altBit);
      if (const std::optional<Key> c = keypadCharacter(final)) {
        if (alt_) return drop();
        return deliver(*c);
      }
      // rxvt's Ctrl with the arrows.
      if (final >= 'a' && final <= 'd') {
        return pcKey(kRxvtArrows[static_cast<size_t>(final - 'a')], modifier::kCtrl | altBit);
      }
    }
  }

  // A key number (or 1) and a modifier parameter: ESC [ 1 ; 5 A, ESC [ 5 A
  // (older xterm), ESC O 5 P, ESC [ 3 ; 5 ~.
  uint8_t modifiers = altBit;
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    if (introducer != '[' || n->empty() || n->size() > 2) return drop();
    std::optional<SequenceKey> key = tildeKey((*n)[0]);
    if (!key) return drop();
    if (n->size() == 2) {
      if (final != '~') return drop();
      const std::optional<uint8_t> bits = modifierBits((*n)[1]);
      if (!bits) return drop();
      modifiers |= *bits;
    }
    if (final == '$') modifiers |= modifier::kShift;  // rxvt
    if (final == '^') modifiers |= modifier::kCtrl;
    if (final == '@') modifiers |= modifier::kCtrl | modifier::kShift;
    return pcKey(key->key, key->modifiers | modifiers);
  }
  if (introducer == '[' && n->empty() && final >= 'a' && final <= 'd') {
    // rxvt's Shift with the arrows.
    return pcKey(kRxvtArrows[static_cast<size_t>(final - 'a')], modifier::kShift | altBit);
  }
  const std::optional<SequenceKey> key = letterKey(final);
  if (!key) return drop();
  if (n->size() > 2) return drop();
  if (n->size() == 2 && (*n)[0] != 1) return drop();
  if (!n->empty()) {
    const std::optional<uint8_t> bits = modifierBits(n->back());
    if (!bits) return drop();
    modifiers |= *bits;
  }
  return pcKey(key->key, key->modifiers | modifiers);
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
