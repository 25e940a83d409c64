/*
 * Display queries and settings on Windows. Video memory and refresh rate come from DirectDraw,
 * which is loaded from DDRAW.DLL for each query and released when it returns. A mode change is
 * first tested, then applied and stored, through ChangeDisplaySettingsA, and the screen saver is
 * switched through SystemParametersInfoA. Each failure gives false or kRefused with a readable
 * reason in *error, so error must not be null.
 */
#include "platform/display.h"

#include <cstdio>

#include <windows.h>
#include <ddraw.h>

namespace platform::display {

namespace {

using DirectDrawCreateFunction = HRESULT(WINAPI*)(GUID*, IDirectDraw**, IUnknown*);

// The second DirectDraw interface, which reports video memory.
constexpr GUID kIdDirectDraw2 = {0xB3A6F3E0, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};

// Formats text such as "DirectDrawCreate failed (0x80004005)", truncated to the 96-byte buffer.
std::string hresult_text(const char* what, HRESULT hr) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (0x%08lX)", what, static_cast<unsigned long>(hr));
  return text;
}

// DirectDraw for the primary display, loaded for the one question and let go after it.
class DirectDraw {
 public:
  // On any failure get() returns null and *error says why.
  explicit DirectDraw(std::string* error) {
    library_ = LoadLibraryA("DDRAW.DLL");
    if (!library_) {
      *error = "Unable to load DDRAW.DLL";
      return;
    }
    auto create = reinterpret_cast<DirectDrawCreateFunction>(
        reinterpret_cast<void*>(GetProcAddress(library_, "DirectDrawCreate")));
    if (!create) {
      *error = "DDRAW.DLL has no DirectDrawCreate";
      return;
    }
    const HRESULT hr = create(nullptr, &draw_, nullptr);
    if (FAILED(hr)) {
      draw_ = nullptr;
      *error = hresult_text("DirectDrawCreate", hr);
    }
  }
  DirectDraw(const DirectDraw&) = delete;
  DirectDraw& operator=(const DirectDraw&) = delete;
  // Releases the interface before unloading the library that holds its code.
  ~DirectDraw() {
    if (draw_) draw_->Release();
    if (library_) FreeLibrary(library_);
  }
  IDirectDraw* get() const { return draw_; }

 private:
  HMODULE library_ = nullptr;
  IDirectDraw* draw_ = nullptr;
};

const char* mode_refusal(LONG code) {
  switch (code) {
    case DISP_CHANGE_BADMODE: return "the display does not support this mode";
    case DISP_CHANGE_FAILED: return "the display driver failed to set this mode";
    case DISP_CHANGE_NOTUPDATED: return "the settings could not be stored";
    case DISP_CHANGE_BADFLAGS:
    case DISP_CHANGE_BADPARAM: return "the system did not accept the settings";
    default: return "the system refused the mode";
  }
}

}  // namespace

// The display functions are always reported as available on this platform.
bool available() { return true; }

bool video_memory(uint32_t* bytes, std::string* error) {
  *bytes = 0;
  DirectDraw draw(error);
  if (!draw.get()) return false;
  IDirectDraw2* draw2 = nullptr;
  // GetAvailableVidMem is only on the second interface, so that interface is asked for by its
  // identifier.
  HRESULT hr = draw.get()->QueryInterface(kIdDirectDraw2, reinterpret_cast<void**>(&draw2));
  if (FAILED(hr) || !draw2) {
    *error = hresult_text("DirectDraw", hr);
    return false;
  }
  DDSCAPS caps{};
  // Asks for local video memory only and returns the total, not the free amount.
  caps.dwCaps = DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
  DWORD total = 0, free = 0;
  hr = draw2->GetAvailableVidMem(&caps, &total, &free);
  draw2->Release();
  if (FAILED(hr)) {
    *error = hresult_text("GetAvailableVidMem", hr);
    return false;
  }
  *bytes = total;
  return true;
}

bool refresh_rate(uint32_t* hertz, std::string* error) {
  *hertz = 0;
  DirectDraw draw(error);
  if (!draw.get()) return false;
  DWORD frequency = 0;
  const HRESULT hr = draw.get()->GetMonitorFrequency(&frequency);
  if (FAILED(hr)) {
    *error = hresult_text("GetMonitorFrequency", hr);
    return false;
  }
  *hertz = frequency;
  return true;
}

ModeChange change_mode(const Mode& mode, std::string* error) {
  DEVMODEA dm{};
  dm.dmSize = sizeof dm;
  // Only the fields given as nonzero are marked, so a zero leaves that field out of the request.
  if (mode.width) dm.dmFields |= DM_PELSWIDTH;
  if (mode.height) dm.dmFields |= DM_PELSHEIGHT;
  if (mode.bits) dm.dmFields |= DM_BITSPERPEL;
  if (mode.frequency) dm.dmFields |= DM_DISPLAYFREQUENCY;
  dm.dmPelsWidth = mode.width;
  dm.dmPelsHeight = mode.height;
  dm.dmBitsPerPel = mode.bits;
  dm.dmDisplayFrequency = mode.frequency;
  // CDS_TEST checks the mode without applying it; only a mode that passes is set and stored in the
  // registry.
  LONG rc = ChangeDisplaySettingsA(&dm, CDS_TEST);
  if (rc == DISP_CHANGE_SUCCESSFUL) rc = ChangeDisplaySettingsA(&dm, CDS_UPDATEREGISTRY);
  if (rc == DISP_CHANGE_SUCCESSFUL) return ModeChange::kDone;
  // The mode was accepted but takes effect only after a restart.
  if (rc == DISP_CHANGE_RESTART) return ModeChange::kRestartNeeded;
  *error = mode_refusal(rc);
  return ModeChange::kRefused;
}

bool set_screen_saver_active(bool active, std::string* error) {
  // Turns the screen saver on or off without saving the change to the user profile or broadcasting
  // it, since the last argument is 0.
  if (SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, active ? TRUE : FALSE, nullptr, 0)) return true;
  *error = "The system did not take the screen saver setting";
  return false;
}

}  // namespace platform::display
