// Popups: tip windows (the screen message, floating balloons, control tips), the status popup
// of class "OrlenPopup", icons and balloons in the notification area, the image window and
// the run-tracking window of class "ZelkoTopmostMessage".
#include "platform/popup.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/win32/prompt_shared.h"
#include <commctrl.h>
#include <shellapi.h>


namespace platform::popup {

namespace {

namespace w = platform::win32;
using platform::prompt::Font;

constexpr UINT_PTR kCloseTimer = 1;
constexpr UINT_PTR kHideTimer = 999;
constexpr int kTipWidth = 400;
constexpr UINT kTrayCallback = 38770;
constexpr int kClassExtraBytes = 32;
constexpr const char* kStatusClass = "OrlenPopup";
constexpr const char* kImageClass = "ZelkoImage";
constexpr const char* kTrackingClass = "ZelkoTopmostMessage";
constexpr UINT kTrackingText = WM_APP + 1;
constexpr DWORD kNotifySize = 488;  // the record as version 5 of the shell knows it

HWND as_hwnd(uintptr_t h) { return reinterpret_cast<HWND>(h); }
uintptr_t as_handle(HWND h) { return reinterpret_cast<uintptr_t>(h); }
HINSTANCE instance() { return GetModuleHandleA(nullptr); }

bool register_class(const char* name, WNDPROC procedure, UINT style, HCURSOR cursor, HBRUSH background, HICON icon) {
  WNDCLASSEXA wc = {};
  if (GetClassInfoExA(instance(), name, &wc)) return true;
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = procedure;
  wc.cbClsExtra = kClassExtraBytes;
  wc.cbWndExtra = kClassExtraBytes;
  wc.hInstance = instance();
  wc.hIcon = icon;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  return RegisterClassExA(&wc) != 0;
}

POINT screen_size() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// ---- Tip windows

HWND g_screen_tip = nullptr;
HWND g_balloon_tip = nullptr;

HWND& tip_slot(Tip kind) { return kind == Tip::kScreenMessage ? g_screen_tip : g_balloon_tip; }

// A click closes a tip; the mouse shows the program's cursor over it.
LRESULT CALLBACK tip_procedure(HWND tip, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      DestroyWindow(tip);
      return 0;
    case WM_SETCURSOR:
      SetCursor(w::drag_cursor());
      return TRUE;
    case WM_TIMER:
      if (wp != kCloseTimer) break;
      DestroyWindow(tip);
      return 0;
    case WM_NCDESTROY:
      if (g_screen_tip == tip) g_screen_tip = nullptr;
      if (g_balloon_tip == tip) g_balloon_tip = nullptr;
      RemoveWindowSubclass(tip, tip_procedure, 1);
      break;
    default: break;
  }
  return DefSubclassProc(tip, msg, wp, lp);
}

HWND make_tip(bool balloon, DWORD extra_ex_style) {
  DWORD style = WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX | TTS_NOANIMATE | TTS_NOFADE | (balloon ? TTS_BALLOON : 0);
  return CreateWindowExA(WS_EX_TOPMOST | extra_ex_style, TOOLTIPS_CLASSA, nullptr, style, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance(), nullptr);
}

TOOLINFOA tool_of(HWND tip, const std::string& text, UINT flags) {
  TOOLINFOA tool = {};
  tool.cbSize = TTTOOLINFOA_V1_SIZE;
  tool.uFlags = flags;
  tool.hwnd = tip;
  tool.lpszText = const_cast<char*>(text.c_str());
  return tool;
}

}  // namespace

bool available() { return true; }

bool show_tip(Tip kind, std::string_view text, uint32_t ms, int x, int y) {
  HWND& slot = tip_slot(kind);
  if (slot) DestroyWindow(slot);
  bool balloon = kind == Tip::kBalloon || kind == Tip::kTrackingBalloon;
  HWND tip = make_tip(balloon, 0);
  if (!tip) return false;
  std::string shown(text);
  // Some tip controls draw a balloon's last letter past its edge; a blank after it keeps it in.
  std::string drawn = balloon ? shown + " " : shown;
  UINT flags = TTF_TRACK | (kind == Tip::kTrackingBalloon ? 0 : TTF_ABSOLUTE);
  TOOLINFOA tool = tool_of(tip, drawn, flags);
  SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, kTipWidth);
  // Balloons keep the tip font they are sized for; a plain tip takes the dialog font.
  if (!balloon) SendMessageA(tip, WM_SETFONT, reinterpret_cast<WPARAM>(w::interface_font(Font::kDialog)), FALSE);
  // The caption names the tip for anyone who looks for it.
  DefWindowProcA(tip, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str()));
  SetWindowSubclass(tip, tip_procedure, 1, 0);
  POINT screen = screen_size();
  bool centre = x == kCentreX && y == kCentreY;
  if (!centre && (x <= 0 || x > screen.x || y <= 0 || y > screen.y)) {
    POINT cursor = {};
    GetCursorPos(&cursor);
    x = cursor.x;
    y = cursor.y;
  }
  SendMessageA(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(centre ? 0 : x, centre ? 0 : y));
  SendMessageA(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  if (centre) {
    RECT r = {};
    GetWindowRect(tip, &r);
    int cx = (screen.x - (r.right - r.left)) / 2, cy = (screen.y - (r.bottom - r.top)) / 2;
    SendMessageA(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(cx, cy));
  }
  if (ms) SetTimer(tip, kCloseTimer, ms, nullptr);
  slot = tip;
  return true;
}

uintptr_t tip_window(Tip kind) { return as_handle(tip_slot(kind)); }

void close_tip(Tip kind) {
  if (HWND tip = tip_slot(kind)) DestroyWindow(tip);
}

}  // namespace platform::popup

namespace platform::win32 {

void add_control_tip(HWND control, std::string_view text) {
  HWND tip = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TRANSPARENT, TOOLTIPS_CLASSA, nullptr,
                             WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, GetParent(control), nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!tip) return;
  std::string shown = text.empty() ? text_of(control) : std::string(text);
  TOOLINFOA tool = {};
  tool.cbSize = TTTOOLINFOA_V1_SIZE;
  tool.uFlags = TTF_SUBCLASS;
  tool.hwnd = control;
  tool.lpszText = shown.data();
  GetClientRect(control, &tool.rect);
  SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageA(tip, WM_SETFONT, reinterpret_cast<WPARAM>(interface_font(prompt::Font::kDialog)), FALSE);
}

}  // namespace platform::win32

namespace platform::popup {

namespace {

// ---- The status popup

struct StatusState {
  HWND window = nullptr;
  bool topmost = false;
  bool progress = false;
  int percent = 0;
  HWND bar = nullptr;
};
StatusState g_status;

void make_bar(HWND popup) {
  RECT c = {};
  GetClientRect(popup, &c);
  int m = std::min(10, int(c.right / 30));
  g_status.bar = CreateWindowExA(0, PROGRESS_CLASSA, nullptr, WS_CHILD | WS_VISIBLE, m, c.bottom - m - 17,
                                 c.right - 2 * m, 17, popup, nullptr, instance(), nullptr);
  SendMessageA(g_status.bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendMessageA(g_status.bar, PBM_SETSTEP, 1, 0);
}

void paint_status(HWND popup) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(popup, &ps);
  std::string text = w::text_of(popup);
  if (g_status.progress && !g_status.bar) make_bar(popup);
  if (g_status.bar) SendMessageA(g_status.bar, PBM_SETPOS, WPARAM(std::clamp(g_status.percent, 0, 100)), 0);
  RECT area = {};
  GetClientRect(popup, &area);
  area.left += 5;
  area.right -= 10;
  if (g_status.bar) {
    RECT bar = {};
    GetWindowRect(g_status.bar, &bar);
    MapWindowPoints(nullptr, popup, reinterpret_cast<POINT*>(&bar), 2);
    area.bottom = bar.top;
  }
  HGDIOBJ old = SelectObject(dc, w::interface_font(Font::kDialog));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  RECT measure = area;
  const UINT flags = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS;
  DrawTextA(dc, text.c_str(), int(text.size()), &measure, flags | DT_CALCRECT);
  int height = measure.bottom - measure.top;
  if (height < area.bottom - area.top) area.top += (area.bottom - area.top - height) / 2;
  DrawTextA(dc, text.c_str(), int(text.size()), &area, flags);
  SelectObject(dc, old);
  EndPaint(popup, &ps);
}

LRESULT CALLBACK status_procedure(HWND popup, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: paint_status(popup); return 0;
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_TIMER:
      DestroyWindow(popup);
      return 0;
    case WM_DESTROY:
      if (g_status.window == popup) g_status = StatusState{};
      return 0;
    default: return DefWindowProcA(popup, msg, wp, lp);
  }
}

HWND make_status(const Status& status) {
  register_class(kStatusClass, status_procedure, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, w::drag_cursor(),
                 reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), w::program_icon(false));
  POINT screen = screen_size();
  int width = status.width >= 1 ? status.width : std::min(int(screen.x / 3), 400);
  int height = status.height >= 1 ? status.height : std::min(int(screen.x / 10), 150);
  int x = (screen.x - width) / 2, y = (screen.y - height) / 2;
  DWORD ex = WS_EX_TOOLWINDOW | (status.topmost ? WS_EX_TOPMOST : 0);
  return CreateWindowExA(ex, kStatusClass, "", WS_POPUP | WS_DLGFRAME, x, y, width, height, nullptr, nullptr,
                         instance(), nullptr);
}

}  // namespace

bool show_status(const Status& status) {
  if (g_status.window && status.topmost && !g_status.topmost) DestroyWindow(g_status.window);
  if (!g_status.window) {
    HWND popup = make_status(status);
    if (!popup) return false;
    g_status = StatusState{};
    g_status.window = popup;
    g_status.topmost = status.topmost;
    g_status.progress = status.progress;
  }
  HWND popup = g_status.window;
  g_status.percent = status.percent;
  // The popup shows a bar while progress steps fill it.
  g_status.progress = status.progress;
  if (!status.progress && g_status.bar) {
    DestroyWindow(g_status.bar);
    g_status.bar = nullptr;
  }
  SetWindowTextA(popup, status.text.c_str());
  InvalidateRect(popup, nullptr, TRUE);
  SetWindowPos(popup, status.topmost ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  UpdateWindow(popup);
  KillTimer(popup, kCloseTimer);
  if (status.ms) SetTimer(popup, kCloseTimer, status.ms, nullptr);
  return true;
}

void close_status() {
  HWND popup = g_status.window;
  if (!popup) return;
  PostMessageA(popup, WM_CLOSE, 0, 0);
  Sleep(20);
  if (IsWindow(popup)) DestroyWindow(popup);
}

uintptr_t status_window() { return as_handle(g_status.window); }

// ---- The notification area

namespace {

HICON tray_icon_from(const std::string& file, bool* owned) {
  *owned = false;
  if (!file.empty()) {
    HICON small = nullptr;
    if (ExtractIconExA(file.c_str(), 0, nullptr, &small, 1) > 0 && small) {
      *owned = true;
      return small;
    }
  }
  return w::program_icon(true);
}

void copy_into(char* field, size_t size, const std::string& text) {
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

}  // namespace

bool notify_icon(IconOp op, const NotifyIcon& icon) {
  NOTIFYICONDATAA data = {};
  data.cbSize = kNotifySize;
  data.hWnd = as_hwnd(icon.owner);
  data.uID = icon.id;
  bool owned = false;
  if (op != IconOp::kDelete) {
    data.uFlags = NIF_MESSAGE | NIF_ICON;
    data.uCallbackMessage = kTrayCallback;
    if (icon.balloon) {
      data.uFlags |= NIF_INFO;
      data.hIcon = LoadIconA(nullptr, IDI_INFORMATION);
      copy_into(data.szInfo, sizeof data.szInfo, icon.text);
      copy_into(data.szInfoTitle, sizeof data.szInfoTitle, icon.tip);
      data.dwInfoFlags = NIIF_INFO;
      data.uTimeout = icon.balloon_ms;
    } else {
      data.hIcon = tray_icon_from(icon.icon_file, &owned);
      if (!icon.tip.empty()) {
        data.uFlags |= NIF_TIP;
        copy_into(data.szTip, sizeof data.szTip, icon.tip);
      }
    }
    if (!data.hIcon) data.hIcon = LoadIconA(nullptr, IDI_INFORMATION);
  }
  DWORD message = op == IconOp::kAdd ? NIM_ADD : op == IconOp::kModify ? NIM_MODIFY : NIM_DELETE;
  bool done = Shell_NotifyIconA(message, &data) != 0;
  if (owned) DestroyIcon(data.hIcon);
  return done;
}

// ---- The image window

namespace {

struct ImageState {
  HWND window = nullptr;
  BITMAPINFO info = {};
  std::vector<uint32_t> bgr;
  int width = 0, height = 0;
};
ImageState g_image;

void paint_image(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT c = {};
  GetClientRect(window, &c);
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, 0, 0, c.right, c.bottom, 0, 0, g_image.width, g_image.height, g_image.bgr.data(), &g_image.info,
                DIB_RGB_COLORS, SRCCOPY);
  EndPaint(window, &ps);
}

LRESULT CALLBACK image_procedure(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: paint_image(window); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
    case WM_TIMER:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      if (g_image.window == window) g_image = ImageState{};
      return 0;
    default: return DefWindowProcA(window, msg, wp, lp);
  }
}

constexpr int64_t kLargestSide = 16000;

}  // namespace

bool show_image(const Image& image) {
  close_image();
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() < size_t(image.width) * size_t(image.height)) return false;
  register_class(kImageClass, image_procedure, CS_HREDRAW | CS_VREDRAW, LoadCursorA(nullptr, IDC_ARROW),
                 static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), w::program_icon(false));
  g_image.width = image.width;
  g_image.height = image.height;
  g_image.bgr.resize(image.pixels.size());
  // Red in the low byte becomes the bitmap's blue-green-red order.
  std::transform(image.pixels.begin(), image.pixels.end(), g_image.bgr.begin(), [](uint32_t c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  });
  BITMAPINFOHEADER& h = g_image.info.bmiHeader;
  h.biSize = sizeof h;
  h.biWidth = image.width;
  h.biHeight = -image.height;
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  int zoom = image.zoom > 0 ? image.zoom : 100;
  int width = int(std::clamp<int64_t>(int64_t(image.width) * zoom / 100, 1, kLargestSide));
  int height = int(std::clamp<int64_t>(int64_t(image.height) * zoom / 100, 1, kLargestSide));
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  DWORD ex = WS_EX_TOOLWINDOW | (image.topmost ? WS_EX_TOPMOST : 0);
  RECT r = {0, 0, width, height};
  AdjustWindowRectEx(&r, style, FALSE, ex);
  POINT screen = screen_size();
  int outer_w = r.right - r.left, outer_h = r.bottom - r.top;
  int x = image.x, y = image.y;
  if (x == kPlaceItself && y == kPlaceItself) {
    x = (screen.x - outer_w) / 2;
    y = (screen.y - outer_h) / 2;
  }
  HWND window = CreateWindowExA(ex, kImageClass, image.title.c_str(), style, x, y, outer_w, outer_h, nullptr, nullptr,
                                instance(), nullptr);
  if (!window) {
    g_image = ImageState{};
    return false;
  }
  g_image.window = window;
  ShowWindow(window, SW_SHOWNOACTIVATE);
  UpdateWindow(window);
  if (image.ms) SetTimer(window, kCloseTimer, image.ms, nullptr);
  return true;
}

void close_image() {
  if (g_image.window) DestroyWindow(g_image.window);
}

uintptr_t image_window() { return as_handle(g_image.window); }

// ---- The run-tracking window

namespace {

struct TrackingState {
  HWND window = nullptr;
  HWND owner = nullptr;
  COLORREF colour = 0;
  UINT hide_ms = 0;
};
TrackingState g_tracking;
std::atomic<HWND> g_tracking_window{nullptr};
std::mutex g_tracking_lock;
std::string g_tracking_text;

constexpr int kDefaultTrackingX = 30, kDefaultTrackingY = 30, kDefaultTrackingWidth = 250;
constexpr UINT kDefaultTrackingMs = 3000;

void paint_tracking(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT c = {};
  GetClientRect(window, &c);
  HBRUSH fill = CreateSolidBrush(g_tracking.colour ? g_tracking.colour : GetSysColor(COLOR_INFOBK));
  HPEN border = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ old_brush = SelectObject(dc, fill), old_pen = SelectObject(dc, border);
  Rectangle(dc, c.left, c.top, c.right, c.bottom);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(border);
  DeleteObject(fill);
  std::string text = w::text_of(window);
  HGDIOBJ old_font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  RECT area = {c.left + 10, c.top + 5, c.right - 4, c.bottom - 2};
  DrawTextA(dc, text.c_str(), int(text.size()), &area, DT_NOPREFIX | DT_EXPANDTABS | DT_END_ELLIPSIS);
  SelectObject(dc, old_font);
  EndPaint(window, &ps);
  // Without a new step the window hides after its time.
  if (g_tracking.hide_ms) SetTimer(window, kHideTimer, g_tracking.hide_ms, nullptr);
}

LRESULT CALLBACK tracking_procedure(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: paint_tracking(window); return 0;
    case kTrackingText: {
      std::string text;
      {
        std::lock_guard<std::mutex> hold(g_tracking_lock);
        text = g_tracking_text;
      }
      SetWindowTextA(window, text.c_str());
      ShowWindow(window, SW_SHOWNOACTIVATE);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    }
    case WM_TIMER:
      if (wp == kHideTimer) {
        KillTimer(window, kHideTimer);
        ShowWindow(window, SW_HIDE);
      }
      return 0;
    case WM_DESTROY: {
      HWND back = IsWindow(g_tracking.owner) ? g_tracking.owner : GetForegroundWindow();
      if (g_tracking.window == window) {
        g_tracking = TrackingState{};
        g_tracking_window = nullptr;
      }
      if (back) SetFocus(back);
      return 0;
    }
    default: return DefWindowProcA(window, msg, wp, lp);
  }
}

using SetLayered = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);

void make_translucent(HWND window, int alpha) {
  auto set = reinterpret_cast<SetLayered>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "SetLayeredWindowAttributes")));
  if (!set) return;
  SetWindowLongA(window, GWL_EXSTYLE, GetWindowLongA(window, GWL_EXSTYLE) | WS_EX_LAYERED);
  set(window, 0, BYTE(alpha * 255 / 100), LWA_ALPHA);
}

}  // namespace

void open_tracking(const Tracking& t) {
  close_tracking();
  register_class(kTrackingClass, tracking_procedure, 0, LoadCursorA(nullptr, IDC_ARROW),
                 reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), nullptr);
  int x = t.x ? t.x : kDefaultTrackingX, y = t.y ? t.y : kDefaultTrackingY;
  int width = t.width ? t.width : kDefaultTrackingWidth;
  int height = t.height ? t.height : 2 * w::font_line_height() + 10;
  DWORD ex = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
  HWND window = CreateWindowExA(ex, kTrackingClass, "", WS_POPUP | WS_DISABLED, x, y, width, height, nullptr, nullptr,
                                instance(), nullptr);
  if (!window) return;
  g_tracking.window = window;
  g_tracking.owner = as_hwnd(t.owner);
  g_tracking.colour = t.colour;
  g_tracking.hide_ms = t.ms < 0 ? 0 : t.ms == 0 ? kDefaultTrackingMs : UINT(t.ms);
  if (t.alpha >= 1 && t.alpha <= 99) make_translucent(window, t.alpha);
  g_tracking_window = window;
  ShowWindow(window, SW_SHOWNOACTIVATE);
  if (g_tracking.hide_ms) SetTimer(window, kHideTimer, g_tracking.hide_ms, nullptr);
}

void set_tracking_text(std::string_view text) {
  HWND window = g_tracking_window.load();
  if (!window) return;
  {
    std::lock_guard<std::mutex> hold(g_tracking_lock);
    g_tracking_text.assign(text);
  }
  PostMessageA(window, kTrackingText, 0, 0);
}

void close_tracking() {
  if (g_tracking.window) DestroyWindow(g_tracking.window);
}

bool tracking_open() { return g_tracking_window.load() != nullptr; }

}  // namespace platform::popup
