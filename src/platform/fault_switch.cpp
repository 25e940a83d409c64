// The counting behind the platform layer's test seam. OS-independent.
#include "platform/fault_switch.h"

namespace platform {

void FaultSwitch::arm(int kind, int calls, int after) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (kind <= 0 || kind >= 32) {
    pending_ = 0;
    for (Plan& p : plans_) p = {};
    return;
  }
  const uint32_t bit = uint32_t(1) << kind;
  plans_[kind] = {after > 0 ? after : 0, calls};
  if (calls == 0) pending_ &= ~bit;
  else pending_ |= bit;
}

bool FaultSwitch::take_pending(int kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint32_t bit = uint32_t(1) << kind;
  if (!(pending_ & bit)) return false;  // withdrawn meanwhile
  Plan& p = plans_[kind];
  if (p.after > 0) {
    --p.after;
    return false;
  }
  if (p.calls != kUntilWithdrawn && --p.calls == 0) pending_ &= ~bit;
  return true;
}

}  // namespace platform
