/*
 * Wraps shell and system calls: special folder paths, a file's version numbers and strings, the
 * program a file opens with, shortcut files and network drives. Both version readers fetch the
 * whole version resource through version_block and then query it. Shortcuts go through the shell
 * link COM object, with COM held for the call by a ComScope. The network functions are looked up
 * in MPR.DLL at each use. Most failures come back as false, with a system message when an error
 * string is given.
 */
#include "platform/shell.h"

#include <windows.h>
#include <objidl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <winnetwk.h>

#include <vector>

#include "platform/win32/system_message.h"

namespace platform::shell {

namespace {

bool fail_with_last_error(std::string* error) {
  if (error) *error = win32::system_message(GetLastError());
  return false;
}

// The whole version resource of a file.
bool version_block(const std::string& path, std::vector<char>* data, std::string* error) {
  DWORD handle = 0;
  // The first call only sizes the resource; 0 means there is none or it cannot be read, and
  // GetLastError gives the reason.
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (size == 0) return fail_with_last_error(error);
  data->assign(size, '\0');
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data->data())) return fail_with_last_error(error);
  return true;
}

// COM for the calling thread while it lives.
class ComScope {
 public:
  // CoInitialize also succeeds with S_FALSE when the thread already has COM, so that case is
  // balanced by CoUninitialize too; a failed call is not.
  ComScope() : hr_(CoInitialize(nullptr)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

std::wstring wide(const std::string& text) {
  // The length asked for counts the terminator, so the result ends in a null character; a failed
  // conversion gives a string of one null.
  int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(n > 0 ? size_t(n) : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), n);
  return out;
}

std::string com_error(const char* what, HRESULT hr) {
  return std::string(what) + ": " + win32::system_message(DWORD(hr));
}

}  // namespace

bool supported(Feature, std::string*) { return true; }

std::string special_folder(Folder folder) {
  LPITEMIDLIST list = nullptr;
  // The Folder value is passed straight as the shell's folder number; any failed lookup gives an
  // empty path.
  if (FAILED(SHGetSpecialFolderLocation(nullptr, int(folder), &list)) || !list) return {};
  char buf[MAX_PATH + 1] = {};
  const BOOL ok = SHGetPathFromIDListA(list, buf);
  CoTaskMemFree(list);
  return ok ? std::string(buf) : std::string();
}

bool file_version(const std::string& path, Version* version, std::string* error) {
  std::vector<char> data;
  if (!version_block(path, &data, error)) return false;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length) || !info) {
    if (error) *error = "The file has no version information.";
    return false;
  }
  // Each 32-bit half holds two 16-bit parts, high word first: dwFileVersionMS 0x00020001 gives
  // parts 2 and 1.
  version->part[0] = HIWORD(info->dwFileVersionMS);
  version->part[1] = LOWORD(info->dwFileVersionMS);
  version->part[2] = HIWORD(info->dwFileVersionLS);
  version->part[3] = LOWORD(info->dwFileVersionLS);
  return true;
}

bool version_string(const std::string& path, std::string_view name, std::string* value, std::string* error) {
  value->clear();
  std::vector<char> data;
  if (!version_block(path, &data, error)) return false;
  WORD* translation = nullptr;
  UINT length = 0;
  // A missing or short translation table is not an error: the value stays empty and true is
  // returned.
  if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
      !translation || length < 4)
    return true;
  char key[64];
  wsprintfA(key, "\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
  std::string query = key + std::string(name);
  char* text = nullptr;
  if (VerQueryValueA(data.data(), query.c_str(), reinterpret_cast<void**>(&text), &length) && text && length)
    value->assign(text, strnlen(text, length));
  return true;
}

bool find_executable(const std::string& file, const std::string& folder, std::string* program,
                     std::string* error) {
  char buf[MAX_PATH + 1] = {};
  const auto code = reinterpret_cast<intptr_t>(FindExecutableA(file.c_str(), folder.c_str(), buf));
  program->clear();
  // FindExecutable returns a value above 32 on success; anything else is an error code, handed to
  // the message lookup.
  if (code > 32) {
    program->assign(buf);
    return true;
  }
  if (error) *error = win32::system_message(DWORD(code));
  return false;
}

void announce_association_change() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

bool create_shortcut(const std::string& link_path, const Shortcut& shortcut, std::string* error) {
  // Declared first so it is destroyed last, after every interface below has been released.
  ComScope com;
  IShellLinkA* link = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link));
  if (FAILED(hr) || !link) {
    if (error) *error = com_error("The shell link object is not available", hr);
    return false;
  }
  if (!shortcut.target.empty()) link->SetPath(shortcut.target.c_str());
  if (!shortcut.description.empty()) link->SetDescription(shortcut.description.c_str());
  if (!shortcut.folder.empty()) link->SetWorkingDirectory(shortcut.folder.c_str());
  if (!shortcut.arguments.empty()) link->SetArguments(shortcut.arguments.c_str());
  int show = SW_SHOWNORMAL;
  if (shortcut.show == Show::kMaximized) show = SW_SHOWMAXIMIZED;
  if (shortcut.show == Show::kMinimizedNoActivate) show = SW_SHOWMINNOACTIVE;
  link->SetShowCmd(show);
  IPersistFile* file = nullptr;
  hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
  if (SUCCEEDED(hr) && file) {
    hr = file->Save(wide(link_path).c_str(), TRUE);
    file->Release();
  }
  link->Release();
  if (SUCCEEDED(hr)) return true;
  if (error) *error = com_error("The shortcut could not be saved", hr);
  return false;
}

namespace {

// The network functions are looked up when needed, so that a system without them still runs.
void* network_function(const char* name, std::string* error) {
  HMODULE mpr = LoadLibraryA("MPR.DLL");
  void* f = mpr ? reinterpret_cast<void*>(GetProcAddress(mpr, name)) : nullptr;
  if (!f && error) *error = std::string("The system has no ") + name + " in MPR.DLL";
  return f;
}

}  // namespace

bool connect_drive(const std::string& local, const std::string& remote, uint32_t* result, std::string* error) {
  using AddConnection = DWORD(WINAPI*)(LPNETRESOURCEA, LPCSTR, LPCSTR, DWORD);
  auto add = reinterpret_cast<AddConnection>(network_function("WNetAddConnection2A", error));
  if (!add) return false;
  NETRESOURCEA resource{};
  resource.dwScope = RESOURCE_GLOBALNET;
  // NETRESOURCEA takes non-const strings, so the names are copied into locals that live through
  // the call.
  std::string local_name = local, remote_name = remote;
  resource.lpLocalName = local_name.data();
  resource.lpRemoteName = remote_name.data();
  *result = add(&resource, nullptr, nullptr, CONNECT_UPDATE_PROFILE);
  return true;
}

bool connect_drive_dialog(uintptr_t owner, uint32_t* result, std::string* error) {
  using ConnectionDialog = DWORD(WINAPI*)(HWND, DWORD);
  auto dialog = reinterpret_cast<ConnectionDialog>(network_function("WNetConnectionDialog", error));
  if (!dialog) return false;
  *result = dialog(reinterpret_cast<HWND>(owner), RESOURCETYPE_DISK);
  return true;
}

}  // namespace platform::shell
