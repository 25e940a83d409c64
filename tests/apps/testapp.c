/* Test application for the window and menu actions: a titled frame with a known tree of
 * controls and a menu bar, which writes one line to a log file for everything it receives.
 *
 *   testapp LOGFILE [--title TEXT] [--at X Y] [--close-asks | --close-hangs | --close-ignored]
 *   testapp --popup-keys VK...     (helper) posts keys to the popup menu shown on the desktop
 *
 * Log lines (fields separated by one blank; texts with \r, \n and \\ escaped):
 *   ready HWND                 the window is up
 *   menu ID                    a menu command            syscommand HEX   a system command
 *   clicked ID                 a button was clicked      text ID TEXT     an edit's text changed
 *   select ID INDEX            a list or combo selection setfocus ID      a posted focus message
 *   key VK ID / syskey VK ID   a key went down in the window or control ID (0: the frame)
 *   char CODE ID               a character arrived       click ID X Y     the left button went down
 *   activate STATE             the frame was (de)activated
 *   close / answer yes|no|cancel / destroyed
 * The frame's user data is 4242; the edits' are 5001 and 5002. */
#include <windows.h>
#include <commctrl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define FRAME_CLASS "ZelkoTestApp"
#define DEFAULT_TITLE "Zelko Test App"
#define FRAME_USER_DATA 4242

enum {
  ID_FILE_OPEN = 101, ID_FILE_SAVE = 102, ID_FILE_EXIT = 103,
  ID_EDIT_COPY = 201, ID_EDIT_PASTE = 202, ID_OPTIONS_WRAP = 211, ID_OPTIONS_BOLD = 212,
  ID_HELP_ABOUT = 301,
  ID_LABEL = 1100, ID_FIRST = 1101, ID_SECOND = 1102, ID_NOTES = 1103,
  ID_PRESS = 1110, ID_CHECK_A = 1111, ID_CHECK_B = 1112, ID_GROUP = 1114, ID_RADIO_1 = 1115,
  ID_RADIO_2 = 1116, ID_COMBO = 1120, ID_LIST = 1121, ID_LISTVIEW = 1130
};

enum CloseMode { CLOSE_NORMAL, CLOSE_ASKS, CLOSE_HANGS, CLOSE_IGNORED };

static const char* g_log_path;
static enum CloseMode g_close_mode = CLOSE_NORMAL;
static char g_title[256] = DEFAULT_TITLE;

/* One line appended to the log; the file is opened and closed each time so that a test can
 * read it while the program runs. */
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

static void escape(const char* text, char* out, size_t size) {
  size_t n = 0;
  for (; *text && n + 3 < size; ++text) {
    char c = *text;
    if (c == '\r' || c == '\n' || c == '\\') {
      out[n++] = '\\';
      out[n++] = c == '\r' ? 'r' : c == '\n' ? 'n' : '\\';
    } else {
      out[n++] = c;
    }
  }
  out[n] = '\0';
}

static void log_text_change(HWND control, int id) {
  char text[4096] = "", shown[8192];
  GetWindowTextA(control, text, sizeof text);
  escape(text, shown, sizeof shown);
  log_line("text %d %s", id, shown);
}

static HMENU make_menu(void) {
  HMENU bar = CreateMenu(), file = CreatePopupMenu(), edit = CreatePopupMenu();
  HMENU options = CreatePopupMenu(), help = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, ID_FILE_OPEN, "&Open...\tCtrl+O");
  AppendMenuA(file, MF_STRING, ID_FILE_SAVE, "&Save");
  AppendMenuA(file, MF_SEPARATOR, 0, NULL);
  AppendMenuA(file, MF_STRING, ID_FILE_EXIT, "E&xit");
  AppendMenuA(options, MF_STRING | MF_CHECKED, ID_OPTIONS_WRAP, "&Wrap");
  AppendMenuA(options, MF_STRING, ID_OPTIONS_BOLD, "&Bold");
  AppendMenuA(edit, MF_STRING, ID_EDIT_COPY, "&Copy");
  AppendMenuA(edit, MF_STRING, ID_EDIT_PASTE, "&Paste");
  AppendMenuA(edit, MF_POPUP, (UINT_PTR)options, "&Options");
  AppendMenuA(help, MF_STRING, ID_HELP_ABOUT, "&About...");
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)file, "&File");
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)edit, "&Edit");
  AppendMenuA(bar, MF_POPUP, (UINT_PTR)help, "&Help");
  return bar;
}

static HWND child(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w,
                  int h, int id) {
  HWND c = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           (HMENU)(INT_PTR)id, GetModuleHandleA(NULL), NULL);
  SendMessageA(c, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), 0);
  return c;
}

static void add_listview(HWND parent) {
  static const char* items[] = {"alpha", "beta", "gamma"};
  LVCOLUMNA column;
  int i;
  HWND list = child(parent, WC_LISTVIEWA, "", WS_BORDER | WS_TABSTOP | LVS_REPORT, 320, 150, 150, 90,
                    ID_LISTVIEW);
  memset(&column, 0, sizeof column);
  column.mask = LVCF_TEXT | LVCF_WIDTH;
  column.cx = 120;
  column.pszText = (char*)"Name";
  SendMessageA(list, LVM_INSERTCOLUMNA, 0, (LPARAM)&column);
  for (i = 0; i < 3; ++i) {
    LVITEMA item;
    memset(&item, 0, sizeof item);
    item.mask = LVIF_TEXT | LVIF_STATE;
    item.iItem = i;
    item.pszText = (char*)items[i];
    item.stateMask = LVIS_SELECTED;
    item.state = i > 0 ? LVIS_SELECTED : 0;
    SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
  }
}

static void make_controls(HWND frame) {
  static const char* fruits[] = {"apple", "banana", "cherry"};
  static const char* colours[] = {"red", "green", "blue"};
  HWND first, second, combo, list;
  int i;
  child(frame, "Static", "&Name:", 0, 10, 12, 60, 20, ID_LABEL);
  first = child(frame, "Edit", "first", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 80, 10, 220, 22, ID_FIRST);
  second = child(frame, "Edit", "second", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 80, 40, 220, 22, ID_SECOND);
  SetWindowLongPtrA(first, GWLP_USERDATA, 5001);
  SetWindowLongPtrA(second, GWLP_USERDATA, 5002);
  child(frame, "Edit", "line one\r\nline two", WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL,
        80, 70, 220, 60, ID_NOTES);
  child(frame, "Button", "&Press Me", WS_TABSTOP | BS_PUSHBUTTON, 320, 10, 100, 26, ID_PRESS);
  child(frame, "Button", "Check &A", WS_TABSTOP | BS_AUTOCHECKBOX, 320, 45, 100, 20, ID_CHECK_A);
  child(frame, "Button", "Check B", WS_TABSTOP | BS_AUTOCHECKBOX, 320, 70, 100, 20, ID_CHECK_B);
  child(frame, "Button", "Choice", BS_GROUPBOX, 430, 5, 120, 80, ID_GROUP);
  child(frame, "Button", "Radio &1", WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 440, 25, 100, 20, ID_RADIO_1);
  child(frame, "Button", "Radio &2", BS_AUTORADIOBUTTON, 440, 50, 100, 20, ID_RADIO_2);
  combo = child(frame, "ComboBox", "", WS_TABSTOP | CBS_DROPDOWN | WS_VSCROLL, 80, 150, 220, 120, ID_COMBO);
  list = child(frame, "ListBox", "", WS_BORDER | WS_TABSTOP | LBS_NOTIFY | WS_VSCROLL, 80, 185, 220, 70, ID_LIST);
  for (i = 0; i < 3; ++i) {
    SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)fruits[i]);
    SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)colours[i]);
  }
  add_listview(frame);
}

static void on_command(HWND frame, WPARAM wp, LPARAM lp) {
  int id = LOWORD(wp), code = HIWORD(wp);
  HWND control = (HWND)lp;
  if (!control) {
    log_line("menu %d", id);
    if (id == ID_FILE_EXIT) DestroyWindow(frame);
    return;
  }
  if (code == EN_CHANGE) {
    log_text_change(control, id);
  } else if (code == BN_CLICKED) {
    log_line("clicked %d", id);
  } else if ((id == ID_LIST && code == LBN_SELCHANGE) || (id == ID_COMBO && code == CBN_SELCHANGE)) {
    UINT msg = id == ID_LIST ? LB_GETCURSEL : CB_GETCURSEL;
    log_line("select %d %d", id, (int)SendMessageA(control, msg, 0, 0));
  } else if (id == ID_COMBO && code == CBN_EDITCHANGE) {
    log_text_change(control, id);
  }
}

static void on_close(HWND frame) {
  log_line("close");
  switch (g_close_mode) {
    case CLOSE_HANGS:
      Sleep(60000);
      break;
    case CLOSE_IGNORED:
      return;
    case CLOSE_ASKS: {
      int answer = MessageBoxA(frame, "Save changes?", g_title, MB_YESNOCANCEL | MB_ICONQUESTION);
      log_line("answer %s", answer == IDYES ? "yes" : answer == IDNO ? "no" : "cancel");
      if (answer == IDCANCEL) return;
      break;
    }
    case CLOSE_NORMAL:
      break;
  }
  DestroyWindow(frame);
}

static LRESULT CALLBACK frame_proc(HWND frame, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_COMMAND:
      on_command(frame, wp, lp);
      return 0;
    case WM_SYSCOMMAND:
      log_line("syscommand %04X", (unsigned)(wp & 0xFFF0));
      if (g_close_mode == CLOSE_IGNORED && (wp & 0xFFF0) == SC_CLOSE) return 0;
      break;
    case WM_ACTIVATE:
      log_line("activate %d", (int)LOWORD(wp));
      break;
    case WM_CLOSE:
      on_close(frame);
      return 0;
    case WM_DESTROY:
      log_line("destroyed");
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(frame, msg, wp, lp);
}

/* What arrives through the queue: input and posted focus messages, logged before dispatch. */
static void log_queued(const MSG* msg, HWND frame) {
  int id = msg->hwnd == frame ? 0 : GetDlgCtrlID(msg->hwnd);
  switch (msg->message) {
    case WM_KEYDOWN:
      log_line("key %u %d", (unsigned)msg->wParam, id);
      break;
    case WM_SYSKEYDOWN:
      log_line("syskey %u %d", (unsigned)msg->wParam, id);
      break;
    case WM_CHAR:
      log_line("char %u %d", (unsigned)msg->wParam, id);
      break;
    case WM_LBUTTONDOWN:
      log_line("click %d %d %d", id, (int)(short)LOWORD(msg->lParam), (int)(short)HIWORD(msg->lParam));
      break;
    case WM_SETFOCUS:
      log_line("setfocus %d", id);
      break;
  }
}

/* Helper mode: waits for a popup menu on the desktop and posts it keys. */
static int popup_keys(int argc, char** argv) {
  DWORD start = GetTickCount();
  HWND menu = NULL;
  int i;
  while (!menu && GetTickCount() - start < 10000) {
    menu = FindWindowA("#32768", NULL);
    if (menu && !IsWindowVisible(menu)) menu = NULL;
    if (!menu) Sleep(50);
  }
  if (!menu) return 1;
  Sleep(200);
  for (i = 0; i < argc; ++i) {
    WPARAM vk = (WPARAM)atoi(argv[i]);
    PostMessageA(menu, WM_KEYDOWN, vk, 0);
    PostMessageA(menu, WM_KEYUP, vk, 0);
    Sleep(100);
  }
  return 0;
}

static int parse_arguments(int argc, char** argv, int* x, int* y) {
  int i;
  if (argc < 2) return 0;
  g_log_path = argv[1];
  for (i = 2; i < argc; ++i) {
    if (!strcmp(argv[i], "--title") && i + 1 < argc) {
      lstrcpynA(g_title, argv[++i], sizeof g_title);
    } else if (!strcmp(argv[i], "--at") && i + 2 < argc) {
      *x = atoi(argv[++i]);
      *y = atoi(argv[++i]);
    } else if (!strcmp(argv[i], "--close-asks")) {
      g_close_mode = CLOSE_ASKS;
    } else if (!strcmp(argv[i], "--close-hangs")) {
      g_close_mode = CLOSE_HANGS;
    } else if (!strcmp(argv[i], "--close-ignored")) {
      g_close_mode = CLOSE_IGNORED;
    } else {
      return 0;
    }
  }
  return 1;
}

int main(int argc, char** argv) {
  WNDCLASSEXA wc;
  HWND frame;
  MSG msg;
  int x = 40, y = 40;
  if (argc >= 2 && !strcmp(argv[1], "--popup-keys")) return popup_keys(argc - 2, argv + 2);
  if (!parse_arguments(argc, argv, &x, &y)) {
    fputs("usage: testapp LOGFILE [--title TEXT] [--at X Y] [--close-asks|--close-hangs|--close-ignored]\n"
          "       testapp --popup-keys VK...\n", stderr);
    return 2;
  }
  InitCommonControls();
  memset(&wc, 0, sizeof wc);
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = frame_proc;
  wc.hInstance = GetModuleHandleA(NULL);
  wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
  wc.lpszClassName = FRAME_CLASS;
  RegisterClassExA(&wc);
  frame = CreateWindowExA(0, FRAME_CLASS, g_title, WS_OVERLAPPEDWINDOW, x, y, 600, 340, NULL, make_menu(),
                          GetModuleHandleA(NULL), NULL);
  if (!frame) return 1;
  SetWindowLongPtrA(frame, GWLP_USERDATA, FRAME_USER_DATA);
  make_controls(frame);
  ShowWindow(frame, SW_SHOW);
  UpdateWindow(frame);
  log_line("ready %lu", (unsigned long)(ULONG_PTR)frame);
  while (GetMessageA(&msg, NULL, 0, 0) > 0) {
    log_queued(&msg, frame);
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
