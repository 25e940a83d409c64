// Messages, prompts, the custom dialog and popups: the family's table from action name to
// handler, then the message boxes, the prompts and the custom dialog (the popups are in
// popups.cpp). Every window of the family is made on the user-interface thread while the run
// thread waits; where there is no desktop the boxes and prompts fail and say so.
#include "actions/prompts/prompts.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "actions/prompts/common.h"
#include "actions/prompts/rules.h"
#include "actions/windows/window_match.h"
#include "base/str.h"
#include "engine/timeout.h"
#include "platform/clock.h"
#include "platform/prompt.h"
#include "run/blocks.h"
#include "run/log.h"
#include "run/run.h"
#include "run/shell.h"
#include "script/documents.h"
#include "store/registry.h"
#include "vars/dates.h"
#include "vars/expand.h"
#include "vars/store.h"
#include "vars/textutil.h"

namespace actions::prompts {

namespace {

using engine::StepCall;
namespace pp = platform::prompt;

// Declared ahead because kActions refers to these handlers before their definitions.
int message_box(const StepCall& call);
int select_file(const StepCall& call);
int select_folder(const StepCall& call);
int custom_dialog(const StepCall& call);
int prompt(const StepCall& call);
int create_window(const StepCall& call);

// Several names share a handler that tells them apart by the action name: the four message actions
// share message_box, the five prompt actions share prompt, and Status Popup and Progress share
// status_popup. Create Win maps to create_window, which always returns failure.
constexpr engine::ActionRow kActions[] = {
    {"Display Message", message_box},
    {"Display Warning", message_box},
    {"Ask", message_box},
    {"Custom Message", message_box},
    {"Select File", select_file},
    {"Select Folder", select_folder},
    {"Custom Dialog", custom_dialog},
    {"Input Value", prompt},
    {"Login", prompt},
    {"List", prompt},
    {"Drive", prompt},
    {"Date", prompt},
    {"Screen Message", popups::screen_message},
    {"Balloon", popups::balloon_popup},
    {"Tray", popups::tray_icon},
    {"Display Image", popups::display_image},
    {"Status Popup", popups::status_popup},
    {"Progress", popups::status_popup},
    {"Create Win", create_window},
};

// Popups show themselves where there is no desktop as best they can; the boxes and prompts
// need one (or a test's answers).
constexpr std::string_view kPopupWords[] = {"Screen Message", "Balloon", "Tray", "Display Image", "Status Popup", "Progress"};

// handle asks this so that popups go ahead where neither a desktop nor a test answerer exists.
bool is_popup(const StepCall& call) {
  return std::any_of(std::begin(kPopupWords), std::end(kPopupWords), [&](std::string_view w) { return call.named(w); });
}

// Set through linger_after_step while a handler runs on the interface thread, then taken and
// cleared by handle on the run thread, which sleeps for that long. It is atomic because both
// threads touch it.
std::atomic<uint32_t> g_linger_ms{0};

// The callback that handle passes to engine::on_ui_thread; it picks the handler from kActions by
// name, with message_box passed as the fallback.
int on_interface_thread(const StepCall& call) {
  return engine::dispatch_by_name(call, kActions, message_box);
}

// ---- Messages

pp::Buttons custom_buttons(const StepCall& call) {
  // The order decides mixed options: "Abort" is tested first, so Abort with OK still gives
  // Abort/Retry/Ignore. "Yes" with "Cancel" gives Yes/No/Cancel, and no button word gives OK
  // alone.
  if (call.has("Abort")) return pp::Buttons::kAbortRetryIgnore;
  if (call.has("OK")) return call.has("Cancel") ? pp::Buttons::kOkCancel : pp::Buttons::kOk;
  if (call.has("Retry")) return pp::Buttons::kRetryCancel;
  if (call.has("Yes")) return call.has("Cancel") ? pp::Buttons::kYesNoCancel : pp::Buttons::kYesNo;
  return pp::Buttons::kOk;
}

// The first word found wins, in the order INFO, QUESTION, WARN, STOP. With none of them a custom
// message shows no icon, unlike the other messages, which default to information.
pp::Icon custom_icon(const StepCall& call) {
  if (call.has("INFO")) return pp::Icon::kInformation;
  if (call.has("QUESTION")) return pp::Icon::kQuestion;
  if (call.has("WARN")) return pp::Icon::kWarning;
  if (call.has("STOP")) return pp::Icon::kStop;
  return pp::Icon::kNone;
}

// Numbers outside 1 to 9 are recorded with an empty name.
void set_last_command(int id) { vars::set_last_command(id, command_name(id)); }

// Every message starts with the information icon and the box's default buttons; the action name
// then adjusts the icon and buttons.
int message_box(const StepCall& call) {
  pp::Box box;
  box.text = message_text(call.text());
  box.title = title_of(call);
  box.icon = pp::Icon::kInformation;
  if (call.named("Warning")) {
    box.icon = pp::Icon::kWarning;
  } else if (call.named("Ask")) {
    box.icon = pp::Icon::kQuestion;
    box.buttons = pp::Buttons::kYesNo;
  } else if (call.named("Custom")) {
    box.icon = custom_icon(call);
    box.buttons = custom_buttons(call);
  }
  box.topmost = call.has("Top");
  box.time_limit_ms = time_limit_ms(call);
  int answer = pp::show_box(box);
  // When script::step_at finds no step at this slot and index after the box has closed, the step
  // fails and records no answer.
  if (!script::step_at(call.slot, call.index)) return run::kFailure;
  set_last_command(answer);
  // An answer of 0 or 7 ("No" in command_name) saves "0"; anything else, such as 6 ("Yes"), saves
  // "1".
  if (call.named("Ask")) return call.save(answer == 0 || answer == 7 ? "0" : "1");
  // A custom message saves the button number as text, so Retry saves "4".
  if (call.named("Custom")) return call.save(str::num(answer));
  return run::kSuccess;
}

// ---- Files and folders

// Where a file or folder choice starts: the output target's expansion, unless that is an
// unset variable.
std::string start_path(const StepCall& call) {
  // An output target such as "%dir%" that comes back starting with '%' gives no start path.
  if (call.step.output_target.empty()) return {};
  std::string path = call.expand(call.step.output_target);
  return !path.empty() && path[0] == '%' ? std::string() : path;
}

// Records command 1 ("OK") when a choice was made and 2 ("Cancel") otherwise. A cancelled choice
// leaves the output unchanged and still succeeds.
int save_choice(const StepCall& call, bool chosen, const std::string& path) {
  set_last_command(chosen ? 1 : 2);
  return chosen ? call.save(path) : run::kSuccess;
}

int select_file(const StepCall& call) {
  pp::FileChoice choice;
  choice.filters = file_filters(call.text());
  // "Multi" wins when both "Multi" and "Save" are given.
  choice.kind = call.has("Multi") ? pp::FileDialog::kOpenMany
                : call.has("Save") ? pp::FileDialog::kSave
                                   : pp::FileDialog::kOpen;
  choice.proposed = start_path(call);
  choice.title = title_of(call);
  choice.dialog_number = 1;
  choice.time_limit_ms = time_limit_ms(call);
  std::string path;
  bool chosen = pp::choose_file(choice, &path);
  return save_choice(call, chosen, path);
}

int select_folder(const StepCall& call) {
  std::string title = title_of(call), start = start_path(call), folder;
  uint32_t limit = time_limit_ms(call);
  bool chosen = pp::choose_folder(title, start, limit, &folder);
  return save_choice(call, chosen, folder);
}

// ---- The custom dialog

// The default values of a step's output target: its expansion, empty when that is the
// target itself (an unset variable).
std::string default_answer(const StepCall& call) {
  // Unlike start_path, an unset variable is recognised here by the expansion being equal to the
  // target, so "%name%" that stays "%name%" gives "".
  if (call.step.output_target.empty()) return {};
  std::string value = call.expand(call.step.output_target);
  return value == call.step.output_target ? std::string() : value;
}

// Both outcomes succeed: a missing label is only logged and the run goes on to the next step. A
// found label becomes the next step, and its index is logged counting from 1. The label is handed
// back through target so that the caller can record it.
int jump_to_button_label(const StepCall& call, int row, std::string* target) {
  *target = button_target(call.text(), row);
  int k = run::find_jump_target(call.slot, *target);
  if (k < 0) {
    run::log_line(str::cat({"    Label \"", *target, "\" not found"}));
    return run::kSuccess;
  }
  run::log_line(str::cat({"    Jumping to label \"", *target, "\" at [Step ", str::num(k + 1), "]"}));
  run::set_next_step(k);
  return run::kSuccess;
}

// Runs the form on the interface thread, saves its answer unless it was cancelled, and jumps when
// a row's button closed it.
int custom_dialog(const StepCall& call) {
  pp::CustomForm form;
  form.owner = shell::main_window();
  form.title = title_of(call);
  // kinds and defaults must outlive build_rows because FormSource holds only views into them.
  std::string kinds[pp::kRows], defaults = default_answer(call);
  FormSource source;
  for (int r = 0; r < pp::kRows; ++r) {
    // The kind words are values 2 onwards, after the title in value 1.
    kinds[r] = call.value(r + 2);
    source.kinds[r] = kinds[r];
  }
  source.text = call.step.text;
  source.defaults = defaults;
  // Defaults are used only when the step's output mentions "Variable", in any case.
  source.has_defaults = str::icontains(call.step.output, "Variable");
  // Each "|" part of the text is expanded on its own, so an expanded value that contains "|"
  // cannot add rows.
  build_rows(source, [&call](std::string_view part) { return call.expand(part); }, &form);
  form.center = call.has("Center");
  form.topmost = call.has("Top");
  form.time_limit_ms = time_limit_ms(call);
  int result = pp::show_custom_form(form);
  int saved = run::kSuccess;
  // Result 2 ("Cancel") skips saving; every other result saves the joined answer.
  if (result != 2) saved = call.save(form_answer(form));
  std::string name(command_name(result));
  // A result in the range kRowButton to kRowButton + kRows - 1 means the button of that row closed
  // the dialog. For results above 9, the recorded name becomes the label, because command_name has
  // no name for those numbers.
  int row = result - pp::kRowButton;
  if (row >= 0 && row < pp::kRows) {
    std::string target;
    jump_to_button_label(call, row, &target);
    if (result > 9) name = target;
  }
  vars::set_last_command(result, name);
  // Returns the save's result; whether the jump's label was found does not change it.
  return saved;
}

// ---- Prompts

struct SizeWord {
  std::string_view word;
  uint32_t flag;
};
constexpr SizeWord kSizeWords[] = {
    {"1x2", pp::kSize1x2}, {"2x1", pp::kSize2x1}, {"2x2", pp::kSize2x2}, {"2x3", pp::kSize2x3}, {"3x4", pp::kSize3x4},
};

// Option words are ORed together, so several size words can be set at once. The drive-list flag
// comes from the action name rather than from an option.
uint32_t prompt_flags(const StepCall& call) {
  uint32_t flags = 0;
  if (call.has("Top")) flags |= pp::kTopmost;
  if (call.has("Read")) flags |= pp::kReadOnly;
  if (call.has("Courier")) flags |= pp::kFixedPitch;
  if (call.named("Drive")) flags |= pp::kDriveList;
  if (call.has("Fixed")) flags |= pp::kFixedDrives;
  for (const SizeWord& s : kSizeWords)
    if (call.has(s.word)) flags |= s.flag;
  return flags;
}

// "Multi" matters only for List and for the fallback "Input Value", which becomes a multi-line
// text; Login, Date and Drive ignore it.
pp::Form prompt_form(const StepCall& call, bool many) {
  if (call.named("Login")) return pp::Form::kLogin;
  if (call.named("Date")) return pp::Form::kDate;
  if (call.named("List")) return many ? pp::Form::kMultiList : pp::Form::kList;
  if (call.named("Drive")) return pp::Form::kList;
  return many ? pp::Form::kText : pp::Form::kLine;
}

constexpr std::string_view kEditPosition = "SOFTWARE\\Zelko\\Palettes\\EditDlgPos";
constexpr std::string_view kListPosition = "SOFTWARE\\Zelko\\Palettes\\ListDlgPos";
constexpr std::string_view kLoginName = "login_username";
constexpr std::string_view kLoginPassword = "login_password";
constexpr std::string_view kLoginKey = "PLOVERKIT";
// A login name is cut to this many characters before it is stored.
constexpr size_t kLoginNameWidth = 62;

// Only the text and list forms have a position setting; for the others store_closed_rect stores
// nothing.
std::string_view position_setting(pp::Form form) {
  if (form == pp::Form::kText) return kEditPosition;
  if (form == pp::Form::kList || form == pp::Form::kMultiList) return kListPosition;
  return {};
}

// Only the multi-line text form reads a rectangle back. The stored value must be exactly 16 bytes,
// four int32 values for left, top, right and bottom, and it is used only when its width and height
// are positive.
void read_saved_rect(pp::Prompt& p) {
  if (p.form != pp::Form::kText) return;
  std::string data;
  if (!registry::read(kEditPosition, &data) || data.size() != sizeof(int32_t) * 4) return;
  int32_t r[4];
  std::memcpy(r, data.data(), sizeof r);
  p.saved_rect = {r[0], r[1], r[2], r[3]};
  p.has_saved_rect = p.saved_rect.right > p.saved_rect.left && p.saved_rect.bottom > p.saved_rect.top;
}

// Writes the four int32 values in memory order as binary. A form without a setting, or a closed
// rectangle with no width or height, writes nothing.
void store_closed_rect(const pp::Prompt& p) {
  std::string_view setting = position_setting(p.form);
  const pp::Rect& c = p.closed_rect;
  if (setting.empty() || c.right <= c.left || c.bottom <= c.top) return;
  int32_t r[4] = {c.left, c.top, c.right, c.bottom};
  registry::write(setting, registry::kBinary, std::string_view(reinterpret_cast<const char*>(r), sizeof r));
}

// The default is today. A text that ParseDateText rejects also falls back to today, and only the
// year, month and day are used.
void set_default_date(const std::string& text, pp::Prompt& p) {
  vars::Moment now = vars::MomentOf(platform::clock::local_time()), day = now;
  if (!text.empty() && !vars::ParseDateText(text, false, {}, now, &day)) day = now;
  p.date = {day.year, day.month, day.day};
}

// The login's answer is "name;password": the name is kept as it is, the password enciphered.
// Only the name goes on to the step's output, so that no plain password is ever stored.
std::string keep_login(const std::string& answer) {
  // The split is at the first ';', so "user;pw;x" keeps the password "pw;x". An answer without ';'
  // is all name, with an empty password.
  size_t split = answer.find(';');
  std::string name(str::cut(answer.substr(0, split), kLoginNameWidth));
  std::string password = split == std::string::npos ? std::string() : answer.substr(split + 1);
  vars::write_variable(kLoginName, name);
  vars::write_variable(kLoginPassword, vars::TextCipher(password, kLoginKey, true));
  return name;
}

// Only the year, month and day are set; every other field keeps the Moment's default before
// formatting.
std::string chosen_date(const pp::Date& d) {
  vars::Moment m;
  m.year = d.year;
  m.month = d.month;
  m.day = d.day;
  return vars::ShortDateText(m);
}

int prompt(const StepCall& call) {
  bool many = call.has("Multi");
  pp::Prompt p;
  p.owner = shell::main_window();
  p.form = prompt_form(call, many);
  p.flags = prompt_flags(call);
  p.title = title_of(call);
  p.time_limit_ms = time_limit_ms(call);
  std::string answer = default_answer(call);
  if (p.form == pp::Form::kLogin) {
    // The old enciphered password is removed before showing, so a cancelled login leaves no
    // password behind. Without an output target, the last stored login name becomes the default.
    vars::delete_variable(kLoginPassword);
    if (call.step.output_target.empty()) vars::read_variable(kLoginName, &answer);
  }
  p.answer_size = answer_size(answer.size(), many);
  std::string text = call.text();
  // Only List splits its text into a prompt and items; Drive keeps a plain prompt even though its
  // form is a list.
  if (call.named("List")) {
    ListText list = split_list(text);
    p.prompt = str::cut(list.prompt, kPromptWidth);
    p.items = std::move(list.items);
  } else {
    p.prompt = prompt_text(text, p.form == pp::Form::kLogin);
  }
  if (p.form == pp::Form::kDate) set_default_date(answer, p);
  p.answer = std::move(answer);
  read_saved_rect(p);

  bool ok = pp::show_prompt(p);
  // The window's last rectangle is stored whether the prompt was accepted or cancelled.
  store_closed_rect(p);
  int result = run::kSuccess;
  if (ok) {
    std::string chosen = p.answer;
    if (p.form == pp::Form::kDate) chosen = chosen_date(p.date);
    if (p.flags & pp::kDriveList) chosen = drive_of(chosen);
    if (p.form == pp::Form::kLogin) chosen = keep_login(chosen);
    // A read-only prompt never saves, and its result stays success.
    if (!(p.flags & pp::kReadOnly)) result = call.save(chosen);
  }
  set_last_command(ok ? 1 : 2);
  // When windows::window_was_activated reports true and the step names a window, that window is
  // activated again after the prompt.
  if (windows::window_was_activated() && call.window()) windows::activate_window(call.window(), false);
  return result;
}

int create_window(const StepCall&) { return run::kFailure; }

}  // namespace

// ---- Shared by the handlers

uint32_t time_limit_ms(const StepCall& call) {
  // Without a timeout the limit is 0. The allowance is logged only on the first run. "2.5" gives
  // 2500 ms; "0.0004" floors to 0 and, like NaN (which fails the ">= 1" test), gives 0. Large
  // values are held at INT32_MAX.
  if (call.step.timeout.empty()) return 0;
  std::string text = call.expand(call.step.timeout);
  if (call.step.run_count <= 1) run::log_line(str::cat({"    ", text, " second(s) allowed for message to close"}));
  double ms = std::floor(engine::seconds_value(text) * 1000);
  if (!(ms >= 1)) return 0;
  return ms >= double(INT32_MAX) ? uint32_t(INT32_MAX) : uint32_t(ms);
}

std::string title_of(const StepCall& call) { return std::string(str::cut(call.value(1), kTitleWidth)); }

// The step index counts from 0, so the last step is the step count minus one.
bool is_last_step(const StepCall& call) { return call.index == script::document(call.slot).step_count() - 1; }

void linger_after_step(uint32_t ms) { g_linger_ms = ms; }

// Without a desktop, a test answerer or a popup action, the step fails with a fault message.
// Otherwise the linger is reset, the handler runs on the interface thread, and any linger it asked
// for is slept here on the run thread, after the window work has returned.
int handle(const StepCall& call) {
  bool shown = pp::available() || pp::answerer() || is_popup(call);
  if (!shown) {
    run::set_step_fault(str::cat({"'", call.step.action, "' is not available on this platform: there is no desktop to show it on"}));
    return run::kFailure;
  }
  g_linger_ms = 0;
  int result = engine::on_ui_thread(call, on_interface_thread);
  if (uint32_t ms = g_linger_ms.exchange(0)) platform::clock::sleep_ms(ms);
  return result;
}

}  // namespace actions::prompts
