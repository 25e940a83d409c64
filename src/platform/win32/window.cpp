#include "platform/window.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <windows.h>
#include <commctrl.h>

namespace platform::window {

namespace {

// Sent messages that might reach a busy window wait this long at most.
constexpr UINT kSendTimeout = 5000;
constexpr UINT kProbeTimeout = 250;
constexpr const char* kMenuOwnerClass = "OrlenMenuHandler";
constexpr int kMenuOwnerExtraBytes = 32;
constexpr int kMenuOwnerSize = 10;

FaultSwitch g_faults;

// True when a test asked this call to fail; the system's last error then says why.
bool refused(Fault kind, DWORD error) {
  if (!g_faults.take(int(kind))) return false;
  SetLastError(error);
  return true;
}

HWND as_hwnd(Handle w) { return reinterpret_cast<HWND>(w); }
Handle as_handle(HWND w) { return reinterpret_cast<Handle>(w); }

// A sent message that gives up on a hung window; false when it did not return in time.
bool send(HWND w, UINT msg, WPARAM wp, LPARAM lp, DWORD_PTR* result, UINT timeout = kSendTimeout) {
  DWORD_PTR r = 0;
  if (refused(Fault::kMessage, ERROR_TIMEOUT)) return false;
  if (!SendMessageTimeoutA(w, msg, wp, lp, SMTO_ABORTIFHUNG, timeout, &r)) return false;
  if (result) *result = r;
  return true;
}

DWORD_PTR send_value(HWND w, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
  DWORD_PTR r = 0;
  send(w, msg, wp, lp, &r);
  return r;
}

bool post(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (refused(Fault::kMessage, ERROR_NOT_ENOUGH_QUOTA)) return false;
  return PostMessageA(w, msg, wp, lp) != 0;
}

BOOL CALLBACK collect(HWND w, LPARAM lp) {
  reinterpret_cast<std::vector<Handle>*>(lp)->push_back(as_handle(w));
  return TRUE;
}

uint32_t process_of(HWND w) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  return pid;
}

// ---- List views of other processes: the item and its text live in memory of that process.

class RemoteBlock {
 public:
  RemoteBlock(HWND owner, size_t size) : size_(size) {
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE |
                               PROCESS_QUERY_INFORMATION, FALSE, process_of(owner));
    if (process_) address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
  }
  ~RemoteBlock() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  RemoteBlock(const RemoteBlock&) = delete;
  RemoteBlock& operator=(const RemoteBlock&) = delete;

  bool ok() const { return address_ != nullptr; }
  char* at(size_t offset) const { return static_cast<char*>(address_) + offset; }
  bool write(const void* data, size_t n) const {
    SIZE_T done = 0;
    return n <= size_ && WriteProcessMemory(process_, address_, data, n, &done) && done == n;
  }
  bool read(size_t offset, void* data, size_t n) const {
    SIZE_T done = 0;
    return offset + n <= size_ && ReadProcessMemory(process_, at(offset), data, n, &done) && done == n;
  }

 private:
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
  size_t size_;
};

bool listview_text_local(HWND w, int32_t index, size_t max_chars, std::string* text) {
  std::string buf(max_chars + 1, '\0');
  LVITEMA item = {};
  item.mask = LVIF_TEXT;
  item.iItem = index;
  item.pszText = buf.data();
  item.cchTextMax = int(buf.size());
  if (!SendMessageA(w, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return false;
  text->assign(buf.c_str(), strnlen(buf.c_str(), max_chars));
  return true;
}

// ---- Menus

std::string menu_text(HMENU menu, UINT position) {
  int n = GetMenuStringA(menu, position, nullptr, 0, MF_BYPOSITION);
  if (n <= 0) return {};
  std::string text(size_t(n) + 1, '\0');
  n = GetMenuStringA(menu, position, text.data(), n + 1, MF_BYPOSITION);
  text.resize(n > 0 ? size_t(n) : 0);
  return text;
}

bool read_menu(HMENU menu, int depth_left, std::vector<MenuItem>* items) {
  int count = GetMenuItemCount(menu);
  if (count < 0) return false;
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STATE;
    if (!GetMenuItemInfoA(menu, UINT(i), TRUE, &info)) continue;
    MenuItem item;
    item.separator = (info.fType & MFT_SEPARATOR) != 0;
    item.id = info.wID;
    item.checked = (info.fState & MFS_CHECKED) != 0;
    if (!item.separator) item.text = menu_text(menu, UINT(i));
    if (info.hSubMenu) {
      item.submenu = true;
      if (depth_left > 1) read_menu(info.hSubMenu, depth_left - 1, &item.items);
    }
    items->push_back(std::move(item));
  }
  return true;
}

HMENU build_menu(const std::vector<MenuItem>& items, bool bar) {
  HMENU menu = bar ? CreateMenu() : CreatePopupMenu();
  if (!menu) return nullptr;
  for (const MenuItem& item : items) {
    if (item.separator) {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    UINT flags = MF_STRING | (item.checked ? MF_CHECKED : 0);
    if (item.submenu) {
      HMENU sub = build_menu(item.items, false);
      AppendMenuA(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), item.text.c_str());
      continue;
    }
    AppendMenuA(menu, flags, item.id, item.text.c_str());
  }
  return menu;
}

bool register_menu_owner() {
  static std::once_flag once;
  static bool registered = false;
  std::call_once(once, [] {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.cbClsExtra = kMenuOwnerExtraBytes;
    wc.cbWndExtra = kMenuOwnerExtraBytes;
    wc.lpszClassName = kMenuOwnerClass;
    registered = RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  });
  return registered;
}

HWND create_menu_owner(DWORD style) {
  if (!register_menu_owner()) return nullptr;
  return CreateWindowExA(0, kMenuOwnerClass, "", style, 0, 0, kMenuOwnerSize, kMenuOwnerSize,
                         nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

using ModuleNameFn = DWORD(WINAPI*)(HANDLE, HMODULE, LPSTR, DWORD);

// The process-status library is looked up when first needed.
ModuleNameFn module_name_function(bool base_name) {
  static HMODULE psapi = LoadLibraryA("PSAPI.DLL");
  if (!psapi) return nullptr;
  FARPROC f = GetProcAddress(psapi, base_name ? "GetModuleBaseNameA" : "GetModuleFileNameExA");
  return reinterpret_cast<ModuleNameFn>(reinterpret_cast<void*>(f));
}

}  // namespace

bool available() { return true; }

// ---- Enumeration

std::vector<Handle> top_level_windows() {
  std::vector<Handle> found;
  if (refused(Fault::kFind, ERROR_INVALID_WINDOW_HANDLE)) return found;
  EnumWindows(collect, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::vector<Handle> descendants(Handle window) {
  std::vector<Handle> found;
  if (refused(Fault::kFind, ERROR_INVALID_WINDOW_HANDLE)) return found;
  EnumChildWindows(as_hwnd(window), collect, reinterpret_cast<LPARAM>(&found));
  return found;
}

Handle next_in_z_order(Handle window) { return as_handle(GetWindow(as_hwnd(window), GW_HWNDNEXT)); }
Handle first_child(Handle window) { return as_handle(GetWindow(as_hwnd(window), GW_CHILD)); }
Handle parent(Handle window) { return as_handle(GetParent(as_hwnd(window))); }
Handle foreground() { return as_handle(GetForegroundWindow()); }
Handle desktop() { return as_handle(GetDesktopWindow()); }
Handle top_window() { return as_handle(GetTopWindow(nullptr)); }
Handle focus() { return as_handle(GetFocus()); }
Handle window_from_point(Point at) {
  if (refused(Fault::kFind, ERROR_INVALID_WINDOW_HANDLE)) return 0;
  return as_handle(WindowFromPoint(POINT{at.x, at.y}));
}

Handle find_direct(const std::string* class_name, const std::string* title) {
  if (refused(Fault::kFind, ERROR_INVALID_WINDOW_HANDLE)) return 0;
  return as_handle(FindWindowA(class_name ? class_name->c_str() : nullptr, title ? title->c_str() : nullptr));
}

Handle focus_of_foreground_thread() {
  if (refused(Fault::kFind, ERROR_INVALID_WINDOW_HANDLE)) return 0;
  DWORD other = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  DWORD self = GetCurrentThreadId();
  bool attached = other && other != self && AttachThreadInput(self, other, TRUE);
  HWND focus = GetFocus();
  if (attached) AttachThreadInput(self, other, FALSE);
  return as_handle(focus);
}

Handle next_tab_item(Handle dialog, Handle control) {
  return as_handle(GetNextDlgTabItem(as_hwnd(dialog), as_hwnd(control), FALSE));
}

// ---- What a window is

bool is_window(Handle window) {
  return window && !refused(Fault::kFind, ERROR_INVALID_WINDOW_HANDLE) && IsWindow(as_hwnd(window));
}
bool is_visible(Handle window) { return IsWindowVisible(as_hwnd(window)) != 0; }
bool is_minimized(Handle window) { return IsIconic(as_hwnd(window)) != 0; }
bool is_maximized(Handle window) { return IsZoomed(as_hwnd(window)) != 0; }
bool is_enabled(Handle window) { return IsWindowEnabled(as_hwnd(window)) != 0; }
uint32_t style(Handle window) { return uint32_t(GetWindowLongA(as_hwnd(window), GWL_STYLE)); }
int32_t control_id(Handle window) { return int32_t(GetWindowLongA(as_hwnd(window), GWL_ID)); }
int32_t user_data(Handle window) { return int32_t(GetWindowLongA(as_hwnd(window), GWL_USERDATA)); }

std::string class_name(Handle window, size_t max_chars) {
  std::string buf(max_chars + 1, '\0');
  int n = GetClassNameA(as_hwnd(window), buf.data(), int(buf.size()));
  buf.resize(n > 0 ? size_t(n) : 0);
  return buf;
}

bool text_with_timeout(Handle window, size_t max_chars, uint32_t timeout_ms, std::string* text) {
  std::string buf(max_chars + 1, '\0');
  DWORD_PTR n = 0;
  text->clear();
  if (refused(Fault::kText, ERROR_TIMEOUT)) return false;
  if (!send(as_hwnd(window), WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), &n, timeout_ms))
    return false;
  text->assign(buf.c_str(), strnlen(buf.c_str(), std::min<size_t>(n, max_chars)));
  return true;
}

std::string caption(Handle window, size_t max_chars) {
  if (refused(Fault::kText, ERROR_TIMEOUT)) return {};
  std::string buf(max_chars + 1, '\0');
  int n = GetWindowTextA(as_hwnd(window), buf.data(), int(buf.size()));
  buf.resize(n > 0 ? size_t(n) : 0);
  return buf;
}

std::string whole_text(Handle window) {
  if (refused(Fault::kText, ERROR_TIMEOUT)) return {};
  DWORD_PTR length = 0;
  if (!send(as_hwnd(window), WM_GETTEXTLENGTH, 0, 0, &length)) return {};
  std::string text;
  text_with_timeout(window, size_t(length), kSendTimeout, &text);
  return text;
}

Rect window_rect(Handle window) {
  RECT r = {};
  GetWindowRect(as_hwnd(window), &r);
  return {int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)};
}

bool process_image(Handle window, bool base_name, std::string* path) {
  path->clear();
  ModuleNameFn name_of = module_name_function(base_name);
  if (!name_of) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_of(as_hwnd(window)));
  if (!process) return false;
  char buf[MAX_PATH + 1] = {};
  DWORD n = name_of(process, nullptr, buf, MAX_PATH);
  CloseHandle(process);
  path->assign(buf, std::min<DWORD>(n, MAX_PATH));
  return n > 0;
}

bool button_checked(Handle dialog, int32_t id) {
  return IsDlgButtonChecked(as_hwnd(dialog), id) == BST_CHECKED;
}

// ---- Controls

bool edit_selection(Handle edit, uint32_t* start, uint32_t* end) {
  DWORD s = 0, e = 0;
  if (!send(as_hwnd(edit), EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e), nullptr))
    return false;
  *start = s;
  *end = e;
  return true;
}

void select_all(Handle edit) { send(as_hwnd(edit), EM_SETSEL, 0, -1, nullptr); }

bool combo_edit_selection(Handle combo, uint32_t* start, uint32_t* end) {
  DWORD s = 0, e = 0;
  if (!send(as_hwnd(combo), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e), nullptr))
    return false;
  *start = s;
  *end = e;
  return true;
}

int32_t combo_selected_index(Handle combo) { return int32_t(send_value(as_hwnd(combo), CB_GETCURSEL)); }
int32_t list_selected_index(Handle list) { return int32_t(send_value(as_hwnd(list), LB_GETCURSEL)); }

int32_t item_count(Handle list, bool combo) {
  DWORD_PTR n = 0;
  if (!send(as_hwnd(list), combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0, &n)) return 0;
  return std::max<int32_t>(int32_t(n), 0);
}

// The item's length is asked first, so that a long item can never overrun the buffer. Items
// are read as wide text and converted: Wine hands another process's items to an ANSI reader
// as wide characters.
bool item_text(Handle list, bool combo, int32_t index, size_t max_chars, std::string* text) {
  text->clear();
  if (index < 0) return false;
  HWND w = as_hwnd(list);
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(w, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, WPARAM(index), 0, SMTO_ABORTIFHUNG,
                           kSendTimeout, &length) ||
      LONG_PTR(length) < 0)
    return false;
  std::wstring buf(size_t(length) + 1, L'\0');
  DWORD_PTR n = 0;
  if (!SendMessageTimeoutW(w, combo ? CB_GETLBTEXT : LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(buf.data()),
                           SMTO_ABORTIFHUNG, kSendTimeout, &n) ||
      LONG_PTR(n) < 0)
    return false;
  int wide = int(wcsnlen(buf.c_str(), std::min<size_t>(size_t(n), buf.size() - 1)));
  int bytes = WideCharToMultiByte(CP_ACP, 0, buf.c_str(), wide, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(std::max(bytes, 0)), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, buf.c_str(), wide, out.data(), bytes, nullptr, nullptr);
  if (out.size() > max_chars) out.resize(max_chars);
  *text = std::move(out);
  return true;
}

bool add_item(Handle list, bool combo, std::string_view text) {
  std::string item(text);
  DWORD_PTR r = 0;
  if (!send(as_hwnd(list), combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()), &r))
    return false;
  return LONG_PTR(r) >= 0;
}

int32_t listview_count(Handle listview) { return int32_t(send_value(as_hwnd(listview), LVM_GETITEMCOUNT)); }

bool listview_selected(Handle listview, int32_t index) {
  return (send_value(as_hwnd(listview), LVM_GETITEMSTATE, WPARAM(index), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

// LVM_GETITEM carries pointers, which the system does not carry across processes: for a list
// view of another process the item and its text buffer are placed in that process's memory.
bool listview_text(Handle listview, int32_t index, size_t max_chars, std::string* text) {
  HWND w = as_hwnd(listview);
  text->clear();
  if (process_of(w) == GetCurrentProcessId()) return listview_text_local(w, index, max_chars, text);
  RemoteBlock block(w, sizeof(LVITEMA) + max_chars + 1);
  if (!block.ok()) return false;
  LVITEMA item = {};
  item.mask = LVIF_TEXT;
  item.iItem = index;
  item.pszText = block.at(sizeof(LVITEMA));
  item.cchTextMax = int(max_chars + 1);
  if (!block.write(&item, sizeof item)) return false;
  DWORD_PTR ok = 0;
  if (!send(w, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(block.at(0)), &ok) || !ok) return false;
  std::string buf(max_chars + 1, '\0');
  if (!block.read(sizeof(LVITEMA), buf.data(), buf.size())) return false;
  text->assign(buf.c_str(), strnlen(buf.c_str(), max_chars));
  return true;
}

// ---- Changing windows

void show(Handle window, Show how) {
  static constexpr int kCodes[] = {SW_SHOW, SW_HIDE, SW_MINIMIZE, SW_SHOWMAXIMIZED, SW_RESTORE};
  if (refused(Fault::kPlace, ERROR_ACCESS_DENIED)) return;
  ShowWindow(as_hwnd(window), kCodes[int(how)]);
}

bool move_to(Handle window, int32_t x, int32_t y) {
  if (refused(Fault::kPlace, ERROR_ACCESS_DENIED)) return false;
  return SetWindowPos(as_hwnd(window), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

bool resize(Handle window, int32_t width, int32_t height) {
  if (refused(Fault::kPlace, ERROR_ACCESS_DENIED)) return false;
  return SetWindowPos(as_hwnd(window), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

void set_topmost(Handle window, bool topmost) {
  if (refused(Fault::kPlace, ERROR_ACCESS_DENIED)) return;
  SetWindowPos(as_hwnd(window), topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void enable(Handle window, bool enabled) {
  if (!refused(Fault::kPlace, ERROR_ACCESS_DENIED)) EnableWindow(as_hwnd(window), enabled);
}

void change_style(Handle window, uint32_t add, uint32_t remove) {
  if (refused(Fault::kPlace, ERROR_ACCESS_DENIED)) return;
  uint32_t now = style(window);
  SetWindowLongA(as_hwnd(window), GWL_STYLE, LONG((now | add) & ~remove));
}

void repaint_frame(Handle window) {
  HWND w = as_hwnd(window);
  InvalidateRect(w, nullptr, TRUE);
  UpdateWindow(w);
  send(w, WM_PAINT, 0, 0, nullptr);
  send(w, WM_NCPAINT, 1, 0, nullptr);
  SetWindowPos(w, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetFocus(w);
}

bool set_text(Handle window, std::string_view text) {
  std::string copy(text);
  DWORD_PTR r = 0;
  return send(as_hwnd(window), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(copy.c_str()), &r) && r;
}

void check_button(Handle dialog, int32_t id, bool checked) {
  CheckDlgButton(as_hwnd(dialog), id, checked ? BST_CHECKED : BST_UNCHECKED);
}

void post_set_focus(Handle window) { post(as_hwnd(window), WM_SETFOCUS, 0, 0); }

bool post_command(Handle window, uint32_t id) {
  return post(as_hwnd(window), WM_COMMAND, WPARAM(id & 0xFFFF), 0);
}

void system_command(Handle window, uint32_t command, intptr_t argument) {
  send(as_hwnd(window), WM_SYSCOMMAND, command, LPARAM(argument), nullptr);
}

void update(Handle window) { UpdateWindow(as_hwnd(window)); }

// ---- Activation primitives

bool set_foreground(Handle window) {
  return !refused(Fault::kActivate, ERROR_ACCESS_DENIED) && SetForegroundWindow(as_hwnd(window)) != 0;
}
void bring_to_top(Handle window) {
  if (!refused(Fault::kActivate, ERROR_ACCESS_DENIED)) BringWindowToTop(as_hwnd(window));
}
void set_active(Handle window) {
  if (!refused(Fault::kActivate, ERROR_ACCESS_DENIED)) SetActiveWindow(as_hwnd(window));
}
Handle set_focus(Handle window) {
  if (refused(Fault::kActivate, ERROR_ACCESS_DENIED)) return 0;
  return as_handle(SetFocus(as_hwnd(window)));
}

bool attach_to_foreground(bool attach, bool this_first) {
  if (refused(Fault::kActivate, ERROR_ACCESS_DENIED)) return false;
  DWORD other = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  DWORD self = GetCurrentThreadId();
  if (!other || other == self) return false;
  return this_first ? AttachThreadInput(self, other, attach) != 0 : AttachThreadInput(other, self, attach) != 0;
}

// ---- Closing

CloseAnswer send_close(Handle window, uint32_t timeout_ms) {
  HWND w = as_hwnd(window);
  if (send(w, WM_CLOSE, 0, 0, nullptr, timeout_ms)) return CloseAnswer::kClosed;
  if (!IsWindow(w)) return CloseAnswer::kClosed;
  // A window that still answers is busy with the close itself (asking its user, say).
  return send(w, WM_NULL, 0, 0, nullptr, kProbeTimeout) ? CloseAnswer::kBusy : CloseAnswer::kHung;
}

bool post_close(Handle window) { return post(as_hwnd(window), WM_CLOSE, 0, 0); }
bool destroy(Handle window) { return DestroyWindow(as_hwnd(window)) != 0; }

bool terminate_process_of(Handle window) {
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, process_of(as_hwnd(window)));
  if (!process) return false;
  bool ok = TerminateProcess(process, 0) != 0;
  CloseHandle(process);
  return ok;
}

// ---- Input

bool key(int virtual_key, bool up, bool extended) {
  if (refused(Fault::kInput, ERROR_ACCESS_DENIED)) return false;
  BYTE vk = BYTE(virtual_key);
  BYTE scan = BYTE(MapVirtualKeyA(vk, 0));
  keybd_event(vk, scan, (up ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0), 0);
  return true;
}

int16_t key_for_char(char c) { return VkKeyScanA(c); }

bool key_is_down(int virtual_key) { return (GetAsyncKeyState(virtual_key) & 0x8000) != 0; }

void left_button(bool down) {
  if (!refused(Fault::kInput, ERROR_ACCESS_DENIED)) mouse_event(down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
}

void set_cursor(Point at) {
  if (!refused(Fault::kInput, ERROR_ACCESS_DENIED)) SetCursorPos(at.x, at.y);
}

Point cursor() {
  POINT p = {};
  GetCursorPos(&p);
  return {int32_t(p.x), int32_t(p.y)};
}

// ---- Menus

bool read_menu_bar(Handle window, int max_depth, std::vector<MenuItem>* items) {
  items->clear();
  HMENU bar = GetMenu(as_hwnd(window));
  if (!bar || !IsMenu(bar)) return false;
  return read_menu(bar, max_depth, items);
}

bool has_system_menu(Handle window) {
  if (style(window) & WS_SYSMENU) return true;
  HMENU menu = GetSystemMenu(as_hwnd(window), FALSE);
  return menu && IsMenu(menu);
}

uint32_t choose_from_popup(const std::vector<PopupItem>& items, uint32_t settle_ms) {
  HWND owner = create_menu_owner(WS_POPUP);
  if (!owner) return 0;
  std::vector<MenuItem> entries;
  for (const PopupItem& p : items) {
    MenuItem m;
    m.text = p.text;
    m.id = p.id;
    m.separator = p.text.empty();
    entries.push_back(std::move(m));
  }
  HMENU menu = build_menu(entries, false);
  uint32_t chosen = 0;
  if (menu) {
    POINT at = {};
    GetCursorPos(&at);
    // The menu closes properly on a click elsewhere only while its owner is in front.
    SetForegroundWindow(owner);
    TrackPopupMenu(menu, TPM_LEFTBUTTON, at.x, at.y, 0, owner, nullptr);
    Sleep(settle_ms);
    MSG msg;
    if (PeekMessageA(&msg, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE)) chosen = LOWORD(msg.wParam);
    DestroyMenu(menu);
  }
  DestroyWindow(owner);
  return chosen;
}

Handle create_menu_window(const std::vector<MenuItem>& bar) {
  HWND w = create_menu_owner(WS_OVERLAPPEDWINDOW);
  if (!w) return 0;
  HMENU menu = build_menu(bar, true);
  if (!menu || !SetMenu(w, menu)) {
    DestroyWindow(w);
    return 0;
  }
  return as_handle(w);
}

bool take_command(Handle window, uint32_t* id) {
  MSG msg;
  if (!PeekMessageA(&msg, as_hwnd(window), WM_COMMAND, WM_COMMAND, PM_REMOVE)) return false;
  *id = LOWORD(msg.wParam);
  return true;
}

// ---- Test seam

void inject_fault(Fault fault, int calls, int after) { g_faults.arm(int(fault), calls, after); }
bool take_fault(Fault fault) { return g_faults.take(int(fault)); }

}  // namespace platform::window
