#include "platform/screen.h"

#include <windows.h>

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
  put32(head, 30, 0);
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

}  // namespace platform::screen
