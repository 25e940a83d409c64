// Synthetic keyboard and mouse input, and what the system tells about keys, the cursor and the
// screen. Keystrokes go to the window that has the focus; mouse input to the desktop.
//
// Where there is no desktop to send input to (the Linux build), available() is false, the
// senders do nothing and return false, and the queries give neutral answers; the keyboard
// layout there is a fixed US table, so that key names still read the same.
#pragma once

#include <cstdint>
#include <string>

namespace platform::input {

// True where input can be sent to a desktop.
bool available();

// ---------------------------------------------------------------- keyboard

// Presses (up = false) or releases a key by its virtual-key code with keybd_event, its scan
// code and, when asked, the extended-key flag.
bool send_key(int virtual_key, bool up, bool extended = false);
// One press and release through SendInput (looked up at run time); false when the system
// has no SendInput.
bool send_input_key(int virtual_key, bool extended);
// One UTF-16 unit typed as a character of its own (SendInput's Unicode form); false where
// the system has none.
bool send_unicode(uint16_t unit);
// The UTF-16 unit of a byte of the ANSI code page; 0 when the code page has no character for
// it.
uint16_t ansi_to_unicode(unsigned char byte);
// The key that types a character on the active layout, as VkKeyScanA gives it: the
// virtual-key code in the low byte, the shift state (1 Shift, 2 Ctrl, 4 Alt) in the next;
// -1 when the layout has no key for it.
int key_for_char(unsigned char c);
// The unshifted character of a key (MapVirtualKeyA mode 2); 0 when it has none.
int char_of_key(int virtual_key);
// Whether holding Alt while typing a code on the numeric keypad gives that character. Wine
// does not compose such codes.
bool alt_codes_compose();
// BlockInput through USER32.DLL loaded at run time. False with the reason when the library
// cannot be loaded.
bool block_input(bool block, std::string* error);

// ---------------------------------------------------------------- mouse

struct Point {
  int32_t x = 0, y = 0;
};
enum class Button { kLeft, kRight, kMiddle };

bool cursor_position(Point* at);
bool set_cursor_position(Point at);
void show_cursor();
// An absolute move; x and y are already scaled to 0..65535 across the screen.
bool move_absolute(int32_t x, int32_t y);
bool press_button(Button button, bool up);
// One wheel turn of delta (120 a notch; negative towards the user).
bool turn_wheel(int32_t delta);
// Screen width and height in pixels; 0 where there is no screen.
int32_t screen_width();
int32_t screen_height();
uint32_t double_click_time();

}  // namespace platform::input
