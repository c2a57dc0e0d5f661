// SPDX-License-Identifier: BSD-2-Clause
// Cleanup by scope: a guard runs its action when it leaves scope, on every way out of it, unless
// the action has already run (Now) or been cancelled (Dismiss).
#pragma once

#include <utility>

template <typename Action>
class ScopeExit {
 public:
  explicit ScopeExit(Action action) : action_(std::move(action)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() { Now(); }
  // Runs the action here, at most once.
  void Now() {
    if (armed_) {
      armed_ = false;
      action_();
    }
  }
  void Dismiss() { armed_ = false; }

 private:
  Action action_;
  bool armed_ = true;
};
