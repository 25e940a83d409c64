// The key-token language and the typing driver. OS-independent.
#include "actions/keyboard/keytokens.h"

#include <algorithm>
#include <array>
#include <climits>
#include <mutex>

#include "base/str.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/leftovers.h"

namespace actions::keyboard {

namespace {

struct KeyToken {
  std::string_view text;
  int virtual_key;
  KeyAction action = KeyAction::kDownUp;
};

// Looked up by prefix in this order; the first match wins. Every token carries its closing
// brace, so "{F1}" never takes the start of "{F10}".
constexpr KeyToken kKeyTokens[] = {
    {"{ControlDown}", 17, KeyAction::kDown}, {"{ControlUp}", 17, KeyAction::kUp},
    {"{ShiftDown}", 16, KeyAction::kDown},   {"{ShiftUp}", 16, KeyAction::kUp},
    {"{AltDown}", 18, KeyAction::kDown},     {"{AltUp}", 18, KeyAction::kUp},
    {"{Enter}", 13},    {"{Space}", 32},  {"{Tab}", 9},     {"{Left}", 37},    {"{Right}", 39},
    {"{Up}", 38},       {"{Down}", 40},   {"{PageUp}", 33}, {"{PageDown}", 34}, {"{Home}", 36},
    {"{End}", 35},      {"{Escape}", 27}, {"{Insert}", 45}, {"{Delete}", 46},  {"{Backspace}", 8},
    {"{CapsLock}", 20}, {"{PrintScreen}", 44}, {"{ScrollLock}", 145}, {"{Pause}", 19},
    {"{WinKey}", 91},   {"{WinKeyDown}", 91, KeyAction::kDown}, {"{WinKeyUp}", 91, KeyAction::kUp},
    {"{LeftWinkey}", 91}, {"{RightWinkey}", 92}, {"{AppKey}", 93},
    {"{Delay=1000}", 3},
    {"{F1}", 112},  {"{F2}", 113},  {"{F3}", 114},  {"{F4}", 115},  {"{F5}", 116},  {"{F6}", 117},
    {"{F7}", 118},  {"{F8}", 119},  {"{F9}", 120},  {"{F10}", 121}, {"{F11}", 122}, {"{F12}", 123},
    {"{F13}", 124}, {"{F14}", 125}, {"{F15}", 126}, {"{F16}", 127},
    {"{NumLock}", 144}, {"{Num0}", 96}, {"{Num1}", 97}, {"{Num2}", 98}, {"{Num3}", 99},
    {"{Num4}", 100}, {"{Num5}", 101}, {"{Num6}", 102}, {"{Num7}", 103}, {"{Num8}", 104},
    {"{Num9}", 105}, {"{Num*}", 106}, {"{Num+}", 107}, {"{Num-}", 109}, {"{Num.}", 110},
    {"{Num/}", 111},
    {"{VolumeUp}", 175}, {"{VolumeDown}", 174}, {"{VolumeMute}", 173}, {"{NextTrack}", 176},
    {"{PreviousTrack}", 177}, {"{MediaStop}", 178}, {"{MediaPause}", 179},
    {"{BrowserBack}", 166}, {"{BrowserForward}", 167}, {"{BrowserRefresh}", 168},
    {"{BrowserStop}", 169}, {"{BrowserSearch}", 170}, {"{BrowserFavorites}", 171},
    {"{BrowserHome}", 172}, {"{LaunchEmail}", 180}, {"{SleepMode}", 95}, {"{App1}", 182},
    {"{App2}", 183},
    {"{xbutton1}", 5}, {"{xbutton2}", 6},
};
static_assert(std::size(kKeyTokens) == 84);

// Expressions know the tokens up to the numeric keypad.
constexpr size_t kExpressionTokens = 64;
static_assert(kKeyTokens[kExpressionTokens - 1].text == "{Num/}");

struct Alias {
  std::string_view from, to;
};

// Rewritten in this order.
constexpr Alias kAliases[] = {
    {"{Control}", "{ControlDown}"}, {"{Ctrl}", "{ControlDown}"}, {"{Ctl}", "{ControlDown}"},
    {"{CtrlDown}", "{ControlDown}"}, {"{CtrlUp}", "{ControlUp}"}, {"{Shift}", "{ShiftDown}"},
    {"{Alt}", "{AltDown}"},
    {"{newline}", "{Enter}"}, {"{return}", "{Enter}"}, {"{\\n}", "{Enter}"}, {"{n}", "{Enter}"},
    {"{\\r}", "{Enter}"}, {"{r}", "{Enter}"},
    {"{\\t}", "{Tab}"}, {"{t}", "{Tab}"}, {"{esc}", "{Escape}"},
    {"{Page Up}", "{PageUp}"}, {"{Pg Up}", "{PageUp}"}, {"{PgUp}", "{PageUp}"},
    {"{Page Down}", "{PageDown}"}, {"{Pg Dn}", "{PageDown}"}, {"{PgDn}", "{PageDown}"},
    {"{Ins}", "{Insert}"}, {"{Del}", "{Delete}"},
    {"{Print}", "{PrintScreen}"}, {"{Prt}", "{PrintScreen}"}, {"{PrtScrn}", "{PrintScreen}"},
    {"{Caps}", "{CapsLock}"},
    {"{Volume Up}", "{VolumeUp}"}, {"{Volume_Up}", "{VolumeUp}"},
    {"{Volume Down}", "{VolumeDown}"}, {"{Volume_Down}", "{VolumeDown}"},
};

constexpr std::string_view kDelayToken = "{Delay=";
constexpr uint32_t kAfterControl = 10;  // ms after a Ctrl item, so that the system sees it held

// Punctuation typed by its code when the layout has no key for it.
bool punctuation(unsigned char c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// Code points that the ANSI code page leaves undefined: they have no character to type.
bool undefined_code(unsigned char c) { return c == 129 || c == 141 || c == 143 || c == 144 || c == 157; }

// Typed as Alt + four keypad digits where the system composes such codes. No-break space,
// diaeresis and soft hyphen are not: their codes misbehave there.
bool alt_code_character(unsigned char c) {
  if (c < 128) return punctuation(c);
  return !undefined_code(c) && c != 160 && c != 168 && c != 173;
}

// The first run of digits, saturating rather than wrapping.
uint32_t first_digits(std::string_view text) {
  size_t i = text.find_first_of("0123456789");
  if (i == std::string_view::npos) return 0;
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<uint64_t>(value * 10 + uint64_t(text[i] - '0'), INT32_MAX);
  return uint32_t(value);
}

const KeyToken* find_token(std::string_view text, size_t count = std::size(kKeyTokens)) {
  for (size_t i = 0; i < count; ++i)
    if (str::istarts_with(text, kKeyTokens[i].text)) return &kKeyTokens[i];
  return nullptr;
}

KeyItem delay_item(std::string_view text) {
  KeyItem item;
  item.kind = KeyItem::kDelay;
  size_t close = text.find('}');
  item.consumed = close == std::string_view::npos ? text.size() : close + 1;
  item.delay_ms = first_digits(text.substr(kDelayToken.size(), item.consumed - kDelayToken.size()));
  return item;
}

KeyItem key_item(int virtual_key, int shift_state, KeyAction action, size_t consumed) {
  KeyItem item;
  item.kind = KeyItem::kKey;
  item.virtual_key = virtual_key;
  item.shift_state = shift_state;
  item.action = action;
  item.consumed = consumed;
  return item;
}

// Line breaks and tabs are the Enter and Tab keys whatever the layout claims for them.
KeyItem character_item(unsigned char c, KeyDevice& device) {
  if (c == '\n' || c == '\r') return key_item(kVkEnter, 0, KeyAction::kDownUp, 1);
  if (c == '\t') return key_item(kVkTab, 0, KeyAction::kDownUp, 1);
  KeyItem item;
  item.consumed = 1;
  if (c == 0) return item;
  if (c < 128) {
    int key = device.key_for_char(c);
    int shift = key >> 8;
    // Shift and Ctrl are pressed around the key; a key that needs Alt (AltGr) is not used.
    if (key >= 0 && (key & 0xFF) != 0xFF && shift >= 0 && shift <= (kWithShift | kWithCtrl))
      return key_item(key & 0xFF, shift, KeyAction::kDownUp, 1);
  }
  item.kind = KeyItem::kCharacter;
  item.character = c;
  return item;
}

// ---------------------------------------------------------------- typing

void tap(KeyDevice& device, int virtual_key) {
  device.key(virtual_key, false, extended_key(virtual_key));
  device.key(virtual_key, true, extended_key(virtual_key));
}

void press_shift_state(KeyDevice& device, int shift_state, bool up) {
  if (!up && (shift_state & kWithCtrl)) device.key(kVkControl, false, true);
  if (shift_state & kWithShift) device.key(kVkShift, up, false);
  if (up && (shift_state & kWithCtrl)) device.key(kVkControl, true, true);
}

void type_alt_code(KeyDevice& device, unsigned char c) {
  const int digits[4] = {c / 1000, c / 100 % 10, c / 10 % 10, c % 10};
  device.key(kVkAlt, false, false);
  for (int d : digits) tap(device, kVkNumpad0 + d);
  device.key(kVkAlt, true, false);
}

bool type_unicode(KeyDevice& device, unsigned char c) {
  if (c < 32 || c == 127 || undefined_code(c)) return false;
  uint16_t unit = device.to_unicode(c);
  return unit != 0 && device.unicode(unit);
}

// A character without a key: its Alt code where the system composes them, else the
// character itself; the Alt code is the last resort where Unicode input is missing.
void type_character(KeyDevice& device, unsigned char c, bool use_send_input) {
  bool alt_code = alt_code_character(c);
  bool prefer_alt_code = alt_code && !use_send_input && device.alt_codes_compose();
  if (!prefer_alt_code && type_unicode(device, c)) return;
  if (alt_code && !use_send_input) type_alt_code(device, c);
}

uint32_t held_bit(int virtual_key) {
  switch (virtual_key) {
    case kVkControl: return kHeldCtrl;
    case kVkShift: return kHeldShift;
    case kVkAlt: return kHeldAlt;
    case kVkLeftWin: return kHeldWin;
  }
  return 0;
}

void type_key_by_events(KeyDevice& device, const KeyItem& item, std::atomic<uint32_t>& held) {
  bool extended = extended_key(item.virtual_key);
  press_shift_state(device, item.shift_state, false);
  if (item.action != KeyAction::kUp) device.key(item.virtual_key, false, extended);
  if (item.action != KeyAction::kDown) device.key(item.virtual_key, true, extended);
  press_shift_state(device, item.shift_state, true);
  uint32_t bit = held_bit(item.virtual_key);
  if (item.action == KeyAction::kDown) held.fetch_or(bit);
  if (item.action == KeyAction::kUp) held.fetch_and(~bit);
}

void type_key_by_send_input(KeyDevice& device, const KeyItem& item) {
  press_shift_state(device, item.shift_state, false);
  device.send_input_key(item.virtual_key, extended_key(item.virtual_key));
  press_shift_state(device, item.shift_state, true);
}

void type_item(KeyDevice& device, KeyItem item, bool use_send_input, std::atomic<uint32_t>& held) {
  bool modifiers_held = (held.load() & kHeldModifierMask) != 0;
  if (modifiers_held) item.shift_state = 0;
  switch (item.kind) {
    case KeyItem::kKey:
      if (use_send_input) type_key_by_send_input(device, item);
      else type_key_by_events(device, item, held);
      return;
    case KeyItem::kCharacter:
      // With a modifier held a character by its code would not combine with it.
      if (!modifiers_held) type_character(device, item.character, use_send_input);
      return;
    case KeyItem::kDelay:
      device.sleep(item.delay_ms);
      return;
    case KeyItem::kNothing:
      return;
  }
}

// ---------------------------------------------------------------- the system's keyboard

// Keys this program pressed and has not let go, one bit per virtual-key code.
class PressedKeys {
 public:
  void note(int virtual_key, bool up) {
    if (virtual_key <= 0 || virtual_key > 255) return;
    uint32_t bit = 1u << (virtual_key % 32);
    if (up) words_[virtual_key / 32].fetch_and(~bit);
    else words_[virtual_key / 32].fetch_or(bit);
  }
  bool held(int virtual_key) const { return (words_[virtual_key / 32].load() >> (virtual_key % 32)) & 1u; }
  template <typename F>
  void release_all(F&& let_go) {
    for (int word = 0; word < 8; ++word) {
      uint32_t bits = words_[word].exchange(0);
      for (int i = 0; i < 32; ++i)
        if (bits & (1u << i)) let_go(word * 32 + i);
    }
  }

 private:
  std::atomic<uint32_t> words_[8] = {};
};

class SystemKeyboard : public KeyDevice {
 public:
  int key_for_char(unsigned char c) override { return platform::input::key_for_char(c); }
  bool alt_codes_compose() override { return platform::input::alt_codes_compose(); }
  uint16_t to_unicode(unsigned char c) override { return platform::input::ansi_to_unicode(c); }
  // A release the system refused is tried once more, so that no modifier stays down after a
  // key sequence whose input failed part way; one still down is let go at the run's end.
  void key(int virtual_key, bool up, bool extended) override {
    if (platform::input::send_key(virtual_key, up, extended) ||
        (up && platform::input::send_key(virtual_key, up, extended)))
      pressed_.note(virtual_key, up);
  }
  bool send_input_key(int virtual_key, bool extended) override {
    return platform::input::send_input_key(virtual_key, extended);
  }
  bool unicode(uint16_t unit) override { return platform::input::send_unicode(unit); }
  void sleep(uint32_t ms) override { platform::clock::sleep_ms(ms); }
  // Keys held past an item are noted where a start after a kill of this program finds them
  // (platform/leftovers.h); a key pressed and let go within one item is not.
  void settled() override {
    std::lock_guard<std::mutex> hold(noted_lock_);
    for (int vk = 1; vk < 256; ++vk) {
      bool now = pressed_.held(vk);
      if (now == noted_[size_t(vk)]) continue;
      noted_[size_t(vk)] = now;
      platform::leftovers::set_key_held(vk, extended_key(vk), now);
    }
  }

  void release() {
    pressed_.release_all([](int virtual_key) { platform::input::send_key(virtual_key, true, extended_key(virtual_key)); });
    settled();
  }

 private:
  PressedKeys pressed_;
  std::mutex noted_lock_;
  std::array<bool, 256> noted_{};
};

SystemKeyboard& the_keyboard() {
  static SystemKeyboard keyboard;
  return keyboard;
}

}  // namespace

std::atomic<uint32_t>& held_modifiers() {
  static std::atomic<uint32_t> held{0};
  return held;
}

KeyDevice& system_keyboard() { return the_keyboard(); }
void release_pressed_keys() { the_keyboard().release(); }

bool extended_key(int virtual_key) {
  return virtual_key == kVkControl || (virtual_key >= 33 && virtual_key <= 46) ||
         (virtual_key >= 91 && virtual_key <= 93);
}

std::string rewrite_aliases(std::string_view text) {
  std::string out(text);
  if (out.find('{') == std::string::npos) return out;
  for (const Alias& alias : kAliases) str::ireplace_all(out, alias.from, alias.to);
  return out;
}

KeyItem parse_key_item(std::string_view text, KeyDevice& device) {
  if (text.empty()) return {};
  if (str::istarts_with(text, kDelayToken)) return delay_item(text);
  if (text[0] == '{') {
    if (const KeyToken* token = find_token(text)) return key_item(token->virtual_key, 0, token->action, token->text.size());
  }
  return character_item(static_cast<unsigned char>(text[0]), device);
}

size_t type_text(std::string_view text, bool use_send_input, uint32_t delay_ms, KeyDevice& device,
                 std::atomic<uint32_t>& held) {
  std::string rewritten = rewrite_aliases(text);
  std::string_view rest = rewritten;
  size_t consumed = 0;
  while (!rest.empty()) {
    KeyItem item = parse_key_item(rest, device);
    type_item(device, item, use_send_input, held);
    device.settled();
    consumed = std::max<size_t>(item.consumed, 1);
    rest.remove_prefix(std::min(consumed, rest.size()));
    bool control = item.kind == KeyItem::kKey && item.virtual_key == kVkControl;
    if (control) device.sleep(kAfterControl);
    else if (delay_ms > 0) device.sleep(delay_ms);
  }
  return consumed;
}

std::string substitute_key_codes(std::string_view expression) {
  std::string out;
  out.reserve(expression.size());
  for (size_t i = 0; i < expression.size();) {
    std::string_view rest = expression.substr(i);
    if (rest[0] == '{') {
      if (const KeyToken* token = find_token(rest, kExpressionTokens)) {
        out += str::num(token->virtual_key);
        i += token->text.size();
        continue;
      }
      char letter = rest.size() >= 3 ? str::upper(rest[1]) : 0;
      if (letter >= 'A' && letter <= 'Z' && rest[2] == '}') {
        out += str::num(letter);
        i += 3;
        continue;
      }
    }
    out += rest[0];
    ++i;
  }
  return out;
}

int key_to_char(int virtual_key, bool shift_held, bool caps_lock_on) {
  static constexpr std::string_view kPlainRow = "`1234567890-=[]\\;',./";
  static constexpr std::string_view kShiftedRow = "~!@#$%^&*()_+{}|:\"<>?";
  static_assert(kPlainRow.size() == 21 && kShiftedRow.size() == 21);
  if (virtual_key >= 'A' && virtual_key <= 'Z') return shift_held == caps_lock_on ? virtual_key + 32 : virtual_key;
  if (virtual_key >= '0' && virtual_key <= '9' && !shift_held) return virtual_key;
  int c = platform::input::char_of_key(virtual_key);
  if (c <= 0 || !shift_held) return c;
  size_t at = kPlainRow.find(char(c));
  return at == std::string_view::npos ? c : kShiftedRow[at];
}

int key_code_from_token(std::string_view token) {
  token = str::trim(token);
  if (token.empty()) return 0;
  std::string text = token.size() > 1 && token[0] != '{' ? str::cat({"{", token, "}"}) : std::string(token);
  text = rewrite_aliases(text);
  KeyItem item = parse_key_item(text, system_keyboard());
  // The text must name one key: "Enter" is 13, "Entertainment" and "{Foo}" are nothing.
  if (item.kind != KeyItem::kKey || item.consumed != text.size()) return 0;
  return item.virtual_key;
}

}  // namespace actions::keyboard
