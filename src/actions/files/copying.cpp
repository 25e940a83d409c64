// Copy File, Move/Rename File and Delete File (single names, ";" lists, wildcards, whole
// trees), Count Files/Folders and Find File.
#include <vector>

#include "actions/files/common.h"
#include "base/str.h"
#include "files/content.h"
#include "files/files.h"
#include "files/listing.h"
#include "files/paths.h"
#include "platform/fs.h"
#include "run/log.h"
#include "run/run.h"

namespace actions::files {

namespace fs = platform::fs;
using engine::StepCall;

namespace {

constexpr size_t kWildcardList = size_t(32) << 20;
constexpr size_t kFindList = size_t(64) << 20;

enum class Work { kCopy, kMove, kDelete };

struct Item {
  std::string source, destination;
};

std::string trimmed(std::string_view text) { return std::string(str::trim(text)); }

// The folder a list of files was taken from, with its separator.
std::string source_folder(const std::string& source) {
  if (!::files::has_wildcards(source) && fs::is_directory(source)) return ::files::join(source, "");
  return std::string(::files::folder_part(source));
}

// List mode: every matching file, its destination under the destination folder at the same
// place below it as the file is below the source folder.
std::vector<Item> listed_items(const std::string& source, std::string destination, bool recursive) {
  // Names are listed with a zero byte after each: no file name holds one (";" may).
  std::string list;
  ::files::list_entries(source, ::files::EntryKind::kFiles, recursive, '\0', kWildcardList, &list);
  if (!::files::ends_with_separator(destination)) destination.push_back(fs::separator());
  const std::string folder = source_folder(source);
  std::vector<Item> items;
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find('\0', at);
    std::string path = list.substr(at, end - at);
    at = end + 1;
    std::string below = path.substr(std::min(folder.size(), path.size()));
    items.push_back({path, destination + below});
  }
  return items;
}

// Single mode: the names of a ";" list; into an existing folder each keeps its name.
std::vector<Item> named_items(const std::string& source, const std::string& destination) {
  std::vector<Item> items;
  const bool into_folder = !destination.empty() && fs::is_directory(destination);
  for (size_t at = 0; at <= source.size();) {
    size_t end = std::min(source.find(';', at), source.size());
    std::string name = trimmed(std::string_view(source).substr(at, end - at));
    if (name.empty()) break;  // an empty item ends the list
    std::string to = into_folder ? ::files::join(destination, ::files::name_part(name)) : trimmed(destination);
    items.push_back({name, to});
    at = end + 1;
  }
  return items;
}

bool copy_one(const StepCall& call, Item item) {
  std::string source = item.source;
  // The step's embedded file, when it carries one, is what gets copied.
  std::string before = source;
  if (!::files::embedded_file(call.slot, call.index, &source, ::files::Embedded::kExtract, 0)) {
    call.fail(::files::embedded_error());
    return false;
  }
  std::string_view folder = ::files::folder_part(item.destination);
  if (!folder.empty() && !fs::is_directory(std::string(folder))) fs::create_folders(std::string(folder));
  std::string why;
  bool ok = fs::copy_file(source, item.destination, &why);
  if (source != before) ::files::embedded_file(call.slot, call.index, &source, ::files::Embedded::kCleanUp, 0);
  if (!ok) call.fail(str::cat({"Unable to copy '", item.source, "' to '", item.destination, "': ", why}));
  return ok;
}

bool move_one(const StepCall& call, Item item) {
  if (!::files::folder_part(item.source).empty() && ::files::folder_part(item.destination).empty())
    item.destination = std::string(::files::folder_part(item.source)) + item.destination;  // a rename in place
  if (fs::move(item.source, item.destination)) return true;
  // Another volume, or the destination exists: copy, and give up the source only once the
  // copy is known to hold the same bytes.
  std::string why;
  if (!fs::copy_file(item.source, item.destination, &why)) {
    call.fail(str::cat({"Unable to move '", item.source, "' to '", item.destination, "': ", why}));
    return false;
  }
  if (::files::compare_files(item.source, item.destination) != 1) {
    call.fail(str::cat({"The copy of '", item.source, "' at '", item.destination,
                        "' does not match it; the source was kept"}));
    return false;
  }
  if (fs::remove_file(item.source)) return true;
  fail_system(call, str::cat({"Copied '", item.source, "' to '", item.destination, "' but could not delete it: "}));
  return false;
}

bool delete_one(const std::string& name) {
  bool deleted = ::files::delete_files(name) > 0;
  if (run::log_level() >= 1) run::log_line(str::cat({deleted ? "    Deleted:     \"" : "    Not Deleted: \"", name, "\""}));
  return deleted;
}

}  // namespace

int copy_move_delete_file(const StepCall& call) {
  Prepared p;
  if (!prepare(call, &p)) return run::kFailure;
  const Work work = call.named("Copy") ? Work::kCopy : call.named("Move") || call.named("Rename") ? Work::kMove
                                                                                                  : Work::kDelete;
  std::string destination;
  if (work != Work::kDelete) {
    if (!ready_path(call, call.text(), &destination, false)) return run::kFailure;
    if (destination.empty()) return call.fail("No destination given");
  }
  const bool recursive = call.has("Recur");
  const bool list_mode = recursive || ::files::has_wildcards(p.file);
  std::vector<Item> items = list_mode ? listed_items(p.file, destination, recursive) : named_items(p.file, destination);
  if (items.empty()) return call.fail(str::cat({"No file matches '", p.file, "'"}));
  const bool several = str::contains(p.file, ";");
  bool last = false, tried_whole = false;
  for (const Item& item : items) {
    if (work == Work::kCopy) {
      last = copy_one(call, item);
      continue;
    }
    if (work == Work::kMove) {
      last = move_one(call, item);
      continue;
    }
    last = delete_one(item.source);
    // A name that holds ";" itself is tried whole, once.
    if (!last && several && !tried_whole) {
      tried_whole = true;
      if (delete_one(p.file)) return run::kSuccess;
    }
  }
  if (work == Work::kDelete && !last && !several)
    return call.fail(str::cat({"Unable to delete '", items.back().source, "'"}));
  // A file of a ";" list that could not be deleted does not fail the step.
  return last || (work == Work::kDelete && several) ? run::kSuccess : run::kFailure;
}

int count_files_folders(const StepCall& call) {
  std::string path;
  if (!ready_path(call, call.text(), &path, false)) return run::kFailure;
  ::files::Counts counts = ::files::count_entries(path, call.has("Recursive"));
  return call.save(str::unum(call.has("Folder") ? counts.folders : counts.files));
}

int find_file(const StepCall& call) {
  // The pattern is not looked for through the search order: a pattern that happens to match
  // in the current folder would become a path there.
  std::string pattern, folder;
  if (!ready_path(call, call.value(1), &pattern, false) || !ready_path(call, call.value(2), &folder, false))
    return run::kFailure;
  if (folder.empty()) folder = std::string(1, fs::separator());
  std::string whole = ::files::join(folder, pattern);
  if (whole.size() > ::files::kMaxPath) return call.fail(str::cat({"The path is too long: '", str::cut(whole, 80), "...'"}));
  std::string list;
  uint64_t count = ::files::list_entries(whole, ::files::EntryKind::kFiles, true, '\n', kFindList, &list);
  if (call.has("All")) return call.save(list);
  if (call.has("Count")) return call.save(str::unum(count));
  return call.save(list.substr(0, list.find('\n')));
}

}  // namespace actions::files
