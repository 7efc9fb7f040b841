// The meaning of a whole ESC [ or ESC O sequence: the terminal
// description's own, then the older forms of VT220, xterm, rxvt, st and the
// Linux console (a key number or letter with xterm's modifier parameter),
// and the modern forms of ncurses_keys_modern.cpp.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/ncurses_keys.h"
#include "console/ncurses_keys_detail.h"

namespace zeph::key_decoding {

namespace {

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

// The keys of ESC [ n ~ (VT220, xterm, rxvt, the Linux console).  1 to 8
// are the editing keys (1 and 4 are Find and Select on a VT220 keyboard,
// Home and End on the others; 7 and 8 rxvt's Home and End).
constexpr std::array<NamedKey, 8> kNumberedEditingKeys = {
    NamedKey::Home,   NamedKey::Insert,   NamedKey::Delete, NamedKey::End,
    NamedKey::PageUp, NamedKey::PageDown, NamedKey::Home,   NamedKey::End};
// The function keys come in runs: `first` to `last` are `key` and the keys
// after it.
struct FunctionRun {
  int first, last;
  NamedKey key;
  uint8_t modifiers;
};
constexpr std::array<FunctionRun, 6> kFunctionRuns = {{
    {11, 15, NamedKey::F1, 0},
    {17, 21, NamedKey::F6, 0},
    {23, 24, NamedKey::F11, 0},
    // rxvt's Shift with F3 to F10 (its Shift-F1 and F2 are F11 and F12).
    {25, 26, NamedKey::F3, modifier::kShift},
    {28, 29, NamedKey::F5, modifier::kShift},
    {31, 34, NamedKey::F7, modifier::kShift},
}};

std::optional<SequenceKey> tildeKey(int n) {
  if (n >= 1 && n <= static_cast<int>(kNumberedEditingKeys.size()))
    return SequenceKey{kNumberedEditingKeys[static_cast<size_t>(n - 1)]};
  for (const FunctionRun& run : kFunctionRuns) {
    if (n >= run.first && n <= run.last)
      return SequenceKey{static_cast<NamedKey>(static_cast<int>(run.key) + n - run.first),
                         run.modifiers};
  }
  return std::nullopt;
}

// The key of a letter ending ESC [ or ESC O.
std::optional<SequenceKey> letterKey(char final) {
  constexpr std::string_view kFinals = "ABCDHFPQRSZ";
  constexpr std::array<NamedKey, 11> kKeys = {NamedKey::Up,   NamedKey::Down,   NamedKey::Right,
                                              NamedKey::Left, NamedKey::Home,   NamedKey::End,
                                              NamedKey::F1,   NamedKey::F2,     NamedKey::F3,
                                              NamedKey::F4,   NamedKey::BackTab};
  static_assert(kFinals.size() == kKeys.size());
  const size_t at = kFinals.find(final);
  if (at == std::string_view::npos) return std::nullopt;
  return SequenceKey{kKeys[at]};
}

// The editing keys of st (and of the terminals whose descriptions list
// ESC [ P for Delete) while the keypad is in its normal mode, which the
// program never changes: the ANSI editing functions' own sequences, by what
// follows ESC [.  (st's description lists the VT220 forms of application
// mode, ESC [ 3 ~ and the like.)  Shift with one of these keys is the key
// alone, as on a PC.
struct EditingSequences {
  NamedKey key;
  std::string_view plain, shift, ctrl;  // alone, with Shift, with Ctrl ("": none)
};
constexpr std::array<EditingSequences, 4> kEditingSequences = {{
    {NamedKey::Delete, "P", "2K", "M"},
    {NamedKey::Insert, "4h", "4l", "L"},
    {NamedKey::Home, "", "2J", ""},
    {NamedKey::End, "", "K", "J"},
}};

std::optional<SequenceKey> editingKey(std::string_view s) {
  for (const EditingSequences& e : kEditingSequences) {
    if (s == e.plain) return SequenceKey{e.key};
    if (s == e.shift) return SequenceKey{e.key, modifier::kShift};
    if (s == e.ctrl) return SequenceKey{e.key, modifier::kCtrl};
  }
  return std::nullopt;
}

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

// The ESC [ forms that are not a key number or letter with modifiers: st's
// editing keys, the Linux console's F1 to F5 (ESC [ [ and a letter), CSI u
// and modifyOtherKeys.  Nothing for any other sequence.
std::optional<TerminalKey> csiFormKey(std::string_view s, uint8_t altBit) {
  if (const std::optional<SequenceKey> e = editingKey(s))
    return pcKey(e->key, e->modifiers | altBit);
  const char final = s.back();
  const std::string_view parameters = s.substr(0, s.size() - 1);
  if (s.size() == 2 && s[0] == '[') {
    if (final >= 'A' && final <= 'E')
      return pcKey(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (final - 'A')), altBit);
    return drop();
  }
  if (final == 'u') return csiUKey(parameters, altBit);
  if (final == '~') return modifyOtherKeysKey(parameters, altBit);
  return std::nullopt;
}

// ESC O and a letter without parameters that is not an arrow or function
// key: the keypad's Enter and characters in application mode, rxvt's Ctrl
// with the arrows.  Nothing for any other.
std::optional<TerminalKey> ss3FormKey(char final, uint8_t altBit) {
  if (final == 'M') return pcKey(NamedKey::KeypadEnter, altBit);
  if (const std::optional<Key> c = keypadCharacter(final)) {
    if (altBit != 0) return drop();
    return deliver(*c);
  }
  if (final >= 'a' && final <= 'd')
    return pcKey(kRxvtArrows[static_cast<size_t>(final - 'a')], modifier::kCtrl | altBit);
  return std::nullopt;
}

// A key number ended by ~ (with xterm's modifier parameter: ESC [ 3 ; 5 ~)
// or by rxvt's $, ^ or @ for Shift, Ctrl and both.
TerminalKey numberFormKey(char introducer, const std::vector<int>& n, char final, uint8_t altBit) {
  if (introducer != '[' || n.empty() || n.size() > 2) return drop();
  const std::optional<SequenceKey> key = tildeKey(n[0]);
  if (!key) return drop();
  uint8_t modifiers = altBit;
  if (n.size() == 2) {
    if (final != '~') return drop();
    const std::optional<uint8_t> bits = modifierBits(n[1]);
    if (!bits) return drop();
    modifiers |= *bits;
  }
  if (final == '$') modifiers |= modifier::kShift;  // rxvt
  if (final == '^') modifiers |= modifier::kCtrl;
  if (final == '@') modifiers |= modifier::kCtrl | modifier::kShift;
  return pcKey(key->key, key->modifiers | modifiers);
}

// A letter, alone or after 1 and a modifier parameter (ESC [ 1 ; 5 A), a
// modifier parameter alone (older xterm: ESC [ 5 A, ESC O 5 P).
TerminalKey letterFormKey(const std::vector<int>& n, char final, uint8_t altBit) {
  const std::optional<SequenceKey> key = letterKey(final);
  if (!key) return drop();
  if (n.size() > 2) return drop();
  if (n.size() == 2 && n[0] != 1) return drop();
  uint8_t modifiers = altBit;
  if (!n.empty()) {
    const std::optional<uint8_t> bits = modifierBits(n.back());
    if (!bits) return drop();
    modifiers |= *bits;
  }
  return pcKey(key->key, key->modifiers | modifiers);
}

bool endsNumberForm(char final) {
  return final == '~' || final == '$' || final == '^' || final == '@';
}

}  // namespace

TerminalKey sequenceKey(const KnownSequences& known, char introducer, std::string_view sequence,
                        bool alt) {
  const uint8_t altBit = alt ? modifier::kAlt : 0;
  const std::string whole =
      std::string(1, static_cast<char>(kEsc)) + introducer + std::string(sequence);
  if (const auto it = known.find(whole); it != known.end())
    return pcKey(it->second.key, it->second.modifiers | altBit);
  if (introducer == '[') {
    if (std::optional<TerminalKey> key = csiFormKey(sequence, altBit)) return *key;
  }

  const char final = sequence.back();
  const std::optional<std::vector<int>> n = numbers(sequence.substr(0, sequence.size() - 1));
  if (!n) return drop();
  if (introducer == 'O' && n->empty()) {
    if (std::optional<TerminalKey> key = ss3FormKey(final, altBit)) return *key;
  }
  if (endsNumberForm(final)) return numberFormKey(introducer, *n, final, altBit);
  if (introducer == '[' && n->empty() && final >= 'a' && final <= 'd') {
    // rxvt's Shift with the arrows.
    return pcKey(kRxvtArrows[static_cast<size_t>(final - 'a')], modifier::kShift | altBit);
  }
  return letterFormKey(*n, final, altBit);
}

}  // namespace zeph::key_decoding
