/* A service of our own for the service tests under Wine:
 *   test_service STATE_FILE
 * installed with "sc create NAME binPath= ..." and run by the service manager. While it runs,
 * STATE_FILE holds "running"; when the manager stops it, "stopped". */
#include <windows.h>
#include <stdio.h>

static SERVICE_STATUS_HANDLE g_status_handle;
static SERVICE_STATUS g_status;
static HANDLE g_stop;
static const char* g_state_file = "";
static char g_name[] = "ZelkoTestService";

static void write_state(const char* state) {
  FILE* file = fopen(g_state_file, "w");
  if (!file) return;
  fputs(state, file);
  fclose(file);
}

static void report(DWORD state) {
  g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  g_status.dwCurrentState = state;
  g_status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  g_status.dwWin32ExitCode = NO_ERROR;
  SetServiceStatus(g_status_handle, &g_status);
}

static DWORD WINAPI on_control(DWORD control, DWORD type, LPVOID data, LPVOID context) {
  (void)type;
  (void)data;
  (void)context;
  if (control == SERVICE_CONTROL_STOP) {
    report(SERVICE_STOP_PENDING);
    SetEvent(g_stop);
  }
  return NO_ERROR;
}

static void WINAPI service_main(DWORD argc, LPSTR* argv) {
  (void)argc;
  (void)argv;
  g_status_handle = RegisterServiceCtrlHandlerExA(g_name, on_control, NULL);
  if (!g_status_handle) return;
  g_stop = CreateEventA(NULL, TRUE, FALSE, NULL);
  report(SERVICE_START_PENDING);
  write_state("running");
  report(SERVICE_RUNNING);
  WaitForSingleObject(g_stop, INFINITE);
  write_state("stopped");
  report(SERVICE_STOPPED);
}

int main(int argc, char** argv) {
  SERVICE_TABLE_ENTRYA table[] = {{g_name, service_main}, {NULL, NULL}};
  if (argc > 1) g_state_file = argv[1];
  return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}
