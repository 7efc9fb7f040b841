// How the bytes read from the terminal become the program's key texts: put
// together into characters (UTF-8 in a UTF-8 locale, through the C library's
// conversion in any other) and control sequences, each read whole by its
// syntax and mapped to the key a PC keyboard gives for it.
//
// Nothing here talks to the terminal: the port feeds the bytes it reads, with
// the time they came, and asks when a wait for the rest of a sequence is up.
#pragma once

#include <cstdint>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "console/terminal_port.h"

namespace zeph {

struct TerminalKey {
  enum class Action {
    Deliver,  // hand `key` to the program
    Refuse,   // a character code page 437 has not, or bytes that are no
              // character at all: sound the bell, drop it
    Suspend,  // Ctrl-Z: stop the program like a shell job
    Resize,   // the terminal changed size
    Drop,     // nothing the program knows (an unknown sequence, Ctrl-\)
  };
  Action action = Action::Drop;
  Key key;
};

// A whole character.  With `unicode` (the character is a Unicode value) any
// character with a code page 437 byte is delivered as that byte; otherwise
// only 32..126.  Ctrl-J (10) is the character 10, not Enter.
TerminalKey mapTerminalChar(char32_t ch, bool unicode);

// The keys a control sequence can name, before the PC keyboard's codes for
// them with Shift, Ctrl and Alt are looked up.
enum class NamedKey : uint8_t {
  Up,
  Down,
  Right,
  Left,
  Home,
  End,
  Insert,
  Delete,
  PageUp,
  PageDown,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  BackTab,  // Shift-Tab
  KeypadEnter,
};

// Modifier bits, as xterm counts them (its parameter less one).
namespace modifier {
inline constexpr uint8_t kShift = 1;
inline constexpr uint8_t kAlt = 2;
inline constexpr uint8_t kCtrl = 4;
inline constexpr uint8_t kMeta = 8;  // taken as Alt
}  // namespace modifier

struct SequenceKey {
  NamedKey key;
  uint8_t modifiers = 0;
};

// Sequences a terminal description lists (whole, ESC included), looked up
// before the built-in ones.
using KnownSequences = std::map<std::string, SequenceKey>;

// The key a PC keyboard gives for `key` with `modifiers` (Alt before Ctrl
// before Shift, as the BIOS decides), or Drop when it gives none.
TerminalKey pcKey(NamedKey key, uint8_t modifiers);
// The PC's extended key for Alt with an ASCII character (Alt+Q is scan code
// 0x10), or Drop for a character without one.
TerminalKey altKey(uint8_t ascii);
// The key of a key's code with `modifiers`, as the CSI u form and xterm's
// modifyOtherKeys report them (the code is Unicode in every locale):
// - Alt (before Ctrl before Shift, as everywhere): the PC's extended key
//   for Alt with it (refused beyond ASCII);
// - Ctrl: the control character a terminal sends for it otherwise (Ctrl-C
//   is 3, Ctrl-Z the suspension, Ctrl-[ Escape), or nothing;
// - Shift: the capital of a small letter a to z, any other character as it
//   is (the terminal sends the character Shift gives);
// - no modifier: the character, as if typed (its code page 437 byte).
// Enter, Tab, Backspace and Escape (13, 9, 127 or 8, 27) are those keys
// (Shift-Tab, Ctrl-Tab and Alt with them as on a PC), and kitty's numbers for
// the numeric keypad's keys are the keypad's; other control characters,
// other keys kitty numbers, surrogates and values past U+10FFFF are Drop.
TerminalKey modifiedKey(char32_t code, uint8_t modifiers);

// Puts the terminal's bytes together into keys.
//
// - A character: a byte that cannot start or continue one is refused on the
//   spot, and a character cut short by another byte is refused before that
//   byte is taken as it is.
// - ESC [ (parameters 0x30-0x3F, intermediates 0x20-0x2F, a final byte
//   0x40-0x7E), ESC O (parameters, then one byte) and the Linux console's
//   ESC [ [ and one byte are read whole, and give one key or nothing: an
//   unknown sequence is dropped silently.  rxvt's ESC [ n $ ends at the $.
// - ESC and a character is Alt with it: the PC's extended key for that,
//   which no screen takes (an Alt key the PC has no code for is refused).
//   ESC ESC before a sequence is Alt with the sequence's key; otherwise it
//   is Escape twice (as a held-down Escape key sends it).
// - A lone ESC is Escape once kWaitMs have passed without more, or as soon
//   as a byte comes that cannot follow it (a control character).  A control
//   character never belongs to a sequence: it ends what was begun (dropped
//   whole, or Escape and Alt+[ / Alt+O for a bare ESC, ESC [ or ESC O) and
//   is taken as itself.
// - Bracketed paste: between ESC [ 200 ~ and ESC [ 201 ~ only characters
//   that show are taken (each as if typed); control characters (line ends
//   included), keys and sequences in a paste are dropped.  A paste comes
//   in one burst: one that has been silent for kPasteIdleMs lost its end
//   marker (cut off by a stop or by the terminal) and is over, so that
//   Enter and Ctrl-C act again.
// - The modern keyboard encodings, for keys with modifiers the older forms
//   cannot tell apart: ESC [ code ; modifiers u (xterm's formatOtherKeys,
//   kitty, foot, wezterm; kitty's sub-fields: the shifted key, the event
//   type, where a release is no key, and the text) and xterm's
//   modifyOtherKeys ESC [ 27 ; modifiers ; code ~ are the key modifiedKey
//   gives; a malformed one is dropped whole.
class KeyDecoder {
 public:
  // How long the rest of a sequence or character may take to arrive after
  // its last byte (a sequence sent over a network can come in pieces).
  static constexpr int64_t kWaitMs = 100;
  // How long a bracketed paste may pause before it counts as ended.
  static constexpr int64_t kPasteIdleMs = 1000;

  // `utf8`: the locale's character set is UTF-8; otherwise characters are
  // converted through the C library (mbrtowc) in the current locale.
  explicit KeyDecoder(bool utf8, KnownSequences known = {});

  // One byte, read at `nowMs`.  Appends what it makes of it (nothing while a
  // character or sequence is still unfinished).
  void feed(uint8_t byte, int64_t nowMs, std::vector<TerminalKey>& out);
  // When what has begun must be settled (or a paste counts as ended), or -1
  // when nothing waits.
  int64_t deadline() const;
  // Settles what has begun if its deadline has passed at `nowMs`.
  void expire(int64_t nowMs, std::vector<TerminalKey>& out);
  // Settles what has begun now: an unfinished character is refused, a lone
  // ESC is Escape, an unfinished sequence is dropped.
  void flush(std::vector<TerminalKey>& out);
  // A character or sequence has begun and waits for more bytes.
  bool unfinished() const;
  // Between the markers of a bracketed paste.
  bool inPaste() const { return paste_; }

 private:
  // Where the decoder stands: reading characters, after ESC, after ESC ESC,
  // in ESC [ ..., after the Linux console's ESC [ [, or in ESC O ...
  enum class State { Ground, Escape, EscapeEscape, Csi, CsiLinux, Ss3 };

  // Takes a byte in the state the decoder is in, by that state's own step
  // (ncurses_keys.cpp).
  void step(uint8_t byte, std::vector<TerminalKey>& out);
  void inGround(uint8_t byte, std::vector<TerminalKey>& out);
  void inEscape(uint8_t byte, std::vector<TerminalKey>& out);
  void inEscapeEscape(uint8_t byte, std::vector<TerminalKey>& out);
  void inCsi(uint8_t byte, std::vector<TerminalKey>& out);
  void inCsiLinux(uint8_t byte, std::vector<TerminalKey>& out);
  void inSs3(uint8_t byte, std::vector<TerminalKey>& out);
  // A byte no sequence has cut the sequence short: settle it, then take the
  // byte afresh.
  void cutShort(uint8_t byte, std::vector<TerminalKey>& out);
  void keep(uint8_t byte);
  void endSequence();  // back to reading characters
  void settleSequence(std::vector<TerminalKey>& out);
  void complete(char introducer, std::vector<TerminalKey>& out);

  // Characters, and what a paste lets through (ncurses_keys_characters.cpp).
  void character(uint8_t byte, std::vector<TerminalKey>& out);
  void characterFromLocale(uint8_t byte, std::vector<TerminalKey>& out);
  void startUtf8(uint8_t byte, std::vector<TerminalKey>& out);
  void flushCharacter(std::vector<TerminalKey>& out);
  void emit(TerminalKey key, std::vector<TerminalKey>& out);

  bool utf8_;
  KnownSequences known_;
  State state_ = State::Ground;
  bool alt_ = false;           // ESC ESC: the sequence's key has Alt
  bool altCharacter_ = false;  // ESC and a character not ASCII: refused
  bool paste_ = false;
  std::string sequence_;    // the bytes after ESC [ or ESC O
  bool overlong_ = false;   // more bytes than any known sequence has
  bool digitsOnly_ = true;  // every byte after ESC [ so far a digit
  int64_t last_ = 0;        // when the last byte came
  // A character being put together.
  char32_t partial_ = 0;  // the bits gathered so far (UTF-8)
  int needed_ = 0;        // continuation bytes still to come (UTF-8)
  uint8_t low_ = 0x80;    // the range the next continuation byte must be in
  uint8_t high_ = 0xBF;
  std::mbstate_t mbState_{};
  bool mbPending_ = false;  // mbrtowc has begun a character
};

}  // namespace zeph
