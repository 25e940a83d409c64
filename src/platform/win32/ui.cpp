/*
 * Runs the program's main window and its message loop on Win32. register_main_class stores one
 * callback set in a file-wide variable, and main_procedure sends command, timer, destroy and tray
 * messages to it. It must be called before create_main_window uses the class. Modeless dialogs
 * added with add_dialog_window get keyboard navigation from the loop. Window searches compare
 * class names and titles cut to 31 characters, and a tray icon with a popup menu completes the
 * shell side.
 */
#include "platform/ui.h"

#include <algorithm>
#include <cstring>

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

namespace platform::ui {

namespace {

WindowProcs g_procs;
std::vector<HWND> g_dialogs;
// Resource id of the program icon; the stock application icon is used when the module has none.
constexpr int kIconResource = 1000;
// Names and titles are compared only up to this many characters, so longer ones match on their
// first 31.
constexpr size_t kCompareWidth = 31;

HWND as_hwnd(uintptr_t w) { return reinterpret_cast<HWND>(w); }
uintptr_t as_handle(HWND w) { return reinterpret_cast<uintptr_t>(w); }

LRESULT CALLBACK main_procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND: {
      intptr_t result = 0;
      // When the callback returns true, its result becomes the message's return value; otherwise
      // default processing runs.
      if (g_procs.command && g_procs.command(LOWORD(wp), HIWORD(wp), lp, &result)) return result;
      break;
    }
    case WM_TIMER:
      // wp carries the id given to set_timer.
      if (g_procs.timer) g_procs.timer(uint32_t(wp));
      return 0;
    case WM_DESTROY:
      if (g_procs.destroy) g_procs.destroy();
      return 0;
    default:
      if (msg == kTrayCallback) {
        // lp carries the mouse message the tray icon received.
        if (g_procs.tray) g_procs.tray(uint32_t(lp));
        return 0;
      }
      break;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

std::string class_of(HWND w) {
  // The buffer holds 31 characters, so longer class names are cut to the compare width.
  char buf[kCompareWidth + 1] = {};
  int n = GetClassNameA(w, buf, sizeof buf);
  return std::string(buf, n > 0 ? size_t(n) : 0);
}

// The window's text read with a short time-out, so a hung window cannot stall the search.
std::string text_of(HWND w) {
  char buf[kCompareWidth + 1] = {};
  DWORD_PTR n = 0;
  // sizeof buf lets the window copy at most 31 characters, and the 100 ms limit applies to each
  // window in turn.
  if (!SendMessageTimeoutA(w, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf),
                           SMTO_ABORTIFHUNG, 100, &n))
    return {};
  // n is clamped in case the window reports more than it copied.
  return std::string(buf, std::min<size_t>(n, kCompareWidth));
}

struct Search {
  std::string_view cls;
  std::string_view title;
  HWND found = nullptr;
};

bool matches(HWND w, const Search& s) {
  // An empty class or title matches any window; when both are given, both must match.
  if (!s.cls.empty() && class_of(w) != s.cls.substr(0, kCompareWidth)) return false;
  return s.title.empty() || text_of(w) == s.title.substr(0, kCompareWidth);
}

BOOL CALLBACK search_child(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  if (!matches(w, *s)) return TRUE;
  s->found = w;
  // Returning FALSE stops the enumeration at the first match.
  return FALSE;
}

BOOL CALLBACK search_top(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  if (matches(w, *s)) {
    s->found = w;
    return FALSE;
  }
  // Each top-level window is tested before its descendants, so the first match in enumeration
  // order wins.
  EnumChildWindows(w, search_child, lp);
  // Stops the top-level enumeration once a descendant has matched.
  return s->found ? FALSE : TRUE;
}

struct Count {
  std::string_view cls;
  int n = 0;
};

BOOL CALLBACK count_top(HWND w, LPARAM lp) {
  auto* c = reinterpret_cast<Count*>(lp);
  char buf[256] = {};
  int len = GetClassNameA(w, buf, sizeof buf);
  // Counting compares class names of up to 255 characters, unlike the search, which cuts them at
  // 31.
  if (len > 0 && std::string_view(buf, size_t(len)) == c->cls) ++c->n;
  return TRUE;
}

bool is_dialog_message(MSG* msg) {
  for (HWND d : g_dialogs)
    if (IsWindow(d) && IsDialogMessageA(d, msg)) return true;
  return false;
}

}  // namespace

void initialise() {
  // finish undoes this initialisation.
  CoInitialize(nullptr);
  // Reading the key clears its pressed-since-last-call bit, so later checks see only presses made
  // after start-up.
  GetAsyncKeyState(VK_ESCAPE);
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_USEREX_CLASSES |
                                              ICC_COOL_CLASSES | ICC_INTERNET_CLASSES |
                                              ICC_PAGESCROLLER_CLASS | ICC_NATIVEFNTCTL_CLASS |
                                              ICC_STANDARD_CLASSES | ICC_LINK_CLASS};
  InitCommonControlsEx(&icc);
}

void finish() { CoUninitialize(); }

Size screen_size() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

bool register_main_class(std::string_view class_name, const WindowProcs& procs) {
  // The callbacks are copied and replace any set registered earlier.
  g_procs = procs;
  HINSTANCE inst = GetModuleHandleA(nullptr);
  std::string name(class_name);
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = main_procedure;
  wc.hInstance = inst;
  wc.hIcon = LoadIconA(inst, MAKEINTRESOURCEA(kIconResource));
  if (!wc.hIcon) wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  // Small icon at the system's small icon size; when this load fails, hIconSm is null.
  wc.hIconSm = static_cast<HICON>(LoadImageA(inst, MAKEINTRESOURCEA(kIconResource), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // A system colour index is passed as a brush value plus one, as window classes require.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = name.c_str();
  return RegisterClassExA(&wc) != 0;
}

uintptr_t create_main_window(std::string_view class_name, std::string_view title, const Rect& r) {
  std::string cls(class_name), text(title);
  HWND w = CreateWindowExA(0, cls.c_str(), text.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                           r.left, r.top, r.width, r.height, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  // Gives 0 when creation failed.
  return as_handle(w);
}

void show_window(uintptr_t window, bool maximized, int show_code) {
  // maximized overrides show_code.
  ShowWindow(as_hwnd(window), maximized ? SW_SHOWMAXIMIZED : show_code);
  UpdateWindow(as_hwnd(window));
}

// The message is posted, so the window closes later from the message loop through its normal close
// handling.
void close_window(uintptr_t window) { PostMessageA(as_hwnd(window), WM_CLOSE, 0, 0); }

int run_message_loop() {
  MSG msg;
  for (;;) {
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    // 0 means WM_QUIT arrived and -1 means an error; both end the loop.
    if (got == 0 || got == -1) break;
    if (is_dialog_message(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  // After WM_QUIT, wParam holds the code given to post_quit.
  return int(msg.wParam);
}

void post_quit(int code) { PostQuitMessage(code); }

void add_dialog_window(uintptr_t window) { g_dialogs.push_back(as_hwnd(window)); }

void remove_dialog_window(uintptr_t window) {
  // Removes every copy of the handle.
  g_dialogs.erase(std::remove(g_dialogs.begin(), g_dialogs.end(), as_hwnd(window)), g_dialogs.end());
}

bool set_timer(uintptr_t window, uint32_t id, uint32_t ms) {
  // A timer with no callback posts WM_TIMER, which main_procedure hands to the timer callback for
  // the main window.
  return SetTimer(as_hwnd(window), id, ms, nullptr) != 0;
}

void kill_timer(uintptr_t window, uint32_t id) { KillTimer(as_hwnd(window), id); }

intptr_t send_command(uintptr_t window, uint32_t id, uint32_t code, intptr_t param) {
  // The message is sent synchronously, so the command callback's result comes back to the caller.
  return SendMessageA(as_hwnd(window), WM_COMMAND, MAKEWPARAM(id, code), param);
}

bool post_command(uintptr_t window, uint32_t id, uint32_t code, intptr_t param) {
  // The message is queued, so only whether posting worked is returned.
  return PostMessageA(as_hwnd(window), WM_COMMAND, MAKEWPARAM(id, code), param) != 0;
}

int count_windows(std::string_view class_name) {
  Count c{class_name};
  EnumWindows(count_top, reinterpret_cast<LPARAM>(&c));
  return c.n;
}

uintptr_t find_window(std::string_view class_name, std::string_view title) {
  Search s{class_name, title};
  EnumWindows(search_top, reinterpret_cast<LPARAM>(&s));
  return as_handle(s.found);
}

uintptr_t first_child(uintptr_t window) { return as_handle(GetWindow(as_hwnd(window), GW_CHILD)); }

uintptr_t dialog_item(uintptr_t window, int id) { return as_handle(GetDlgItem(as_hwnd(window), id)); }

bool tray_add(uintptr_t window, uint32_t id, std::string_view tip) {
  // Tray events come back to window as kTrayCallback messages.
  NOTIFYICONDATAA nid = {};
  nid.cbSize = sizeof nid;
  nid.hWnd = as_hwnd(window);
  nid.uID = id;
  nid.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  nid.uCallbackMessage = kTrayCallback;
  nid.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  // The tip is cut to fit the fixed field, and the zeroed record keeps it terminated.
  size_t n = std::min(tip.size(), sizeof nid.szTip - 1);
  std::memcpy(nid.szTip, tip.data(), n);
  return Shell_NotifyIconA(NIM_ADD, &nid) != 0;
}

bool tray_remove(uintptr_t window, uint32_t id) {
  NOTIFYICONDATAA nid = {};
  nid.cbSize = sizeof nid;
  nid.hWnd = as_hwnd(window);
  nid.uID = id;
  return Shell_NotifyIconA(NIM_DELETE, &nid) != 0;
}

void popup_menu(uintptr_t window, const std::vector<MenuItem>& items) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  for (const MenuItem& item : items) {
    // An item with id 0 and no text becomes a separator.
    if (item.id == 0 && item.text.empty()) {
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    AppendMenuA(menu, MF_STRING | (item.grayed ? MF_GRAYED : 0), item.id, item.text.c_str());
  }
  POINT at = {};
  GetCursorPos(&at);
  HWND w = as_hwnd(window);
  // The owner window is brought to the foreground before the menu is tracked.
  SetForegroundWindow(w);
  // The chosen item reaches window as a WM_COMMAND message.
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, w, nullptr);
  // Lets the menu close when the user clicks elsewhere.
  PostMessageA(w, WM_NULL, 0, 0);
  DestroyMenu(menu);
}

}  // namespace platform::ui
