#include "console/scripted_terminal.h"

#include <algorithm>

#include "base/failure.h"

namespace zeph {

void ScriptedTerminal::type(std::string_view text) {
  for (char c : text) key(Key(1, c));
}

void ScriptedTerminal::key(const Key& k) {
  keyAfter(0, k);
}

void ScriptedTerminal::keyAfter(int64_t delayMs, const Key& k) {
  const int64_t at = now_ + std::max<int64_t>(delayMs, 0);
  // After every key due at the same moment or earlier: keys keep their order.
  auto pos = std::upper_bound(queue_.begin(), queue_.end(), at,
                              [](int64_t t, const Timed& timed) { return t < timed.at; });
  queue_.insert(pos, Timed{at, k});
}

void ScriptedTerminal::present(const Screen& screen) {
  shown_ = screen;
  ++presents_;
}

void ScriptedTerminal::waitForKeys(int timeoutMs, WaitKind kind, std::deque<Key>& keys) {
  auto takeDue = [&] {
    bool any = false;
    while (!queue_.empty() && queue_.front().at <= now_) {
      keys.push_back(std::move(queue_.front().key));
      queue_.pop_front();
      any = true;
    }
    return any;
  };
  if (takeDue()) return;
  if (queue_.empty()) {
    if (kind == WaitKind::Idle || timeoutMs < 0) throw ScriptEnded();
    now_ += timeoutMs;
    return;
  }
  const int64_t next = queue_.front().at;
  now_ = timeoutMs < 0 ? next : std::min(next, now_ + timeoutMs);
  takeDue();
}

void RecordingPrinter::write(std::string_view bytes) {
  if (!failure_.empty()) throw Failure(failure_);
  bytes_ += bytes;
}

}  // namespace zeph
