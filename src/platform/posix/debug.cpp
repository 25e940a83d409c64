#include "platform/debug.h"

#include <mutex>

namespace platform::debug {

namespace {
std::mutex g_sink_lock;
Sink g_sink;
}  // namespace

void set_sink(Sink sink) {
  std::lock_guard<std::mutex> hold(g_sink_lock);
  g_sink = std::move(sink);
}

// There is no debugger output channel here; only a test's sink sees the text.
void output(std::string_view text) {
  std::lock_guard<std::mutex> hold(g_sink_lock);
  if (g_sink) g_sink(text);
}

}  // namespace platform::debug

namespace platform::debug {

// No other program's list controls to reach here.
bool append_to_pane(uintptr_t, std::string_view) { return false; }

}  // namespace platform::debug
