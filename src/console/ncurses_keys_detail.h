// What the parts of the key decoder share: the three answers a byte or a
// sequence can get, and the readers of a whole control sequence.
//
// - ncurses_keys.cpp: the decoder's states and their transitions;
// - ncurses_keys_characters.cpp: characters (UTF-8 or the locale's) and what
//   a bracketed paste lets through;
// - ncurses_keys_sequences.cpp: the meaning of ESC [ and ESC O sequences in
//   the older forms (VT220, xterm, rxvt, st, the Linux console);
// - ncurses_keys_modern.cpp: the CSI u and modifyOtherKeys forms;
// - ncurses_keys_pc.cpp: the PC keyboard's codes for keys and characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "console/ncurses_keys.h"

namespace zeph::key_decoding {

inline constexpr uint8_t kEsc = 0x1B;

inline TerminalKey deliver(Key key) {
  return TerminalKey{TerminalKey::Action::Deliver, std::move(key)};
}
inline TerminalKey deliverScan(uint8_t code) {
  return deliver(keys::scan(code));
}
inline TerminalKey drop() {
  return TerminalKey{};
}
inline TerminalKey refuse() {
  return TerminalKey{TerminalKey::Action::Refuse, {}};
}

// The key a whole sequence stands for: `sequence` is what came after ESC
// and the introducer ('[' or 'O'), final byte included; `alt`: it came after
// ESC ESC.  The terminal description's sequences (`known`) come first.
TerminalKey sequenceKey(const KnownSequences& known, char introducer, std::string_view sequence,
                        bool alt);

// The key of a CSI u form (`parameters`: what stands before the u), or Drop
// for a malformed one.
TerminalKey csiUKey(std::string_view parameters, uint8_t altBit);
// The key of xterm's modifyOtherKeys form ESC [ 27 ; modifiers ; code ~
// (`parameters`: what stands before the ~), Drop for a malformed one, or
// nothing for any other ESC [ ... ~.
std::optional<TerminalKey> modifyOtherKeysKey(std::string_view parameters, uint8_t altBit);

}  // namespace zeph::key_decoding
