// Step output: every action that yields a result hands it to SaveStepOutput, which sends it
// where the step's output fields say. OS-independent.
#include <algorithm>
#include <mutex>
#include <string>

#include "lib/pdf/pdf.h"
#include "lib/sheet/sheet.h"
#include "store/registry.h"
#include "run/shell.h"
#include "base/str.h"
#include "run/log.h"
#include "run/run.h"
#include "platform/clipboard.h"
#include "platform/debug.h"
#include "platform/dialog.h"
#include "platform/environment.h"
#include "platform/fs.h"
#include "script/documents.h"
#include "vars/expand.h"
#include "vars/output.h"
#include "vars/store.h"
#include "vars/writers.h"

namespace vars {

namespace {

// Widths at which values and names are cut for showing and naming.
constexpr size_t kRegisterLogLimit = 257;
constexpr size_t kVariableLogValue = 228;
constexpr size_t kOutputNameScan = 64;
constexpr size_t kClipboardLogValue = 517;
constexpr size_t kLogLine = 991;
constexpr size_t kFilePath = 258;
constexpr size_t kEnvironmentName = 254;
constexpr size_t kShownValue = 487;
constexpr size_t kPaneLine = 258;
constexpr std::string_view kTruncated = "  <<< DATA TRUNCATED >>>";

constexpr std::string_view kMachineEnvironment =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment\\";
constexpr std::string_view kUserEnvironment = "HKEY_CURRENT_USER\\Environment\\";

// Everything a destination needs to know about the step and its result.
struct Output {
  int document;
  int index;
  std::string kind;    // the output destination word
  std::string target;  // the output name
  std::string_view value;
};

// One lock for the whole dispatch, as results may come from more than one thread.
std::mutex& output_lock() {
  static std::mutex lock;
  return lock;
}

void log(const std::string& line) { run::log_line(line); }

// The value as a C text shows it: up to its first NUL, cut at width.
std::string_view shown(std::string_view value, size_t width) {
  size_t nul = value.find('\0');
  if (nul != std::string_view::npos) value = value.substr(0, nul);
  return value.substr(0, std::min(value.size(), width));
}

std::string step_number(const Output& o) { return str::num(o.index + 1); }

bool is_name_char(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("%.[]_{}").find(c) != std::string_view::npos;
}

// ---------------------------------------------------------------- registers and variables

// "{N}" with N from 1 to 9, else 0.
int register_number(std::string_view target) {
  if (target.size() != 3 || target[0] != '{' || target[2] != '}') return 0;
  if (target[1] < '1' || target[1] > '9') return 0;
  return target[1] - '0';
}

int save_register(const Output& o, int n) {
  set_text_register(n, o.value);
  if (o.value.size() <= kRegisterLogLimit)
    log("    " + o.target + " = \"" + std::string(shown(o.value, kRegisterLogLimit)) + "\" (" +
        str::num(int64_t(o.value.size())) + " bytes)");
  return run::kSuccess;
}

// The variable an output name names: its leading run of name characters, cut to 62; a name
// with a "{" or more than one "%" is expanded first (keeping a leading "%" aside), so that
// "%list[%i]" names list[3].
std::string variable_name(const Output& o) {
  std::string_view target = std::string_view(o.target).substr(0, kOutputNameScan);
  size_t end = 0;
  while (end < target.size() && is_name_char(target[end])) ++end;
  std::string name(target.substr(0, std::min(end, kMaxVariableName)));
  size_t percents = std::count(name.begin(), name.end(), '%');
  if (name.find('{') == std::string::npos && percents <= 1) return name;
  bool lead = !name.empty() && name.front() == '%';
  std::string expanded =
      ExpandInto(std::string_view(name).substr(lead ? 1 : 0), o.document, o.index, kMaxVariableName + 1);
  return lead ? "%" + expanded : expanded;
}

bool looks_binary(std::string_view text) {
  for (char c : text)
    if ((uint8_t(c) >= 1 && uint8_t(c) <= 8) || uint8_t(c) == 0xFF) return true;
  return false;
}

bool short_number(std::string_view value) {
  return value.size() <= 5 && value.find_first_not_of("0123456789.-") == std::string_view::npos;
}

void log_variable(const std::string& name, std::string_view value) {
  if (run::log_level() <= 0) return;  // nothing is logged: spare the formatting
  std::string show(shown(value, kVariableLogValue));
  if (shown(value, SIZE_MAX).size() > kVariableLogValue) show += "...";
  std::string bytes = str::num(int64_t(value.size()));
  if (looks_binary(show))
    log("    " + name + " = " + bytes + " bytes (binary)");
  else if (short_number(value))
    log("    " + name + " = \"" + show + "\"");
  else
    log("    " + name + " = \"" + show + "\" (" + bytes + " bytes)");
}

int save_variable(const Output& o) {
  std::string name = variable_name(o);
  if (name.empty() || name == "%") {
    // An empty name would land in the key's default value.
    if (!o.target.empty()) log("    WARNING: No variable name provided");
    return run::kSuccess;
  }
  log_variable(name, o.value);
  if (write_variable(name, o.value) == 0)
    log("    ERROR saving " + str::num(int64_t(o.value.size())) + " byte(s) to variable " + name);
  return run::kSuccess;
}

// ---------------------------------------------------------------- the other destinations

int save_environment(const Output& o) {
  std::string name = environment_name(o.target), error;
  if (!set_environment(name, o.value, &error))
    log("    ERROR setting environment variable [" + name + "]: " + error);
  return run::kSuccess;
}

int save_clipboard(const Output& o) {
  std::string bytes = str::num(int64_t(o.value.size()));
  log("    Saving " + bytes + " byte(s) to clipboard: \"" +
      std::string(shown(o.value, kClipboardLogValue)) + "\"");
  if (!platform::clipboard::set_text(o.value))
    log("    ERROR saving " + bytes + " byte(s) to clipboard");
  return run::kSuccess;
}

int save_file(const Output& o) {
  std::string path = ExpandInto(o.target, o.document, o.index, kFilePath + 1);
  std::string bytes = str::num(int64_t(o.value.size()));
  platform::fs::remove_file(path);
  bool written = o.value.empty() || platform::fs::write_file(path, o.value);
  if (!written) {
    log("    ERROR saving " + bytes + " byte(s) to file \"" + path + "\"");
    return run::kSuccess;
  }
  log("    Saving " + bytes + " byte(s) to file [" + path + "]: \"" +
      std::string(shown(o.value, kLogLine)) + "\"");
  return run::kSuccess;
}

// The value as a worksheet table (cells cut at tabs or commas, rows at line ends).
int save_workbook(const Output& o) {
  std::string path = ExpandInto(o.target, o.document, o.index, kFilePath + 1);
  std::string error;
  if (!sheet::write_table(path, o.value, {}, workbook_hooks(), &error))
    log("    ERROR saving " + str::num(int64_t(o.value.size())) + " byte(s) to workbook \"" + path + "\": " + error);
  return run::kSuccess;
}

// The value as a PDF document: Helvetica 14 point on a letter page with the usual margins.
int save_pdf(const Output& o) {
  std::string path = ExpandInto(o.target, o.document, o.index, kFilePath + 1);
  std::string error;
  if (!pdf::save_output(o.value, path, &error, pdf_producer()))
    log("    ERROR saving " + str::num(int64_t(o.value.size())) + " byte(s) to PDF document \"" + path + "\": " + error);
  return run::kSuccess;
}

// Each line (split at LF, CR and LF shown as blanks) to the output pane and the debugger.
int save_output_pane(const Output& o) {
  std::string text = shown_truncated(o.value, true);
  size_t at = 0;
  while (at < text.size()) {
    size_t lf = text.find('\n', at);
    size_t end = lf == std::string::npos ? text.size() : lf + 1;
    std::string line = text.substr(at, end - at);
    for (char& c : line)
      if (c == '\r' || c == '\n') c = ' ';
    add_output_pane_line(line);
    platform::debug::output(line);
    at = end;
  }
  return run::kSuccess;
}

// Called on the run thread: the box is task-modal and needs no window of ours.
int save_message(const Output& o) {
  std::string title = "[Step " + step_number(o) + "] Data Result  (Press Cancel to Stop)";
  int answer = platform::dialog::message_box(shown_truncated(o.value, false), title,
                                             platform::dialog::kNoIcon, platform::dialog::kOkCancel);
  if (answer != platform::dialog::kIdCancel) return run::kSuccess;
  run::request_stop();
  return run::kStop;
}

struct Destination {
  std::string_view word;
  bool needs_name;
  int (*save)(const Output&);
};
// Tested in this order as case-insensitive words in the destination; the first match wins.
constexpr Destination kDestinations[] = {
    {"Env", false, save_environment},  {"clip", false, save_clipboard},
    {"File", true, save_file},         {"Excel", false, save_workbook},
    {"PDF", false, save_pdf},          {"Adobe", false, save_pdf},
    {"Output", false, save_output_pane}, {"Message", false, save_message},
};

int dispatch(const Output& o) {
  char first = o.kind.front();
  if (first == 'M' || first == 'V')
    if (int n = register_number(o.target)) return save_register(o, n);
  if (first == 'V' || first == 'v') return save_variable(o);
  for (const Destination& d : kDestinations) {
    if (!str::icontains(o.kind, d.word) || (d.needs_name && o.target.empty())) continue;
    return d.save(o);
  }
  log("    WARNING: Invalid \"Save Output\" destination for [Step " + step_number(o) + "]");
  return run::kSuccess;
}

}  // namespace

std::string environment_name(std::string_view output_name) {
  std::string name;
  for (char c : output_name)
    if (c != '%') name.push_back(c);
  if (name.size() > kEnvironmentName) name.resize(kEnvironmentName);
  return name;
}

bool set_environment(std::string_view name, std::string_view value, std::string* error) {
  if (name.empty()) {
    if (error) *error = "No environment variable name provided";
    return false;
  }
  if (!platform::environment::set_variable(name, value, error)) return false;
  // A backslash in the name belongs to the value name, not to the key path.
  std::string value_name(name);
  str::replace_all(value_name, "\\", "\\\\");
  for (std::string_view key : {kMachineEnvironment, kUserEnvironment}) {
    std::string path = std::string(key) + value_name;
    if (value.empty())
      registry::remove(path);
    else
      registry::write_text(path, value);
  }
  platform::environment::announce_change();
  return true;
}

std::string shown_truncated(std::string_view value, bool line_end) {
  std::string_view whole = shown(value, SIZE_MAX);
  std::string text(whole.substr(0, std::min(whole.size(), kShownValue)));
  if (whole.size() <= kShownValue) return text;
  text += kTruncated;
  if (line_end) text += "\r\n";
  return text;
}

void add_output_pane_line(std::string_view line) {
  uintptr_t pane = shell::output_pane();
  if (pane) platform::debug::append_to_pane(pane, line.substr(0, std::min(line.size(), kPaneLine)));
}

int SaveStepOutput(int document, int step_index, std::string_view value) {
  const script::Step* s = script::step_at(document, step_index);
  if (!s || s->output.empty()) return run::kSuccess;
  // A failed retry must not overwrite what an earlier attempt stored.
  if (s->run_count > 1 && (value.empty() || value == "0")) return run::kSuccess;
  std::lock_guard<std::mutex> hold(output_lock());
  Output o{document, step_index, std::string(s->output), std::string(s->output_target), value};
  return dispatch(o);
}

}  // namespace vars
