// Loop-start steps, NEXT LOOP and Break out of Loop. A loop-start step runs at every pass: the
// first time it pushes a loop entry, then each time it tests for another pass by its kind and
// hands the pass's item to its output; a finished test ends the loop after its NEXT LOOP.
#include <algorithm>
#include <string>
#include <vector>

#include "store/registry.h"
#include "run/shell.h"
#include "base/str.h"
#include "run/blocks.h"
#include "actions/database/dataset.h"
#include "actions/flow/flow.h"
#include "actions/programs/processes.h"
#include "engine/step_call.h"
#include "run/flow_state.h"
#include "run/log.h"
#include "run/run.h"
#include "platform/fs.h"
#include "platform/window.h"
#include "script/documents.h"
#include "vars/condition.h"
#include "vars/expand.h"
#include "vars/formula.h"

namespace actions::flow {

namespace {

constexpr size_t kSeparatorWidth = 63;
constexpr size_t kFileSpecWidth = 258;
constexpr size_t kListBytes = 32u * 1024 * 1024;  // room for the list of a files or folders loop
constexpr size_t kDatasetColumns = 16;
constexpr int kCounterDigits = 7;
constexpr size_t kWindowTextWidth = 4095;

enum class Kind { kFor, kWhile, kText, kFileLine, kFiles, kFolders, kProcesses, kRegistry, kWindows, kDataset, kOther };

// The kind by the first word the action name contains, in this order.
Kind kind_of(std::string_view action) {
  static constexpr struct {
    std::string_view word;
    Kind kind;
  } kKinds[] = {
      {"FOR", Kind::kFor},           {"WHILE", Kind::kWhile},       {"TEXT", Kind::kText},
      {"FILE LINE", Kind::kFileLine}, {"FILE", Kind::kFiles},        {"FOLDER", Kind::kFolders},
      {"PROCESS", Kind::kProcesses}, {"REGISTRY", Kind::kRegistry}, {"WINDOW", Kind::kWindows},
      {"DATA", Kind::kDataset},
  };
  // The same loop step comes round at every pass: its kind is kept with a copy of its name.
  thread_local std::string last_action;
  thread_local Kind last_kind = Kind::kOther;
  if (!last_action.empty() && action == last_action) return last_kind;
  Kind kind = Kind::kOther;
  for (const auto& k : kKinds) {
    if (str::icontains(action, k.word)) {
      kind = k.kind;
      break;
    }
  }
  last_action.assign(action);
  last_kind = kind;
  return kind;
}

std::string counter_text(float value) { return vars::FormatNumber(value, kCounterDigits); }

void show_counter(const run::LoopEntry& e) { shell::set_status(2, "Loop: " + counter_text(e.current)); }

// ---------------------------------------------------------------- one pass of a loop

// What a loop-start step works with at one pass.
struct Pass {
  int document;
  int index;
  const script::Step& step;
  run::LoopEntry& entry;
  std::string text;  // the expanded text
  std::string item;  // the pass's item for the output
  std::string error; // why the loop's items cannot be had (the step fails)
  int n() const { return int(entry.current) - 1; }  // the item number from 0
  std::string expand(std::string_view field) const { return vars::ExpandText(field, document, index); }
};

bool for_pass(Pass& p) {
  run::LoopEntry& e = p.entry;
  if ((e.increment < 0 && e.limit > e.current) || (e.increment > 0 && e.limit < e.current)) {
    e.current -= e.increment;
    return false;
  }
  p.item = counter_text(e.current);
  run::log_line("    Loop " + p.item + " of " + counter_text(e.limit));
  return true;
}

bool while_pass(Pass& p) {
  bool holds = vars::EvaluateCondition(p.text);
  if (run::log_level() >= 2)
    run::log_line("    Expression: [" + p.text + "] = " + (holds ? "TRUE" : "FALSE"));
  p.item = counter_text(p.entry.current);
  return holds;
}

// Item n of the text between separators; an empty separator is a line break (CR LF or LF).
bool text_pass(Pass& p) {
  std::string separator = p.expand(p.step.value[0]);
  separator.resize(std::min(separator.size(), kSeparatorWidth));
  bool lines = separator.empty();
  if (lines) separator = "\n";
  if (p.text.empty() || p.n() < 0) return false;
  size_t begin = 0;
  for (int k = 0; k < p.n(); ++k) {
    size_t at = p.text.find(separator, begin);
    if (at == std::string::npos) return false;
    begin = at + separator.size();
  }
  size_t end = p.text.find(separator, begin);
  p.item = p.text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  if (lines && !p.item.empty() && p.item.back() == '\r') p.item.pop_back();
  return true;
}

bool is_absolute(std::string_view path) {
  return str::contains(path, ":\\") || str::contains(path, ":/") ||
         (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

bool file_line_pass(Pass& p) {
  if (!p.entry.file) p.entry.file = std::make_unique<run::LineFile>();
  return p.entry.file->line(resolve_script_file(p.document, p.text), long(p.entry.current), &p.item);
}

std::string item_at(const std::vector<std::string>& items, int n) {
  return n >= 0 && size_t(n) < items.size() ? items[size_t(n)] : std::string();
}

// ---------------------------------------------------------------- the file and folder lister

// Entries that do not fit the list's room are counted but not listed.
struct FileList {
  explicit FileList(size_t room) : room(room) {}
  size_t room;
  size_t used = 0;
  int count = 0;
  std::vector<std::string> items;

  void add(std::string item) {
    ++count;
    if (used + item.size() + 2 > room) return;
    used += item.size() + 2;
    items.push_back(std::move(item));
  }
};

bool less_nocase(const platform::fs::FolderEntry& a, const platform::fs::FolderEntry& b) {
  return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                      [](char x, char y) { return str::lower(x) < str::lower(y); });
}

// The entries of one folder, in name order whatever order the system gives.
std::vector<platform::fs::FolderEntry> sorted_entries(const std::string& folder, std::string_view pattern) {
  std::vector<platform::fs::FolderEntry> entries;
  platform::fs::find_entries(folder, pattern, &entries);
  std::sort(entries.begin(), entries.end(), less_nocase);
  return entries;
}

// Lists folder + name for each entry of the folder that matches the pattern (files, or
// folders); with recursion every subfolder is listed the same way after the folder itself.
void list_folder(const std::string& folder, std::string_view pattern, bool folders, bool recurse, FileList* list) {
  for (const auto& e : sorted_entries(folder, pattern))
    if (e.folder == folders) list->add(folder + e.name);
  if (!recurse) return;
  for (const auto& e : sorted_entries(folder, "*.*"))
    if (e.folder) list_folder(folder + e.name + platform::fs::separator(), pattern, folders, recurse, list);
}

void list_files(const std::string& mask, bool folders, bool recurse, FileList* list) {
  size_t cut = mask.find_last_of("\\/");
  std::string folder = cut == std::string::npos ? std::string() : mask.substr(0, cut + 1);
  std::string pattern = cut == std::string::npos ? mask : mask.substr(cut + 1);
  list_folder(folder, pattern, folders, recurse, list);
}

// The files or folders that a file specification matches, listed on the first pass.
void list_entries(Pass& p, bool folders) {
  std::string mask = p.text.substr(0, kFileSpecWidth);
  bool wild = mask.find_first_of("*?") != std::string::npos;
  if (!mask.empty() && (mask.back() == '\\' || mask.back() == '/') && !wild) mask += "*.*";
  if (!folders && mask.find_first_of("*?.") == std::string::npos)
    run::log_line("    WARNING!  The filespec does not appear to contain any wildcards");
  FileList list(kListBytes);
  list_files(mask, folders, str::icontains(p.step.options, "Recur"), &list);
  if (!folders)
    run::log_line("    " + str::num(list.count) + (list.count == 1 ? " file" : " total files") +
                     " match for file spec [" + mask + "]");
  p.entry.items = std::move(list.items);
}

bool list_pass(Pass& p, bool folders) {
  if (!p.entry.listed) list_entries(p, folders);
  p.entry.listed = true;
  p.item = item_at(p.entry.items, p.n());
  return !p.item.empty();
}

std::string process_output(std::string_view line, std::string_view options) {
  size_t bar = line.find('|');
  std::string name(line.substr(0, bar));
  std::string id(bar == std::string_view::npos ? std::string_view() : line.substr(bar + 1));
  if (str::icontains(options, "ID,")) return id + "," + name;
  if (str::icontains(options, "EXE,")) return name + "," + id;
  if (str::icontains(options, "ID")) return id;
  return name;
}

bool process_pass(Pass& p) {
  if (!p.entry.listed) {
    std::vector<programs::ProcessEntry> running;
    if (!programs::list_processes(&running, &p.error)) return false;
    for (const programs::ProcessEntry& e : running) p.entry.items.push_back(e.name + "|" + str::unum(e.id));
    p.entry.listed = true;
  }
  std::string line = item_at(p.entry.items, p.n());
  if (line.empty()) return false;
  p.item = process_output(line, p.step.options);
  return true;
}

bool registry_pass(Pass& p) {
  int kind = str::icontains(p.step.options, "Parent") ? 2 : 1;
  return p.n() >= 0 && registry::enumerate(p.text, kind, p.n(), &p.item) != 0;
}

uintptr_t handle_number(std::string_view text) {
  uintptr_t value = 0;
  size_t i = text.find_first_of("0123456789");
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + uintptr_t(text[i] - '0');
  return value;
}

// An application window: visible, with a dialog or sizing frame, and without parent.
bool is_application_window(platform::window::Handle w) {
  namespace win = platform::window;
  return win::is_visible(w) && (win::style(w) & (win::kStyleDialogFrame | win::kStyleThickFrame)) != 0 &&
         win::parent(w) == 0;
}

// The first pass starts at a given window or the top of the desktop; every pass after takes
// the next window in z-order. Without "Child" only application windows count.
bool window_pass(Pass& p) {
  namespace win = platform::window;
  std::string_view options = p.step.options;
  win::Handle w = 0;
  if (!p.entry.listed) {
    w = handle_number(p.expand(p.step.value[0]));
    if (!w) w = win::top_window();
    if (!w) w = win::foreground();
    if (w && str::icontains(options, "Controls")) w = win::first_child(w);
    p.entry.listed = true;
  } else if (p.entry.window) {
    w = win::next_in_z_order(p.entry.window);
  }
  if (!str::icontains(options, "Child"))
    while (w && !is_application_window(w)) w = win::next_in_z_order(w);
  p.entry.window = w;
  if (!w) return false;
  p.item = str::icontains(options, "handle") ? str::unum(w) : win::caption(w, kWindowTextWidth);
  return true;
}

bool dataset_pass(Pass& p) {
  if (!p.entry.listed) {
    std::vector<std::vector<std::string>> rows;
    database::copy_dataset(kDatasetColumns, &rows);
    for (const auto& row : rows) {
      std::string joined;
      for (size_t c = 0; c < row.size(); ++c) joined += (c ? ", " : "") + row[c];
      p.entry.items.push_back(std::move(joined));
    }
    p.entry.listed = true;
  }
  if (p.n() < 0 || size_t(p.n()) >= p.entry.items.size()) return false;
  p.item = p.entry.items[size_t(p.n())];
  return true;
}

// Whether another pass follows, and its item.
bool another_pass(Kind kind, Pass& p, bool* has_item) {
  *has_item = kind != Kind::kOther;
  switch (kind) {
    case Kind::kFor: return for_pass(p);
    case Kind::kWhile: return while_pass(p);
    case Kind::kText: return text_pass(p);
    case Kind::kFileLine: return file_line_pass(p);
    case Kind::kFiles: return list_pass(p, false);
    case Kind::kFolders: return list_pass(p, true);
    case Kind::kProcesses: return process_pass(p);
    case Kind::kRegistry: return registry_pass(p);
    case Kind::kWindows: return window_pass(p);
    case Kind::kDataset: return dataset_pass(p);
    case Kind::kOther: return true;
  }
  return true;
}

// A number at the start of a text ("3", " -0.5", "10 times"); 0 when there is none.
double leading_decimal(std::string_view text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string_view::npos) return 0;
  bool negative = text[i] == '-';
  if (negative || text[i] == '+') ++i;
  double value = 0, scale = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && scale == 0) {
      scale = 1;
    } else if (c >= '0' && c <= '9') {
      if (scale > 0) value += (c - '0') * (scale /= 10);
      else value = value * 10 + (c - '0');
    } else {
      break;
    }
  }
  return negative ? -value : value;
}

float number_or_one(const std::string& text) { return text.empty() ? 1.0f : float(leading_decimal(text)); }

// A loop that is not the innermost one starts afresh; the innermost (come back to by NEXT
// LOOP, or re-entered after a jump out of it) goes on.
run::LoopEntry& enter(int document, int index, const std::string& text, Kind kind) {
  run::LoopStack& stack = run::loops(document);
  if (!stack.empty() && stack.top().start == index + 1) return stack.top();
  const script::Step& s = *script::step_at(document, index);
  run::LoopEntry& e = stack.push(index + 1);
  e.limit = number_or_one(text);
  if (kind == Kind::kFor) {
    e.current = number_or_one(vars::ExpandText(s.value[0], document, index));
    e.increment = number_or_one(vars::ExpandText(s.value[1], document, index));
  }
  return e;
}

// Ends the loop of the entry (nullptr: a loop without one) and continues after its NEXT LOOP,
// or after step `from` when it has none.
int end_loop(int document, int from, int start, run::LoopEntry* entry) {
  int next_loop = run::find_next_loop(document, from);
  int next = next_loop >= 0 ? next_loop + 1 : from + 1;
  run::LoopEntry none;
  const run::LoopEntry& e = entry ? *entry : none;
  run::log_line("    END OF LOOP from [Step " + str::num(entry ? e.start : start + 1) + "], Final Value: " +
                   counter_text(e.current) + ", Total Loops: " + str::num(e.passes) + ", Continuing with [Step " +
                   str::num(next + 1) + "]...");
  show_counter(e);
  if (entry) run::loops(document).pop();
  run::set_next_step(next);
  return run::kSuccess;
}

}  // namespace

std::string resolve_script_file(int document, const std::string& name) {
  if (name.empty() || is_absolute(name)) return name;
  const std::string& script = script::document(document).path;
  size_t cut = script.find_last_of("\\/");
  if (cut == std::string::npos) return name;
  std::string candidate = script.substr(0, cut + 1) + name;
  return platform::fs::exists(candidate) ? candidate : name;
}

int run_loop_start(int document, int index) {
  const script::Step& s = *script::step_at(document, index);
  Kind kind = kind_of(s.action);
  std::string text = vars::ExpandText(s.text, document, index);
  run::LoopEntry& e = enter(document, index, text, kind);
  Pass pass{document, index, s, e, std::move(text), {}, {}};
  show_counter(e);
  bool has_item = false;
  if (!another_pass(kind, pass, &has_item)) {
    if (pass.error.empty()) return end_loop(document, index, index, &e);
    run::loops(document).pop();
    return engine::fail(pass.error);
  }
  if (has_item && vars::SaveStepOutput(document, index, pass.item) < 0) return run::kStop;
  return run::kSuccess;
}

int run_next_loop(int document, int index) {
  int start = run::find_loop_start(document, index);
  if (start < 0) start = 0;
  if (run::LoopEntry* e = run::loops(document).unwind_to(start + 1)) {
    e->current += e->increment == 0 ? 1.0f : e->increment;
    ++e->passes;
  }
  if (run::log_level() > 0) run::log_line("    Jumping to START LOOP at [Step " + str::num(start + 1) + "]...");
  run::set_next_step(start);
  return run::kSuccess;
}

// Leaves the innermost loop around the step, closing the IF blocks opened inside it.
int run_break(int document, int index) {
  int next_loop = run::find_next_loop(document, index);
  if (next_loop >= 0) run::leave_if_blocks(document, index, next_loop);
  int start = run::find_loop_start(document, index);
  run::LoopEntry* e = start >= 0 ? run::loops(document).unwind_to(start + 1) : nullptr;
  return end_loop(document, index, start, e);
}

}  // namespace actions::flow
