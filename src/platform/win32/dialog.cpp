#include "platform/dialog.h"

#include <string>

#include <windows.h>

namespace platform::dialog {

int message_box(std::string_view text, std::string_view title, Icon icon, Buttons buttons, uintptr_t owner) {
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
    default: flags |= MB_OK; break;
  }
  std::string t(text), c(title);
  return MessageBoxA(reinterpret_cast<HWND>(owner), t.c_str(), c.c_str(), flags);
}

}  // namespace platform::dialog
