// Keyboard actions (family 4): typing with key tokens, text through the clipboard, text set
// straight into a control, and blocking the user's input. Also lets go of every key and
// mouse button a run left pressed, at the run's end and when the program closes.
#include <mutex>
#include <string>

#include "actions/keyboard/keyboard.h"
#include "actions/keyboard/keytokens.h"
#include "actions/mouse/mouse.h"
#include "actions/windows/window_match.h"
#include "run/shell.h"
#include "base/str.h"

#include "run/hooks.h"
#include "run/log.h"
#include "run/run.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "script/documents.h"
#include "vars/expand.h"

namespace actions::keyboard {

namespace {

constexpr uint32_t kPasteSettle = 500;  // ms for the target to take the text before it goes
constexpr int kVkV = 'V';

using Call = engine::StepCall;

int block_input(const Call& k);
int direct_window_entry(const Call& k);
int text_via_clipboard(const Call& k);
int type(const Call& k);

// Tested in this order as words in the action name; any other action types.
constexpr engine::ActionRow kKeyboardActions[] = {
    {"Block Input", block_input},
    {"Direct Window Entry", direct_window_entry},
    {"Text via Clipboard", text_via_clipboard},
};

int not_available() {
  run::set_step_error("Keyboard input is not available on this platform");
  return run::kFailure;
}

int block_input(const Call& k) {
  std::string error;
  if (!platform::input::block_input(!str::icontains(k.step.action, "Unblock"), &error)) {
    run::set_step_error(error);
    return run::kFailure;
  }
  return run::kSuccess;
}

// The window comes from the options and <data> as for the window actions, which leave the
// reason when there is none.
int direct_window_entry(const Call& k) {
  uintptr_t window = windows::resolve_step_window(k.slot, k.index);
  if (!window) return run::kFailure;
  windows::set_control_text(window, k.expand(k.step.text));
  return run::kSuccess;
}

// Ctrl+V into the focused window, the text on the clipboard meanwhile.
int text_via_clipboard(const Call& k) {
  if (!platform::input::available()) return not_available();
  std::string saved;
  bool had_text = platform::clipboard::get_text(&saved) && !saved.empty();
  platform::clipboard::set_text(k.expand(k.step.text));
  KeyDevice& keys = system_keyboard();
  keys.key(kVkControl, false, true);
  keys.key(kVkV, false, false);
  keys.key(kVkV, true, false);
  keys.key(kVkControl, true, true);
  platform::clock::sleep_ms(kPasteSettle);
  if (had_text) platform::clipboard::set_text(saved);
  return run::kSuccess;
}

// Characters that cannot be typed are skipped: typing never fails where there is a keyboard.
int type(const Call& k) {
  if (!platform::input::available()) return not_available();
  int32_t delay = str::leading_number(k.expand(k.step.value[0]));
  std::string text = k.has("No Variable Expansion") ? std::string(k.step.text) : k.expand(k.step.text);
  str::replace_all(text, "\r\n", "\n");
  type_text(text, k.has("SendKey"), delay > 0 ? uint32_t(delay) : 0, system_keyboard(), held_modifiers());
  return run::kSuccess;
}

// ---------------------------------------------------------------- the run's end

// Every key and button this program left down is let go; the warning is about Ctrl, Shift
// and Alt, the modifiers a script holds on purpose.
void release_input() {
  if (held_modifiers().exchange(0) & kHeldModifierMask)
    run::log_line("WARNING!  Key was pressed with the {-Down} TYPE command, but not released with {-Up}");
  release_pressed_keys();
  if (mouse::release_mouse_buttons()) run::log_line("WARNING!  Mouse drag was started, but the mouse button was not let up");
}

void release_at_run_end(int) { release_input(); }

// A new run starts with nothing held. The main window's end lets go too; that is registered
// once a run starts, so that no registration depends on the order of static start-up.
void forget_held_input(int) {
  static std::once_flag once;
  std::call_once(once, [] { shell::on_main_window_destroy(shell::Release::kInput, release_input); });
  held_modifiers() = 0;
  mouse::forget_mouse_buttons();
}

const bool g_registered = [] {
  run::add_hook(run::Hook::kRunStart, forget_held_input);
  run::add_hook(run::Hook::kReleaseInput, release_at_run_end);
  return true;
}();

}  // namespace

int handle(const engine::StepCall& call) { return engine::dispatch_by_name(call, kKeyboardActions, type); }

}  // namespace actions::keyboard
