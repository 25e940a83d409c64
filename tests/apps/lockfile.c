/* Holds a file open with no sharing, as a program that has it locked would:
 *
 *   lockfile PATH SECONDS
 *
 * Creates PATH.locked once the file is held, then holds it for SECONDS (or until killed). */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: lockfile PATH SECONDS\n");
    return 2;
  }
  HANDLE h = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "cannot open %s: %lu\n", argv[1], GetLastError());
    return 1;
  }
  char marker[MAX_PATH + 16];
  _snprintf(marker, sizeof marker, "%s.locked", argv[1]);
  marker[sizeof marker - 1] = '\0';
  HANDLE m = CreateFileA(marker, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (m != INVALID_HANDLE_VALUE) CloseHandle(m);
  Sleep((DWORD)atoi(argv[2]) * 1000);
  CloseHandle(h);
  return 0;
}
