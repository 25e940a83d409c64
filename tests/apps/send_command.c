/* Test helper for the Windows build: sends a message to another program's window, or picks
 * an item of the popup menu it shows, so that end-to-end tests can work the runner's main
 * window from outside.
 *
 *   send_command [--timeout SECONDS] [--post] [--title TITLE] CLASS MESSAGE WPARAM LPARAM
 *       Waits for a top-level window of class CLASS (and text TITLE), sends it MESSAGE
 *       (SendMessage, or PostMessage with --post) with the two parameters and prints the
 *       result. Numbers are decimal or 0x-hexadecimal; WPARAM may be written ID:CODE for a
 *       command (MAKEWPARAM(ID, CODE)).
 *   send_command [--timeout SECONDS] --menu KEYS
 *       Waits for a visible popup menu (class "#32768") and posts it the keys, a comma list
 *       of "down", "up", "enter" and "escape".
 *
 * Exit 0 when done, 1 when no window came within the time-out (10 s by default), 2 on a
 * usage error. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define POLL_MS 25
#define MENU_CLASS "#32768"

static unsigned long parse_number(const char* text) { return strtoul(text, NULL, 0); }

static WPARAM parse_wparam(const char* text) {
  const char* colon = strchr(text, ':');
  if (!colon) return (WPARAM)parse_number(text);
  return MAKEWPARAM((WORD)parse_number(text), (WORD)parse_number(colon + 1));
}

/* Polls for the window until the time-out. */
static HWND wait_window(const char* cls, const char* title, int visible_only, DWORD timeout_ms) {
  DWORD start = GetTickCount();
  for (;;) {
    HWND w = FindWindowA(cls, title);
    if (w && (!visible_only || IsWindowVisible(w))) return w;
    if (GetTickCount() - start >= timeout_ms) return NULL;
    Sleep(POLL_MS);
  }
}

static int key_code(const char* name, size_t n) {
  if (n == 4 && strncmp(name, "down", 4) == 0) return VK_DOWN;
  if (n == 2 && strncmp(name, "up", 2) == 0) return VK_UP;
  if (n == 5 && strncmp(name, "enter", 5) == 0) return VK_RETURN;
  if (n == 6 && strncmp(name, "escape", 6) == 0) return VK_ESCAPE;
  return 0;
}

static int pick_menu(const char* keys, DWORD timeout_ms) {
  HWND menu = wait_window(MENU_CLASS, NULL, 1, timeout_ms);
  if (!menu) return 1;
  while (*keys) {
    size_t n = strcspn(keys, ",");
    int vk = key_code(keys, n);
    if (!vk) return 2;
    PostMessageA(menu, WM_KEYDOWN, (WPARAM)vk, 1);
    PostMessageA(menu, WM_KEYUP, (WPARAM)vk, 0xC0000001);
    Sleep(50);
    keys += n;
    if (*keys == ',') ++keys;
  }
  printf("menu %lu\n", (unsigned long)(ULONG_PTR)menu);
  return 0;
}

int main(int argc, char** argv) {
  DWORD timeout_ms = 10000;
  int post = 0;
  const char* title = NULL;
  int i = 1;
  for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
    if (strcmp(argv[i], "--post") == 0) {
      post = 1;
    } else if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
      timeout_ms = (DWORD)(atof(argv[++i]) * 1000);
    } else if (strcmp(argv[i], "--title") == 0 && i + 1 < argc) {
      title = argv[++i];
    } else if (strcmp(argv[i], "--menu") == 0 && i + 1 < argc) {
      return pick_menu(argv[i + 1], timeout_ms);
    } else {
      fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (argc - i != 4) {
    fprintf(stderr, "usage: send_command [--timeout S] [--post] [--title T] CLASS MSG WPARAM LPARAM\n");
    return 2;
  }
  HWND w = wait_window(argv[i], title, 0, timeout_ms);
  if (!w) return 1;
  UINT msg = (UINT)parse_number(argv[i + 1]);
  WPARAM wp = parse_wparam(argv[i + 2]);
  LPARAM lp = (LPARAM)parse_number(argv[i + 3]);
  if (post) {
    printf("%d\n", PostMessageA(w, msg, wp, lp) ? 1 : 0);
    return 0;
  }
  printf("%ld\n", (long)SendMessageA(w, msg, wp, lp));
  return 0;
}
