/* A target for keyboard and mouse tests: a window with an edit control and a click area that
 * write what they receive to a log file, one event a line, flushed at once.
 *
 *   inputprobe LOGFILE        shows the window (the edit has the focus) until it is closed
 *   inputprobe --state        prints the down-state of Ctrl, Shift, Alt, the Windows key and
 *                             the three mouse buttons, and the cursor position, then ends
 *
 * Log lines (positions in screen pixels):
 *   READY hwnd edit area      the window is up; handles in decimal; area = left top right bottom
 *   KEYDOWN vk / KEYUP vk     key messages that reach the edit (system keys too)
 *   TEXT hex                  the edit's whole text after each change, as hexadecimal bytes
 *   DOWN b x y / UP b x y     button b (L, R, M) pressed or let go over the click area
 *   DBLCLK b x y              a double click over the click area
 *   WHEEL delta x y           a wheel turn (wherever the system delivers it)
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#define EDIT_ID 101
#define AREA_ID 102

static FILE* g_log;
static HWND g_edit, g_area;
static WNDPROC g_edit_proc;

static void log_line(const char* line) {
  fputs(line, g_log);
  fputc('\n', g_log);
  fflush(g_log);
}

static void log_text(void) {
  int n = GetWindowTextLengthA(g_edit);
  char* text = (char*)malloc((size_t)n + 1);
  char* line = (char*)malloc((size_t)n * 2 + 8);
  int i;
  GetWindowTextA(g_edit, text, n + 1);
  strcpy(line, "TEXT ");
  for (i = 0; i < n; ++i) sprintf(line + 5 + i * 2, "%02X", (unsigned char)text[i]);
  line[5 + n * 2] = 0;
  log_line(line);
  free(text);
  free(line);
}

static void log_mouse(const char* what, const char* button, HWND window, LPARAM lp) {
  char line[96];
  POINT p;
  p.x = (short)LOWORD(lp);
  p.y = (short)HIWORD(lp);
  ClientToScreen(window, &p);
  snprintf(line, sizeof line, "%s %s %ld %ld", what, button, (long)p.x, (long)p.y);
  log_line(line);
}

static int log_wheel(WPARAM wp, LPARAM lp) {
  char line[96];
  snprintf(line, sizeof line, "WHEEL %d %d %d", (short)HIWORD(wp), (short)LOWORD(lp), (short)HIWORD(lp));
  log_line(line);
  return 0;
}

static LRESULT CALLBACK edit_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  char line[64];
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      snprintf(line, sizeof line, "KEYDOWN %u", (unsigned)wp);
      log_line(line);
      /* The edit control itself knows no Ctrl+A. */
      if (wp == 'A' && (GetKeyState(VK_CONTROL) & 0x8000)) {
        SendMessageA(w, EM_SETSEL, 0, -1);
        return 0;
      }
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      snprintf(line, sizeof line, "KEYUP %u", (unsigned)wp);
      log_line(line);
      break;
    case WM_MOUSEWHEEL:
      return log_wheel(wp, lp);
    case WM_SETTEXT: {
      /* A multi-line edit sends no EN_CHANGE for a text set from outside. */
      LRESULT done = CallWindowProcA(g_edit_proc, w, msg, wp, lp);
      log_text();
      return done;
    }
  }
  return CallWindowProcA(g_edit_proc, w, msg, wp, lp);
}

static LRESULT CALLBACK area_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_LBUTTONDOWN: log_mouse("DOWN", "L", w, lp); return 0;
    case WM_LBUTTONUP: log_mouse("UP", "L", w, lp); return 0;
    case WM_LBUTTONDBLCLK: log_mouse("DBLCLK", "L", w, lp); return 0;
    case WM_RBUTTONDOWN: log_mouse("DOWN", "R", w, lp); return 0;
    case WM_RBUTTONUP: log_mouse("UP", "R", w, lp); return 0;
    case WM_RBUTTONDBLCLK: log_mouse("DBLCLK", "R", w, lp); return 0;
    case WM_MBUTTONDOWN: log_mouse("DOWN", "M", w, lp); return 0;
    case WM_MBUTTONUP: log_mouse("UP", "M", w, lp); return 0;
    case WM_MBUTTONDBLCLK: log_mouse("DBLCLK", "M", w, lp); return 0;
    case WM_MOUSEWHEEL: return log_wheel(wp, lp);
  }
  return DefWindowProcA(w, msg, wp, lp);
}

static LRESULT CALLBACK main_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      if (LOWORD(wp) == EDIT_ID && HIWORD(wp) == EN_CHANGE) log_text();
      return 0;
    case WM_MOUSEWHEEL:
      return log_wheel(wp, lp);
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

static int print_state(void) {
  static const int keys[] = {VK_CONTROL, VK_SHIFT, VK_MENU, VK_LWIN, VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
  static const char* names[] = {"ctrl", "shift", "alt", "win", "left", "right", "middle"};
  POINT p;
  int i;
  for (i = 0; i < 7; ++i) printf("%s=%d\n", names[i], (GetAsyncKeyState(keys[i]) & 0x8000) ? 1 : 0);
  GetCursorPos(&p);
  printf("cursor=%ld,%ld\n", (long)p.x, (long)p.y);
  return 0;
}

int main(int argc, char** argv) {
  HINSTANCE inst = GetModuleHandleA(NULL);
  WNDCLASSA wc;
  HWND main_window;
  MSG msg;
  RECT r;
  char line[128];
  if (argc == 2 && strcmp(argv[1], "--state") == 0) return print_state();
  if (argc != 2) {
    fprintf(stderr, "usage: inputprobe LOGFILE | --state\n");
    return 2;
  }
  g_log = fopen(argv[1], "w");
  if (!g_log) return 3;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = main_proc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursor(NULL, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
  wc.lpszClassName = "InputProbe";
  RegisterClassA(&wc);
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = area_proc;
  wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
  wc.lpszClassName = "InputProbeArea";
  RegisterClassA(&wc);
  main_window = CreateWindowA("InputProbe", "Input Probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                              640, 440, NULL, NULL, inst, NULL);
  g_edit = CreateWindowA("EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL |
                         ES_WANTRETURN, 10, 10, 300, 380, main_window, (HMENU)EDIT_ID, inst, NULL);
  g_area = CreateWindowA("InputProbeArea", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 320, 10, 290, 380,
                         main_window, (HMENU)AREA_ID, inst, NULL);
  g_edit_proc = (WNDPROC)SetWindowLongPtrA(g_edit, GWLP_WNDPROC, (LONG_PTR)edit_proc);
  SetForegroundWindow(main_window);
  SetFocus(g_edit);
  GetWindowRect(g_area, &r);
  snprintf(line, sizeof line, "READY %lu %lu %ld %ld %ld %ld", (unsigned long)(UINT_PTR)main_window,
           (unsigned long)(UINT_PTR)g_edit, (long)r.left, (long)r.top, (long)r.right, (long)r.bottom);
  log_line(line);
  while (GetMessageA(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  fclose(g_log);
  return 0;
}
