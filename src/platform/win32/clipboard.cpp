#include "platform/clipboard.h"

#include <cstring>

#include <windows.h>

namespace platform::clipboard {

namespace {
// Another program may hold the clipboard for a moment; try a few times.
bool open() {
  for (int i = 0; i < 10; ++i) {
    if (OpenClipboard(nullptr)) return true;
    Sleep(20);
  }
  return false;
}
}  // namespace

bool get_text(std::string* text) {
  text->clear();
  if (!open()) return false;
  HANDLE h = GetClipboardData(CF_TEXT);
  if (h) {
    const char* p = static_cast<const char*>(GlobalLock(h));
    if (p) {
      text->assign(p, strnlen(p, GlobalSize(h)));
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return true;
}

bool set_text(std::string_view text) {
  if (!open()) return false;
  EmptyClipboard();
  bool ok = true;
  if (!text.empty()) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    ok = mem != nullptr;
    if (ok) {
      char* p = static_cast<char*>(GlobalLock(mem));
      std::memcpy(p, text.data(), text.size());
      p[text.size()] = 0;
      GlobalUnlock(mem);
      ok = SetClipboardData(CF_TEXT, mem) != nullptr;
      if (!ok) GlobalFree(mem);
    }
  }
  CloseClipboard();
  return ok;
}

bool clear() {
  if (!open()) return false;
  EmptyClipboard();
  CloseClipboard();
  return true;
}

}  // namespace platform::clipboard
