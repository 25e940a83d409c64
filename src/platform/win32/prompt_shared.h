// What the Windows files of the prompts and popups share: the interface fonts and the drag
// cursor, the window that is asked something now, the timed owner that closes a box when its
// time runs out, in-memory dialog templates, and small drawing and text helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include "platform/prompt.h"

namespace platform::win32 {

// ---- Interface resources (interface.cpp)

HFONT interface_font(prompt::Font kind);
HCURSOR drag_cursor();
// The height of a line of the dialog font, in pixels.
int font_line_height();
// Width and height of a text in a font; with a width limit the text wraps.
SIZE text_extent(HFONT font, std::string_view text, int wrap_width = 0);
HICON program_icon(bool small);

// ---- The window that is asked something now (prompt.cpp)

void set_message_window(HWND window);
HWND message_window();
// While one lives, the first dialog window that this thread creates (a message box, a file
// dialog) becomes the message window; at the end the one before comes back.
class MessageWindowWatch {
 public:
  MessageWindowWatch();
  ~MessageWindowWatch();
  MessageWindowWatch(const MessageWindowWatch&) = delete;
  MessageWindowWatch& operator=(const MessageWindowWatch&) = delete;

 private:
  HHOOK hook_ = nullptr;
  HWND before_ = nullptr;
  HWND* outer_ = nullptr;
  HWND watched_ = nullptr;
};

// An invisible topmost owner of class "TimedDialogHolder" for a window that must go when a
// time runs out: when it does, the holder is closed, and with it what it owns.
class TimedOwner {
 public:
  // ms 0 makes no holder (window() is 0).
  explicit TimedOwner(uint32_t ms);
  ~TimedOwner();
  TimedOwner(const TimedOwner&) = delete;
  TimedOwner& operator=(const TimedOwner&) = delete;
  HWND window() const { return holder_; }
  // The time ran out before the end.
  bool expired() const;

 private:
  HWND holder_ = nullptr;
  HWND remembered_ = nullptr;
};

// Windows Vista and later give their dialogs longer minimum times.
bool newer_windows();

// ---- Dialog templates (dialog_template.cpp)

// A dialog template built in memory: the dialog, then its controls in tab order. Positions
// are dialog units; the font is the shell's dialog font.
class DialogTemplate {
 public:
  DialogTemplate(DWORD style, short cx, short cy, std::string_view title);
  // class_atom: 0x80 button, 0x81 edit, 0x82 static, 0x83 list box, 0x85 combo box.
  void add(DWORD style, short x, short y, short cx, short cy, WORD id, WORD class_atom, std::string_view text);
  void add(DWORD style, short x, short y, short cx, short cy, WORD id, const wchar_t* class_name, std::string_view text);
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void align();
  void text(std::string_view s);
  void wide(const wchar_t* s);
  std::vector<WORD> words_;
};
inline constexpr WORD kButtonAtom = 0x80, kEditAtom = 0x81, kStaticAtom = 0x82, kListAtom = 0x83,
                      kComboAtom = 0x85;

// ---- Helpers (dialog_template.cpp)

// Places a window at a rectangle in its parent's client coordinates.
void place(HWND window, int x, int y, int width, int height);
void place_item(HWND dialog, int id, int x, int y, int width, int height);
// The window's text, read whole.
std::string text_of(HWND window);
// Centres a top-level window on the desktop's work area.
void centre_on_desktop(HWND window);
// Every child gets the font.
void set_font_of_children(HWND window, HFONT font);
// Brings a window of this program to the front with the focus.
void bring_forward(HWND window, bool topmost);
// The rectangle of a window on the screen.
prompt::Rect rect_of(HWND window);

// A tip for a control (popup.cpp): shown when the mouse rests on it.
void add_control_tip(HWND control, std::string_view text);

}  // namespace platform::win32
