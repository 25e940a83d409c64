// Recording texts and the player that both playback methods share.
#include "actions/playback/recording.h"

#include <algorithm>

#include "actions/keyboard/keytokens.h"

namespace actions::playback {

namespace {

constexpr size_t kTextPerBlock = 25;    // characters of recording text ...
constexpr size_t kBytesPerBlock = 40;   // ... that get this many bytes of events
constexpr size_t kBufferBase = 4096;    // bytes every buffer has
constexpr int kLeftShift = 160;         // recorded beside Shift itself; not played again
constexpr int32_t kWheelNotch = 120;

// Reads up to four runs of digits from text into n; returns how many it found.
int digit_runs(std::string_view text, uint32_t n[4]) {
  int found = 0;
  size_t i = 0;
  while (found < 4 && i < text.size()) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    // Each digit clamps the value at UINT32_MAX, so a long run does not wrap. A minus sign counts
    // as a separator, so "-5" reads as 5.
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      value = std::min<uint64_t>(value * 10 + uint64_t(text[i] - '0'), UINT32_MAX);
    n[found++] = uint32_t(value);
  }
  return found;
}

// Keys whose state the system keeps (Caps Lock, Num Lock, Scroll Lock) and the Windows and
// menu keys: a journal record does not press them for real.
bool needs_real_press(int virtual_key) {
  return virtual_key == 20 || virtual_key == 144 || virtual_key == 145 || (virtual_key >= 91 && virtual_key <= 93);
}

}  // namespace

// Works out the event room in bytes, then divides by kEventBytes and rounds down: for 100
// characters, (100 / 25) × 40 + 4096 = 4256 bytes, so 4256 / 20 gives 212 events.
size_t event_capacity(size_t text_length) {
  return ((text_length / kTextPerBlock) * kBytesPerBlock + kBufferBase) / kEventBytes;
}

std::vector<PlaybackEvent> parse_recording(std::string_view text) {
  std::vector<PlaybackEvent> events;
  const size_t capacity = event_capacity(text.size());
  // The count of "[" is the most records the text can hold, so a short text does not reserve the
  // whole capacity.
  events.reserve(std::min<size_t>(capacity, size_t(std::count(text.begin(), text.end(), '['))));
  size_t at = text.find('[');
  while (at != std::string_view::npos && events.size() < capacity) {
    const size_t next = text.find('[', at + 1);
    // The record ends at the next "[" (or at the end of the text), so one record's digits never
    // spill into the next record's numbers.
    const std::string_view record =
        text.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
    at = next;
    uint32_t n[4];
    // A short record is skipped. The loop has already moved on, because at was set before this
    // check.
    if (digit_runs(record, n) < 4) continue;
    if (n[0] == 0) break;
    // The text gives the second parameter before the first. So n[2] becomes param_l and n[1]
    // becomes param_h. The window field is left 0.
    events.push_back({n[0], n[2], n[1], n[3], 0});
  }
  return events;
}

void Player::load(std::vector<PlaybackEvent> events) {
  // Resets the index, the pending delay, the press count and the held state, so that nothing from
  // an earlier recording carries over.
  clear();
  events_ = std::move(events);
}

void Player::clear() {
  events_.clear();
  events_.shrink_to_fit();
  index_ = 0;
  pending_ms_ = 0;
  left_presses_ = 0;
  left_held_ = false;
  // SIZE_MAX matches no index, so the first event's extra input still goes out.
  extras_sent_ = SIZE_MAX;
  keys_held_.clear();
  buttons_held_[0] = buttons_held_[1] = false;
}

bool Player::at_end() const { return index_ >= events_.size() || events_[index_].message == 0; }

// Time stamps are tick counts: the difference is taken as a tick count would wrap.
uint32_t Player::delay_to_next() const {
  if (index_ + 1 >= events_.size()) return 0;
  // Tick counts that wrap still give a small gap: 4294967290 followed by 6 gives 12. A later event
  // with an earlier stamp gives a negative gap, which becomes 0.
  const int32_t gap = int32_t(events_[index_ + 1].time - events_[index_].time);
  return gap > 0 ? uint32_t(gap) : 0;
}

void Player::note_key(int virtual_key, bool up) {
  auto found = std::find(keys_held_.begin(), keys_held_.end(), virtual_key);
  if (up && found != keys_held_.end()) keys_held_.erase(found);
  if (!up && found == keys_held_.end()) keys_held_.push_back(virtual_key);
}

void Player::note_button(bool left, bool up) {
  buttons_held_[left ? 0 : 1] = !up;
  if (left) {
    left_held_ = !up;
    // The count covers every left press played, not just held ones. The timer and journal paths
    // pause after a playback when it is above zero.
    if (!up) ++left_presses_;
  }
}

bool Player::play_next(InputSink& sink, uint32_t* delay_ms) {
  *delay_ms = 0;
  if (at_end()) return false;
  const PlaybackEvent& e = events_[index_];
  switch (e.message) {
    case kKeyDown:
    case kKeyUp: {
      const int key = int(e.param_l & 0xFF);
      const bool up = e.message == kKeyUp;
      // This key is neither sent nor recorded as held, so release_held never lets it go.
      if (key == kLeftShift) break;
      sink.key(key, up, keyboard::extended_key(key));
      note_key(key, up);
      break;
    }
    case kMouseMove: sink.move(int32_t(e.param_l), int32_t(e.param_h)); break;
    case kLeftDown:
    case kLeftUp:
    case kRightDown:
    case kRightUp: {
      const bool left = e.message == kLeftDown || e.message == kLeftUp;
      const bool up = e.message == kLeftUp || e.message == kRightUp;
      sink.button(left, up);
      note_button(left, up);
      break;
    }
    default: break;  // other messages are not played this way
  }
  *delay_ms = delay_to_next();
  ++index_;
  return !at_end();
}

intptr_t Player::get_next(PlaybackEvent* record, uintptr_t foreground, uint32_t tick, bool before_vista,
                          InputSink& sink) {
  if (at_end()) return 0;
  // Pending delays under 10 ms are not slept. Before Vista, a 50 ms delay sleeps 40 ms and returns
  // 1. pending_ms_ is already 0, so the call that follows fills the record.
  if (pending_ms_ > 9) {
    const uint32_t wait = pending_ms_;
    pending_ms_ = 0;
    if (before_vista) {
      sink.sleep(wait - 10);
      return 1;
    }
    sink.sleep(wait);
  }
  const PlaybackEvent& e = events_[index_];
  *record = {e.message, e.param_l, e.param_h, tick, foreground};
  // The system can ask for the same event again. The record is refilled each time, but the held
  // state and extras are recorded only once.
  if (extras_sent_ == index_) return 0;
  extras_sent_ = index_;
  const int key = int(e.param_l & 0xFF);
  switch (e.message) {
    case kKeyDown:
    case kKeyUp:
      note_key(key, e.message == kKeyUp);
      // A lock, Windows or menu key gets a real down and up, always with the extended flag, on its
      // key-down only.
      if (e.message == kKeyDown && needs_real_press(key)) {
        sink.key(key, false, true);
        sink.key(key, true, true);
      }
      break;
    case kLeftDown: case kLeftUp: note_button(true, e.message == kLeftUp); break;
    case kRightDown: case kRightUp: note_button(false, e.message == kRightUp); break;
    // Each wheel event turns the wheel one notch downward, whatever its recorded parameters.
    case kWheel: sink.wheel(-kWheelNotch); break;
    default: break;
  }
  return 0;
}

bool Player::skip() {
  if (at_end()) return false;
  // The gap is kept so that the next get_next sleeps it before handing over the following event.
  pending_ms_ = delay_to_next();
  ++index_;
  if (!at_end()) return true;
  pending_ms_ = 0;
  return false;
}

void Player::release_held(InputSink& sink) {
  // Keys are let go in the order they were pressed, each with its own extended flag.
  for (int key : keys_held_) sink.key(key, true, keyboard::extended_key(key));
  keys_held_.clear();
  if (buttons_held_[0]) sink.button(true, true);
  if (buttons_held_[1]) sink.button(false, true);
  buttons_held_[0] = buttons_held_[1] = false;
  left_held_ = false;
}

}  // namespace actions::playback
