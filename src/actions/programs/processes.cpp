// Process queries: a text that is all digits names a process id, any other text a program
// whose file name (with its extension) is compared with each process's executable name.
#include "actions/programs/processes.h"

#include <algorithm>
#include <charconv>

#include "base/str.h"

namespace actions::programs {

namespace {

namespace proc = platform::process;

// The parsed query. by_id picks whether matches compare the id or the name; an invalid target
// matches nothing, so each operation then sees zero matches.
struct Target {
  bool by_id = false;
  uint32_t id = 0;
  bool valid = false;  // an id that fits in 32 bits, or a non-empty name
  std::string name;
};

// Blanks are trimmed, then every leading and trailing quote character is stripped, then blanks are
// trimmed again: ` "notepad.exe" ` gives notepad.exe.
Target target_of(std::string_view query) {
  query = str::trim(query);
  while (!query.empty() && (query.front() == '"' || query.front() == '\'')) query.remove_prefix(1);
  while (!query.empty() && (query.back() == '"' || query.back() == '\'')) query.remove_suffix(1);
  query = str::trim(query);
  Target t;
  if (query.empty()) return t;
  if (query.find_first_not_of("0123456789") == std::string_view::npos) {
    t.by_id = true;
    const auto [end, ec] = std::from_chars(query.data(), query.data() + query.size(), t.id);
    // All digits but larger than 4294967295 makes from_chars fail, which leaves the target invalid
    // instead of wrapping to another id.
    t.valid = ec == std::errc() && end == query.data() + query.size();
    return t;
  }
  // Only the file-name part of a path is compared, so C:\Tools\app.exe matches a process named
  // APP.EXE.
  t.name = std::string(str::name_of(query));
  t.valid = !t.name.empty();
  return t;
}

bool matches(const Target& t, const proc::ProcessEntry& e) {
  if (!t.valid) return false;
  return t.by_id ? e.id == t.id : str::iequals(e.name, t.name);
}

std::string quoted_query(std::string_view query) { return str::cat({"'", query, "'"}); }

// Ends the first process that may be ended among the matches.
void kill_first(const Target& t, std::string_view query, std::vector<proc::ProcessEntry> found, QueryAnswer* a) {
  // Refusals are recorded while filtering. A later refusal overwrites an earlier one, and a
  // successful kill clears it.
  const uint32_t self = proc::current_process_id();
  std::erase_if(found, [&](const proc::ProcessEntry& e) {
    if (proc::is_system_process(e.id)) {
      a->refusal = str::cat({"Process ", quoted_query(query), " belongs to the system and is not ended"});
      return true;
    }
    if (t.by_id && e.id == self) {
      a->refusal = str::cat({"Process ", quoted_query(query),
                             " is this program itself; name its program file to end it"});
      return true;
    }
    return false;
  });
  if (found.empty()) return;
  // Moves this program's own process behind every other match, keeping their listing order, so by
  // name it is ended only when no other process of that name passed the filter.
  std::stable_partition(found.begin(), found.end(), [&](const proc::ProcessEntry& e) { return e.id != self; });
  std::string why;
  if (proc::kill_process(found.front().id, &why)) {
    a->result = 1;
    a->refusal.clear();
    return;
  }
  a->refusal = str::cat({"Unable to end process ", quoted_query(query), ": ", why});
}

}  // namespace

QueryAnswer process_query(std::string_view query, Operation operation, proc::ListMethod method, bool want_window) {
  QueryAnswer a;
  std::vector<proc::ProcessEntry> all;
  if (!proc::list_processes(method, &all, &a.error)) return a;
  const Target t = target_of(query);
  std::vector<proc::ProcessEntry> found;
  for (const proc::ProcessEntry& e : all)
    if (matches(t, e)) found.push_back(e);
  // Counts the matches before any kill filtering, so this can be positive while kKill ends
  // nothing.
  a.matched = found.size();

  switch (operation) {
    case Operation::kCount:
      a.result = int32_t(found.size());
      break;
    case Operation::kKill:
      kill_first(t, query, std::move(found), &a);
      break;
    case Operation::kFind:
      if (found.empty()) break;
      a.result = int32_t(found.front().id);
      // By id, or without want_window, the first match's id is the answer. Otherwise the first
      // match with a window wins, and when none has one the first id stays with window 0.
      if (!want_window || t.by_id) break;
      for (const proc::ProcessEntry& e : found) {
        if (const uintptr_t window = proc::first_window(e.id)) {
          a.result = int32_t(e.id);
          a.window = window;
          break;
        }
      }
      break;
  }
  return a;
}

bool list_processes(std::vector<ProcessEntry>* out, std::string* error) {
  out->clear();
  std::vector<proc::ProcessEntry> all;
  // Always uses the snapshot listing; ids are copied and names moved out of the platform entries.
  if (!proc::list_processes(proc::ListMethod::kSnapshot, &all, error)) return false;
  for (proc::ProcessEntry& e : all) out->push_back({std::move(e.name), e.id});
  return true;
}

bool process_running(std::string_view query, bool* running, std::string* error) {
  // running is cleared first, so it reads false when the listing fails.
  const QueryAnswer a = process_query(query, Operation::kFind, proc::ListMethod::kSnapshot);
  *running = false;
  if (!a.error.empty()) {
    *error = a.error;
    return false;
  }
  *running = a.matched > 0;
  return true;
}

}  // namespace actions::programs
