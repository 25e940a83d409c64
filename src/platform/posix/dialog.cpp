#include "platform/dialog.h"

#include <cstdio>
#include <string>

namespace platform::dialog {

// No desktop here: the box is written to standard error and answered with its default button.
int message_box(std::string_view text, std::string_view title, Icon, Buttons buttons, uintptr_t) {
  std::string line = "[" + std::string(title) + "] " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  switch (buttons) {
    case kYesNo:
    case kYesNoCancel: return kIdYes;
    case kRetryCancel: return kIdRetry;
    case kAbortRetryIgnore: return kIdAbort;
    default: return kIdOk;
  }
}

}  // namespace platform::dialog
