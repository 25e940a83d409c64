// Recorded keyboard and mouse input: the recording text a step carries, and the player that
// walks its events for either playback method. OS-independent: the player reaches the
// desktop through an InputSink and is driven by the caller (a timer, or the system's
// journal-playback hook), so tests drive it by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/playback.h"

namespace actions::playback {

// Message codes of the events that are played.
inline constexpr uint32_t kKeyDown = 256;
inline constexpr uint32_t kKeyUp = 257;
inline constexpr uint32_t kMouseMove = 512;
inline constexpr uint32_t kLeftDown = 513;
inline constexpr uint32_t kLeftUp = 514;
inline constexpr uint32_t kRightDown = 516;
inline constexpr uint32_t kRightUp = 517;
inline constexpr uint32_t kWheel = 522;

// The key that stops a playback (Pause).
inline constexpr int kStopKey = 19;

// One event, in the layout of the system's journal record: message, first parameter (key:
// virtual key in the low byte; mouse: x), second parameter (mouse: y), time in ms, window.
using PlaybackEvent = platform::playback::JournalEvent;

// Each event takes this many bytes of the event buffer.
inline constexpr size_t kEventBytes = 20;
// The events a recording text of this length has room for: (length / 25) x 40 + 4096 bytes.
size_t event_capacity(size_t text_length);

// The events of a recording text. Each record starts at a "[" and holds four runs of decimal
// digits up to the next "[": message code, second parameter, first parameter, time stamp
// (anything but a digit separates them; a run too long for 32 bits reads as 4294967295). A
// record with fewer than four numbers is skipped; a message code of 0 ends the events, and
// so does a full buffer.
std::vector<PlaybackEvent> parse_recording(std::string_view text);

// What playing events does to the desktop.
class InputSink {
 public:
  virtual ~InputSink() = default;
  virtual void key(int virtual_key, bool up, bool extended) = 0;
  // To the screen point (x, y): an absolute move, then the cursor put there.
  virtual void move(int32_t x, int32_t y) = 0;
  virtual void button(bool left, bool up) = 0;
  virtual void wheel(int32_t delta) = 0;
  virtual void sleep(uint32_t ms) = 0;
};

// The playback state: the events, the current one, the delay before the next, the left-button
// presses played, and the keys and buttons that the playback holds down.
class Player {
 public:
  void load(std::vector<PlaybackEvent> events);
  void clear();
  bool has_events() const { return !events_.empty(); }
  // Past the last event, or at one with message code 0.
  bool at_end() const;
  uint32_t left_presses() const { return left_presses_; }
  bool left_held() const { return left_held_; }

  // The injected-input method: plays the current event and moves on. True when another event
  // follows, with *delay_ms the time from this event to it.
  bool play_next(InputSink& sink, uint32_t* delay_ms);

  // The journal method. get_next fills the system's record with the current event (window:
  // foreground, time: tick) and returns what the hook returns; a pending delay is slept
  // first (before Windows 6.0 ten milliseconds less, and the system is asked to call again).
  // The extra wheel turn and lock-key press that the record alone does not give are sent
  // once per event, however often the system asks for it.
  intptr_t get_next(PlaybackEvent* record, uintptr_t foreground, uint32_t tick, bool before_vista,
                    InputSink& sink);
  // The system took the current event: true when another follows.
  bool skip();

  // Lets go of every key and button that the played events left down.
  void release_held(InputSink& sink);

 private:
  void note_key(int virtual_key, bool up);
  void note_button(bool left, bool up);
  uint32_t delay_to_next() const;

  std::vector<PlaybackEvent> events_;
  size_t index_ = 0;
  uint32_t pending_ms_ = 0;
  uint32_t left_presses_ = 0;
  bool left_held_ = false;
  size_t extras_sent_ = SIZE_MAX;  // the event whose extra input went out
  std::vector<int> keys_held_;
  bool buttons_held_[2] = {false, false};  // left, right
};

}  // namespace actions::playback
