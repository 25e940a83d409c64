// Message boxes, the file and folder choosers and the drive list; the window that is asked
// something now, and the timed owner that closes it when its time runs out.
#include "platform/prompt.h"

#include <atomic>
#include <map>

#include "platform/win32/prompt_shared.h"
#include <commdlg.h>
#include <shlobj.h>


namespace platform::win32 {

namespace {

// The window currently asking the user something, which close_message_window targets. The creation
// hook, the folder chooser and the prompt dialogs set it.
HWND g_message_window = nullptr;
// Points at the slot of this thread's innermost MessageWindowWatch, or is null outside any watch.
thread_local HWND* t_watched = nullptr;

constexpr const char* kHolderClass = "TimedDialogHolder";
// Timer ids on the holder window. The first marks expiry and closes the holder; the second
// destroys it a moment later.
constexpr UINT_PTR kCloseTimer = 999, kDestroyTimer = 998;
constexpr UINT kDestroyDelay = 250;
// Property put on the holder when its time runs out; expired reads it.
constexpr const char* kExpiredProp = "ZelkoTimedOut";

// CBT hook for this thread: it records the first dialog-class window created while a watch is
// active, both in the watch's slot and as the message window.
LRESULT CALLBACK watch_creation(int code, WPARAM wp, LPARAM lp) {
  // Once the slot holds a window, later creations leave it alone.
  if (code == HCBT_CREATEWND && t_watched && !*t_watched) {
    HWND w = reinterpret_cast<HWND>(wp);
    char cls[16] = {};
    GetClassNameA(w, cls, sizeof cls);
    // "#32770" is the class the system gives dialog boxes, which message boxes and the common
    // choosers use.
    if (lstrcmpA(cls, "#32770") == 0) {
      *t_watched = w;
      g_message_window = w;
    }
  }
  // Creation is never refused; the hook only watches.
  return CallNextHookEx(nullptr, code, wp, lp);
}

void CALLBACK holder_timer(HWND holder, UINT, UINT_PTR id, DWORD) {
  KillTimer(holder, id);
  if (id == kCloseTimer) {
    SetPropA(holder, kExpiredProp, reinterpret_cast<HANDLE>(1));
    // WM_CLOSE reaching DefWindowProcA destroys the holder and the windows it owns. The mark is
    // set before that, so expired still reports true afterwards.
    PostMessageA(holder, WM_CLOSE, 0, 0);
    // If the holder is still there after kDestroyDelay, the second timer destroys it outright.
    SetTimer(holder, kDestroyTimer, kDestroyDelay, holder_timer);
    return;
  }
  DestroyWindow(holder);
}

void register_holder_class() {
  // Registration happens once per process; a failed attempt is tried again on the next call.
  static bool registered = false;
  if (registered) return;
  WNDCLASSA wc = {};
  // The holder handles nothing itself, so the default procedure turns WM_CLOSE into its
  // destruction.
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kHolderClass;
  registered = RegisterClassA(&wc) != 0;
}

}  // namespace

void set_message_window(HWND window) { g_message_window = window; }
HWND message_window() { return g_message_window; }

// Saves the previous message window and any enclosing watch so that watches can nest. The hook
// covers only the calling thread.
MessageWindowWatch::MessageWindowWatch() : before_(g_message_window), outer_(t_watched) {
  t_watched = &watched_;
  hook_ = SetWindowsHookExA(WH_CBT, watch_creation, nullptr, GetCurrentThreadId());
}

MessageWindowWatch::~MessageWindowWatch() {
  if (hook_) UnhookWindowsHookEx(hook_);
  // Puts back the message window from before the watch, or null if that window is gone.
  g_message_window = before_ && IsWindow(before_) ? before_ : nullptr;
  t_watched = outer_;
}

TimedOwner::TimedOwner(uint32_t ms) {
  // A zero limit creates no holder, so window() stays null and expired is always false.
  if (!ms) return;
  register_holder_class();
  HWND enabled = GetForegroundWindow();
  // An enabled foreground window is remembered so the destructor can enable it again.
  if (enabled && IsWindowEnabled(enabled)) remembered_ = enabled;
  // A zero-size topmost tool window, never shown, owns the dialog so that its timer can close it.
  holder_ = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kHolderClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  if (holder_) SetTimer(holder_, kCloseTimer, ms, holder_timer);
}

TimedOwner::~TimedOwner() {
  // The mark is removed before the holder is destroyed.
  if (holder_ && IsWindow(holder_)) {
    RemovePropA(holder_, kExpiredProp);
    DestroyWindow(holder_);
  }
  if (remembered_ && IsWindow(remembered_)) EnableWindow(remembered_, TRUE);
}

// Expired when the holder is gone, because its close ran, or when it carries the mark. Without a
// holder it never expires.
bool TimedOwner::expired() const { return holder_ && (!IsWindow(holder_) || GetPropA(holder_, kExpiredProp)); }

// True when the system's major version is 6 or higher.
bool newer_windows() { return LOBYTE(LOWORD(GetVersion())) >= 6; }

}  // namespace platform::win32

namespace platform::prompt {

namespace {

namespace w = platform::win32;
// When set, each prompt function hands its request to the answerer instead of showing a window.
std::atomic<const Answerer*> g_answerer{nullptr};

UINT box_style(const Box& box) {
  // MB_SETFOREGROUND brings the box to the front even when the program is not the foreground one.
  UINT style = MB_SETFOREGROUND;
  switch (box.icon) {
    case Icon::kInformation: style |= MB_ICONINFORMATION; break;
    case Icon::kQuestion: style |= MB_ICONQUESTION; break;
    case Icon::kWarning: style |= MB_ICONWARNING; break;
    case Icon::kStop: style |= MB_ICONSTOP; break;
    default: break;
  }
  switch (box.buttons) {
    case Buttons::kOkCancel: style |= MB_OKCANCEL; break;
    case Buttons::kAbortRetryIgnore: style |= MB_ABORTRETRYIGNORE; break;
    case Buttons::kYesNoCancel: style |= MB_YESNOCANCEL; break;
    case Buttons::kYesNo: style |= MB_YESNO; break;
    case Buttons::kRetryCancel: style |= MB_RETRYCANCEL; break;
    // Any other button set falls back to a single OK button.
    default: style |= MB_OK; break;
  }
  // A topmost box is also made system modal.
  if (box.topmost) style |= MB_TOPMOST | MB_SYSTEMMODAL;
  return style;
}

// ---- File dialogs

std::string g_last_folder;
// The filter last chosen in each numbered dialog, offered again the next time. 0 means none yet
// and shows the first filter.
std::map<int, DWORD> g_filter_index;

constexpr size_t kOneFileBuffer = 32 * 1024;
constexpr size_t kManyFilesBuffer = 1024 * 1024;

std::string filter_text(const std::vector<FileFilter>& filters) {
  std::string text;
  for (const FileFilter& f : filters) {
    text.append(f.description).push_back('\0');
    text.append(f.pattern).push_back('\0');
  }
  // The extra NUL after the last pair ends the list.
  text.push_back('\0');
  return text;
}

// The owner of a chooser: with a time limit a timed owner, else the foreground window (not
// one of the program's own popups).
HWND chooser_owner(const w::TimedOwner& timed) {
  if (timed.window()) return timed.window();
  HWND front = GetForegroundWindow();
  DWORD pid = 0;
  GetWindowThreadProcessId(front, &pid);
  // A foreground window that belongs to another process, or no window at all, is used as it is.
  if (!front || pid != GetCurrentProcessId()) return front;
  char cls[32] = {};
  GetClassNameA(front, cls, sizeof cls);
  for (const char* popup : {"OrlenPopup", "tooltips_class32", "ZelkoImage", "ZelkoTopmostMessage"})
    if (lstrcmpA(cls, popup) == 0) return GetDesktopWindow();
  return front;
}

// A nonzero limit is raised to a floor that depends on the system version; 0 keeps no limit. For
// example, 800 ms with a newer floor of 5000 becomes 5000.
uint32_t at_least(uint32_t ms, uint32_t older, uint32_t newer) {
  if (!ms) return 0;
  uint32_t least = w::newer_windows() ? newer : older;
  return ms < least ? least : ms;
}

// Explorer-style multiple choices come as the folder and the names, each ended by a NUL.
std::string joined_paths(const char* buffer, size_t offset) {
  std::string folder(buffer);
  const char* name = buffer + offset;
  // A single choice leaves one full path, with the name offset inside it, so the first string is
  // already the answer.
  if (!*name || offset <= folder.size()) return folder;
  std::string all;
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  // The names follow the folder one after another, each ending in a NUL, up to an empty one. For
  // example, "C:\d", "a.txt" and "b.txt" give "C:\d\a.txt;C:\d\b.txt".
  for (; *name; name += lstrlenA(name) + 1) {
    if (!all.empty()) all += ';';
    all += folder + name;
  }
  return all;
}

int CALLBACK folder_callback(HWND window, UINT msg, LPARAM lp, LPARAM data) {
  if (msg == BFFM_INITIALIZED) {
    // The folder chooser is recorded as the message window so that close_message_window can reach
    // it.
    w::set_message_window(window);
    const auto* start = reinterpret_cast<const std::string*>(data);
    // TRUE says the selection is given as a path string, not as an item list.
    if (!start->empty()) SendMessageA(window, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(start->c_str()));
    return 0;
  }
  if (msg == BFFM_SELCHANGED) {
    char path[MAX_PATH] = {};
    if (!SHGetPathFromIDListA(reinterpret_cast<LPITEMIDLIST>(lp), path)) return 0;
    std::string shown(path);
    // Paths longer than 32 characters are shown as their first 15 and last 14 around "...", which
    // also makes 32.
    if (shown.size() > 32) shown = shown.substr(0, 15) + "..." + shown.substr(shown.size() - 14);
    SendMessageA(window, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(shown.c_str()));
  }
  return 0;
}

std::string trimmed_start(std::string_view start) {
  // Blanks, tabs, line ends and quotes are trimmed from both ends; a start made only of these
  // gives an empty string.
  size_t a = start.find_first_not_of("\t\n \"");
  if (a == std::string_view::npos) return {};
  size_t b = start.find_last_not_of("\t\n \"");
  return std::string(start.substr(a, b - a + 1));
}

}  // namespace

bool available() { return true; }

int show_box(const Box& box) {
  // An answerer without a box function answers 0.
  if (const Answerer* a = answerer()) return a->box ? a->box(box) : 0;
  // The owner must exist before the box so that the box is owned by it, and the watch must be
  // active before the box is created so that the hook catches it.
  w::TimedOwner timed(box.time_limit_ms);
  w::MessageWindowWatch watch;
  int answer = MessageBoxA(timed.window(), box.text.c_str(), box.title.c_str(), box_style(box));
  // A box closed by the timer reports 0, whatever its closing returned.
  return timed.expired() ? 0 : answer;
}

bool choose_file(const FileChoice& choice, std::string* path) {
  if (const Answerer* a = answerer()) return a->file && a->file(choice, path);
  bool many = choice.kind == FileDialog::kOpenMany;
  std::string buffer(many ? kManyFilesBuffer : kOneFileBuffer, '\0');
  std::string proposed = choice.proposed;
  size_t slash = proposed.find_last_of("\\/");
  // A proposed name without a folder starts in the folder of the last choice.
  std::string folder = slash == std::string::npos ? g_last_folder : proposed.substr(0, slash);
  std::string name = slash == std::string::npos ? proposed : proposed.substr(slash + 1);
  // The proposed name goes into the buffer only if room is left for its NUL; the rest of the
  // buffer stays zero.
  if (name.size() < buffer.size()) name.copy(buffer.data(), name.size());
  std::string filters = filter_text(choice.filters);

  // A nonzero limit below 1500 ms, or below 5000 ms on newer systems, is raised to that value.
  w::TimedOwner timed(at_least(choice.time_limit_ms, 1500, 5000));
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = chooser_owner(timed);
  ofn.lpstrFilter = filters.c_str();
  // A reference, so that a successful choice stores the new filter index for this dialog number.
  DWORD& index = g_filter_index[choice.dialog_number];
  ofn.nFilterIndex = index ? index : 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = DWORD(buffer.size());
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ofn.lpstrTitle = choice.title.empty() ? nullptr : choice.title.c_str();
  switch (choice.kind) {
    case FileDialog::kOpen: ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_LONGNAMES; break;
    case FileDialog::kSave: ofn.Flags = OFN_HIDEREADONLY | OFN_LONGNAMES; break;
    case FileDialog::kOpenUnchecked: ofn.Flags = OFN_LONGNAMES; break;
    case FileDialog::kOpenMany:
      ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_LONGNAMES;
      break;
  }
  BOOL chosen;
  {
    // The watch ends with this block, which restores the earlier message window before the result
    // is examined.
    w::MessageWindowWatch watch;
    chosen = choice.kind == FileDialog::kSave ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  }
  // A choice made after the time ran out is dropped, and the stored filter and folder stay as they
  // were.
  if (!chosen || timed.expired()) return false;
  index = ofn.nFilterIndex;
  *path = many ? joined_paths(buffer.data(), ofn.nFileOffset) : std::string(buffer.c_str());
  std::string first(buffer.c_str());
  // With several names the folder is the whole first string; otherwise it is the part before the
  // last backslash.
  size_t end = many && ofn.nFileOffset > first.size() ? first.size() : first.find_last_of('\\');
  if (end != std::string::npos) g_last_folder = first.substr(0, end);
  return true;
}

bool choose_folder(std::string_view title, std::string_view start, uint32_t time_limit_ms, std::string* folder) {
  if (const Answerer* a = answerer()) return a->folder && a->folder(title, start, folder);
  std::string title_text(title), begin = trimmed_start(start);
  if (begin.empty()) {
    char here[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, here);
    begin = here;
  }
  w::TimedOwner timed(at_least(time_limit_ms, 1000, 2000));
  char shown[MAX_PATH] = {};
  BROWSEINFOA info = {};
  info.hwndOwner = chooser_owner(timed);
  info.pszDisplayName = shown;
  info.lpszTitle = title_text.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_STATUSTEXT;
  info.lpfn = folder_callback;
  info.lParam = reinterpret_cast<LPARAM>(&begin);
  // The folder chooser runs without a watch, so the earlier message window is saved here and
  // restored by hand afterwards.
  HWND before = w::message_window();
  LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
  w::set_message_window(before && IsWindow(before) ? before : nullptr);
  if (!chosen) return false;
  char path[MAX_PATH] = {};
  bool ok = SHGetPathFromIDListA(chosen, path) && !timed.expired();
  // The item list is freed whether or not a path came from it.
  CoTaskMemFree(chosen);
  if (ok) *folder = path;
  return ok;
}

std::vector<std::string> drive_list(bool removable_too) {
  std::vector<std::string> drives;
  // Keeps the system's error boxes from appearing for empty removable drives while their labels
  // are read; the old mode is put back at the end.
  UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  DWORD letters = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if (!(letters & (1u << i))) continue;
    // Bit i of the mask stands for the letter 'A'+i; for example, bit 2 gives "C:\".
    char root[4] = {char('A' + i), ':', '\\', 0};
    UINT type = GetDriveTypeA(root);
    bool removable = type == DRIVE_REMOVABLE || type == DRIVE_CDROM;
    if (removable && !removable_too) continue;
    // Drives of an unknown type, or without a root, are left out.
    if (!removable && type != DRIVE_FIXED && type != DRIVE_REMOTE && type != DRIVE_RAMDISK) continue;
    std::string entry{root[0], ':'};
    char label[MAX_PATH] = {};
    // An entry is the letter and colon, followed by the label in brackets when there is one, for
    // example "D:  [DATA]".
    if (GetVolumeInformationA(root, label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0) && label[0])
      entry += std::string("  [") + label + "]";
    else if (type == DRIVE_CDROM)
      entry += "  [CD-ROM]";
    drives.push_back(entry);
  }
  SetErrorMode(old_mode);
  return drives;
}

void close_message_window(uint32_t pause_after_close_ms, uint32_t pause_after_destroy_ms) {
  HWND window = w::message_window();
  if (!window || !IsWindow(window)) return;
  DWORD_PTR ignored = 0;
  // With SMTO_ABORTIFHUNG and 1000 ms, a hung window cannot block the close.
  SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 1000, &ignored);
  Sleep(pause_after_close_ms);
  // A window that is still shown after the pause is destroyed outright.
  if (IsWindow(window) && IsWindowVisible(window)) DestroyWindow(window);
  Sleep(pause_after_destroy_ms);
  // The record is cleared only if no other window took its place in the meantime.
  if (w::message_window() == window) w::set_message_window(nullptr);
}

// Returns the previous answerer so that a caller can put it back.
const Answerer* set_answerer(const Answerer* answerer) { return g_answerer.exchange(answerer); }
const Answerer* answerer() { return g_answerer.load(); }

}  // namespace platform::prompt
