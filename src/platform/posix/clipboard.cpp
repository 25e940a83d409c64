#include "platform/clipboard.h"

#include <mutex>

namespace platform::clipboard {

namespace {
std::mutex g_lock;
std::string g_text;
}  // namespace

bool get_text(std::string* text) {
  std::lock_guard<std::mutex> hold(g_lock);
  *text = g_text;
  return true;
}

bool set_text(std::string_view text) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_text.assign(text);
  return true;
}

bool clear() { return set_text({}); }

}  // namespace platform::clipboard
