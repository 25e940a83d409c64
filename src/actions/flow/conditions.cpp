// The IF family: IF blocks with ELSE, ELSE IF and END IF, one-line checks ("Quick"), and the
// conditions. A false block condition returns failure; the failure-mode code then continues
// at the next ELSE, ELSE IF or END IF.
#include <algorithm>
#include <string>
#include <vector>

#include "store/registry.h"
#include "base/str.h"

#include "run/blocks.h"
#include "actions/flow/flow.h"
#include "actions/keyboard/keytokens.h"
#include "actions/programs/processes.h"
#include "actions/screen/screen.h"
#include "actions/windows/window_match.h"
#include "engine/step_call.h"
#include "run/flow_state.h"
#include "run/log.h"
#include "run/run.h"
#include "platform/clipboard.h"
#include "platform/fs.h"
#include "platform/keys.h"
#include "platform/environment.h"
#include "script/documents.h"
#include "vars/condition.h"
#include "vars/coords.h"
#include "vars/expand.h"
#include "vars/store.h"

namespace actions::flow {

namespace {

// What a condition works with.
using Check = engine::StepCall;

// Declared ahead so that kConditions can point at them; each one returns whether its condition
// holds for the step.
bool expression(const Check&);
bool text(const Check&);
bool registry_exists(const Check&);
bool process_running(const Check&);
bool variable(const Check&);
bool file_exists(const Check&);
bool folder_exists(const Check&);
bool window_exists(const Check&);
bool screen_pixel(const Check&);
bool screen_search(const Check&);
bool key_pressed(const Check&);
bool caps_lock(const Check&);
bool clipboard(const Check&);

// kContains passes when the action name holds the word, ignoring case. kPixelEquals passes when
// the name holds "Pixel" or "Image" and also "Equals". kPixelOther passes for any name holding
// "Pixel" or "Image".
enum class Name { kContains, kPixelEquals, kPixelOther };
// The pixel entries leave word empty because name_passes never reads it for them. Because the
// kPixelEquals entry comes first, "IF Pixel Equals" reaches screen_pixel and other Pixel or Image
// names reach screen_search.
struct Condition {
  std::string_view word;
  Name test;
  bool (*holds)(const Check&);
};

// The condition by the action name: the first entry that the name passes. Any other IF (such
// as "IF Internet") is false.
constexpr Condition kConditions[] = {
    {"IF Expression", Name::kContains, expression},
    {"IF Text", Name::kContains, text},
    {"IF String", Name::kContains, text},
    {"Registry", Name::kContains, registry_exists},
    {"Process", Name::kContains, process_running},
    {"Variable", Name::kContains, variable},
    {"IF File Exists", Name::kContains, file_exists},
    {"IF Folder Exists", Name::kContains, folder_exists},
    {"IF Window Exists", Name::kContains, window_exists},
    {"", Name::kPixelEquals, screen_pixel},
    {"", Name::kPixelOther, screen_search},
    {"Pressed", Name::kContains, key_pressed},
    {"IF Caps Lock is On", Name::kContains, caps_lock},
    {"IF Clipboard", Name::kContains, clipboard},
};

constexpr int kCapsLock = 0x14;
// At most this many clipboard characters are logged, and "..." is appended even when the text is
// shorter.
constexpr size_t kClipboardShown = 62;
// Digits, separators, spaces, line breaks and minus signs are allowed, so "1, 250" and "-3.5"
// count as numeric but "1e5" does not.
constexpr std::string_view kNumericChars = "0123456789., =\r\n\t-";

void log_at_level_1(const std::string& line) {
  if (run::log_level() >= 1) run::log_line(line);
}

// The expanded text is logged at level 1 and checked for mixed connectors before
// vars::EvaluateCondition decides the result.
bool expression(const Check& c) {
  std::string text = c.text();
  if (run::log_level() >= 1) run::log_line("    Expression: [" + text + "]");
  vars::WarnMixedConnectors(text);
  return vars::EvaluateCondition(text);
}

// This check is case-sensitive, unlike str::icontains.
bool contains_case(std::string_view hay, std::string_view needle) { return str::contains(hay, needle); }

// Empty text passes, because find_first_not_of finds nothing.
bool every_char_in(std::string_view text, std::string_view set) {
  return text.find_first_not_of(set) == std::string_view::npos;
}
// Empty text fails, because find_first_of finds nothing.
bool some_char_in(std::string_view text, std::string_view set) {
  return text.find_first_of(set) != std::string_view::npos;
}

// The tested text against the comparison value, by the first option word that the options hold.
bool text(const Check& c) {
  // value is the expanded first value field, and tested is the step's expanded text.
  std::string value = c.expand(c.step.value[0]);
  std::string tested = c.text();
  log_at_level_1("    Text Strings:  [" + value + "] (len:" + str::num(value.size()) + ") -- [" + tested +
                 "] (len:" + str::num(tested.size()) + ")");
  // Only the Contains, Start and End tests require both strings to be non-empty.
  bool both = !value.empty() && !tested.empty();
  // Option words are tried in this fixed order, and the first one present decides the test.
  if (c.has("Is Empty")) return tested.empty();
  if (c.has("Equal") && c.has("Value")) {
    // An empty tested text equals only an empty value, whether or not Exact or Insen is set.
    if (tested.empty()) return value.empty();
    if (c.has("Exact")) return tested == value;
    if (c.has("Insen")) return str::iequals(tested, value);
    return false;
  }
  if (c.has("Length")) {
    if (value.empty()) return false;
    // wanted is the number at the start of value. For example, tested "abc" with value "5" and
    // "less" gives 3 < 5, which is true.
    int64_t length = int64_t(tested.size()), wanted = str::leading_number(value);
    if (c.has("equal")) return length == wanted;
    if (c.has("less")) return length < wanted;
    if (c.has("more")) return length > wanted;
    return false;
  }
  if (c.has("Contains")) {
    if (!both) return false;
    if (c.has("Exact")) return contains_case(tested, value);
    if (c.has("Insen")) return str::icontains(tested, value);
    // With Only, every character of tested must appear in value. For example, tested "1.5" passes
    // against value "0123456789.".
    if (c.has("Only")) return every_char_in(tested, value);
    if (c.has("Any")) return some_char_in(tested, value);
    return false;
  }
  // Start and End always ignore case.
  if (c.has("Start")) return both && str::istarts_with(tested, value);
  if (c.has("End")) return both && str::iends_with(tested, value);
  // With no recognised option word, the test holds whenever the tested text is non-empty.
  return !tested.empty();
}

bool registry_exists(const Check& c) { return registry::test(c.text()) != 0; }

// If the query fails, the error becomes a step fault and the condition returns false. run_if then
// sees the fault and fails the step.
bool process_running(const Check& c) {
  bool running = false;
  std::string error;
  if (!programs::process_running(c.text(), &running, &error)) run::set_step_fault(error);
  return running;
}

enum class VariableKind { kEnvironment, kBraced, kUser };

// Two "%" name an environment variable, braces a braced one, anything else a stored one.
VariableKind variable_kind(std::string_view raw) {
  // The name must contain exactly two '%'. For example, "%TEMP%" qualifies, while "%A%B%" with
  // three does not.
  if (std::count(raw.begin(), raw.end(), '%') == 2) return VariableKind::kEnvironment;
  if (str::contains(raw, "{") && str::contains(raw, "}")) return VariableKind::kBraced;
  return VariableKind::kUser;
}

// One leading '%' is dropped, so "%count" is looked up as "count".
std::string_view stored_name(std::string_view raw) { return raw.substr(!raw.empty() && raw[0] == '%' ? 1 : 0); }

// Every '%' is removed, so "%PATH%" becomes "PATH". The variable counts as set only when it exists
// and is non-empty.
bool environment_set(std::string_view raw) {
  std::string name, value;
  for (char ch : raw)
    if (ch != '%') name += ch;
  return platform::environment::get_variable(name, &value) && !value.empty();
}

bool variable_defined(const Check& c, std::string_view raw, VariableKind kind) {
  switch (kind) {
    case VariableKind::kUser: return vars::variable_size(stored_name(raw)) > 0;
    case VariableKind::kEnvironment: return environment_set(raw);
    case VariableKind::kBraced: break;
  }
  // A braced name is defined when its expansion is non-empty and leaves no '{' behind.
  std::string value = c.expand(raw);
  return !value.empty() && !str::contains(value, "{");
}

bool variable(const Check& c) {
  // The raw, unexpanded step text is used here, so the kind is judged before expansion.
  std::string_view raw = c.step.text;
  VariableKind kind = variable_kind(raw);
  if (c.has("Exist") || c.has("Define")) return variable_defined(c, raw, kind);
  if (c.has("Empty")) {
    // A stored variable whose size is 0 reports false for "Empty" rather than true.
    if (kind == VariableKind::kUser && vars::variable_size(stored_name(raw)) == 0) return false;
    return c.expand(raw).empty();
  }
  if (c.has("Numeric")) {
    std::string value = c.expand(raw);
    return !value.empty() && every_char_in(value, kNumericChars);
  }
  // A Variable condition with none of these option words is false.
  return false;
}

bool has_wildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// A name with wildcards exists when some entry of its folder matches.
bool entry_exists(const std::string& name, bool folder) {
  // Without wildcards, a file must exist and must not be a directory, while a folder only needs to
  // be a directory.
  if (!has_wildcards(name)) return folder ? platform::fs::is_directory(name)
                                          : platform::fs::exists(name) && !platform::fs::is_directory(name);
  // The name is split after its last slash or backslash. For example, "C:\logs\*.txt" gives the
  // folder "C:\logs\" and the pattern "*.txt"; with no separator the folder is empty.
  size_t cut = name.find_last_of("\\/");
  std::vector<platform::fs::FolderEntry> entries;
  platform::fs::find_entries(cut == std::string::npos ? std::string() : name.substr(0, cut + 1),
                             cut == std::string::npos ? name : name.substr(cut + 1), &entries);
  // Only matches of the requested kind count, so a folder never satisfies IF File Exists.
  for (const auto& e : entries)
    if (e.folder == folder) return true;
  return false;
}

bool file_exists(const Check& c) {
  std::string name = c.text();
  log_at_level_1("    File: [" + name + "]");
  return entry_exists(name, false);
}

bool folder_exists(const Check& c) {
  std::string name = c.text();
  log_at_level_1("    Folder: [" + name + "]");
  return entry_exists(name, true);
}

bool window_exists(const Check& c) {
  std::string title = c.text();
  // found is the matching window's handle, or 0 when none matches; the handle is also logged.
  uintptr_t found = windows::find_step_window(c.slot, c.index, title);
  log_at_level_1("    Window:  [" + title + "]  (" + str::unum(found) + ")");
  return found != 0;
}

bool screen_pixel(const Check& c) {
  // The point comes from the first value field, and c.text() is the value it is compared with.
  vars::Coordinates at = vars::EvaluateCoordinates(c.step.value[0], c.slot, c.index);
  return screen::pixel_equals(c, at.x, at.y, c.text()) == screen::Search::kFound;
}

// The position found goes to the step's output.
bool screen_search(const Check& c) {
  screen::ScreenMatch found;
  if (screen::search_screen_for_step(c, &found) != screen::Search::kFound) return false;
  // The output is written as "x, y", for example "120, 45".
  c.save(str::num(found.x) + ", " + str::num(found.y));
  return true;
}

bool key_pressed(const Check& c) {
  int key = keyboard::key_code_from_token(c.text());
  // A token that yields key code 0 makes the condition false.
  if (!key) return false;
  return c.has("Last") ? platform::keys::async_key_state(key) : platform::keys::key_down(key);
}

bool caps_lock(const Check&) { return platform::keys::key_toggled(kCapsLock); }

bool clipboard(const Check& c) {
  std::string held;
  platform::clipboard::get_text(&held);
  // With "Is Empty" the test holds when the clipboard is empty; otherwise it holds when the
  // clipboard has text. For example, "Has Any Text" with text gives false == false, which is true.
  if (c.has("Empty") || c.has("Any Text")) return held.empty() == c.has("Is Empty");
  // An empty clipboard fails every comparison that follows.
  if (held.empty()) return false;
  run::log_line("    Clipboard Contains: " + held.substr(0, kClipboardShown) + "...");
  std::string wanted = c.text();
  // Partial or Insens means case-insensitive containment; otherwise the match must be exact and
  // case-sensitive.
  if (c.has("Partial") || c.has("Insens")) return str::icontains(held, wanted);
  return held == wanted;
}

bool name_passes(const Condition& k, std::string_view action) {
  bool screen = str::icontains(action, "Pixel") || str::icontains(action, "Image");
  switch (k.test) {
    case Name::kPixelEquals: return screen && str::icontains(action, "Equals");
    case Name::kPixelOther: return screen;
    case Name::kContains: return str::icontains(action, k.word);
  }
  return false;
}

// The first entry that passes decides, so the table's order settles names that could match several
// entries. A name that matches none is false.
bool evaluate(const Check& c) {
  for (const Condition& k : kConditions)
    if (name_passes(k, c.step.action)) return k.holds(c);
  return false;
}

// ---------------------------------------------------------------- blocks

bool is_if(const script::Step& s) { return str::istarts_with(s.action, "IF "); }
bool is_quick(const script::Step& s) { return str::icontains(s.options, "Quick"); }

// ELSE IF and ELSE after a true condition of their block: skipped, on to END IF.
int skip_to_end_if(int document, int index, script::Step& s) {
  s.run_result = script::kNotRun;
  run::set_next_step(run::find_else_or_end_if(document, index, true));
  return run::kSuccess;
}

int run_else(int document, int index, script::Step& s) {
  // true_step at the current depth is nonzero once an earlier branch of the block has held, so
  // ELSE is skipped. Otherwise the ELSE body runs.
  if (run::if_state().true_step[run::if_state().depth]) return skip_to_end_if(document, index, s);
  return run::kSuccess;
}

int run_end_if(int, int, script::Step&) {
  // This pops the block state that run_if opened for the matching IF.
  run::close_if_block();
  return run::kSuccess;
}

int run_if(const Check& c, script::Step& s) {
  int document = c.slot, index = c.index;
  bool quick = is_quick(s);
  // ELSE IF reuses the current block instead of opening one. A Quick check neither opens a block
  // nor records a true branch.
  if (!quick && str::icontains(s.options, "ELSE")) {
    if (run::if_state().true_step[run::if_state().depth]) return skip_to_end_if(document, index, s);
  } else if (!quick) {
    run::open_if_block();
  }
  bool holds = evaluate(c);
  // A fault fails the step before NOT is applied, so NOT cannot turn a fault into success.
  if (run::step_fault()) return run::kFailure;
  if (str::icontains(s.options, "NOT")) holds = !holds;
  run::log_line(holds ? "    \"IF\" check evaluated to TRUE" : "    \"IF\" check evaluated to FALSE");
  if (!holds) return run::kFailure;
  // index + 1 is recorded so that a true IF at step 0 still stores a nonzero value, which ELSE and
  // ELSE IF test.
  if (!quick) run::if_state().true_step[run::if_state().depth] = index + 1;
  return run::kSuccess;
}

}  // namespace

int handle_conditions(const engine::StepCall& call) {
  script::Step* s = script::step_at(call.slot, call.index);
  // A missing step fails. Otherwise run_result starts as succeeded, and skip_to_end_if may replace
  // it with not-run.
  if (!s) return run::kFailure;
  s->run_result = script::kSucceeded;
  if (is_if(*s)) return run_if(call, *s);
  if (str::iequals(s->action, "ELSE")) return run_else(call.slot, call.index, *s);
  if (str::iequals(s->action, "END IF")) return run_end_if(call.slot, call.index, *s);
  // Any other action in this family succeeds without doing anything.
  return run::kSuccess;
}

}  // namespace actions::flow
