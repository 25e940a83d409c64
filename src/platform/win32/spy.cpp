// The window inspector on Windows: the facts of the window under a point, and the inspector's
// own always-on-top window, which follows the mouse on a timer.
#include "platform/spy.h"

#include <algorithm>

#include "platform/clipboard.h"
#include "platform/screen.h"
#include "platform/win32/prompt_shared.h"
#include "platform/window.h"

namespace platform::spy {

namespace {

namespace pw = platform::window;

// The longest wait for a target window to answer the text request, so that a hung program does not
// stall the inspector.
constexpr uint32_t kSendTimeoutMs = 100;
constexpr UINT kTickMs = 200;
constexpr UINT_PTR kTimer = 1;
constexpr int kHoldHotKey = 1;
// The inspector's controls carry identifiers that a target program is unlikely to use, so
// that a step it shows does not find the inspector's own controls.
constexpr int kFactsId = 31201, kStepId = 31202, kSwatchId = 31203, kHoldId = 31204, kCopyId = 31205;
constexpr const char* kClass = "ZelkoSpy";
constexpr const char* kTitle = "Zelko Spy";

Box box_of(const RECT& r) { return {int32_t(r.left), int32_t(r.top), int32_t(r.right - r.left), int32_t(r.bottom - r.top)}; }

// Computed in 64 bits so that the product of two large spans cannot overflow.
int64_t area(const RECT& r) { return int64_t(r.right - r.left) * int64_t(r.bottom - r.top); }

// The innermost visible window at the point: down through the children that hold it
// (disabled ones and labels, which the system's look-up passes over, included), then among
// the following siblings the smallest that holds it.
HWND window_at(POINT at) {
  HWND w = WindowFromPoint(at);
  if (!w) return nullptr;
  // At most 64 levels down, stopping early when no visible child holds the point or the window
  // names itself.
  for (int depth = 0; depth < 64; ++depth) {
    POINT local = at;
    ScreenToClient(w, &local);
    HWND inner = ChildWindowFromPointEx(w, local, CWP_SKIPINVISIBLE);
    if (!inner || inner == w) break;
    w = inner;
  }
  // Only a child window goes on to the sibling search.
  if (!(GetWindowLongA(w, GWL_STYLE) & WS_CHILD)) return w;
  RECT r = {};
  GetWindowRect(w, &r);
  int64_t best = area(r);
  HWND found = w;
  // A visible later sibling wins if it holds the point and is strictly smaller: a 100×20 label
  // inside a 300×200 group box is chosen over the box.
  for (HWND s = GetWindow(w, GW_HWNDNEXT); s; s = GetWindow(s, GW_HWNDNEXT)) {
    if (!IsWindowVisible(s)) continue;
    GetWindowRect(s, &r);
    if (!PtInRect(&r, at) || area(r) >= best) continue;
    found = s;
    best = area(r);
  }
  return found;
}

std::string text_of(HWND w) {
  std::string text;
  pw::text_with_timeout(reinterpret_cast<uintptr_t>(w), 255, kSendTimeoutMs, &text);
  return text;
}

// ---- The inspector's window

struct Inspector {
  // describe points at the caller's formatter while run_inspector runs; shown_facts and shown_step
  // keep the last texts set, so unchanged ones are not set again.
  const Describe* describe = nullptr;
  HWND window = nullptr, facts = nullptr, step = nullptr, swatch = nullptr, hold = nullptr;
  HBRUSH swatch_brush = nullptr;
  COLORREF swatch_colour = RGB(255, 255, 255);
  std::string shown_facts, shown_step;
};
// The one inspector of the process, shared by the window procedure and the helpers it calls.
Inspector g_spy;

bool held() { return SendMessageA(g_spy.hold, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void set_swatch(COLORREF colour) {
  // The first call always makes a brush, even for white; later calls replace it only on a new
  // colour, then repaint the swatch.
  if (g_spy.swatch_brush && colour == g_spy.swatch_colour) return;
  if (g_spy.swatch_brush) DeleteObject(g_spy.swatch_brush);
  g_spy.swatch_colour = colour;
  g_spy.swatch_brush = CreateSolidBrush(colour);
  InvalidateRect(g_spy.swatch, nullptr, TRUE);
}

void follow_mouse() {
  if (held()) return;
  POINT at = {};
  if (!GetCursorPos(&at)) return;
  // Over the inspector itself nothing changes, so that the mouse can reach its buttons.
  HWND under = WindowFromPoint(at);
  if (under && GetAncestor(under, GA_ROOT) == g_spy.window) return;
  Facts facts;
  if (!facts_at(at.x, at.y, &facts)) return;
  Shown shown = (*g_spy.describe)(facts, reinterpret_cast<uintptr_t>(g_spy.window));
  if (shown.facts != g_spy.shown_facts) {
    SetWindowTextA(g_spy.facts, shown.facts.c_str());
    g_spy.shown_facts = std::move(shown.facts);
  }
  if (shown.step != g_spy.shown_step) {
    SetWindowTextA(g_spy.step, shown.step.c_str());
    g_spy.shown_step = std::move(shown.step);
  }
  // A pixel that could not be read leaves the swatch at its last colour.
  if (facts.colour_read) set_swatch(COLORREF(facts.colour));
}

HWND add_control(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id,
                 HFONT font) {
  // Edit controls get the sunken edge; the control identifier travels in the menu argument, as
  // child windows take it.
  HWND c = CreateWindowExA(cls == std::string_view("Edit") ? WS_EX_CLIENTEDGE : 0, cls, text,
                           WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, reinterpret_cast<HMENU>(INT_PTR(id)),
                           GetModuleHandleA(nullptr), nullptr);
  SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  return c;
}

constexpr int kMargin = 8, kWidth = 470;

void make_controls(HWND window) {
  HFONT dialog = win32::interface_font(prompt::Font::kDialog);
  HFONT fixed = win32::interface_font(prompt::Font::kFixed);
  const int line = win32::font_line_height();
  const int inner = kWidth - 2 * kMargin;
  int y = kMargin;
  // Heights follow the font's line height: 14 lines for the facts and 3 for the step, each with a
  // little padding.
  const int facts_height = line * 14 + 10;
  g_spy.facts = add_control(window, "Edit", "", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL, kMargin, y,
                            inner, facts_height, kFactsId, dialog);
  y += facts_height + kMargin;
  const int step_height = line * 3 + 8;
  g_spy.step = add_control(window, "Edit", "", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL, kMargin, y,
                           inner, step_height, kStepId, fixed);
  y += step_height + kMargin;
  // A row is at least 24 pixels: a line height of 16 gives 26, one of 12 gives 24.
  const int row = std::max(line + 10, 24);
  g_spy.swatch = add_control(window, "Static", "", SS_NOTIFY | WS_BORDER, kMargin, y, row * 2, row, kSwatchId, dialog);
  g_spy.hold = add_control(window, "Button", "&Hold (Ctrl+F11)", BS_AUTOCHECKBOX | WS_TABSTOP, kMargin + row * 2 + 12, y,
                           160, row, kHoldId, dialog);
  add_control(window, "Button", "&Copy", BS_DEFPUSHBUTTON | WS_TABSTOP, kWidth - kMargin - 90, y, 90, row, kCopyId,
              dialog);
  y += row + kMargin;
  // The client area wanted is kWidth by the height laid out; AdjustWindowRectEx turns it into the
  // outer size for the window's styles.
  RECT want = {0, 0, kWidth, y};
  AdjustWindowRectEx(&want, GetWindowLongA(window, GWL_STYLE), FALSE, GetWindowLongA(window, GWL_EXSTYLE));
  SetWindowPos(window, nullptr, 0, 0, want.right - want.left, want.bottom - want.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK inspector_proc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_CREATE:
      // Window and controls are in g_spy before the timer starts, since every tick reads them from
      // there.
      g_spy.window = window;
      make_controls(window);
      SetTimer(window, kTimer, kTickMs, nullptr);
      RegisterHotKey(window, kHoldHotKey, MOD_CONTROL, VK_F11);
      return 0;
    case WM_TIMER:
      if (wp == kTimer) follow_mouse();
      return 0;
    case WM_HOTKEY:
      // The hot key works while another program has focus, and flips the Hold box.
      if (wp == kHoldHotKey) SendMessageA(g_spy.hold, BM_SETCHECK, held() ? BST_UNCHECKED : BST_CHECKED, 0);
      return 0;
    case WM_COMMAND:
      // Copy puts the last step text shown on the clipboard, not a fresh reading.
      if (LOWORD(wp) == kCopyId) platform::clipboard::set_text(g_spy.shown_step);
      return 0;
    case WM_CTLCOLORSTATIC:
      // Only the swatch gets the colour brush; other static controls fall through to the default
      // colours.
      if (reinterpret_cast<HWND>(lp) == g_spy.swatch && g_spy.swatch_brush) return reinterpret_cast<LRESULT>(g_spy.swatch_brush);
      break;
    case WM_DESTROY:
      KillTimer(window, kTimer);
      UnregisterHotKey(window, kHoldHotKey);
      // Ends the loop in run_inspector, which then frees the brush and shared resources.
      PostQuitMessage(0);
      return 0;
    default: break;
  }
  return DefWindowProcA(window, message, wp, lp);
}

}  // namespace

bool facts_at(int32_t x, int32_t y, Facts* facts) {
  *facts = Facts();
  facts->x = x;
  facts->y = y;
  const POINT at = {x, y};
  HWND w = window_at(at);
  if (!w) return false;
  facts->handle = reinterpret_cast<uintptr_t>(w);
  facts->child = (GetWindowLongA(w, GWL_STYLE) & WS_CHILD) != 0;
  facts->parent = facts->child ? reinterpret_cast<uintptr_t>(GetAncestor(w, GA_PARENT)) : 0;
  HWND top = GetAncestor(w, GA_ROOT);
  // When GetAncestor gives no root, the window stands as its own top level.
  if (!top) top = w;
  facts->top_level = reinterpret_cast<uintptr_t>(top);
  facts->title = text_of(w);
  facts->class_name = pw::class_name(facts->handle, 63);
  facts->id = pw::control_id(facts->handle);
  facts->user_data = pw::user_data(facts->handle);
  facts->top_title = text_of(top);
  facts->top_class = pw::class_name(facts->top_level, 63);
  RECT r = {};
  GetWindowRect(w, &r);
  facts->window = box_of(r);
  RECT client = {};
  GetClientRect(w, &client);
  POINT origin = {0, 0};
  ClientToScreen(w, &origin);
  // The client box is in screen coordinates: origin (210,150) with a 400×300 client rectangle
  // gives {210,150,400,300}.
  facts->client = {int32_t(origin.x), int32_t(origin.y), int32_t(client.right), int32_t(client.bottom)};
  facts->colour_read = platform::screen::read_pixel(x, y, &facts->colour);
  return true;
}

int run_inspector(const Describe& describe) {
  // Only the address is kept; the loop runs inside this call, so describe outlives every use.
  g_spy.describe = &describe;
  prompt::create_interface_resources();
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = inspector_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClass;
  wc.hIcon = win32::program_icon(false);
  wc.hIconSm = win32::program_icon(true);
  if (!RegisterClassExA(&wc)) return 1;
  // Placed 40 pixels from the right edge: a 1920-pixel screen gives 1410, and a narrow one clamps
  // at 0.
  const int left = std::max(0, GetSystemMetrics(SM_CXSCREEN) - kWidth - 40);
  // The height of 400 is replaced by make_controls during WM_CREATE.
  HWND window = CreateWindowExA(WS_EX_TOPMOST, kClass, kTitle, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                left, 40, kWidth, 400, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  ShowWindow(window, SW_SHOWNOACTIVATE);
  // One reading at once, without waiting for the first tick.
  follow_mouse();
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // IsDialogMessageA gives the controls Tab and Enter handling, so Enter presses the default
    // Copy button.
    if (IsDialogMessageA(window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (g_spy.swatch_brush) DeleteObject(g_spy.swatch_brush);
  prompt::free_interface_resources();
  return int(msg.wParam);
}

bool write_out(std::string_view text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  bool opened = false;
  if (!out || out == INVALID_HANDLE_VALUE) {
    // A window program started from a console has no output of its own: write to that console.
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
    out = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE | FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    opened = true;
  }
  DWORD written = 0;
  // A short write counts as failure, as does any write error.
  const bool ok = WriteFile(out, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
  if (opened) CloseHandle(out);
  return ok;
}

}  // namespace platform::spy
