#include <windows.h>

#include "app/program.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int show_code) {
  return app::run_program(command_line ? command_line : "", show_code);
}
