// What the polled waits test at each poll, and the pieces of it that need no system: the kind
// of wait an action name gives, the poll intervals, the typed-text and idle trackers, the
// date and time a wait runs to, and the checksum that tells a changed file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "actions/screen/screen.h"
#include "engine/step_call.h"
#include "platform/watch.h"
#include "vars/dates.h"

namespace actions::waits {

// The polled waits, by the first word of the action name that applies: "FILE", "FOLDER",
// "TYPE", "IDLE", "DATE" or "TIME", "CLIPBOARD", "PIXEL" or "IMAGE", "WINDOW", "SAVER".
enum class Kind { kFile, kFolder, kTyped, kIdle, kDateTime, kClipboard, kScreen, kWindow, kSaver, kOther };
Kind kind_of(std::string_view action);

// The first poll comes 250 ms after the wait starts for typed text, 1 s for the others. A poll
// that is not satisfied is followed by the next after 10 ms (typed text), 1 s (windows),
// 60 s (date and time, or sooner, see DateWait) or 3 s (the others).
uint32_t first_poll_ms(Kind kind);
uint32_t next_poll_ms(Kind kind);

// The CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, initial value and final
// complement all ones); 0 for no bytes.
uint32_t crc32(std::string_view bytes);

// ---- typed text

// The keys a typed-text wait reads; the others (mouse buttons, Shift, Ctrl, Alt, the lock
// keys, Esc and the left and right Shift keys) are skipped.
bool counts_for_typing(int virtual_key);

// The characters typed so far against the text waited for. Each poll takes one key whose
// down-state changed since the last poll (the first in key order); a key that went down adds
// its character at the front of the typed characters (newest first, 31 kept). The wait is
// over when the newest characters are the whole text, byte for byte.
class TypedText {
 public:
  static constexpr size_t kWidth = 31;
  // The text (cut at 31 characters); every key counted as up, and the three lock keys as
  // down when their lock is on.
  void start(std::string_view wanted, bool num_lock, bool caps_lock, bool scroll_lock);
  // One poll. key_down(vk) tells a key's state now; to_char(vk) the character a key that
  // went down types (0 for none). True when the text has just been typed.
  bool poll(const std::function<bool(int)>& key_down, const std::function<int(int)>& to_char);
  const std::string& typed() const { return typed_; }  // newest first

 private:
  std::string wanted_;  // reversed: the last character first
  std::string typed_;
  bool down_[256] = {};
};

// ---- idle

// The desktop as an idle wait sees it at one poll.
struct DesktopState {
  int32_t cursor_x = 0, cursor_y = 0;
  std::string title;  // the foreground window's title, 31 characters
  bool key_down = false;
};

// Idle since the last change of the cursor, the foreground window's title or a key press.
class IdleWatch {
 public:
  // True when nothing changed (and no key was down) for more than needed_ms.
  bool poll(const DesktopState& now, uint32_t tick, uint32_t needed_ms);

 private:
  bool seen_ = false;
  DesktopState last_;
  uint32_t since_ = 0;
};

// ---- date and time

// The moment a date-and-time wait runs to: the date of date_text (today when empty) at the
// time of time_text (midnight when empty). False when the texts give no valid moment.
bool wait_target(std::string_view date_text, std::string_view time_text, const vars::Moment& now,
                 vars::Moment* target);
// Milliseconds from now to the target (milliseconds of now ignored); 0 or less: reached.
int64_t ms_until(const vars::Moment& now, const vars::Moment& target);
// The log lines of one poll: "Done!" with the final comparison, or the time remaining.
std::string reached_line(std::string_view shown, const vars::Moment& now, const vars::Moment& target);
std::string remaining_line(std::string_view shown, int64_t remaining_ms);
// The next poll: 60 s, or the time remaining + 500 ms when that is less than 60 s.
uint32_t date_poll_ms(int64_t remaining_ms);

// ---- one poll of a wait

// What a wait keeps between its polls (cleared when it starts).
struct Scratch {
  int64_t file_size = -1;  // -1 until the first poll of a file-change wait read the file
  uint32_t file_crc = 0;
  bool folder_missing = false;
  bool watching = false;
  TypedText typed;
  IdleWatch idle;
  uint32_t next_poll_ms = 0;  // a poll may choose the next interval (0: the kind's own)
  screen::ScreenMatch match;
};

enum class Outcome {
  kNotYet,  // poll again
  kMet,     // the wait is over, satisfied
  kQuiet,   // no more polls: something else ends the wait (the folder watcher, the time-out)
};

// The folder watcher a folder-change wait starts at its first poll; done(changed) ends the
// wait (changed: satisfied; the watch failed: the time-out's ending).
using StartWatcher = std::function<void()>;

// One poll of the wait of this kind for the step.
Outcome check(Kind kind, const engine::StepCall& call, Scratch* scratch, const StartWatcher& start_watcher);

}  // namespace actions::waits
