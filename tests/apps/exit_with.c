/* A program for the tests of starting programs, on both builds:
 *   exit_with CODE [SECONDS [FILE]]
 * waits SECONDS (0 when not given), writes its own process id to FILE when one is named, and
 * exits with CODE. It has no window and no console of its own. */
#include <stdio.h>
#include <stdlib.h>

#ifdef _WIN32
#include <windows.h>
static void wait_seconds(double s) { Sleep((DWORD)(s * 1000)); }
/* A look at the message queue makes the program "ready for input" for its starter. The look
 * is at the thread's own messages (window -1): Wine counts only that look as being ready, and
 * a starter would otherwise wait its full limit for a program that never says so. */
static void say_ready(void) {
  MSG message;
  PeekMessageA(&message, (HWND)-1, 0, 0, PM_NOREMOVE);
}
static unsigned long own_id(void) { return GetCurrentProcessId(); }
#else
#include <time.h>
#include <unistd.h>
static void wait_seconds(double s) {
  struct timespec t;
  t.tv_sec = (time_t)s;
  t.tv_nsec = (long)((s - (double)t.tv_sec) * 1e9);
  nanosleep(&t, NULL);
}
static unsigned long own_id(void) { return (unsigned long)getpid(); }
static void say_ready(void) {}
#endif

int main(int argc, char** argv) {
  say_ready();
  if (argc < 2) return 126;
  if (argc > 3) {
    FILE* file = fopen(argv[3], "w");
    if (file) {
      fprintf(file, "%lu", own_id());
      fclose(file);
    }
  }
  if (argc > 2) wait_seconds(atof(argv[2]));
  return atoi(argv[1]);
}
