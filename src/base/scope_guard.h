// Undoing a step on every way out of a scope unless the whole of it went
// well: a guard runs its action when it goes out of scope, unless dismissed
// first.
#pragma once

#include <utility>

namespace zeph {

template <typename Action>
class ScopeGuard {
 public:
  explicit ScopeGuard(Action action) : action_(std::move(action)) {}
  ~ScopeGuard() {
    if (armed_) action_();
  }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

  // What the guard undoes stays done.
  void dismiss() { armed_ = false; }

 private:
  Action action_;
  bool armed_ = true;
};

}  // namespace zeph
