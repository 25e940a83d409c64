// Message boxes. On Windows they are task-modal and set to the foreground; where there is no
// desktop the text goes to standard error and the default answer is returned.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace platform::dialog {

enum Icon { kNoIcon = 0, kInformation, kWarning, kError, kQuestion };
enum Buttons { kOk = 0, kOkCancel, kYesNo, kYesNoCancel, kRetryCancel, kAbortRetryIgnore };
// Answers, with the system's numbers.
enum Answer { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7 };

// Owner 0 means no owner window.
int message_box(std::string_view text, std::string_view title, Icon icon = kNoIcon,
                Buttons buttons = kOk, uintptr_t owner = 0);

// While a hook is set, message_box hands every box to it instead of showing it and returns the
// hook's answer; tools and tests use it to capture the boxes. An empty hook removes it.
// Returns the hook that was set before.
using MessageHook = std::function<int(std::string_view text, std::string_view title, Icon icon, Buttons buttons)>;
MessageHook set_message_hook(MessageHook hook);

}  // namespace platform::dialog
