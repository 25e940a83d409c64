#include "platform/screen.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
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

// The screen's pixels at the display's depth (24 or 32 bits), bottom-up rows as the
// bitmap file keeps them; the header describes them.
bool grab(BITMAPINFOHEADER* header, std::vector<unsigned char>* pixels, std::string* error) {
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  HDC screen = GetDC(nullptr);
  if (!screen || width <= 0 || height <= 0) {
    if (error) *error = "the screen cannot be read";
    if (screen) ReleaseDC(nullptr, screen);
    return false;
  }
  int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
  WORD bits = depth == 24 ? 24 : 32;
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  bool copied = BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY | CAPTUREBLT);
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
