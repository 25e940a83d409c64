/* Test program: shows one message box and exits with the button that answered it.
 *   show_box TITLE TEXT [BUTTONS]
 * BUTTONS is OK (default), OKCANCEL, YESNO, YESNOCANCEL, RETRYCANCEL, ABORTRETRYIGNORE or a
 * number holding MB_ flags. The two characters \n in TEXT stand for a line break.
 * Exit code: the answer (IDOK 1, IDCANCEL 2, IDABORT 3, IDRETRY 4, IDIGNORE 5, IDYES 6, IDNO 7),
 * 0 when the box could not be shown, 100 on a usage error. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const struct {
  const char* name;
  UINT flags;
} kButtonSets[] = {
    {"OK", MB_OK},
    {"OKCANCEL", MB_OKCANCEL},
    {"YESNO", MB_YESNO},
    {"YESNOCANCEL", MB_YESNOCANCEL},
    {"RETRYCANCEL", MB_RETRYCANCEL},
    {"ABORTRETRYIGNORE", MB_ABORTRETRYIGNORE},
};

static int parse_buttons(const char* text, UINT* flags) {
  size_t i;
  char* end;
  unsigned long number;
  for (i = 0; i < sizeof kButtonSets / sizeof kButtonSets[0]; ++i) {
    if (_stricmp(text, kButtonSets[i].name) == 0) {
      *flags = kButtonSets[i].flags;
      return 1;
    }
  }
  number = strtoul(text, &end, 0);
  if (*text == '\0' || *end != '\0') return 0;
  *flags = (UINT)number;
  return 1;
}

/* Turns each two-character \n into a line break, in place. */
static void unescape_line_breaks(char* text) {
  char* out = text;
  for (; *text; ++text) {
    if (text[0] == '\\' && text[1] == 'n') {
      *out++ = '\n';
      ++text;
    } else {
      *out++ = *text;
    }
  }
  *out = '\0';
}

int main(int argc, char** argv) {
  UINT flags = MB_OK;
  if (argc < 3 || argc > 4 || (argc == 4 && !parse_buttons(argv[3], &flags))) {
    fprintf(stderr, "usage: show_box TITLE TEXT [OK|OKCANCEL|YESNO|YESNOCANCEL|RETRYCANCEL|ABORTRETRYIGNORE|flags]\n");
    return 100;
  }
  unescape_line_breaks(argv[2]);
  return MessageBoxA(NULL, argv[2], argv[1], flags | MB_TASKMODAL | MB_SETFOREGROUND);
}
