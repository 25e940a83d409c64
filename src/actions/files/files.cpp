// Files and folders: reading, writing and examining files, copying, moving and deleting files
// and folders, searching, counting, splitting and resizing, the current directory, file
// associations, shortcuts and network drives. "Create Adobe PDF" belongs to this family too;
// its writer is in actions/pdf.
#include "actions/files/files.h"

#include "actions/files/common.h"
#include "actions/pdf/pdf.h"
#include "base/str.h"
#include "files/files.h"
#include "platform/fs.h"
#include "run/run.h"
#include "run/shell.h"
#include "script/documents.h"

namespace actions::files {

namespace {

using engine::StepCall;

// How a row tests the action name: it equals the word, contains it, contains "File" and one of
// the other words, or contains any of the other words.
enum class Test { kEquals, kContains, kFileAndAny, kAny };
struct Row {
  Test test;
  std::string_view word;
  std::string_view any[4];
  engine::Handler handler;
};

// Tested in this order; the first row that holds picks the action.
constexpr Row kActions[] = {
    {Test::kEquals, "Read File", {}, read_file},
    {Test::kContains, "Read File Line", {}, read_file_line},
    {Test::kContains, "Write", {}, write_file},
    {Test::kContains, "Info", {}, get_file_info},
    {Test::kContains, "Count Files/Folders", {}, count_files_folders},
    {Test::kContains, "Count File Lines", {}, count_file_lines},
    {Test::kFileAndAny, "File", {"Copy", "Move", "Rename", "Delete"}, copy_move_delete_file},
    {Test::kAny, "", {"Divide", "Split"}, split_file},
    {Test::kContains, "Change File Size", {}, change_file_size},
    {Test::kFileAndAny, "Compare", {"File"}, compare_files},
    {Test::kAny, "", {"Search in File", "Find in File"}, search_in_file},
    {Test::kContains, "Find File", {}, find_file},
    {Test::kContains, "Set File Association", {}, set_file_association},
    {Test::kContains, "Set Current", {}, set_current_directory},
    {Test::kContains, "Create Folder", {}, create_folder},
    {Test::kAny, "", {"Copy Folder", "Move/Rename Folder"}, copy_move_folder},
    {Test::kContains, "Delete Folder", {}, delete_folder},
    {Test::kContains, "Shortcut", {}, create_shortcut},
    {Test::kContains, "Map Drive Prompt", {}, map_drive_prompt},
    {Test::kContains, "Map Drive", {}, map_drive},
    {Test::kContains, "PDF", {}, pdf::handle},
};

bool named_any(const StepCall& call, const std::string_view (&words)[4]) {
  for (std::string_view w : words)
    if (!w.empty() && call.named(w)) return true;
  return false;
}

bool holds(const Row& row, const StepCall& call) {
  switch (row.test) {
    case Test::kEquals: return str::iequals(call.step.action, row.word);
    case Test::kContains: return call.named(row.word);
    case Test::kFileAndAny: return call.named(row.word) && named_any(call, row.any);
    case Test::kAny: return named_any(call, row.any);
  }
  return false;
}

}  // namespace

int handle(const StepCall& call) {
  for (const Row& row : kActions)
    if (holds(row, call)) return row.handler(call);
  return run::kFailure;  // not an action of this family: no text, as always
}

// ---------------------------------------------------------------- the common preparation

Number read_number(std::string_view text, bool allow_wide) {
  std::string digits;
  for (char c : text)
    if (!str::is_space(c) && c != ',') digits.push_back(c);
  Number n;
  if (allow_wide && digits.size() > 9 && digits.find_first_not_of("0123456789") == std::string::npos) {
    uint64_t v = 0;
    for (char c : digits) v = v > (UINT64_MAX - 9) / 10 ? UINT64_MAX : v * 10 + uint64_t(c - '0');
    n.value = v > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(v);
    n.wide = true;
    return n;
  }
  n.value = str::leading_number(digits);
  return n;
}

std::string script_path(const StepCall& call) { return script::document(call.slot).path; }

bool ready_path(const StepCall& call, std::string_view text, std::string* path, bool resolve) {
  *path = ::files::clean_path(text);
  if (resolve && !path->empty()) {
    std::string found;
    ::files::find_file(*path, script_path(call), &found);
    *path = ::files::clean_path(found);
  }
  if (path->size() <= ::files::kMaxPath) return true;
  call.fail(str::cat({"The path is too long (", str::unum(path->size()), " characters, at most ",
                      str::unum(::files::kMaxPath), "): '", str::cut(*path, 80), "...'"}));
  return false;
}

bool prepare(const StepCall& call, Prepared* p, bool allow_wide) {
  if (!ready_path(call, call.value(1), &p->file, true)) return false;
  p->number_text = call.value(2);
  p->number = read_number(p->number_text, allow_wide);
  return true;
}

int fail_system(const StepCall& call, std::string_view lead) {
  std::string reason = platform::fs::last_error_text();
  return call.fail(lead.empty() ? reason : str::cat({lead, reason}));
}

int fail_missing(const StepCall& call, std::string_view file) {
  return call.fail(str::cat({"'", file, "' does not exist or is 0 bytes"}));
}

bool stop_wanted() {
  if (run::stop_key_pressed()) run::request_stop();
  return run::stop_requested();
}

void show_status(const std::string& text) { shell::set_status(1, text); }

}  // namespace actions::files
