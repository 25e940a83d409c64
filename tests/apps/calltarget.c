/* A library for the library-call tests: its functions record the arguments they receive and
   the stack address they were entered at, so a test can tell that every argument arrived and
   that calls with more or fewer arguments than a function takes leave the stack as it was. */
#include <stdint.h>
#include <string.h>

#ifdef _WIN32
#define EXPORT __declspec(dllexport)
#define STDCALL __stdcall
#define CDECL __cdecl
#else
#define EXPORT __attribute__((visibility("default")))
#define STDCALL
#define CDECL
#endif

static intptr_t g_args[12];
static uintptr_t g_entry;

#define NOTE_ENTRY() (g_entry = (uintptr_t)__builtin_frame_address(0))

static intptr_t note12(intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5,
                       intptr_t a6, intptr_t a7, intptr_t a8, intptr_t a9, intptr_t a10,
                       intptr_t a11, intptr_t a12) {
  const intptr_t all[12] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12};
  memcpy(g_args, all, sizeof g_args);
  return a1 + a12;
}

EXPORT intptr_t STDCALL take12_std(intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4,
                                   intptr_t a5, intptr_t a6, intptr_t a7, intptr_t a8,
                                   intptr_t a9, intptr_t a10, intptr_t a11, intptr_t a12) {
  NOTE_ENTRY();
  return note12(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12);
}

EXPORT intptr_t CDECL take12_c(intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5,
                               intptr_t a6, intptr_t a7, intptr_t a8, intptr_t a9,
                               intptr_t a10, intptr_t a11, intptr_t a12) {
  NOTE_ENTRY();
  return note12(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12);
}

EXPORT intptr_t STDCALL take2_std(intptr_t a, intptr_t b) {
  NOTE_ENTRY();
  return note12(a, b, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

EXPORT intptr_t CDECL take2_c(intptr_t a, intptr_t b) {
  NOTE_ENTRY();
  return note12(a, b, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

EXPORT intptr_t STDCALL take0_std(void) {
  NOTE_ENTRY();
  return 77;
}

/* Copies a text into an output buffer and returns its length. */
EXPORT intptr_t STDCALL copy_text(char* out, const char* in) {
  NOTE_ENTRY();
  strcpy(out, in);
  return (intptr_t)strlen(in);
}

/* Writes a 32-bit number into an output buffer (binary data, stored back as its number). */
EXPORT intptr_t STDCALL put_number(int32_t* out, int32_t value) {
  *out = value;
  return 1;
}

EXPORT intptr_t CDECL recorded(int i) { return (i >= 0 && i < 12) ? g_args[i] : -1; }
EXPORT uintptr_t CDECL entry_address(void) { return g_entry; }
