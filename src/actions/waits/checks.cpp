/*
 * Runs one poll of each polled wait: check sends the step to the poll function for its Kind, which
 * reads the system through platform calls and answers kNotYet, kMet or kQuiet. Whatever must last
 * from one poll to the next is kept in the caller's Scratch: the file baseline, the folder flags,
 * the TypedText and IdleWatch trackers, a date wait's chosen next interval and the screen match.
 * The parts that need no system (kind_of, the intervals, crc32, the trackers, the date target and
 * log lines) are used by these polls. Scratch's starting values matter, since file_size -1 means
 * the file has not been read yet.
 */
#include "actions/waits/checks.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "actions/keyboard/keytokens.h"
#include "actions/windows/window_match.h"
#include "base/duration.h"
#include "base/str.h"
#include "engine/timeout.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/window.h"
#include "run/log.h"
#include "run/run.h"
#include "run/shell.h"

namespace actions::waits {

namespace {

constexpr uint32_t kTypedFirstMs = 250, kFirstMs = 1000;
constexpr uint32_t kTypedMs = 10, kWindowMs = 1000, kDateMs = 60000, kOtherMs = 3000;
// Added to the time remaining, so the next date poll comes just after the target and not just
// before it.
constexpr int64_t kDateSlackMs = 500;
// MomentToTicks counts 10,000 ticks per millisecond, so ms_until divides the tick difference by
// this.
constexpr int64_t kTicksPerMs = 10000;
// Added to the idle time the step asks for before IdleWatch is asked.
constexpr uint32_t kIdleGraceMs = 1000;
constexpr size_t kTitleWidth = 31;
constexpr int kLastKey = 254;
constexpr int kShift = 16, kCapsLock = 20, kNumLock = 144, kScrollLock = 145;

using Call = engine::StepCall;

// ---- files and folders

bool has_wildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// A file (not a folder) of that name, or matching it when it holds wildcards.
bool file_exists(const std::string& name) {
  if (name.empty()) return false;
  if (!has_wildcards(name)) return platform::fs::exists(name) && !platform::fs::is_directory(name);
  // The name is split at its last slash or backslash: "C:\logs\*.txt" searches folder "C:\logs\"
  // for "*.txt", and a bare "*.txt" searches folder "" with the whole name as the pattern.
  size_t cut = name.find_last_of("\\/");
  std::string folder = cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
  std::string pattern = cut == std::string::npos ? name : name.substr(cut + 1);
  std::vector<platform::fs::FolderEntry> entries;
  platform::fs::find_entries(folder, pattern, &entries);
  // Only entries that are not folders count as a match.
  return std::any_of(entries.begin(), entries.end(), [](const auto& e) { return !e.folder; });
}

Outcome exists_test(const Call& call, bool exists) {
  bool wanted = !call.has("Not Exist");
  return exists == wanted ? Outcome::kMet : Outcome::kNotYet;
}

// The first readable poll records the file's size and CRC as a baseline. Any later poll whose size
// or CRC differs from it ends the wait, so a change that keeps the same length is still caught
// through the CRC.
Outcome file_poll(const Call& call, Scratch* s) {
  std::string name = call.text();
  if (call.has("Exist")) return exists_test(call, file_exists(name));
  // A file that cannot be read now (missing, or held by its writer) decides nothing; the
  // wait goes on.
  std::string data;
  if (!platform::fs::read_file(name, &data)) return Outcome::kNotYet;
  uint32_t crc = crc32(data);
  if (s->file_size < 0) {
    s->file_size = int64_t(data.size());
    s->file_crc = crc;
    return Outcome::kNotYet;
  }
  return int64_t(data.size()) != s->file_size || crc != s->file_crc ? Outcome::kMet : Outcome::kNotYet;
}

// If the folder is missing at any poll, its later appearance ends the wait. If it exists, the
// first such poll starts the watcher once and returns kQuiet, so polling stops and the watcher
// ends the wait.
Outcome folder_poll(const Call& call, Scratch* s, const StartWatcher& start_watcher) {
  std::string name = call.text();
  bool exists = !name.empty() && platform::fs::is_directory(name);
  if (call.has("Exist")) return exists_test(call, exists);
  if (!exists) {
    s->folder_missing = true;
    return Outcome::kNotYet;
  }
  // It was missing earlier and exists now, so its creation counts as the change.
  if (s->folder_missing) return Outcome::kMet;
  if (!s->watching) {
    s->watching = true;
    start_watcher();
  }
  return Outcome::kQuiet;
}

// ---- keys and the desktop

Outcome typed_poll(Scratch* s) {
  auto down = [](int vk) { return platform::keys::key_down(vk); };
  // Shift and Caps Lock are read once per poll, so every key of this poll maps to a character with
  // the same shift state.
  bool shift = platform::keys::key_down(kShift), caps = platform::keys::key_toggled(kCapsLock);
  auto to_char = [shift, caps](int vk) { return keyboard::key_to_char(vk, shift, caps); };
  return s->typed.poll(down, to_char) ? Outcome::kMet : Outcome::kNotYet;
}

bool any_key_pressed() {
  bool any = false;
  // Every key is read, so that each one's "pressed since" mark is taken.
  for (int vk = 1; vk <= 255; ++vk) any = platform::keys::async_key_state(vk) || any;
  return any;
}

Outcome idle_poll(const Call& call, Scratch* s) {
  DesktopState now;
  platform::input::Point at;
  if (platform::input::cursor_position(&at)) {
    now.cursor_x = at.x;
    now.cursor_y = at.y;
  }
  now.title = platform::window::caption(platform::window::foreground(), kTitleWidth);
  now.key_down = any_key_pressed();
  double seconds = engine::seconds_value(call.text());
  // The seconds are clamped to 0..4e9 ms so the uint32_t cast cannot overflow, then the grace is
  // added: 5 seconds gives 5000 + 1000 = 6000 ms, and IdleWatch needs more than that since the
  // last change.
  uint32_t needed = uint32_t(std::clamp(seconds * 1000.0, 0.0, 4.0e9)) + kIdleGraceMs;
  return s->idle.poll(now, platform::clock::tick_count(), needed) ? Outcome::kMet : Outcome::kNotYet;
}

// ---- date and time

std::string shown_target(const Call& call) {
  std::string date = call.value(1), time = call.text();
  return date.empty() ? time : str::cat({date, " ", time});
}

Outcome date_poll(const Call& call, Scratch* s) {
  platform::clock::LocalTime t = platform::clock::local_time();
  vars::Moment now = vars::MomentOf(t);
  // Milliseconds are zeroed so the target is compared in whole seconds.
  now.millisecond = 0;
  vars::Moment target;
  // Texts that give no valid moment keep the wait polling, and no log line is written.
  if (!wait_target(call.value(1), call.text(), now, &target)) return Outcome::kNotYet;
  int64_t remaining = ms_until(now, target);
  if (remaining <= 0) {
    run::log_line(reached_line(shown_target(call), now, target));
    return Outcome::kMet;
  }
  run::log_line(remaining_line(shown_target(call), remaining));
  // Example: 20,000 ms remaining gives 20,500 ms to the next poll; 90,000 ms gives the usual
  // 60,000.
  s->next_poll_ms = date_poll_ms(remaining);
  return Outcome::kNotYet;
}

// ---- the clipboard, the screen, windows, the screen saver

Outcome clipboard_poll(const Call& call) {
  std::string held;
  platform::clipboard::get_text(&held);
  // An empty clipboard can only satisfy "Empty". With text present, "Any" is met at once;
  // otherwise an empty wanted text never matches, "Partial" is a case-insensitive contains, and
  // "Exact" is byte-equal.
  if (held.empty()) return call.has("Empty") ? Outcome::kMet : Outcome::kNotYet;
  if (call.has("Any")) return Outcome::kMet;
  std::string wanted = call.text();
  if (wanted.empty()) return Outcome::kNotYet;
  if (call.has("Partial") && str::icontains(held, wanted)) return Outcome::kMet;
  if (call.has("Exact") && held == wanted) return Outcome::kMet;
  return Outcome::kNotYet;
}

Outcome screen_poll(const Call& call, Scratch* s) {
  return screen::search_screen_for_step(call, &s->match) == screen::Search::kFound ? Outcome::kMet
                                                                                  : Outcome::kNotYet;
}

Outcome window_poll(const Call& call) {
  uint32_t flags = windows::build_match_flags(call.step.options) & ~windows::kMatchFirst;
  uintptr_t found = windows::find_window(flags, call.text(), shell::main_window(), 0);
  std::string state = call.value(1);
  // A state containing "Close" is met when no matching window is found.
  if (str::icontains(state, "Close")) return found ? Outcome::kNotYet : Outcome::kMet;
  if (!found) return Outcome::kNotYet;
  // The first window found becomes the run's current window only when none is set yet.
  if (!run::current_window()) run::set_current_window(found);
  // A state containing "Activ" also needs the window to be the top or the foreground window; any
  // other state is met as soon as the window exists.
  if (str::icontains(state, "Activ"))
    return found == platform::window::top_window() || found == platform::window::foreground() ? Outcome::kMet
                                                                                               : Outcome::kNotYet;
  return Outcome::kMet;
}

}  // namespace

// The table is searched in order for a word contained anywhere in the action, ignoring case, and
// the first hit wins: a name containing both "FILE" and "FOLDER" gives kFile.
Kind kind_of(std::string_view action) {
  struct Word {
    std::string_view word;
    Kind kind;
  };
  static constexpr Word kWords[] = {
      {"FILE", Kind::kFile},      {"FOLDER", Kind::kFolder},       {"TYPE", Kind::kTyped},
      {"IDLE", Kind::kIdle},      {"DATE", Kind::kDateTime},       {"TIME", Kind::kDateTime},
      {"CLIPBOARD", Kind::kClipboard}, {"PIXEL", Kind::kScreen},   {"IMAGE", Kind::kScreen},
      {"WINDOW", Kind::kWindow},  {"SAVER", Kind::kSaver},
  };
  for (const Word& w : kWords)
    if (str::icontains(action, w.word)) return w.kind;
  return Kind::kOther;
}

uint32_t first_poll_ms(Kind kind) { return kind == Kind::kTyped ? kTypedFirstMs : kFirstMs; }

uint32_t next_poll_ms(Kind kind) {
  switch (kind) {
    case Kind::kTyped: return kTypedMs;
    case Kind::kWindow: return kWindowMs;
    case Kind::kDateTime: return kDateMs;
    default: return kOtherMs;
  }
}

uint32_t crc32(std::string_view bytes) {
  // The table is built once, at the first call, through a function-local static initializer.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // The register starts at all ones and is complemented at the end; the empty input therefore
  // gives ~0xFFFFFFFF = 0.
  uint32_t crc = 0xFFFFFFFFu;
  for (char b : bytes) crc = table[(crc ^ uint8_t(b)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

bool counts_for_typing(int vk) {
  switch (vk) {
    case 1: case 2: case 4:          // mouse buttons
    case 16: case 17: case 18:       // Shift, Ctrl, Alt
    case kCapsLock: case 27:         // Caps Lock, Esc
    case kNumLock: case kScrollLock:
    case 160: case 161:              // left and right Shift
      return false;
    default:
      // Any other value from 0 to 254 counts; 255 and negative values do not.
      return vk >= 0 && vk <= kLastKey;
  }
}

void TypedText::start(std::string_view wanted, bool num_lock, bool caps_lock, bool scroll_lock) {
  wanted = str::cut(wanted, kWidth);
  // The text is stored reversed so it lines up with typed_, which keeps the newest character
  // first.
  wanted_.assign(wanted.rbegin(), wanted.rend());
  typed_.clear();
  std::fill(std::begin(down_), std::end(down_), false);
  down_[kNumLock] = num_lock;
  down_[kCapsLock] = caps_lock;
  down_[kScrollLock] = scroll_lock;
}

// Keys are scanned in order, and the poll stops at the first key whose state changed. A release
// ends the poll with false. A press puts its character at the front. Example: wanted "ab" is
// stored as "ba"; pressing a, then b in a later poll, leaves typed_ "ba...", whose first two bytes
// match.
bool TypedText::poll(const std::function<bool(int)>& key_down, const std::function<int(int)>& to_char) {
  for (int vk = 0; vk <= kLastKey; ++vk) {
    if (!counts_for_typing(vk)) continue;
    bool down = key_down(vk);
    if (down == down_[vk]) continue;
    down_[vk] = down;
    if (!down) return false;
    typed_.insert(typed_.begin(), char(to_char(vk)));
    // Only the newest 31 characters are kept.
    if (typed_.size() > kWidth) typed_.resize(kWidth);
    return !wanted_.empty() && typed_[0] == wanted_[0] && typed_.compare(0, wanted_.size(), wanted_) == 0;
  }
  return false;
}

// The first poll, a key held down, a cursor move or a title change each restart the idle time at
// this tick and return false.
bool IdleWatch::poll(const DesktopState& now, uint32_t tick, uint32_t needed_ms) {
  bool changed = !seen_ || now.key_down || now.cursor_x != last_.cursor_x || now.cursor_y != last_.cursor_y ||
                 now.title != last_.title;
  if (changed) {
    seen_ = true;
    last_ = now;
    since_ = tick;
    return false;
  }
  // The unsigned subtraction stays correct when the tick count wraps past 2^32; the idle time must
  // exceed needed_ms, not just reach it.
  return tick - since_ > needed_ms;
}

bool wait_target(std::string_view date_text, std::string_view time_text, const vars::Moment& now,
                 vars::Moment* target) {
  vars::Moment day = now;
  // A blank date keeps today's date, and an unparsable date fails the whole target. The time is
  // then parsed relative to that day.
  if (!str::trim(date_text).empty() && !vars::ParseDateText(date_text, false, "", now, &day)) return false;
  return vars::ParseDateText(time_text, true, "", day, target);
}

int64_t ms_until(const vars::Moment& now, const vars::Moment& target) {
  vars::Moment whole = now;
  whole.millisecond = 0;
  return (vars::MomentToTicks(target) - vars::MomentToTicks(whole)) / kTicksPerMs;
}

std::string reached_line(std::string_view shown, const vars::Moment& n, const vars::Moment& t) {
  char times[128];
  // Each field is printed with at least two digits, so a year like 2024 keeps all its digits.
  std::snprintf(times, sizeof times, "%02d-%02d-%02d %02d:%02d:%02d --> %02d-%02d-%02d %02d:%02d:%02d", n.year,
                n.month, n.day, n.hour, n.minute, n.second, t.year, t.month, t.day, t.hour, t.minute, t.second);
  return str::cat({"    \"", shown, "\" Done!  Final Comparison: ", times});
}

std::string remaining_line(std::string_view shown, int64_t remaining_ms) {
  return str::cat({"    \"", shown, "\" Duration Remaining: ", duration::ticks_to_text(remaining_ms)});
}

uint32_t date_poll_ms(int64_t remaining_ms) {
  // A target already passed gives max(remaining, 0) + 500, which is 500 ms.
  if (remaining_ms < int64_t(kDateMs)) return uint32_t(std::max<int64_t>(remaining_ms, 0) + kDateSlackMs);
  return kDateMs;
}

// Only the folder poll ever returns kQuiet; kOther never ends the wait by polling.
Outcome check(Kind kind, const Call& call, Scratch* s, const StartWatcher& start_watcher) {
  switch (kind) {
    case Kind::kFile: return file_poll(call, s);
    case Kind::kFolder: return folder_poll(call, s, start_watcher);
    case Kind::kTyped: return typed_poll(s);
    case Kind::kIdle: return idle_poll(call, s);
    case Kind::kDateTime: return date_poll(call, s);
    case Kind::kClipboard: return clipboard_poll(call);
    case Kind::kScreen: return screen_poll(call, s);
    case Kind::kWindow: return window_poll(call);
    case Kind::kSaver: return platform::watch::screen_saver_running() ? Outcome::kMet : Outcome::kNotYet;
    case Kind::kOther: return Outcome::kNotYet;
  }
  return Outcome::kNotYet;
}

}  // namespace actions::waits
