// Dialog templates built in memory, and the small window helpers of the prompt dialogs.
#include <algorithm>

#include "platform/win32/prompt_shared.h"

namespace platform::win32 {

namespace {

constexpr WORD kShellFontPoints = 8;
constexpr const wchar_t* kShellFont = L"MS Shell Dlg";

}  // namespace

// Writes the DLGTEMPLATE header as 16-bit words: the style split into low and high halves, no
// extended style, the item count at index 4, position, size, no menu and the default class. After
// it come the title, the point size and the font name, which DS_SETFONT makes the system read.
DialogTemplate::DialogTemplate(DWORD style, short cx, short cy, std::string_view title) {
  style |= DS_SETFONT;
  words_ = {LOWORD(style), HIWORD(style), 0, 0, 0 /* item count */, 0, 0, WORD(cx), WORD(cy), 0 /* menu */, 0 /* class */};
  text(title);
  words_.push_back(kShellFontPoints);
  wide(kShellFont);
}

void DialogTemplate::align() {
  // Each item must start on a DWORD boundary. The words count from the start of the buffer, so an
  // odd count needs one pad word.
  if (words_.size() % 2) words_.push_back(0);
}

void DialogTemplate::text(std::string_view s) {
  std::string copy(s);
  // Converts from the ANSI code page. If the conversion fails, n is 0 and only a terminator is
  // written.
  int n = MultiByteToWideChar(CP_ACP, 0, copy.c_str(), -1, nullptr, 0);
  std::wstring w(size_t(std::max(n, 1)), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, copy.c_str(), -1, w.data(), n);
  wide(w.c_str());
}

void DialogTemplate::wide(const wchar_t* s) {
  for (; *s; ++s) words_.push_back(WORD(*s));
  words_.push_back(0);
}

void DialogTemplate::add(DWORD style, short x, short y, short cx, short cy, WORD id, WORD class_atom, std::string_view label) {
  align();
  style |= WS_CHILD;
  // Writes the DLGITEMTEMPLATE: style, no extended style, position, size and id, then 0xFFFF to
  // say the class follows as an atom.
  words_.insert(words_.end(), {LOWORD(style), HIWORD(style), 0, 0, WORD(x), WORD(y), WORD(cx), WORD(cy), id, 0xFFFF, class_atom});
  text(label);
  words_.push_back(0);  // no creation data
  // Index 4 is the header's item count.
  ++words_[4];
}

void DialogTemplate::add(DWORD style, short x, short y, short cx, short cy, WORD id, const wchar_t* class_name, std::string_view label) {
  align();
  style |= WS_CHILD;
  words_.insert(words_.end(), {LOWORD(style), HIWORD(style), 0, 0, WORD(x), WORD(y), WORD(cx), WORD(cy), id});
  // The class is given by name instead of by atom.
  wide(class_name);
  text(label);
  words_.push_back(0);
  ++words_[4];
}

void place(HWND window, int x, int y, int width, int height) {
  // Negative sizes are clamped to zero.
  SetWindowPos(window, nullptr, x, y, std::max(width, 0), std::max(height, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}

void place_item(HWND dialog, int id, int x, int y, int width, int height) {
  if (HWND item = GetDlgItem(dialog, id)) place(item, x, y, width, height);
}

std::string text_of(HWND window) {
  int n = GetWindowTextLengthA(window);
  if (n <= 0) return {};
  std::string s(size_t(n) + 1, '\0');
  // Reads into a buffer one char larger for the terminator, then trims to what was actually
  // copied, which may be less than the reported length.
  int got = GetWindowTextA(window, s.data(), n + 1);
  s.resize(size_t(std::max(got, 0)));
  return s;
}

void centre_on_desktop(HWND window) {
  RECT work = {};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  RECT r = {};
  GetWindowRect(window, &r);
  int w = r.right - r.left, h = r.bottom - r.top;
  // Centres the window in the work area. A window larger than the area is placed at the area's
  // top-left corner.
  int x = work.left + std::max(0L, (work.right - work.left - w) / 2);
  int y = work.top + std::max(0L, (work.bottom - work.top - h) / 2);
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void set_font_of_children(HWND window, HFONT font) {
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void bring_forward(HWND window, bool topmost) {
  if (topmost) SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(window);
  BringWindowToTop(window);
}

prompt::Rect rect_of(HWND window) {
  RECT r = {};
  GetWindowRect(window, &r);
  return {r.left, r.top, r.right, r.bottom};
}

}  // namespace platform::win32
