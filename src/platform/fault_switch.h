// The test seam shared by the platform areas whose calls a test can make fail (files, windows
// and input): which kinds of call are to fail, after how many good ones and for how many.
// OS-independent.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace platform {

// A failure that stays until a test withdraws it.
inline constexpr int kUntilWithdrawn = -1;

class FaultSwitch {
 public:
  // Kinds are 1..31 (an area's Fault enum); kind 0 withdraws every pending one. The next
  // `after` calls of the kind go through, then `calls` of them fail (kUntilWithdrawn: every
  // one from then on). Arming a kind again replaces its earlier plan; other kinds stay.
  void arm(int kind, int calls, int after);
  // True when this call of the kind is to fail. One relaxed atomic read when nothing of the
  // kind is pending.
  bool take(int kind) {
    if (!(pending_.load(std::memory_order_relaxed) & (uint32_t(1) << kind))) return false;
    return take_pending(kind);
  }
  // True while any kind is pending.
  bool armed() const { return pending_.load(std::memory_order_relaxed) != 0; }

 private:
  bool take_pending(int kind);

  struct Plan {
    int after = 0;
    int calls = 0;
  };
  std::atomic<uint32_t> pending_{0};
  std::mutex mutex_;
  Plan plans_[32];
};

}  // namespace platform
