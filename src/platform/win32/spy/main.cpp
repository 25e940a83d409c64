/*
 * Windows entry point that passes the command line to spy_main, with an empty string in place of a
 * null pointer.
 */
#include <windows.h>

#include "platform/entry.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  return platform::entry::spy_main(command_line ? command_line : "");
}
