// The menu actions (family 5): "Select Menu Item" through the window's menu bar or, when that
// cannot be read, its keyboard interface; "Select System Menu"; "Show Popup Menu" at the cursor.
#include "actions/windows/menus.h"
#include "actions/windows/windows.h"

#include <algorithm>

#include "actions/windows/window_match.h"
#include "base/str.h"

#include "run/run.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "script/documents.h"
#include "vars/expand.h"

namespace actions::windows {

namespace pw = platform::window;

namespace {

// menu_path keeps at most this many characters of the step's text before it rewrites the
// separators.
constexpr size_t kPathWidth = 259;
constexpr int kMenuDepth = 16;
// joined_path joins only the first eight levels, so deeper items are matched by their own text
// alone.
constexpr int kPathLevels = 8;
constexpr uint32_t kNoWindowPause = 250;
constexpr uint32_t kPopupSettle = 333;
constexpr int kShiftKey = 16, kAltKey = 18, kSpaceKey = 32;

std::string without_ampersands(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '&') out += c;
  return out;
}

// An item's text as the search compares it: cut at a tab and at "...".
std::string_view item_text(std::string_view text) {
  // For example, "Save As...\tCtrl+S" becomes "Save As".
  text = text.substr(0, text.find('\t'));
  return text.substr(0, text.find("..."));
}

// The text is tried as shown and with its '&' marks removed, so "&File" matches a wanted "File".
bool begins_with(std::string_view text, std::string_view wanted, std::string_view wanted_plain) {
  return str::istarts_with(text, wanted) || str::istarts_with(without_ampersands(text), wanted_plain);
}

struct MenuSearch {
  std::string_view wanted;
  std::string wanted_plain;
  // The texts of the items from the bar down to the current one, joined with ';' so that a wanted
  // "File;Save" can match.
  std::vector<std::string_view> path;
};

std::string joined_path(const std::vector<std::string_view>& levels) {
  std::string path;
  for (size_t i = 0; i < levels.size() && i < size_t(kPathLevels); ++i) {
    if (i) path += ';';
    path += levels[i];
  }
  return path;
}

// Depth-first, stopping at the first match. Only items without a submenu can match, either by
// their own text or by the path that leads to them; submenus deeper than kMenuDepth are skipped.
// Each pushed level is popped before returning, so s.path stays balanced even on an early return.
bool search(const std::vector<pw::MenuItem>& items, int depth, MenuSearch& s, uint32_t* id) {
  for (const pw::MenuItem& item : items) {
    if (item.separator) continue;
    std::string_view text = item_text(item.text);
    s.path.push_back(text);
    bool found = false;
    if (item.submenu) {
      found = depth + 1 < kMenuDepth && search(item.items, depth + 1, s, id);
    } else if (begins_with(text, s.wanted, s.wanted_plain) ||
               begins_with(joined_path(s.path), s.wanted, s.wanted_plain)) {
      *id = item.id;
      found = true;
    }
    s.path.pop_back();
    if (found) return true;
  }
  return false;
}

}  // namespace

std::string menu_path(std::string_view text) {
  // ", " is replaced before "," so that its space goes too, e.g. "File, Save As" becomes
  // "File;Save As". Text after a tab is dropped; when there is no tab, find gives npos and min
  // keeps the whole string.
  std::string path(str::cut(text, kPathWidth));
  for (std::string_view from : {", ", ",", "; ", " ;"}) str::replace_all(path, from, ";");
  path.resize(std::min(path.size(), path.find('\t')));
  return path;
}

bool find_menu_command(const std::vector<pw::MenuItem>& bar, std::string_view wanted, uint32_t* id) {
  MenuSearch s{wanted, without_ampersands(wanted), {}};
  return search(bar, 0, s, id);
}

std::vector<int> menu_keys(std::string_view path) {
  std::vector<int> keys;
  size_t at = 0;
  while (at < path.size()) {
    while (at < path.size() && (path[at] == ' ' || path[at] == ';')) ++at;
    if (at >= path.size()) break;
    size_t end = std::min(path.find(';', at), path.size());
    std::string_view level = path.substr(at, end - at);
    size_t amp = level.find('&');
    // A level's key is the character after its '&', or its first character when it has no '&' or
    // the '&' is last, e.g. "&File;Save &As" gives 'F', 'A'.
    char c = (amp != std::string_view::npos && amp + 1 < level.size()) ? level[amp + 1] : level[0];
    keys.push_back(static_cast<unsigned char>(str::upper(c)));
    at = end;
  }
  return keys;
}

// The first word in table order that the text contains wins, e.g. "&Restore" gives the restore
// command. 0 means no word was found.
uint32_t system_menu_command(std::string_view text) {
  struct Word {
    std::string_view word;
    uint32_t command;
  };
  static constexpr Word kWords[] = {{"max", pw::kSysMaximize}, {"min", pw::kSysMinimize},
                                    {"restore", pw::kSysRestore}, {"move", pw::kSysMove},
                                    {"close", pw::kSysClose},     {"size", pw::kSysSize}};
  std::string plain = without_ampersands(text);
  for (const Word& w : kWords)
    if (str::icontains(plain, w.word)) return w.command;
  return 0;
}

namespace {

std::vector<std::string_view> popup_lines(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  std::vector<std::string_view> lines;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

}  // namespace

std::vector<pw::PopupItem> popup_items(std::string_view text) {
  std::vector<pw::PopupItem> items;
  std::vector<std::string_view> lines = popup_lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    // Separators keep their place in the list, so each item's id is kFirstPopupId plus its line's
    // index and popup_line can map the id back.
    if (line.empty() || line[0] == '-' || line[0] == '_') {
      items.push_back({});
      continue;
    }
    items.push_back({std::string(str::trim_blanks(line)), kFirstPopupId + uint32_t(i)});
  }
  return items;
}

std::string popup_line(std::string_view text, uint32_t id) {
  std::vector<std::string_view> lines = popup_lines(text);
  // An id outside the lines gives an empty string. The line is returned untrimmed, while the menu
  // shows it trimmed.
  if (id < kFirstPopupId || id - kFirstPopupId >= lines.size()) return {};
  return std::string(lines[id - kFirstPopupId]);
}

namespace {

using engine::fail;

// Menu steps work on the current window; without one the foreground window becomes it.
uintptr_t menu_window() {
  // Without a valid current window, the foreground window is read after a short pause and becomes
  // the current window for later steps.
  uintptr_t w = run::current_window();
  if (pw::is_window(w)) return w;
  platform::clock::sleep_ms(kNoWindowPause);
  w = pw::foreground();
  run::set_current_window(w);
  return w;
}

// The keyboard's way through a menu: Alt with the first level's key, then one key a level.
bool press_menu_keys(uintptr_t w, std::string_view path) {
  // Returns false only when the path yields no key at all.
  std::vector<int> keys = menu_keys(path);
  if (keys.empty()) return false;
  activate_window(w, false);
  hold_key(kAltKey);
  tap_key(keys[0]);
  let_go_key(kAltKey);
  for (size_t i = 1; i < keys.size(); ++i) tap_key(keys[i]);
  return true;
}

int select_menu_item(uintptr_t w, std::string_view text) {
  std::string path = menu_path(text);
  std::vector<pw::MenuItem> bar;
  uint32_t id = 0;
  // A command that is found but cannot be posted fails at once. Only a menu that cannot be read or
  // searched falls back to the keys.
  if (pw::read_menu_bar(w, kMenuDepth, &bar) && find_menu_command(bar, path, &id)) {
    if (pw::post_command(w, id)) return run::kSuccess;
    return fail(str::cat({"Unable to send the command of menu '", text, "' to window ", handle_text(w)}));
  }
  run::set_step_error(str::cat({"Unable to find menu \"", text, "\", trying keyboard method..."}));
  if (press_menu_keys(w, path)) return run::kSuccess;
  return fail(str::cat({"Unable to find menu '", text, "'"}));
}

// The key of a character: letters and digits by the keyboard layout (with Shift when it asks
// for it), any other character as its own code.
void press_character(char c) {
  bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  if (!alphanumeric) {
    tap_key(static_cast<unsigned char>(c));
    return;
  }
  // Shift is held when the result has bit 0x100 set, and the low byte is the key; -1 means the
  // layout has no key for it, so the character's code is pressed.
  int16_t scan = pw::key_for_char(c);
  bool shift = scan != -1 && (scan & 0x100);
  if (shift) hold_key(kShiftKey);
  tap_key(scan == -1 ? static_cast<unsigned char>(c) : scan & 0xFF);
  if (shift) let_go_key(kShiftKey);
}

int select_system_menu(uintptr_t w, std::string_view text) {
  // A known word is used only when the window has a system menu. Otherwise the character after '&'
  // is pressed once Alt+Space has opened that menu.
  uint32_t command = pw::has_system_menu(w) ? system_menu_command(text) : 0;
  if (command) {
    pw::system_command(w, command, 0);
    return run::kSuccess;
  }
  size_t amp = text.find('&');
  if (amp == std::string_view::npos || amp + 1 >= text.size())
    return fail(str::cat({"Unable to find system menu '", text, "'"}));
  activate_window(w, false);
  hold_key(kAltKey);
  tap_key(kSpaceKey);
  let_go_key(kAltKey);
  press_character(text[amp + 1]);
  return run::kSuccess;
}

int show_popup_menu(const engine::StepCall& call, std::string_view text) {
  // An id of 0 means nothing was chosen. The saved value is the text of the chosen line.
  uint32_t id = pw::choose_from_popup(popup_items(text), kPopupSettle);
  if (!id) return fail("No item was chosen from the popup menu");
  return call.save(popup_line(text, id));
}

}  // namespace


int handle_menus(const engine::StepCall& call) {
  if (!platform::window::available()) return fail("Menu actions are not available on this platform");
  std::string text = call.text();
  // This runs before the name checks, so a popup step can also make the foreground window current.
  // "Popup" is checked before "System", and every other name selects a menu item.
  uintptr_t w = menu_window();
  if (call.named("Popup")) return show_popup_menu(call, text);
  if (call.named("System")) return select_system_menu(w, text);
  return select_menu_item(w, text);
}

}  // namespace actions::windows
