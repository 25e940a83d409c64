/* Test helper for the Windows build: answers message boxes, reads the windows of other
 * processes and sends them messages and keys, so that end-to-end tests can act on a run.
 *
 *   answer_box [--any-class] [--timeout SECONDS] TITLE BUTTON
 *       Waits for a visible top-level window titled exactly TITLE (of the dialog class
 *       "#32770" unless --any-class), prints its text, presses BUTTON and exits 0.
 *       BUTTON is a caption ("OK", "&Yes" or "Yes": ampersands and case are ignored) or a
 *       numeric control id. Exit 1 when no such window came within the time-out (10 s by
 *       default), 3 when the button is missing or the box stayed open, 2 on a usage error.
 *   answer_box --list
 *       One line per top-level window: handle, process id, visible (0/1), class, title.
 *   answer_box --texts HANDLE
 *       One line per child window of HANDLE: handle, control id, class, text.
 *   answer_box --post HANDLE MESSAGE WPARAM LPARAM
 *   answer_box --send HANDLE MESSAGE WPARAM LPARAM
 *       Posts or sends (5 s time-out) a message to a window; --send prints the result.
 *       Exit 1 when the window is not there or the message could not be delivered.
 *   answer_box --key VK [HOLD_MS]
 *       Presses one virtual key (keybd_event) on the desktop, holds it HOLD_MS (default 20)
 *       and releases it.
 *   answer_box --set-text HANDLE ID TEXT
 *       Puts TEXT into control ID of window HANDLE (WM_SETTEXT), into its edit control when
 *       it is a combo box.
 *   answer_box --check HANDLE ID 0|1
 *       Unticks or ticks check box ID of window HANDLE.
 *   answer_box --pick HANDLE ID TEXT
 *       Selects the item TEXT (any case; exactly, else the first that begins with it) in
 *       list box or combo box ID of window HANDLE; in a list of several choices it is added
 *       to the selection. Exit 1 when there is no such item.
 *   answer_box --tray HANDLE ID
 *       Exit 0 when the notification area holds icon ID of window HANDLE, else 1.
 * Numbers may be decimal or 0x hexadecimal.
 *
 * Fields are separated by tabs; in --list and --texts output a backslash, tab, CR and LF
 * inside a text are written as \\, \t, \r and \n. Handles are unsigned decimal numbers. */
#include <windows.h>
#include <shellapi.h>
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define POLL_MS 25
#define DIALOG_CLASS "#32770"
#define BOX_TEXT_ID 0xFFFF

/* The window's text in a buffer of its own (free it), "" when it has none. Titles are read
 * without sending the window a message, so that a hung program cannot stop us; with ask set
 * the window is asked (WM_GETTEXT, 2 s at most), which gives the live text of an edit
 * control. */
static char* read_text(HWND window, int ask) {
  size_t size = 256;
  for (;;) {
    char* text = (char*)calloc(size, 1);
    DWORD_PTR got = 0;
    size_t length;
    if (!text) return NULL;
    if (ask && SendMessageTimeoutA(window, WM_GETTEXT, size, (LPARAM)text, SMTO_ABORTIFHUNG,
                                   2000, &got))
      length = (size_t)got;
    else
      length = (size_t)GetWindowTextA(window, text, (int)size);
    if (length + 1 < size || size >= (1u << 20)) return text;
    free(text);
    size *= 4;
  }
}

static char* window_text(HWND window) { return read_text(window, 0); }

static void print_escaped(const char* text) {
  for (; *text; ++text) {
    switch (*text) {
      case '\\': fputs("\\\\", stdout); break;
      case '\t': fputs("\\t", stdout); break;
      case '\r': fputs("\\r", stdout); break;
      case '\n': fputs("\\n", stdout); break;
      default: putchar(*text);
    }
  }
}

static BOOL CALLBACK list_top(HWND window, LPARAM unused) {
  char cls[256] = "";
  char* title = window_text(window);
  DWORD pid = 0;
  (void)unused;
  GetClassNameA(window, cls, sizeof cls);
  GetWindowThreadProcessId(window, &pid);
  printf("%lu\t%lu\t%d\t", (unsigned long)(ULONG_PTR)window, (unsigned long)pid,
         IsWindowVisible(window) ? 1 : 0);
  print_escaped(cls);
  putchar('\t');
  print_escaped(title ? title : "");
  putchar('\n');
  free(title);
  return TRUE;
}

static BOOL CALLBACK list_child(HWND window, LPARAM unused) {
  char cls[256] = "";
  char* text = read_text(window, 1);
  (void)unused;
  GetClassNameA(window, cls, sizeof cls);
  printf("%lu\t%d\t", (unsigned long)(ULONG_PTR)window, GetDlgCtrlID(window));
  print_escaped(cls);
  putchar('\t');
  print_escaped(text ? text : "");
  putchar('\n');
  free(text);
  return TRUE;
}

struct Search {
  const char* title;
  int any_class;
  HWND found;
};

static BOOL CALLBACK match_top(HWND window, LPARAM param) {
  struct Search* search = (struct Search*)param;
  char cls[256] = "";
  char* title;
  int same;
  if (!IsWindowVisible(window)) return TRUE;
  GetClassNameA(window, cls, sizeof cls);
  if (!search->any_class && strcmp(cls, DIALOG_CLASS) != 0) return TRUE;
  title = window_text(window);
  same = title && strcmp(title, search->title) == 0;
  free(title);
  if (!same) return TRUE;
  search->found = window;
  return FALSE;
}

static HWND wait_for_window(const char* title, int any_class, DWORD timeout_ms) {
  DWORD start = GetTickCount();
  struct Search search = {title, any_class, NULL};
  for (;;) {
    EnumWindows(match_top, (LPARAM)&search);
    if (search.found) return search.found;
    if (GetTickCount() - start >= timeout_ms) return NULL;
    Sleep(POLL_MS);
  }
}

/* Captions compare without their accelerator ampersands and without regard to case. */
static int same_caption(const char* a, const char* b) {
  for (;;) {
    while (*a == '&') ++a;
    while (*b == '&') ++b;
    if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return 0;
    if (*a == '\0') return 1;
    ++a;
    ++b;
  }
}

struct ButtonSearch {
  const char* caption; /* NULL: match by id */
  int id;
  HWND found;
};

static BOOL CALLBACK match_button(HWND window, LPARAM param) {
  struct ButtonSearch* search = (struct ButtonSearch*)param;
  char cls[64] = "";
  char* text;
  int same;
  if (!search->caption) {
    if (GetDlgCtrlID(window) != search->id) return TRUE;
    search->found = window;
    return FALSE;
  }
  GetClassNameA(window, cls, sizeof cls);
  if (_stricmp(cls, "Button") != 0) return TRUE;
  text = window_text(window);
  same = text && same_caption(text, search->caption);
  free(text);
  if (!same) return TRUE;
  search->found = window;
  return FALSE;
}

static int is_number(const char* text) {
  if (!*text) return 0;
  for (; *text; ++text)
    if (!isdigit((unsigned char)*text)) return 0;
  return 1;
}

static HWND find_button(HWND box, const char* button) {
  struct ButtonSearch search = {NULL, 0, NULL};
  if (is_number(button))
    search.id = atoi(button);
  else
    search.caption = button;
  EnumChildWindows(box, match_button, (LPARAM)&search);
  return search.found;
}

static BOOL CALLBACK append_static(HWND window, LPARAM param) {
  char** text = (char**)param;
  char cls[64] = "";
  char* part;
  size_t old_length, part_length;
  char* grown;
  GetClassNameA(window, cls, sizeof cls);
  if (_stricmp(cls, "Static") != 0) return TRUE;
  part = window_text(window);
  if (!part || !*part) {
    free(part);
    return TRUE;
  }
  old_length = strlen(*text);
  part_length = strlen(part);
  grown = (char*)realloc(*text, old_length + part_length + 2);
  if (grown) {
    if (old_length) grown[old_length++] = '\n';
    memcpy(grown + old_length, part, part_length + 1);
    *text = grown;
  }
  free(part);
  return TRUE;
}

/* A message box keeps its text in the static control 0xFFFF; other dialogs get the texts of
 * all their static controls, one per line. */
static char* box_text(HWND box) {
  HWND label = GetDlgItem(box, BOX_TEXT_ID);
  char* text = label ? window_text(label) : NULL;
  if (text && *text) return text;
  free(text);
  text = (char*)calloc(1, 1);
  if (text) EnumChildWindows(box, append_static, (LPARAM)&text);
  return text;
}

static int wait_until_gone(HWND window, DWORD timeout_ms) {
  DWORD start = GetTickCount();
  while (IsWindow(window) && IsWindowVisible(window)) {
    if (GetTickCount() - start >= timeout_ms) return 0;
    Sleep(POLL_MS);
  }
  return 1;
}

static int press(HWND box, HWND button, int any_class) {
  DWORD_PTR ignored;
  SetForegroundWindow(box);
  SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
  if (any_class) return 1; /* a button of another window need not close it */
  if (wait_until_gone(box, 1000)) return 1;
  /* The click can be lost on an inactive dialog: send the command the button would. */
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), (LPARAM)button);
  return wait_until_gone(box, 2000);
}

static int answer(const char* title, const char* button_name, int any_class, DWORD timeout_ms) {
  HWND box = wait_for_window(title, any_class, timeout_ms);
  HWND button;
  char* text;
  if (!box) {
    fprintf(stderr, "answer_box: no window titled \"%s\" within %lu ms\n", title,
            (unsigned long)timeout_ms);
    return 1;
  }
  text = box_text(box);
  fputs(text ? text : "", stdout);
  putchar('\n');
  fflush(stdout);
  free(text);
  button = find_button(box, button_name);
  if (!button) {
    fprintf(stderr, "answer_box: no button \"%s\" in \"%s\"\n", button_name, title);
    return 3;
  }
  if (!press(box, button, any_class)) {
    fprintf(stderr, "answer_box: \"%s\" is still open after pressing \"%s\"\n", title, button_name);
    return 3;
  }
  /* The last line says the work is done, for a caller that cannot wait for the exit. */
  fputs("<pressed>\n", stdout);
  fflush(stdout);
  return 0;
}

static ULONG_PTR number(const char* text) { return (ULONG_PTR)strtoul(text, NULL, 0); }

static int message(int post, char** argv) {
  HWND window = (HWND)number(argv[0]);
  UINT id = (UINT)number(argv[1]);
  WPARAM wparam = (WPARAM)number(argv[2]);
  LPARAM lparam = (LPARAM)number(argv[3]);
  DWORD_PTR result = 0;
  if (!IsWindow(window)) return 1;
  if (post) return PostMessageA(window, id, wparam, lparam) ? 0 : 1;
  if (!SendMessageTimeoutA(window, id, wparam, lparam, SMTO_ABORTIFHUNG, 5000, &result)) return 1;
  printf("%lu\n", (unsigned long)result);
  return 0;
}

static int press_key(const char* vk_text, const char* hold_text) {
  BYTE vk = (BYTE)number(vk_text);
  keybd_event(vk, (BYTE)MapVirtualKeyA(vk, 0), 0, 0);
  Sleep(hold_text ? (DWORD)number(hold_text) : 20);
  keybd_event(vk, (BYTE)MapVirtualKeyA(vk, 0), KEYEVENTF_KEYUP, 0);
  return 0;
}

struct EditSearch {
  int id;
  HWND found;
};

static BOOL CALLBACK match_edit(HWND window, LPARAM param) {
  struct EditSearch* search = (struct EditSearch*)param;
  char cls[64] = "";
  if (GetDlgCtrlID(window) != search->id) return TRUE;
  GetClassNameA(window, cls, sizeof cls);
  if (_stricmp(cls, "Edit") != 0) return TRUE;
  search->found = window;
  return FALSE;
}

/* A combo box that can be typed in keeps its text in an edit control of the same id. */
static int set_text(char** argv) {
  HWND dialog = (HWND)number(argv[0]);
  struct EditSearch search = {(int)number(argv[1]), NULL};
  HWND item;
  DWORD_PTR ignored;
  EnumChildWindows(dialog, match_edit, (LPARAM)&search);
  item = search.found ? search.found : GetDlgItem(dialog, search.id);
  if (!item) return 1;
  return SendMessageTimeoutA(item, WM_SETTEXT, 0, (LPARAM)argv[2], SMTO_ABORTIFHUNG, 5000, &ignored) ? 0 : 1;
}

static int check(char** argv) {
  HWND item = GetDlgItem((HWND)number(argv[0]), (int)number(argv[1]));
  DWORD_PTR ignored;
  if (!item) return 1;
  return SendMessageTimeoutA(item, BM_SETCHECK, atoi(argv[2]) ? BST_CHECKED : BST_UNCHECKED, 0, SMTO_ABORTIFHUNG,
                             5000, &ignored) ? 0 : 1;
}

/* Sends and returns the result, -1 when the control did not answer. */
static LRESULT ask(HWND item, UINT msg, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(item, msg, wparam, lparam, SMTO_ABORTIFHUNG, 5000, &result)) return -1;
  return (LRESULT)result;
}

static int pick(char** argv) {
  HWND dialog = (HWND)number(argv[0]);
  int id = (int)number(argv[1]);
  HWND item = GetDlgItem(dialog, id);
  char cls[64] = "";
  LRESULT at;
  if (!item) return 1;
  GetClassNameA(item, cls, sizeof cls);
  if (_stricmp(cls, "ComboBox") == 0) {
    at = ask(item, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)argv[2]);
    if (at < 0) at = ask(item, CB_FINDSTRING, (WPARAM)-1, (LPARAM)argv[2]);
    if (at < 0) return 1;
    ask(item, CB_SETCURSEL, (WPARAM)at, 0);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)item);
    return 0;
  }
  at = ask(item, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)argv[2]);
  if (at < 0) at = ask(item, LB_FINDSTRING, (WPARAM)-1, (LPARAM)argv[2]);
  if (at < 0) return 1;
  if (GetWindowLongA(item, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))
    ask(item, LB_SETSEL, TRUE, at);
  else
    ask(item, LB_SETCURSEL, (WPARAM)at, 0);
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), (LPARAM)item);
  return 0;
}

/* Changing nothing about an icon succeeds only when the icon is there. */
static int tray(char** argv) {
  NOTIFYICONDATAA data;
  memset(&data, 0, sizeof data);
  data.cbSize = sizeof data;
  data.hWnd = (HWND)number(argv[0]);
  data.uID = (UINT)number(argv[1]);
  return Shell_NotifyIconA(NIM_MODIFY, &data) ? 0 : 1;
}

static int usage(void) {
  fputs("usage: answer_box [--any-class] [--timeout SECONDS] TITLE BUTTON\n"
        "       answer_box --list\n"
        "       answer_box --texts HANDLE\n"
        "       answer_box --post|--send HANDLE MESSAGE WPARAM LPARAM\n"
        "       answer_box --key VK [HOLD_MS]\n"
        "       answer_box --set-text|--pick HANDLE ID TEXT\n"
        "       answer_box --check HANDLE ID 0|1\n"
        "       answer_box --tray HANDLE ID\n",
        stderr);
  return 2;
}

int main(int argc, char** argv) {
  int any_class = 0;
  double timeout_s = 10;
  int i = 1;
  if (argc == 2 && strcmp(argv[1], "--list") == 0) {
    EnumWindows(list_top, 0);
    return 0;
  }
  if (argc == 3 && strcmp(argv[1], "--texts") == 0) {
    HWND window = (HWND)(ULONG_PTR)strtoul(argv[2], NULL, 10);
    if (!IsWindow(window)) return 1;
    EnumChildWindows(window, list_child, 0);
    return 0;
  }
  if (argc == 6 && (strcmp(argv[1], "--post") == 0 || strcmp(argv[1], "--send") == 0))
    return message(argv[1][2] == 'p', argv + 2);
  if (argc == 5 && strcmp(argv[1], "--set-text") == 0) return set_text(argv + 2);
  if (argc == 5 && strcmp(argv[1], "--check") == 0) return check(argv + 2);
  if (argc == 5 && strcmp(argv[1], "--pick") == 0) return pick(argv + 2);
  if (argc == 4 && strcmp(argv[1], "--tray") == 0) return tray(argv + 2);
  if ((argc == 3 || argc == 4) && strcmp(argv[1], "--key") == 0)
    return press_key(argv[2], argc == 4 ? argv[3] : NULL);
  for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
    if (strcmp(argv[i], "--any-class") == 0) {
      any_class = 1;
    } else if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
      timeout_s = atof(argv[++i]);
    } else {
      return usage();
    }
  }
  if (argc - i != 2 || timeout_s < 0) return usage();
  return answer(argv[i], argv[i + 1], any_class, (DWORD)(timeout_s * 1000));
}
