#include "platform/clipboard.h"

#include <atomic>
#include <mutex>

namespace platform::clipboard {

namespace {
std::mutex g_lock;
std::string g_text;
std::atomic<Fault> g_fault{Fault::kNone};

// True (once) when a test asked this call to fail: kOpen fails any call, kGet and kSet theirs.
bool fault(Fault kind) {
  Fault now = g_fault.load(std::memory_order_relaxed);
  if (now != kind && now != Fault::kOpen) return false;
  return g_fault.compare_exchange_strong(now, Fault::kNone);
}
}  // namespace

bool get_text(std::string* text) {
  if (fault(Fault::kGet)) return false;
  std::lock_guard<std::mutex> hold(g_lock);
  *text = g_text;
  return true;
}

bool set_text(std::string_view text) {
  if (fault(Fault::kSet)) return false;
  std::lock_guard<std::mutex> hold(g_lock);
  g_text.assign(text);
  return true;
}

bool clear() { return set_text({}); }

void inject_fault(Fault fault) { g_fault = fault; }

}  // namespace platform::clipboard
