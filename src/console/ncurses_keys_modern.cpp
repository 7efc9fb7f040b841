// The modern keyboard encodings, which report a key's code and its
// modifiers as numbers: ESC [ code ; modifiers u (xterm's formatOtherKeys,
// kitty with its sub-fields, foot, wezterm) and xterm's modifyOtherKeys
// ESC [ 27 ; modifiers ; code ~, and the key such a code with modifiers is.
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "console/ncurses_keys.h"
#include "console/ncurses_keys_detail.h"

namespace zeph {

using key_decoding::deliver;
using key_decoding::drop;
using key_decoding::refuse;

namespace {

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

namespace key_decoding {

// The CSI u form: the key's code, with kitty's shifted key as a sub-field;
// the modifiers, with kitty's event type as a sub-field (a release is no
// key); kitty's text as a third field, which the key says already.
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

}  // namespace key_decoding

}  // namespace zeph
