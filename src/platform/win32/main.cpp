#include <windows.h>

#include "platform/entry.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int show_code) {
  return platform::entry::program_main(command_line ? command_line : "", show_code);
}
