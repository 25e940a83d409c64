/*
 * Message boxes without a desktop. A hook set with set_message_hook answers every box; without
 * one, the box becomes one line on standard error, "[title] text", and its first button answers.
 */
#include "platform/dialog.h"

#include "base/str.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace platform::dialog {

namespace {
std::mutex g_hook_mutex;
MessageHook g_hook;

// Returns a copy taken under the lock, so the hook runs outside it and may itself set a new hook.
MessageHook current_hook() {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  return g_hook;
}
}  // namespace

MessageHook set_message_hook(MessageHook hook) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  // The swap hands back the hook it replaced, so a caller can restore it later.
  std::swap(g_hook, hook);
  return hook;
}

// No desktop here: the box is written to standard error and answered with its default button.
int message_box(std::string_view text, std::string_view title, Icon icon, Buttons buttons, uintptr_t) {
  if (MessageHook hook = current_hook()) return hook(text, title, icon, buttons);
  std::string line = str::cat({"[", title, "] ", text, "\n"});
  std::fwrite(line.data(), 1, line.size(), stderr);
  // A kYesNoCancel box gets kIdYes and a kRetryCancel box gets kIdRetry. Any other set of buttons
  // gets kIdOk.
  switch (buttons) {
    case kYesNo:
    case kYesNoCancel: return kIdYes;
    case kRetryCancel: return kIdRetry;
    case kAbortRetryIgnore: return kIdAbort;
    default: return kIdOk;
  }
}

}  // namespace platform::dialog
