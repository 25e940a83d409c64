/* Test helper for the screen-search tests: a borderless window over the whole screen that
 * shows known pictures and single pixels at known places on a flat background, moves, hides
 * or recolours them on request, and records the mouse buttons pressed on it.
 *
 *   painter LOGFILE [--background RRGGBB] [--show FILE.bmp X Y] [--pixel X Y RRGGBB]
 *                   [--hidden] ...
 *       Items are numbered from 0 in the order given; --hidden hides the item before it.
 *
 * Requests (window messages, e.g. posted with answer_box --post):
 *   WM_APP     (0x8000) WPARAM item, LPARAM MAKELPARAM(x, y)   move the item
 *   WM_APP + 1 (0x8001) WPARAM item, LPARAM 0x00BBGGRR         recolour a pixel item
 *   WM_APP + 2 (0x8002) WPARAM item, LPARAM 0 or 1             hide or show the item
 *
 * Helper modes that act on the desktop and end:
 *   painter --cursor X Y          puts the mouse cursor at X Y
 *   painter --type TEXT HOLD_MS   types the characters of TEXT (letters, digits, blanks), each
 *                                 key held HOLD_MS, with as long a pause after it
 *   painter --clipboard TEXT      puts TEXT on the clipboard
 *
 * Log lines (screen pixels):
 *   ready HWND        the window is up and painted
 *   painted N         the N-th paint is done (after a request, wait for the next one)
 *   down B X Y        button B (L, R, M) went down at X Y
 */
#include <windows.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PAINTER_CLASS "ZelkoPainter"
#define MAX_ITEMS 32

struct Item {
  HBITMAP picture; /* NULL: a single pixel */
  int width, height;
  int x, y;
  COLORREF colour;
  int hidden;
};

static const char* g_log_path;
static struct Item g_items[MAX_ITEMS];
static int g_count;
static COLORREF g_background = RGB(0x30, 0x40, 0x50);
static int g_paints;

__attribute__((format(printf, 1, 2))) static void log_line(const char* format, ...) {
  va_list args;
  FILE* file = fopen(g_log_path, "ab");
  if (!file) return;
  va_start(args, format);
  vfprintf(file, format, args); /* format: a literal at every call, checked */
  va_end(args);
  fputs("\n", file);
  fclose(file);
}

static COLORREF parse_colour(const char* text) {
  unsigned long v = strtoul(text, NULL, 16);
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

static void paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  HDC memory = CreateCompatibleDC(dc);
  RECT all;
  HBRUSH background = CreateSolidBrush(g_background);
  int i;
  GetClientRect(window, &all);
  FillRect(dc, &all, background);
  DeleteObject(background);
  for (i = 0; i < g_count; ++i) {
    struct Item* it = &g_items[i];
    if (it->hidden) continue;
    if (it->picture) {
      HGDIOBJ old = SelectObject(memory, it->picture);
      BitBlt(dc, it->x, it->y, it->width, it->height, memory, 0, 0, SRCCOPY);
      SelectObject(memory, old);
    } else {
      SetPixel(dc, it->x, it->y, it->colour);
    }
  }
  DeleteDC(memory);
  EndPaint(window, &ps);
  GdiFlush();
  ++g_paints;
  if (g_paints == 1) log_line("ready %lu", (unsigned long)(ULONG_PTR)window);
  log_line("painted %d", g_paints);
}

static void button(const char* which, LPARAM l) {
  POINT p;
  p.x = (short)LOWORD(l);
  p.y = (short)HIWORD(l);
  log_line("down %s %ld %ld", which, (long)p.x, (long)p.y);
}

static LRESULT CALLBACK painter_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  int item = (int)w;
  switch (message) {
    case WM_PAINT: paint(window); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN: button("L", l); return 0;
    case WM_RBUTTONDOWN: button("R", l); return 0;
    case WM_MBUTTONDOWN: button("M", l); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_APP:
    case WM_APP + 1:
    case WM_APP + 2:
      if (item < 0 || item >= g_count) return 0;
      if (message == WM_APP) {
        g_items[item].x = (short)LOWORD(l);
        g_items[item].y = (short)HIWORD(l);
      } else if (message == WM_APP + 1) {
        g_items[item].colour = (COLORREF)l;
      } else {
        g_items[item].hidden = l == 0;
      }
      InvalidateRect(window, NULL, FALSE);
      return 0;
    default: return DefWindowProcA(window, message, w, l);
  }
}

static int parse_arguments(int argc, char** argv) {
  int i;
  if (argc < 2) return 0;
  g_log_path = argv[1];
  for (i = 2; i < argc; ++i) {
    struct Item* it = &g_items[g_count];
    if (!strcmp(argv[i], "--background") && i + 1 < argc) {
      g_background = parse_colour(argv[++i]);
    } else if (!strcmp(argv[i], "--show") && i + 3 < argc && g_count < MAX_ITEMS) {
      BITMAP shape;
      it->picture = (HBITMAP)LoadImageA(NULL, argv[i + 1], IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
      if (!it->picture) {
        fprintf(stderr, "painter: cannot load %s\n", argv[i + 1]);
        return 0;
      }
      GetObject(it->picture, sizeof shape, &shape);
      it->width = shape.bmWidth;
      it->height = shape.bmHeight;
      it->x = atoi(argv[i + 2]);
      it->y = atoi(argv[i + 3]);
      ++g_count;
      i += 3;
    } else if (!strcmp(argv[i], "--pixel") && i + 3 < argc && g_count < MAX_ITEMS) {
      it->x = atoi(argv[i + 1]);
      it->y = atoi(argv[i + 2]);
      it->colour = parse_colour(argv[i + 3]);
      ++g_count;
      i += 3;
    } else if (!strcmp(argv[i], "--hidden") && g_count > 0) {
      g_items[g_count - 1].hidden = 1;
    } else {
      return 0;
    }
  }
  return 1;
}

static void type_text(const char* text, int hold_ms) {
  for (; *text; ++text) {
    SHORT key = VkKeyScanA(*text);
    int shift = (key >> 8) & 1;
    BYTE vk = (BYTE)(key & 0xFF);
    if (key == -1) continue;
    if (shift) keybd_event(VK_SHIFT, 0, 0, 0);
    keybd_event(vk, 0, 0, 0);
    Sleep(hold_ms);
    keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
    if (shift) keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    Sleep(hold_ms);
  }
}

static int set_clipboard(const char* text) {
  size_t n = strlen(text) + 1;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, n);
  int tries;
  if (!memory) return 1;
  memcpy(GlobalLock(memory), text, n);
  GlobalUnlock(memory);
  for (tries = 0; tries < 50 && !OpenClipboard(NULL); ++tries) Sleep(20);
  if (tries == 50) return 1;
  EmptyClipboard();
  SetClipboardData(CF_TEXT, memory);
  CloseClipboard();
  return 0;
}

static int helper(int argc, char** argv) {
  if (!strcmp(argv[1], "--cursor") && argc == 4) return SetCursorPos(atoi(argv[2]), atoi(argv[3])) ? 0 : 1;
  if (!strcmp(argv[1], "--type") && argc == 4) {
    type_text(argv[2], atoi(argv[3]));
    return 0;
  }
  if (!strcmp(argv[1], "--clipboard") && argc == 3) return set_clipboard(argv[2]);
  return 2;
}

int main(int argc, char** argv) {
  WNDCLASSEXA wc;
  HWND window;
  MSG msg;
  if (argc >= 2 && argv[1][0] == '-' && argv[1][1] == '-') return helper(argc, argv);
  if (!parse_arguments(argc, argv)) {
    fputs("usage: painter LOGFILE [--background RRGGBB] [--show FILE.bmp X Y] [--pixel X Y RRGGBB] [--hidden]...\n",
          stderr);
    return 2;
  }
  memset(&wc, 0, sizeof wc);
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = painter_proc;
  wc.hInstance = GetModuleHandleA(NULL);
  wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
  wc.lpszClassName = PAINTER_CLASS;
  RegisterClassExA(&wc);
  window = CreateWindowExA(WS_EX_TOPMOST, PAINTER_CLASS, "Zelko Painter", WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                           GetSystemMetrics(SM_CYSCREEN), NULL, NULL, GetModuleHandleA(NULL), NULL);
  if (!window) return 1;
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  while (GetMessageA(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
