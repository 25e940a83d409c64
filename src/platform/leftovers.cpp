// The list of what this program would leave behind if it were killed, and the sweep of the
// lists of programs that were. OS-independent; the file and process calls are in
// posix/leftovers.cpp and win32/leftovers.cpp.
#include "platform/leftovers.h"

#include <array>
#include <map>
#include <mutex>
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

// Rewrites the list when it changed. Under the lock.
void publish(State& s) {
  if (s.finished) return;
  std::string text = compose(s);
  if (text == s.written) return;
  // Nothing held and no list yet: there is nothing a kill could leave.
  if (s.written.empty() && text == kHeader) return;
  if (system_put_list(list_path(platform::process::current_process_id()), text)) s.written = std::move(text);
}

uint32_t number(std::string_view text) {
  uint32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    n = n * 10 + uint32_t(c - '0');
  }
  return n;
}

// Takes up one ended program's list: only whole lines count (a program killed while writing
// its list leaves a beginning of it).
void take_up(const std::string& path, Swept* swept) {
  std::string text;
  if (!system_read(path, &text)) return;
  if (text.compare(0, kHeader.size(), kHeader) == 0) {
    size_t at = kHeader.size();
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) break;
      std::string_view line(text.data() + at, end - at);
      at = end + 1;
      if (line.size() < 3 || line[1] != ' ') continue;
      std::string_view rest = line.substr(2);
      if (line[0] == 'T') {
        if (system_remove(std::string(rest))) ++swept->temporaries;
      } else if (line[0] == 'K') {
        uint32_t vk = number(rest);
        size_t blank = rest.find(' ');
        bool extended = blank != std::string_view::npos && number(rest.substr(blank + 1)) != 0;
        if (vk > 0 && vk < 256 && platform::input::send_key(int(vk), true, extended)) ++swept->keys;
      } else if (line[0] == 'B') {
        uint32_t bits = number(rest);
        const platform::input::Button buttons[] = {platform::input::Button::kLeft, platform::input::Button::kRight,
                                                   platform::input::Button::kMiddle};
        for (int b = 0; b < 3; ++b)
          if ((bits & (1u << b)) && platform::input::press_button(buttons[b], true)) ++swept->buttons;
      }
    }
  }
  if (system_remove(path)) ++swept->lists;
}

}  // namespace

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
    take_up(folder + entry.name, &swept);
  }
  return swept;
}

void finish() {
  State& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.finished) return;
  s.finished = true;
  if (!s.written.empty()) system_drop_list(list_path(platform::process::current_process_id()));
}

}  // namespace platform::leftovers
