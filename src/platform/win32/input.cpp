#include "platform/input.h"

#include <windows.h>

#include "platform/window.h"

namespace platform::input {

namespace {

using SendInputFunction = UINT(WINAPI*)(UINT, INPUT*, int);
using BlockInputFunction = BOOL(WINAPI*)(BOOL);

// Systems before Windows 98 have no SendInput; it is looked up once. USER32 stays loaded for
// the life of the program, so the address stays good.
SendInputFunction send_input_function() {
  static SendInputFunction found = [] {
    HMODULE user32 = GetModuleHandleA("USER32.DLL");
    if (!user32) user32 = LoadLibraryA("USER32.DLL");
    FARPROC proc = user32 ? GetProcAddress(user32, "SendInput") : nullptr;
    return reinterpret_cast<SendInputFunction>(reinterpret_cast<void*>(proc));
  }();
  return found;
}

// True when a test asked this input not to be sent.
bool refused() {
  if (!window::take_fault(window::Fault::kInput)) return false;
  SetLastError(ERROR_ACCESS_DENIED);
  return true;
}

bool send_one(INPUT input) {
  if (refused()) return false;
  SendInputFunction send = send_input_function();
  return send && send(1, &input, sizeof(INPUT)) == 1;
}

INPUT keyboard_input(WORD virtual_key, WORD scan, DWORD flags) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtual_key;
  input.ki.wScan = scan;
  input.ki.dwFlags = flags;
  return input;
}

// The Windows 9x family has SendInput but not its Unicode form.
bool nt_family() { return (GetVersion() & 0x80000000u) == 0; }

}  // namespace

bool available() { return true; }

bool send_key(int virtual_key, bool up, bool extended) {
  if (refused()) return false;
  DWORD flags = (up ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
  keybd_event(BYTE(virtual_key), BYTE(MapVirtualKeyA(UINT(virtual_key), 0)), flags, 0);
  return true;
}

bool send_input_key(int virtual_key, bool extended) {
  WORD scan = WORD(MapVirtualKeyA(UINT(virtual_key), 0));
  DWORD flags = extended ? KEYEVENTF_EXTENDEDKEY : 0;
  if (!send_one(keyboard_input(WORD(virtual_key), scan, flags))) return false;
  return send_one(keyboard_input(WORD(virtual_key), scan, flags | KEYEVENTF_KEYUP));
}

bool send_unicode(uint16_t unit) {
  if (!nt_family()) return false;
  if (!send_one(keyboard_input(0, unit, KEYEVENTF_UNICODE))) return false;
  return send_one(keyboard_input(0, unit, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
}

uint16_t ansi_to_unicode(unsigned char byte) {
  char in = char(byte);
  WCHAR out = 0;
  if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &in, 1, &out, 1) != 1) return 0;
  return uint16_t(out);
}

int key_for_char(unsigned char c) {
  SHORT key = VkKeyScanA(char(c));
  if ((key & 0xFF) == 0xFF || ((key >> 8) & 0xFF) == 0xFF) return -1;
  return key & 0xFFFF;
}

int char_of_key(int virtual_key) { return int(MapVirtualKeyA(UINT(virtual_key), 2) & 0xFFFF); }

// Wine gives the keypad digits to the window as they are and never makes the character.
bool alt_codes_compose() {
  static const bool compose = [] {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return !(ntdll && GetProcAddress(ntdll, "wine_get_version"));
  }();
  return compose;
}

bool block_input(bool block, std::string* error) {
  HMODULE user32 = LoadLibraryA("USER32.DLL");
  if (!user32) {
    *error = "Unable to load USER32.DLL";
    return false;
  }
  auto function = reinterpret_cast<BlockInputFunction>(reinterpret_cast<void*>(GetProcAddress(user32, "BlockInput")));
  if (function) function(block ? TRUE : FALSE);
  FreeLibrary(user32);
  return true;
}

bool cursor_position(Point* at) {
  POINT p;
  if (!GetCursorPos(&p)) return false;
  *at = {int32_t(p.x), int32_t(p.y)};
  return true;
}

bool set_cursor_position(Point at) { return !refused() && SetCursorPos(at.x, at.y) != 0; }

void show_cursor() { ShowCursor(TRUE); }

bool move_absolute(int32_t x, int32_t y) {
  if (refused()) return false;
  mouse_event(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, DWORD(x), DWORD(y), 0, 0);
  return true;
}

bool press_button(Button button, bool up) {
  if (refused()) return false;
  DWORD flags = 0;
  switch (button) {
    case Button::kLeft: flags = up ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN; break;
    case Button::kRight: flags = up ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_RIGHTDOWN; break;
    case Button::kMiddle: flags = up ? MOUSEEVENTF_MIDDLEUP : MOUSEEVENTF_MIDDLEDOWN; break;
  }
  mouse_event(flags, 0, 0, 0, 0);
  return true;
}

bool turn_wheel(int32_t delta) {
  if (refused()) return false;
  mouse_event(MOUSEEVENTF_WHEEL, 0, 0, DWORD(delta), 0);
  return true;
}

int32_t screen_width() { return GetSystemMetrics(SM_CXSCREEN); }
int32_t screen_height() { return GetSystemMetrics(SM_CYSCREEN); }
uint32_t double_click_time() { return GetDoubleClickTime(); }

}  // namespace platform::input
