/* Test helper for the Windows build: runs a program and writes its full 32-bit exit code to a
 * file, since Wine hands only the low byte of it to the Linux side.
 *   launch CODE_FILE COMMAND LINE...
 *   launch CODE_FILE @COMMAND_FILE
 * The program's command line is everything after CODE_FILE exactly as it came, or the bytes of
 * COMMAND_FILE, so that a test controls every byte of it. The program shares this process's
 * standard handles and runs in a job that ends with this process: killing the launcher kills
 * it. Exit code: the program's, 125 when it could not be started, 126 on a usage error. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

/* Skips one command-line token (quoted or not) and the blanks after it. */
static const char* skip_token(const char* p) {
  int quoted = 0;
  for (; *p && (quoted || (*p != ' ' && *p != '\t')); ++p)
    if (*p == '"') quoted = !quoted;
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

/* The whole file as a text (free it), or NULL. */
static char* read_file(const char* path) {
  FILE* file = fopen(path, "rb");
  char* text = NULL;
  long size;
  if (!file) return NULL;
  if (fseek(file, 0, SEEK_END) == 0 && (size = ftell(file)) >= 0 && fseek(file, 0, SEEK_SET) == 0) {
    text = (char*)calloc((size_t)size + 1, 1);
    if (text && fread(text, 1, (size_t)size, file) != (size_t)size) {
      free(text);
      text = NULL;
    }
  }
  fclose(file);
  return text;
}

static HANDLE make_job(void) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
  HANDLE job = CreateJobObjectA(NULL, NULL);
  if (!job) return NULL;
  ZeroMemory(&limits, sizeof limits);
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

static void write_code(const char* path, DWORD code) {
  FILE* file = fopen(path, "w");
  if (!file) return;
  fprintf(file, "%lu\n", (unsigned long)code);
  fclose(file);
}

int main(int argc, char** argv) {
  STARTUPINFOA startup;
  PROCESS_INFORMATION process;
  HANDLE job;
  DWORD code = 125;
  char* command;
  if (argc < 3) {
    fputs("usage: launch CODE_FILE COMMAND LINE...\n", stderr);
    return 126;
  }
  if (argv[2][0] == '@' && argc == 3)
    command = read_file(argv[2] + 1);
  else
    command = _strdup(skip_token(skip_token(GetCommandLineA())));
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  job = make_job();
  if (!command || !CreateProcessA(NULL, command, NULL, NULL, TRUE, CREATE_SUSPENDED, NULL, NULL,
                                  &startup, &process)) {
    fprintf(stderr, "launch: cannot start [%s]: error %lu\n", command ? command : argv[2],
            (unsigned long)GetLastError());
    write_code(argv[1], code);
    return (int)code;
  }
  if (job) AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &code);
  write_code(argv[1], code);
  return (int)code;
}
