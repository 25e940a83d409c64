// The key-token language of typed text ("Hello{Enter}", "{ctrl}c{ctrlup}", "{Delay=250}")
// and the typing driver that turns it into keystrokes.
//
// OS-independent: the keyboard is reached through a KeyDevice. The system's device sends real
// input through platform::input and remembers every key it left down, so that the end of a
// run (or a forced stop, or the program's end) can let go of them all.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace actions::keyboard {

// Held modifiers (HeldModifiers): set by a down-only token of the key, cleared by its up-only
// token, for the whole run. The Windows key is remembered only to be let go at the end; it
// does not stop the automatic Shift.
inline constexpr uint32_t kHeldCtrl = 1;
inline constexpr uint32_t kHeldShift = 2;
inline constexpr uint32_t kHeldAlt = 4;
inline constexpr uint32_t kHeldWin = 8;
inline constexpr uint32_t kHeldModifierMask = kHeldCtrl | kHeldShift | kHeldAlt;

// The run-wide held modifiers.
std::atomic<uint32_t>& held_modifiers();

// Virtual-key codes used by the typing driver.
inline constexpr int kVkShift = 16, kVkControl = 17, kVkAlt = 18, kVkEnter = 13, kVkTab = 9;
inline constexpr int kVkLeftWin = 91, kVkNumpad0 = 96;

// Shift-state bits of a key item: the keys pressed around it.
inline constexpr int kWithShift = 1;
inline constexpr int kWithCtrl = 2;

enum class KeyAction : uint8_t { kDownUp, kDown, kUp };

struct KeyItem {
  enum Kind : uint8_t {
    kNothing,    // nothing to press (a NUL byte, or the end of the text)
    kKey,        // virtual_key with shift_state and action
    kCharacter,  // character has no key on the layout: typed by its code
    kDelay,      // wait delay_ms
  };
  Kind kind = kNothing;
  int virtual_key = 0;
  int shift_state = 0;
  KeyAction action = KeyAction::kDownUp;
  unsigned char character = 0;
  uint32_t delay_ms = 0;
  size_t consumed = 0;  // at least 1 unless the text was empty
};

// What typing needs from the system. The system's device sends real input; tests record.
class KeyDevice {
 public:
  virtual ~KeyDevice() = default;
  // VkKeyScanA's answer: key in the low byte, shift state in the next; -1 for none.
  virtual int key_for_char(unsigned char c) = 0;
  virtual bool alt_codes_compose() = 0;
  virtual uint16_t to_unicode(unsigned char c) = 0;
  // The event path: one key down or up.
  virtual void key(int virtual_key, bool up, bool extended) = 0;
  // The SendInput path: one press and release; false when the system cannot.
  virtual bool send_input_key(int virtual_key, bool extended) = 0;
  // One character by its code; false when the system cannot.
  virtual bool unicode(uint16_t unit) = 0;
  virtual void sleep(uint32_t ms) = 0;
  // Called after each typed item: a key left down now stays down past the item.
  virtual void settled() {}
};

// The real keyboard. It keeps the set of keys it pressed and has not let go.
KeyDevice& system_keyboard();
// Lets go of every key the real keyboard still holds down (of this program's pressing).
void release_pressed_keys();

// Every alias ("{Ctrl}", "{esc}", "{PgDn}" ...) in the text rewritten to its canonical token.
std::string rewrite_aliases(std::string_view text);
// One item at the start of text (aliases already rewritten).
KeyItem parse_key_item(std::string_view text, KeyDevice& device);
// Keys sent with the extended-key flag: Ctrl, Page Up to Delete, the Windows and menu keys.
bool extended_key(int virtual_key);

// Types text (aliases are rewritten first) on the SendInput path or the event path, waiting
// delay_ms after each item. held: the run's held modifiers. Returns the consumed length of
// the last item.
size_t type_text(std::string_view text, bool use_send_input, uint32_t delay_ms, KeyDevice& device,
                 std::atomic<uint32_t>& held);

// An expression text with each key token (from "{ControlDown}" to "{Num/}") and each braced
// letter replaced by its decimal virtual-key code: "{Enter}" gives "13", "{a}" gives "65".
std::string substitute_key_codes(std::string_view expression);

// The character a key-down of virtual_key would type, with Shift held or not and Caps Lock
// on or off; 0 for a key without a character.
int key_to_char(int virtual_key, bool shift_held, bool caps_lock_on);

// The virtual-key code named by a key token text ("{Enter}", "Enter", "a" ...); 0 when unknown.
int key_code_from_token(std::string_view token);

}  // namespace actions::keyboard
