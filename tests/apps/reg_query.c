/* Test helper for the Windows build: reads one registry value the way a 32-bit ANSI program
 * sees it (the 32-bit view, texts in the ANSI code page), byte for byte.
 *   reg_query ROOT\KEY\NAME      the value NAME of ROOT\KEY
 *   reg_query ROOT\KEY\          the default value of ROOT\KEY
 * ROOT is HKCU, HKLM, HKCR, HKU, HKCC or the long form (HKEY_CURRENT_USER ...).
 * Output: the type name (REG_SZ, REG_DWORD ...) on the first line, then the data: numbers in
 * decimal, REG_BINARY and unknown types as hexadecimal digits, texts as their raw bytes (a
 * REG_MULTI_SZ keeps the zero bytes between its items).
 * Exit code: 0 found, 1 no such key or value, 2 usage error. */
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const struct {
  const char* name;
  HKEY key;
} kRoots[] = {
    {"HKCU", HKEY_CURRENT_USER},   {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKLM", HKEY_LOCAL_MACHINE},  {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKCR", HKEY_CLASSES_ROOT},   {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {"HKU", HKEY_USERS},           {"HKEY_USERS", HKEY_USERS},
    {"HKCC", HKEY_CURRENT_CONFIG}, {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
};

static const struct {
  DWORD type;
  const char* name;
} kTypes[] = {
    {REG_NONE, "REG_NONE"},          {REG_SZ, "REG_SZ"},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ"}, {REG_BINARY, "REG_BINARY"},
    {REG_DWORD, "REG_DWORD"},        {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {REG_LINK, "REG_LINK"},          {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_QWORD, "REG_QWORD"},
};

static HKEY find_root(const char* name, size_t length) {
  size_t i;
  for (i = 0; i < sizeof kRoots / sizeof kRoots[0]; ++i)
    if (strlen(kRoots[i].name) == length && _strnicmp(kRoots[i].name, name, length) == 0)
      return kRoots[i].key;
  return NULL;
}

static const char* type_name(DWORD type) {
  size_t i;
  for (i = 0; i < sizeof kTypes / sizeof kTypes[0]; ++i)
    if (kTypes[i].type == type) return kTypes[i].name;
  return "REG_UNKNOWN";
}

static void print_data(DWORD type, const unsigned char* data, DWORD size) {
  DWORD i;
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_LINK:
      /* the terminating zero is not part of the text */
      while (size > 0 && data[size - 1] == 0) --size;
      fwrite(data, 1, size, stdout);
      return;
    case REG_MULTI_SZ:
      while (size > 0 && data[size - 1] == 0) --size;
      fwrite(data, 1, size, stdout);
      return;
    case REG_DWORD:
      if (size >= 4) printf("%lu", (unsigned long)*(const DWORD*)data);
      return;
    case REG_QWORD:
      if (size >= 8) printf("%llu", *(const unsigned long long*)data);
      return;
    default:
      for (i = 0; i < size; ++i) printf("%02X", data[i]);
  }
}

int main(int argc, char** argv) {
  const char *path, *first, *last;
  char* key_path;
  HKEY root, key;
  DWORD type = 0, size = 0;
  unsigned char* data;
  LONG rc;
  if (argc != 2) {
    fputs("usage: reg_query ROOT\\KEY\\NAME\n", stderr);
    return 2;
  }
  path = argv[1];
  first = strchr(path, '\\');
  last = strrchr(path, '\\');
  if (!first || !(root = find_root(path, (size_t)(first - path)))) return 2;
  key_path = (char*)calloc((size_t)(last - first) + 1, 1);
  if (!key_path) return 2;
  if (last > first) memcpy(key_path, first + 1, (size_t)(last - first - 1));
  /* The 64-bit view, the one the runner reads and writes. */
  rc = RegOpenKeyExA(root, key_path, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key);
  free(key_path);
  if (rc != ERROR_SUCCESS) return 1;
  rc = RegQueryValueExA(key, last[1] ? last + 1 : NULL, NULL, &type, NULL, &size);
  data = (unsigned char*)calloc((size_t)size + 2, 1);
  if (rc == ERROR_SUCCESS && data)
    rc = RegQueryValueExA(key, last[1] ? last + 1 : NULL, NULL, &type, data, &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || !data) return 1;
  _setmode(_fileno(stdout), _O_BINARY);
  printf("%s\n", type_name(type));
  print_data(type, data, size);
  free(data);
  return 0;
}
