// The input half of the real terminal port: the keys taught to ncurses at
// the start, the wait for input (the only place the held signals come in),
// and the bytes and key codes read turned into the program's keys.

#include <poll.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/posix_compat.h"
#include "console/ncurses_terminal_impl.h"

namespace zeph {

using tty::capability;
using tty::Readiness;

namespace {

// How long the rest of a character that has begun may take to arrive: its
// bytes come together, so a lone lead byte is refused soon after.
constexpr int kUnfinishedCharacterMs = 25;
// Wake-ups in a row that report the terminal readable but give nothing to
// read: the terminal is at its end of input.
constexpr int kEmptyWakeUpsAtEnd = 16;

}  // namespace

// Keys with Ctrl held have no fixed ncurses codes.  Use the terminal's own
// description where it has one, and teach ncurses the common xterm and rxvt
// sequences too.
void NcursesTerminal::Impl::setUpExtraKeys() {
  struct Extra {
    const char* capability;
    std::array<const char*, 2> sequences;
    uint8_t scan;
  };
  static constexpr Extra kExtras[] = {
      {"kLFT5", {"\033[1;5D", "\033Od"}, keys::kCtrlLeft},
      {"kRIT5", {"\033[1;5C", "\033Oc"}, keys::kCtrlRight},
      {"kEND5", {"\033[1;5F", "\033[8^"}, keys::kCtrlEnd},
      {"kNXT5", {"\033[6;5~", "\033[6^"}, keys::kCtrlPageDown},
      {"kHOM5", {"\033[1;5H", "\033[7^"}, keys::kCtrlHome},
      {"kPRV5", {"\033[5;5~", "\033[5^"}, keys::kCtrlPageUp},
  };
  int freeCode = 1024;  // well above the codes ncurses hands out itself
  auto bind = [&](const std::string& sequence, uint8_t scan) {
    if (sequence.empty()) return;
    const int code = key_defined(sequence.c_str());
    if (code > 0) {
      extraKeys.emplace(code, scan);
      return;
    }
    if (code < 0) return;  // a prefix of another key: leave it alone
    for (;; ++freeCode) {
      char* bound = keybound(freeCode, 0);
      if (bound == nullptr) break;
      std::free(bound);
    }
    if (define_key(sequence.c_str(), freeCode) == OK) extraKeys.emplace(freeCode++, scan);
  };
  for (const Extra& extra : kExtras) {
    bind(capability(extra.capability), extra.scan);
    for (const char* sequence : extra.sequences) bind(sequence, extra.scan);
  }
}

Readiness NcursesTerminal::Impl::waitForInput(int timeoutMs) {
  struct pollfd terminal {};
  terminal.fd = device.inFd;
  terminal.events = POLLIN;
  // The held signals (SIGCONT, SIGTSTP, SIGWINCH) come in only here.
  const int n = pollWithSignalMask(&terminal, 1, timeoutMs, tty::maskFromBefore());
  if (n < 0) return errno == EINTR || errno == EAGAIN ? Readiness::Interrupted : Readiness::Gone;
  if (n == 0) return Readiness::TimeUp;
  if ((terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return Readiness::Gone;
  return Readiness::Input;
}

// Reads everything ncurses has or can read without waiting.  Returns the
// number of inputs read; `error` is the errno of a read that failed, or 0.
int NcursesTerminal::Impl::readInput(std::deque<Key>& keys, int& error) {
  int inputs = 0;
  bool ring = false;
  std::vector<TerminalKey> decoded;
  for (;;) {
    errno = 0;
    const int input = wgetch(stdscr);
    if (input == ERR) {
      error = errno == EINTR || errno == EAGAIN ? 0 : errno;
      break;
    }
    ++inputs;
    decoded.clear();
    decoder.feed(input, decoded);
    for (const TerminalKey& key : decoded) handle(key, keys, ring);
  }
  if (ring) beep();  // once for a burst of refused bytes
  return inputs;
}

void NcursesTerminal::Impl::handle(const TerminalKey& key, std::deque<Key>& keys, bool& ring) {
  switch (key.action) {
    case TerminalKey::Action::Deliver:
      if (!small)
        keys.push_back(key.key);
      else if (key.key == keys::kCtrlC)
        throw ProgramBreak();  // nothing can be read or seen: the way out
      break;
    case TerminalKey::Action::Refuse:
      if (!small) ring = true;
      break;
    case TerminalKey::Action::Suspend:
      suspend(true);
      break;
    case TerminalKey::Action::Resize:
      checkSize();
      draw();
      break;
    case TerminalKey::Action::Drop:
      break;
  }
}

void NcursesTerminal::Impl::refuseUnfinished(std::deque<Key>& keys) {
  std::vector<TerminalKey> decoded;
  decoder.flush(decoded);
  bool ring = false;
  for (const TerminalKey& key : decoded) handle(key, keys, ring);
  if (ring) beep();
}

void NcursesTerminal::waitForKeys(int timeoutMs, WaitKind /*kind*/, std::deque<Key>& keys) {
  Impl& t = *impl_;
  if (!t.active) throw TerminalGone("it was given back");
  const int64_t deadline = timeoutMs >= 0 ? nowMs() + timeoutMs : -1;
  const size_t before = keys.size();
  bool readable = false;  // the last wait said there was something to read
  int emptyWakeUps = 0;
  for (;;) {
    t.takeSignals();
    int error = 0;
    const int inputs = t.readInput(keys, error);
    if (inputs > 0) {
      emptyWakeUps = 0;
    } else if (readable) {
      // Told there was input, and none could be read.
      if (error != 0) throw TerminalGone(std::string("input error: ") + std::strerror(error));
      if (++emptyWakeUps >= kEmptyWakeUpsAtEnd) throw TerminalGone("end of input");
    }
    if (keys.size() > before) return;

    int wait = -1;
    if (deadline >= 0) {
      const int64_t left = deadline - nowMs();
      if (left <= 0) return;
      wait = static_cast<int>(left);
    }
    if (t.decoder.unfinished() && (wait < 0 || wait > kUnfinishedCharacterMs))
      wait = kUnfinishedCharacterMs;
    readable = false;
    switch (t.waitForInput(wait)) {
      case Readiness::Input:
        readable = true;
        break;
      case Readiness::Interrupted:
        break;
      case Readiness::TimeUp:
        t.refuseUnfinished(keys);
        break;
      case Readiness::Gone:
        throw TerminalGone("it was closed or hung up");
    }
  }
}

}  // namespace zeph
