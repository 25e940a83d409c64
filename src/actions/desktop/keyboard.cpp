// Keyboard actions (family 4): typing with key tokens, text through the clipboard, text set
// straight into a control, and blocking the user's input. Also lets go of every key and
// mouse button a run left pressed, at the run's end and when the program closes.
#include <mutex>
#include <string>

#include "actions/desktop/desktop.h"
#include "actions/desktop/keytokens.h"
#include "actions/desktop/mouse.h"
#include "actions/desktop/window_match.h"
#include "app/shell.h"
#include "base/str.h"
#include "engine/families.h"
#include "engine/hooks.h"
#include "engine/log.h"
#include "engine/run.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "script/documents.h"
#include "vars/expand.h"

namespace desktop {

namespace {

constexpr uint32_t kPasteSettle = 500;  // ms for the target to take the text before it goes
constexpr int kVkV = 'V';

struct KeyboardStep {
  int slot, index;
  const script::Step& step;
  bool has(std::string_view word) const { return str::icontains(step.options, word); }
  std::string expand(std::string_view field) const { return vars::ExpandText(field, slot, index); }
};

int not_available() {
  engine::set_step_error("Keyboard input is not available on this platform");
  return engine::kFailure;
}

int block_input(const KeyboardStep& k) {
  std::string error;
  if (!platform::input::block_input(!str::icontains(k.step.action, "Unblock"), &error)) {
    engine::set_step_error(error);
    return engine::kFailure;
  }
  return engine::kSuccess;
}

// The window comes from the options and <data> as for the window actions, which leave the
// reason when there is none.
int direct_window_entry(const KeyboardStep& k) {
  uintptr_t window = resolve_step_window(k.slot, k.index);
  if (!window) return engine::kFailure;
  set_control_text(window, k.expand(k.step.text));
  return engine::kSuccess;
}

// Ctrl+V into the focused window, the text on the clipboard meanwhile.
int text_via_clipboard(const KeyboardStep& k) {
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
  return engine::kSuccess;
}

// Characters that cannot be typed are skipped: typing never fails where there is a keyboard.
int type(const KeyboardStep& k) {
  if (!platform::input::available()) return not_available();
  int32_t delay = str::leading_number(k.expand(k.step.value[0]));
  std::string text = k.has("No Variable Expansion") ? std::string(k.step.text) : k.expand(k.step.text);
  str::replace_all(text, "\r\n", "\n");
  type_text(text, k.has("SendKey"), delay > 0 ? uint32_t(delay) : 0, system_keyboard(), held_modifiers());
  return engine::kSuccess;
}

// Tested in this order as words in the action name; any other action types.
struct KeyboardAction {
  std::string_view word;
  int (*run)(const KeyboardStep& k);
};
constexpr KeyboardAction kKeyboardActions[] = {
    {"Block Input", block_input},
    {"Direct Window Entry", direct_window_entry},
    {"Text via Clipboard", text_via_clipboard},
};

// ---------------------------------------------------------------- the run's end

// Every key and button this program left down is let go; the warning is about Ctrl, Shift
// and Alt, the modifiers a script holds on purpose.
void release_input() {
  if (held_modifiers().exchange(0) & kHeldModifierMask)
    engine::log_line("WARNING!  Key was pressed with the {-Down} TYPE command, but not released with {-Up}");
  release_pressed_keys();
  if (release_mouse_buttons()) engine::log_line("WARNING!  Mouse drag was started, but the mouse button was not let up");
}

void release_at_run_end(int) { release_input(); }

// A new run starts with nothing held. The main window's end lets go too; that is registered
// once a run starts, so that no registration depends on the order of static start-up.
void forget_held_input(int) {
  static std::once_flag once;
  std::call_once(once, [] { app::on_main_window_destroy(app::Release::kInput, release_input); });
  held_modifiers() = 0;
  forget_mouse_buttons();
}

const bool g_registered = [] {
  engine::add_hook(engine::Hook::kRunStart, forget_held_input);
  engine::add_hook(engine::Hook::kReleaseInput, release_at_run_end);
  return true;
}();

}  // namespace

}  // namespace desktop

namespace family {

int run_keyboard(int slot, int index, int) {
  const script::Step* s = script::step_at(slot, index);
  if (!s) return engine::kFailure;
  desktop::KeyboardStep k{slot, index, *s};
  for (const desktop::KeyboardAction& a : desktop::kKeyboardActions)
    if (str::icontains(s->action, a.word)) return a.run(k);
  return desktop::type(k);
}

}  // namespace family
