/*
 * Answers the keyboard and mouse calls of platform/input.h where there is no desktop. Sending,
 * blocking, cursor and screen calls report failure or zero, and only the translation between
 * characters and US-layout virtual-key codes does real work. key_for_char returns a key code with
 * kShift or kCtrl OR'd in, and char_of_key maps a bare key code back to its unshifted character.
 * Both rely on kPlain, kShifted and kPunctuationKeys lining up entry by entry.
 */
#include "platform/input.h"

#include <cstring>

namespace platform::input {

namespace {

// Flag bits above the 8-bit key codes, so OR-ing them in leaves the key itself in the low byte.
constexpr int kShift = 0x100, kCtrl = 0x200;
constexpr int kReturn = 0x0D;

// The punctuation keys of a US keyboard: unshifted, shifted and their virtual-key codes.
constexpr char kPlain[] = "`-=[]\\;',./";
constexpr char kShifted[] = "~_+{}|:\"<>?";
constexpr int kPunctuationKeys[] = {0xC0, 0xBD, 0xBB, 0xDB, 0xDD, 0xDC, 0xBA, 0xDE, 0xBC, 0xBE, 0xBF};
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

int punctuation_key(const char* row, char c) {
  const char* at = std::strchr(row, c);
  return at ? kPunctuationKeys[at - row] : -1;
}

}  // namespace

// No desktop here: nothing is sent, and the US layout answers what a key types.
bool available() { return false; }
bool send_key(int, bool, bool) { return false; }
bool send_input_key(int, bool) { return false; }
bool send_unicode(uint16_t) { return false; }

// Latin-1 stands in for the ANSI code page.
uint16_t ansi_to_unicode(unsigned char byte) { return byte; }

int key_for_char(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  if (c >= 'A' && c <= 'Z') return kShift | c;
  if (c >= '0' && c <= '9') return c;
  if (c == ' ' || c == '\t' || c == '\b' || c == '\r' || c == 27) return c;
  if (c == '\n') return kCtrl | kReturn;
  // Tab, backspace, return and newline also fall in 1..26, which is why they are tested first.
  // Here 1 gives kCtrl | 'A'.
  if (c >= 1 && c <= 26) return kCtrl | (c - 1 + 'A');
  if (c == 0 || c > 126) return -1;
  // 0 is rejected above because strchr would match the terminating NUL. Example: '!' sits at index
  // 1, giving kShift | '1'.
  if (const char* at = std::strchr(kShiftedDigits, c)) return kShift | ('0' + int(at - kShiftedDigits));
  if (int key = punctuation_key(kPlain, char(c)); key >= 0) return key;
  if (int key = punctuation_key(kShifted, char(c)); key >= 0) return kShift | key;
  return -1;
}

int char_of_key(int virtual_key) {
  if ((virtual_key >= '0' && virtual_key <= '9') || (virtual_key >= 'A' && virtual_key <= 'Z')) return virtual_key;
  if (virtual_key == ' ' || virtual_key == '\t' || virtual_key == '\b' || virtual_key == '\r' || virtual_key == 27)
    return virtual_key;
  for (size_t i = 0; i < sizeof kPunctuationKeys / sizeof kPunctuationKeys[0]; ++i)
    if (kPunctuationKeys[i] == virtual_key) return kPlain[i];
  return 0;
}

bool alt_codes_compose() { return false; }

bool block_input(bool, std::string* error) {
  *error = "Input cannot be blocked: not available on this platform";
  return false;
}

bool cursor_position(Point*) { return false; }
bool set_cursor_position(Point) { return false; }
void show_cursor() {}
bool move_absolute(int32_t, int32_t) { return false; }
bool press_button(Button, bool) { return false; }
bool turn_wheel(int32_t) { return false; }
int32_t screen_width() { return 0; }
int32_t screen_height() { return 0; }
uint32_t double_click_time() { return 500; }

}  // namespace platform::input
