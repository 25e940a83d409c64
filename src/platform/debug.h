// Where texts meant for a watching person go besides the log: the debugger output (texts
// that an attached debugger or a system-wide debug viewer sees) and the output pane of a
// running studio (a list control of another program). Windows: OutputDebugStringA and the
// list-box messages; elsewhere neither exists and the texts go nowhere.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace platform::debug {

// Sends the text as it stands (it may hold line ends) to the debugger output.
void output(std::string_view text);

// Adds the text as the last line of a list control and scrolls the list to it
// (LB_INSERTSTRING at the end, LB_SETTOPINDEX). False when the list does not take it.
bool append_to_pane(uintptr_t list, std::string_view line);

// Test seam: while a sink is set, every text sent to the debugger output also goes to it.
// An empty sink removes it.
using Sink = std::function<void(std::string_view text)>;
void set_sink(Sink sink);

}  // namespace platform::debug
