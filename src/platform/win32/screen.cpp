#include "platform/screen.h"

#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace platform::screen {

namespace {

void put16(std::vector<unsigned char>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

// Writes a bitmap file: the file header, the info header and the pixels as they are.
bool write_bmp(const std::string& path, const BITMAPINFOHEADER& info, const std::vector<unsigned char>& pixels,
               std::string* error) {
  std::vector<unsigned char> head(54, 0);
  head[0] = 'B';
  head[1] = 'M';
  put32(head, 2, uint32_t(54 + pixels.size()));
  put32(head, 10, 54);
  put32(head, 14, 40);
  put32(head, 18, uint32_t(info.biWidth));
  put32(head, 22, uint32_t(info.biHeight));
  put16(head, 26, 1);
  put16(head, 28, info.biBitCount);
  put32(head, 34, uint32_t(pixels.size()));
  DeleteFileA(path.c_str());
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot create " + path;
    return false;
  }
  bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
            std::fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok && error) *error = "cannot write " + path;
  return ok;
}

// The pixels of a screen area at the given depth, bottom-up rows as the bitmap file keeps them;
// the header describes them.
bool grab_area(const RECT& area, WORD bits, BITMAPINFOHEADER* header, std::vector<unsigned char>* pixels,
               std::string* error) {
  int width = area.right - area.left, height = area.bottom - area.top;
  HDC screen = GetDC(nullptr);
  if (!screen || width <= 0 || height <= 0) {
    if (error) *error = "the screen cannot be read";
    if (screen) ReleaseDC(nullptr, screen);
    return false;
  }
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  bool copied = BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY | CAPTUREBLT);
  SelectObject(memory, old);
  *header = BITMAPINFOHEADER{};
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = width;
  header->biHeight = height;
  header->biPlanes = 1;
  header->biBitCount = bits;
  header->biCompression = BI_RGB;
  size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
  header->biSizeImage = DWORD(stride * size_t(height));
  pixels->assign(header->biSizeImage, 0);
  bool fetched = copied && GetDIBits(memory, bitmap, 0, UINT(height), pixels->data(),
                                     reinterpret_cast<BITMAPINFO*>(header), DIB_RGB_COLORS) != 0;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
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

// The screen's pixels at the display's depth (24 or 32 bits), bottom-up rows as the
// bitmap file keeps them; the header describes them.
bool grab(BITMAPINFOHEADER* header, std::vector<unsigned char>* pixels, std::string* error) {
  RECT all = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return grab_area(all, WORD(screen_depth() == 24 ? 24 : 32), header, pixels, error);
}

}  // namespace

bool save_screen_bmp(const std::string& path, std::string* error) {
  BITMAPINFOHEADER info;
  std::vector<unsigned char> pixels;
  if (!grab(&info, &pixels, error)) return false;
  return write_bmp(path, info, pixels, error);
}

}  // namespace platform::screen

namespace platform::screen {

namespace {

// The rectangle to capture, in screen coordinates.
RECT capture_rect(uintptr_t window, const Area* area) {
  RECT r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (window) {
    RECT w;
    if (GetWindowRect(reinterpret_cast<HWND>(window), &w)) r = w;
    return r;
  }
  if (!area) return r;
  RECT a = {std::min(area->left, area->right), std::min(area->top, area->bottom),
            std::max(area->left, area->right), std::max(area->top, area->bottom)};
  if (a.right - a.left > 1 && a.bottom - a.top > 1) r = a;
  return r;
}

// A screen-compatible bitmap holding the rectangle's pixels; nullptr when it cannot be made.
HBITMAP copy_rect(const RECT& r) {
  int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return nullptr;
  HDC screen = GetDC(nullptr);
  if (!screen) return nullptr;
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  bool copied = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY | CAPTUREBLT);
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (copied) return bitmap;
  DeleteObject(bitmap);
  return nullptr;
}

bool bitmap_to_clipboard(HBITMAP bitmap, std::string* error) {
  bool opened = false;
  for (int i = 0; i < 10 && !(opened = OpenClipboard(nullptr)); ++i) Sleep(20);
  if (!opened) {
    if (error) *error = "Unable to open the clipboard";
    return false;
  }
  EmptyClipboard();
  // The clipboard owns the bitmap once it took it.
  bool stored = SetClipboardData(CF_BITMAP, bitmap) != nullptr;
  CloseClipboard();
  if (!stored) DeleteObject(bitmap);
  if (!stored && error) *error = "The picture could not be put on the clipboard";
  return stored;
}

bool bitmap_to_file(HBITMAP bitmap, const std::string& path, std::string* error) {
  BITMAP shape;
  GetObject(bitmap, sizeof shape, &shape);
  HDC screen = GetDC(nullptr);
  int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = shape.bmWidth;
  info.biHeight = shape.bmHeight;
  info.biPlanes = 1;
  info.biBitCount = WORD(depth == 24 ? 24 : 32);
  info.biCompression = BI_RGB;
  size_t stride = ((size_t(info.biWidth) * info.biBitCount + 31) / 32) * 4;
  info.biSizeImage = DWORD(stride * size_t(info.biHeight));
  std::vector<unsigned char> pixels(info.biSizeImage, 0);
  bool fetched = GetDIBits(screen, bitmap, 0, UINT(info.biHeight), pixels.data(),
                           reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS) != 0;
  ReleaseDC(nullptr, screen);
  if (!fetched) {
    if (error) *error = "the screen could not be copied";
    return false;
  }
  return write_bmp(path, info, pixels, error);
}

}  // namespace

bool save_screen_image(uintptr_t window, const Area* area, const std::string& path,
                       std::string* error) {
  HBITMAP bitmap = copy_rect(capture_rect(window, area));
  if (!bitmap) {
    if (error) *error = "the screen could not be copied";
    return false;
  }
  if (path.empty()) return bitmap_to_clipboard(bitmap, error);
  bool saved = bitmap_to_file(bitmap, path, error);
  DeleteObject(bitmap);
  return saved;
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
  if (!found->second(monitor, &info)) return TRUE;
  Monitors& m = *found->first;
  m.rect[m.count++] = info.rcMonitor;
  return m.count < 2;
}

Monitors find_monitors() {
  Monitors m;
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
  HGLOBAL memory = *size != INVALID_FILE_SIZE && *size ? GlobalAlloc(GMEM_MOVEABLE, *size) : nullptr;
  void* bytes = memory ? GlobalLock(memory) : nullptr;
  DWORD got = 0;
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
  int width = MulDiv(w, GetDeviceCaps(screen, LOGPIXELSX), 2540);
  int height = MulDiv(h, GetDeviceCaps(screen, LOGPIXELSY), 2540);
  bool drawn = false;
  if (width > 0 && height > 0) {
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    drawn = picture->Render(memory, 0, 0, width, height, 0, h, w, -h, nullptr) == S_OK;
    SelectObject(memory, old);
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = width;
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
  static const Monitors monitors = find_monitors();
  if (monitors.count < 2) return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const RECT& first = monitors.rect[0];
  const RECT& second = monitors.rect[1];
  return {int(second.right - first.left),
          std::max(int(second.bottom - first.top), GetSystemMetrics(SM_CYFULLSCREEN))};
}

int display_bits() { return screen_depth(); }

bool grab_screen(Rows* out, std::string* error) {
  Size size = screen_size();
  RECT all = {0, 0, size.width, size.height};
  int depth = screen_depth();
  WORD bits = WORD(depth == 16 || depth == 24 ? depth : 32);
  BITMAPINFOHEADER info;
  std::vector<unsigned char> pixels;
  if (!grab_area(all, bits, &info, &pixels, error)) return false;
  out->width = size.width;
  out->height = size.height;
  out->bits = bits;
  out->bytes.assign(reinterpret_cast<const char*>(pixels.data()), pixels.size());
  return true;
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
  HRESULT com = CoInitialize(nullptr);
  IPicture* picture = open_picture(path);
  bool ok = picture && render_picture(picture, out);
  if (picture) picture->Release();
  if (SUCCEEDED(com)) CoUninitialize();
  if (!ok && error) *error = picture ? "the picture could not be drawn" : "the picture file could not be read";
  return ok;
}

}  // namespace platform::screen
