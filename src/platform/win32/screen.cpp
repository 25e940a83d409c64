/*
 * Copies screen pictures into Rows: an area, the whole desktop, or a list view longer than its
 * window, and also loads picture files and puts a Rows picture on the clipboard. Every screen copy
 * goes through grab_rect, which blits the area into a memory bitmap and reads it back bottom-up at
 * copy_depth(). grab_listview sends timed messages to the list, scrolls it page by page, stacks
 * each page's new rows under the earlier ones with append_rows, and then scrolls back. screen_size
 * spans the first two monitors, found through user32 functions looked up at run time, and
 * load_picture_file renders a file through OleLoadPicture at the display's resolution.
 */
#include "platform/screen.h"

#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform::screen {

namespace {

// The rows of a screen area at the given depth, bottom-up as a device-independent bitmap
// keeps them.
bool grab_rect(const RECT& area, WORD bits, Rows* out, std::string* error) {
  // Callers with unordered corners go through grab_area, so a zero or negative size here means
  // there is nothing to copy.
  int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) {
    if (error) *error = "the area to copy is empty";
    return false;
  }
  HDC screen = GetDC(nullptr);
  if (!screen) {
    if (error) *error = "the screen cannot be read";
    return false;
  }
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // CAPTUREBLT also copies layered windows that lie over the area.
  bool copied = BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY | CAPTUREBLT);
  // The bitmap is deselected before GetDIBits, which does not accept a bitmap that is still
  // selected into a device context.
  SelectObject(memory, old);
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = bits;
  header.biCompression = BI_RGB;
  // Each DIB row is padded to a multiple of 4 bytes: a width of 101 at 24 bits gives (2424 + 31) /
  // 32 * 4 = 304 bytes, of which 303 are pixels.
  size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
  out->bytes.assign(stride * size_t(height), '\0');
  bool fetched = copied && GetDIBits(memory, bitmap, 0, UINT(height), out->bytes.data(),
                                     reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS) != 0;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // The size and depth are set even when the copy fails; the bytes then stay zero.
  out->width = width;
  out->height = height;
  out->bits = bits;
  if (!fetched && error) *error = "the screen could not be copied";
  return fetched;
}

int screen_depth() {
  HDC screen = GetDC(nullptr);
  if (!screen) return 0;
  int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
  ReleaseDC(nullptr, screen);
  return depth;
}

// The depth copies are made at: the display's own when it is 16 or 24 bits, else 32.
WORD copy_depth() {
  int depth = screen_depth();
  // An 8-bit or 15-bit display gives 32, so those copies need no palette or 5-5-5 handling.
  return WORD(depth == 16 || depth == 24 ? depth : 32);
}

// ---- list views, read with messages only (the list may belong to another process)

constexpr UINT kGetItemCount = 0x1004, kEnsureVisible = 0x1013, kScroll = 0x1014, kGetColumnWidth = 0x101D;
constexpr UINT kGetTopIndex = 0x1027, kGetCountPerPage = 0x1028;
constexpr int kMaxColumns = 100;
constexpr DWORD kScrollSettleMs = 60;

// SMTO_ABORTIFHUNG with a 2-second limit keeps a hung owner of the list from blocking this thread;
// a failure reads as 0, which callers take as no items or no column.
LRESULT ask(HWND list, UINT message, WPARAM w = 0, LPARAM l = 0) {
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutA(list, message, w, l, SMTO_ABORTIFHUNG, 2000, &answer)) return 0;
  return LRESULT(answer);
}

// The header control of a report view, when it shows.
int header_height(HWND list) {
  HWND header = FindWindowExA(list, nullptr, "SysHeader32", nullptr);
  RECT r;
  if (!header || !IsWindowVisible(header) || !GetWindowRect(header, &r)) return 0;
  return int(r.bottom - r.top);
}

int columns_width(HWND list) {
  int total = 0;
  // Column widths are summed until an answer of 0 or less (no such column, or no answer) or 100
  // columns.
  for (int c = 0; c < kMaxColumns; ++c) {
    int w = int(ask(list, kGetColumnWidth, WPARAM(c)));
    if (w <= 0) break;
    total += w;
  }
  return total;
}

// Rows of `part` (top-down picture rows from..to of a copy) appended below `whole`.
void append_rows(Rows* whole, const Rows& part, int from, int to) {
  size_t stride = ((size_t(part.width) * part.bits + 31) / 32) * 4;
  // Bottom-up storage: picture row y is stored at (height - 1 - y).
  std::string added;
  // Walking y from to - 1 down keeps the block bottom-up, and inserting it at the front puts it
  // below the existing picture. With part.height 200, from 150 and to 200, y 199 comes from stored
  // row 0 and y 150 from stored row 49.
  for (int y = to - 1; y >= from; --y) added.append(part.bytes, size_t(part.height - 1 - y) * stride, stride);
  whole->bytes.insert(0, added);
  whole->height += to - from;
}

}  // namespace

bool grab_area(const Area& area, Rows* out, std::string* error) {
  // The corners are ordered, so an area given right-to-left or bottom-to-top copies the same
  // rectangle.
  RECT r = {std::min(area.left, area.right), std::min(area.top, area.bottom), std::max(area.left, area.right),
            std::max(area.top, area.bottom)};
  return grab_rect(r, copy_depth(), out, error);
}

bool is_listview(uintptr_t window) {
  char name[64] = "";
  if (!window || !GetClassNameA(reinterpret_cast<HWND>(window), name, sizeof name)) return false;
  // Upper-casing makes the class match case-insensitive; any class name containing the text
  // matches.
  CharUpperA(name);
  return std::strstr(name, "SYSLISTVIEW") != nullptr;
}

bool grab_listview(uintptr_t window, Rows* out, std::string* error) {
  HWND list = reinterpret_cast<HWND>(window);
  RECT frame, client;
  if (!IsWindow(list) || !GetWindowRect(list, &frame) || !GetClientRect(list, &client)) {
    if (error) *error = "the list cannot be read";
    return false;
  }
  POINT origin = {0, 0};
  ClientToScreen(list, &origin);
  int width = int(frame.right - frame.left);
  int columns = columns_width(list);
  // The frame's left border and the columns; never wider than the window.
  if (columns > 0) width = std::min(width, int(origin.x - frame.left) + columns);
  int count = int(ask(list, kGetItemCount)), per_page = int(ask(list, kGetCountPerPage));
  int header = header_height(list);
  int rows_top = int(origin.y) + header;  // screen line of the first item row
  // Client height 420 with a 20-pixel header and 20 rows per page gives 20-pixel rows.
  int row_height = per_page > 0 ? (int(client.bottom) - header) / per_page : 0;
  RECT whole = {frame.left, frame.top, frame.left + width, frame.bottom};
  WORD bits = copy_depth();
  // A list that fits on one page, or whose geometry is unknown, is copied in one piece.
  if (count <= per_page || per_page <= 0 || row_height <= 0) return grab_rect(whole, bits, out, error);

  int top_index = int(ask(list, kGetTopIndex));
  // Showing item 0 scrolls to the top; the update and the pause let the list repaint before it is
  // copied.
  ask(list, kEnsureVisible, 0, FALSE);
  UpdateWindow(list);
  Sleep(kScrollSettleMs);
  // First page: the frame down to the last whole row.
  RECT first = {frame.left, frame.top, frame.left + width, rows_top + per_page * row_height};
  if (!grab_rect(first, bits, out, error)) return false;
  int shown = per_page;
  while (shown < count) {
    // With 45 items and 20 per page, the loop copies 20 rows and then 5. On the last step the list
    // stops at its end, so the 5 new rows are the page's last 5, from (20 - 5) * row_height down.
    int rows = std::min(per_page, count - shown);
    ask(list, kScroll, 0, LPARAM(rows * row_height));
    UpdateWindow(list);
    Sleep(kScrollSettleMs);
    // The new rows are the last `rows` whole rows of the visible page.
    RECT page = {frame.left, rows_top, frame.left + width, rows_top + per_page * row_height};
    Rows copy;
    if (!grab_rect(page, bits, &copy, error)) return false;
    append_rows(out, copy, (per_page - rows) * row_height, per_page * row_height);
    shown += rows;
  }
  // The frame below the rows (its border, a scroll bar).
  RECT bottom = {frame.left, rows_top + per_page * row_height, frame.left + width, frame.bottom};
  Rows rest;
  // A failure of this last part is ignored and leaves the rows copied so far.
  if (bottom.bottom > bottom.top && grab_rect(bottom, bits, &rest, nullptr)) append_rows(out, rest, 0, rest.height);
  // Going to the last item first means that showing the old top item afterwards scrolls it in from
  // above, back at the top of the page.
  ask(list, kEnsureVisible, WPARAM(count - 1), FALSE);
  ask(list, kEnsureVisible, WPARAM(std::max(top_index, 0)), FALSE);
  return true;
}

void repaint_all() {
  // Every window is invalidated, then the desktop and all its children are repainted at once
  // instead of waiting for their paint messages.
  InvalidateRect(nullptr, nullptr, TRUE);
  RedrawWindow(GetDesktopWindow(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

uint32_t button_shadow_colour() { return uint32_t(GetSysColor(COLOR_BTNSHADOW)) & 0xFFFFFF; }

bool picture_to_clipboard(const Rows& rows, std::string* error) {
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof header;
  header.biWidth = rows.width;
  header.biHeight = rows.height;
  header.biPlanes = 1;
  header.biBitCount = WORD(rows.bits);
  header.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  // The bitmap is device-compatible, made from the rows at their own depth.
  HBITMAP bitmap = screen ? CreateDIBitmap(screen, &header, CBM_INIT, rows.bytes.data(),
                                           reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS)
                          : nullptr;
  if (screen) ReleaseDC(nullptr, screen);
  if (!bitmap) {
    if (error) *error = "The picture could not be made";
    return false;
  }
  bool opened = false;
  // Another program may hold the clipboard, so opening is tried up to 10 times, 20 ms apart.
  for (int i = 0; i < 10 && !(opened = OpenClipboard(nullptr)); ++i) Sleep(20);
  if (!opened) {
    DeleteObject(bitmap);
    if (error) *error = "Unable to open the clipboard";
    return false;
  }
  EmptyClipboard();
  // The clipboard owns the bitmap once it took it.
  bool stored = SetClipboardData(CF_BITMAP, bitmap) != nullptr;
  CloseClipboard();
  // The bitmap is deleted only when the clipboard did not take it.
  if (!stored) DeleteObject(bitmap);
  if (!stored && error) *error = "The picture could not be put on the clipboard";
  return stored;
}

bool is_visible_window(uintptr_t window) {
  HWND w = reinterpret_cast<HWND>(window);
  return window && IsWindow(w) && IsWindowVisible(w);
}

uintptr_t foreground_window() { return reinterpret_cast<uintptr_t>(GetForegroundWindow()); }

}  // namespace platform::screen

namespace platform::screen {

namespace {

// The first two monitors' rectangles, further left first; fewer than two when the system
// does not tell.
struct Monitors {
  int count = 0;
  RECT rect[2] = {};
};

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  using GetInfo = BOOL(WINAPI*)(HMONITOR, LPMONITORINFO);
  auto* found = reinterpret_cast<std::pair<Monitors*, GetInfo>*>(data);
  MONITORINFO info = {};
  info.cbSize = sizeof info;
  // A monitor whose information cannot be read is skipped and enumeration goes on.
  if (!found->second(monitor, &info)) return TRUE;
  Monitors& m = *found->first;
  m.rect[m.count++] = info.rcMonitor;
  // Returning FALSE after the second rectangle stops the enumeration, which keeps the index inside
  // rect[2].
  return m.count < 2;
}

Monitors find_monitors() {
  Monitors m;
  // The monitor functions are looked up at run time, so a system without them gives a count of 0
  // and the callers fall back to the primary screen.
  HMODULE user = LoadLibraryA("USER32.DLL");
  if (!user) return m;
  using Enum = BOOL(WINAPI*)(HDC, LPCRECT, MONITORENUMPROC, LPARAM);
  using GetInfo = BOOL(WINAPI*)(HMONITOR, LPMONITORINFO);
  auto enumerate = reinterpret_cast<Enum>(reinterpret_cast<void*>(GetProcAddress(user, "EnumDisplayMonitors")));
  auto get_info = reinterpret_cast<GetInfo>(reinterpret_cast<void*>(GetProcAddress(user, "GetMonitorInfoA")));
  if (enumerate && get_info) {
    std::pair<Monitors*, GetInfo> data(&m, get_info);
    enumerate(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&data));
  }
  if (m.count == 2 && m.rect[1].left < m.rect[0].left) std::swap(m.rect[0], m.rect[1]);
  return m;
}

// A copy of the picture file in movable global memory, as a picture stream needs it.
HGLOBAL file_to_global(const std::string& path, DWORD* size) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  *size = GetFileSize(file, nullptr);
  // An empty file, or a size that cannot be read, gets no memory and so no picture.
  HGLOBAL memory = *size != INVALID_FILE_SIZE && *size ? GlobalAlloc(GMEM_MOVEABLE, *size) : nullptr;
  void* bytes = memory ? GlobalLock(memory) : nullptr;
  DWORD got = 0;
  // Only a complete read counts; a short read frees the memory.
  bool read = bytes && ReadFile(file, bytes, *size, &got, nullptr) && got == *size;
  if (bytes) GlobalUnlock(memory);
  CloseHandle(file);
  if (!read && memory) GlobalFree(memory);
  return read ? memory : nullptr;
}

IPicture* open_picture(const std::string& path) {
  using Load = HRESULT(WINAPI*)(LPSTREAM, LONG, BOOL, REFIID, LPVOID*);
  static Load load = [] {
    HMODULE ole = LoadLibraryA("OLEPRO32.DLL");
    return ole ? reinterpret_cast<Load>(reinterpret_cast<void*>(GetProcAddress(ole, "OleLoadPicture"))) : nullptr;
  }();
  DWORD size = 0;
  HGLOBAL memory = load ? file_to_global(path, &size) : nullptr;
  if (!memory) return nullptr;
  IStream* stream = nullptr;
  // With TRUE the stream owns the memory and frees it on its last release, so it is freed by hand
  // only when the stream was not made.
  if (CreateStreamOnHGlobal(memory, TRUE, &stream) != S_OK) {
    GlobalFree(memory);
    return nullptr;
  }
  IPicture* picture = nullptr;
  if (load(stream, LONG(size), FALSE, IID_IPicture, reinterpret_cast<void**>(&picture)) != S_OK) picture = nullptr;
  stream->Release();
  return picture;
}

// Draws the picture at 100 % into a bitmap of the display's depth and reads it back as 32-bit
// rows, top-down.
bool render_picture(IPicture* picture, Rows* out) {
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  picture->get_Width(&w);
  picture->get_Height(&h);
  HDC screen = GetDC(nullptr);
  if (!screen) return false;
  // HIMETRIC units are 0.01 mm, 2540 to the inch: a width of 2646 at 96 dpi gives 2646 * 96 / 2540
  // = 100 pixels.
  int width = MulDiv(w, GetDeviceCaps(screen, LOGPIXELSX), 2540);
  int height = MulDiv(h, GetDeviceCaps(screen, LOGPIXELSY), 2540);
  bool drawn = false;
  if (width > 0 && height > 0) {
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Starting the source at y = h with height -h flips it, as HIMETRIC y runs upward, so the
    // picture comes out upright.
    drawn = picture->Render(memory, 0, 0, width, height, 0, h, w, -h, nullptr) == S_OK;
    SelectObject(memory, old);
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = width;
    // A negative height asks GetDIBits for top-down rows.
    info.biHeight = -height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    out->bytes.assign(size_t(width) * size_t(height) * 4, '\0');
    drawn = drawn && GetDIBits(memory, bitmap, 0, UINT(height), out->bytes.data(),
                               reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS) != 0;
    DeleteObject(bitmap);
    DeleteDC(memory);
  }
  out->width = width;
  out->height = height;
  out->bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
  ReleaseDC(nullptr, screen);
  return drawn;
}

}  // namespace

Size screen_size() {
  if (GetSystemMetrics(SM_CMONITORS) < 2) return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // The monitors are found once, on the first multi-monitor call; a later change of layout is not
  // seen.
  static const Monitors monitors = find_monitors();
  if (monitors.count < 2) return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const RECT& first = monitors.rect[0];
  const RECT& second = monitors.rect[1];
  // Two 1920 x 1080 monitors side by side at 0 and 1920 give 3840 x 1080; the height is at least
  // SM_CYFULLSCREEN.
  return {int(second.right - first.left),
          std::max(int(second.bottom - first.top), GetSystemMetrics(SM_CYFULLSCREEN))};
}

int display_bits() { return screen_depth(); }

bool grab_screen(Rows* out, std::string* error) {
  Size size = screen_size();
  RECT all = {0, 0, size.width, size.height};
  return grab_rect(all, copy_depth(), out, error);
}

bool read_pixel(int x, int y, uint32_t* colour) {
  HDC screen = GetDC(nullptr);
  if (!screen) return false;
  COLORREF c = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  if (c == CLR_INVALID) return false;
  *colour = c & 0xFFFFFF;
  return true;
}

bool load_picture_file(const std::string& path, Rows* out, std::string* error) {
  // CoUninitialize runs only when CoInitialize succeeded; S_FALSE on a thread already in COM
  // counts as success and is balanced too.
  HRESULT com = CoInitialize(nullptr);
  IPicture* picture = open_picture(path);
  bool ok = picture && render_picture(picture, out);
  if (picture) picture->Release();
  if (SUCCEEDED(com)) CoUninitialize();
  // The message tells whether the file could not be opened or could not be drawn.
  if (!ok && error) *error = picture ? "the picture could not be drawn" : "the picture file could not be read";
  return ok;
}

}  // namespace platform::screen
