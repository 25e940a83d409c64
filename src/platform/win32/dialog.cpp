/*
 * Shows a message box through MessageBoxA, mapping the icon and button choices to its flags,
 * always task-modal and brought to the foreground. When a hook is installed, the hook answers
 * instead and no window appears. The hook is read and replaced under one mutex.
 */
#include "platform/dialog.h"

#include <mutex>
#include <string>
#include <utility>

#include <windows.h>

namespace platform::dialog {

namespace {
std::mutex g_hook_mutex;
MessageHook g_hook;

// Copies the hook under the lock so that it is called without holding the mutex, which lets a hook
// replace the hook.
MessageHook current_hook() {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  return g_hook;
}
}  // namespace

MessageHook set_message_hook(MessageHook hook) {
  std::lock_guard<std::mutex> lock(g_hook_mutex);
  // Returns the previous hook so that a caller can put it back.
  std::swap(g_hook, hook);
  return hook;
}

int message_box(std::string_view text, std::string_view title, Icon icon, Buttons buttons, uintptr_t owner) {
  if (MessageHook hook = current_hook()) return hook(text, title, icon, buttons);
  UINT flags = MB_TASKMODAL | MB_SETFOREGROUND;
  switch (icon) {
    case kInformation: flags |= MB_ICONINFORMATION; break;
    case kWarning: flags |= MB_ICONWARNING; break;
    case kError: flags |= MB_ICONERROR; break;
    case kQuestion: flags |= MB_ICONQUESTION; break;
    default: break;
  }
  switch (buttons) {
    case kOkCancel: flags |= MB_OKCANCEL; break;
    case kYesNo: flags |= MB_YESNO; break;
    case kYesNoCancel: flags |= MB_YESNOCANCEL; break;
    case kRetryCancel: flags |= MB_RETRYCANCEL; break;
    case kAbortRetryIgnore: flags |= MB_ABORTRETRYIGNORE; break;
    // Any other button choice gets a plain OK button.
    default: flags |= MB_OK; break;
  }
  std::string t(text), c(title);
  return MessageBoxA(reinterpret_cast<HWND>(owner), t.c_str(), c.c_str(), flags);
}

}  // namespace platform::dialog
