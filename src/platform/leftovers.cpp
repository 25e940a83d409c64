// The list of what this program would leave behind if it were killed, and the sweep of the
// lists of programs that were. OS-independent; the file and process calls are in
// posix/leftovers.cpp and win32/leftovers.cpp.
#include "platform/leftovers.h"

#include <array>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "platform/input.h"
#include "platform/leftovers_system.h"
#include "platform/process.h"

namespace platform::leftovers {

namespace {

constexpr std::string_view kPrefix = "zelko-";
constexpr std::string_view kSuffix = ".left";
constexpr std::string_view kHeader = "zelko leftovers 1\n";

struct State {
  std::mutex lock;
  std::map<std::string, int> temporaries;  // path -> times noted
  std::array<uint16_t, 256> keys{};        // 0 not held, else 1 + the extended flag
  uint32_t buttons = 0;
  uint64_t counter = 0;
  std::string written;  // the list as last written; empty: no file yet
  bool finished = false;
};

State& state() {
  static State s;
  return s;
}

std::string list_path(uint32_t id) {
  return platform::fs::temp_folder() + std::string(kPrefix) + std::to_string(id) + std::string(kSuffix);
}

std::string compose(const State& s) {
  std::string text(kHeader);
  for (const auto& [path, count] : s.temporaries) text += "T " + path + "\n";
  for (int vk = 1; vk < 256; ++vk)
    if (s.keys[size_t(vk)]) text += "K " + std::to_string(vk) + " " + std::to_string(s.keys[size_t(vk)] - 1) + "\n";
  if (s.buttons) text += "B " + std::to_string(s.buttons) + "\n";
  return text;
}

// Under the lock.
void finish_locked(State& s) {
  if (s.finished) return;
  s.finished = true;
  if (!s.written.empty()) system_drop_list(list_path(platform::process::current_process_id()));
}

// At the process's exit: a thread that still holds the lock (a program ended from elsewhere
// in the middle of a step) leaves the list to the next start rather than keep the exit waiting.
void finish_at_exit() {
  State& s = state();
  if (!s.lock.try_lock()) return;
  finish_locked(s);
  s.lock.unlock();
}

// Rewrites the list when it changed. Under the lock. The list is a help for the next start,
// never a reason for a step to fail: with no memory to write it, it stays as it was (and is
// written at the next change), and what is noted in memory stays consistent.
void publish_or_throw(State& s);
void publish(State& s) {
  try {
    publish_or_throw(s);
  } catch (const std::bad_alloc&) {
  }
}
void publish_or_throw(State& s) {
  if (s.finished) return;
  std::string text = compose(s);
  if (text == s.written) return;
  // Nothing held and no list yet: there is nothing a kill could leave.
  if (s.written.empty() && text == kHeader) return;
  const bool first = s.written.empty();
  if (!system_put_list(list_path(platform::process::current_process_id()), text)) return;
  s.written = std::move(text);
  // Any process that ends normally removes its list, whether or not it calls finish().
  if (first) std::atexit(finish_at_exit);
}

uint32_t number(std::string_view text) {
  uint32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    n = n * 10 + uint32_t(c - '0');
  }
  return n;
}

// The file part of a path.
std::string_view file_name(std::string_view path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

bool starts_with_folded(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (size_t i = 0; i < start.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
    if (c != start[i]) return false;
  }
  return true;
}

// Whether a path is named as the program with this id names its temporaries: beside a file
// "<name>.~zk<id>-<n>", a PDF's "<name>~", an embedded file's "_ZK<hex>.TMP_<name>" and the
// system's copy "zkc<hex>.tmp" on Windows. A list names nothing else, but a list is a file
// anyone could change, and a file is removed on its word.
bool named_as_temporary(std::string_view path, uint32_t id) {
  std::string_view name = file_name(path);
  if (name.empty()) return false;
  if (name.find(".~zk" + std::to_string(id) + "-") != std::string_view::npos) return true;
  if (name.back() == '~') return true;
  if (starts_with_folded(name, "_zk") && name.find(".TMP_") != std::string_view::npos) return true;
  return starts_with_folded(name, "zkc") && name.size() > 4 && starts_with_folded(name.substr(name.size() - 4), ".tmp");
}

// Takes up one ended program's list.
void take_up(const std::string& path, uint32_t id, Swept* swept) {
  std::string text;
  if (!system_owned_by_user(path) || !system_read(path, &text)) return;
  const platform::input::Button buttons[] = {platform::input::Button::kLeft, platform::input::Button::kRight,
                                             platform::input::Button::kMiddle};
  for (const Entry& entry : read_list(text)) {
    if (entry.kind == 'T') {
      if (named_as_temporary(entry.path, id) && system_remove(entry.path)) ++swept->temporaries;
    } else if (entry.kind == 'K') {
      if (platform::input::send_key(entry.virtual_key, true, entry.extended)) ++swept->keys;
    } else if (entry.kind == 'B') {
      for (int b = 0; b < 3; ++b)
        if ((entry.buttons & (1u << b)) && platform::input::press_button(buttons[b], true)) ++swept->buttons;
    }
  }
  if (system_remove(path)) ++swept->lists;
}

}  // namespace

std::vector<Entry> read_list(std::string_view text) {
  std::vector<Entry> entries;
  if (text.substr(0, kHeader.size()) != kHeader) return entries;
  size_t at = kHeader.size();
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) break;  // a line cut short by a kill
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.size() < 3 || line[1] != ' ') continue;
    std::string_view rest = line.substr(2);
    Entry entry;
    entry.kind = line[0];
    if (entry.kind == 'T') {
      entry.path = std::string(rest);
    } else if (entry.kind == 'K') {
      uint32_t vk = number(rest);
      size_t blank = rest.find(' ');
      if (vk == 0 || vk > 255) continue;
      entry.virtual_key = int(vk);
      entry.extended = blank != std::string_view::npos && number(rest.substr(blank + 1)) != 0;
    } else if (entry.kind == 'B') {
      entry.buttons = number(rest) & 7;
      if (!entry.buttons) continue;
    } else {
      continue;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string temporary_beside(const std::string& path) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  std::string name = path + ".~zk" + std::to_string(platform::process::current_process_id()) + "-" +
                     std::to_string(++s.counter);
  ++s.temporaries[name];
  publish(s);
  return name;
}

void note_temporary(const std::string& path) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  ++s.temporaries[path];
  publish(s);
}

void forget_temporary(const std::string& path) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.temporaries.find(path);
  if (it == s.temporaries.end()) return;
  if (--it->second == 0) s.temporaries.erase(it);
  publish(s);
}

void set_key_held(int virtual_key, bool extended, bool held) {
  if (virtual_key <= 0 || virtual_key > 255) return;
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  s.keys[size_t(virtual_key)] = held ? uint16_t(1 + (extended ? 1 : 0)) : 0;
  publish(s);
}

void set_buttons_held(uint32_t buttons) {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  s.buttons = buttons & 7;
  publish(s);
}

Swept sweep() {
  Swept swept;
  const uint32_t self = platform::process::current_process_id();
  std::vector<platform::fs::FolderEntry> entries;
  const std::string folder = platform::fs::temp_folder();
  if (!platform::fs::find_entries(folder, std::string(kPrefix) + "*" + std::string(kSuffix), &entries)) return swept;
  for (const platform::fs::FolderEntry& entry : entries) {
    if (entry.folder) continue;
    std::string_view name = entry.name;
    if (name.size() <= kPrefix.size() + kSuffix.size()) continue;
    std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    if (digits.find_first_not_of("0123456789") != std::string_view::npos || digits.size() > 10) continue;
    uint32_t id = number(digits);
    if (id == 0 || id == self || system_process_running(id)) continue;
    take_up(folder + entry.name, id, &swept);
  }
  return swept;
}

void finish() {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  finish_locked(s);
}

}  // namespace platform::leftovers
