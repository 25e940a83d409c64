// A bitmap file put on the clipboard.
#include "platform/clipboard.h"

#include <windows.h>

#include "platform/win32/system_message.h"

namespace platform::clipboard {

// Loads the file as a GDI bitmap, empties the clipboard and hands the bitmap over as CF_BITMAP.
// Once the clipboard takes it, the clipboard owns it; on every failure it is deleted here. error
// may be null.
bool set_bitmap_file(const std::string& path, std::string* error) {
  HANDLE picture = LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  if (!picture) {
    if (error) *error = "Cannot load the bitmap \"" + path + "\": " + platform::win32::system_message(GetLastError());
    return false;
  }
  bool opened = false;
  // Tries to open the clipboard up to ten times, 20 ms apart, because another program may hold it
  // for a moment.
  for (int i = 0; i < 10 && !opened; ++i) {
    opened = OpenClipboard(nullptr);
    if (!opened) Sleep(20);
  }
  if (!opened) {
    DeleteObject(picture);
    if (error) *error = "Cannot open the clipboard";
    return false;
  }
  EmptyClipboard();
  bool placed = SetClipboardData(CF_BITMAP, picture) != nullptr;
  CloseClipboard();
  if (!placed) {
    DeleteObject(picture);  // the clipboard did not take it
    if (error) *error = "Cannot put the bitmap on the clipboard";
  }
  return placed;
}

}  // namespace platform::clipboard
