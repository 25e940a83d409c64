// The interface resources that start-up creates: five fonts (the dialog font, a bold one, a
// fixed-pitch one, an underlined one for links and a larger bold one for titles) and the
// program's drag cursor, an arrow carrying a dotted box.
#include <array>
#include <cstring>

#include "platform/win32/prompt_shared.h"

namespace platform::win32 {

// Internal to this file and the start-up functions below.
namespace {

constexpr int kCursorSide = 32;
constexpr int kHotX = 5, kHotY = 0;
constexpr int kIconResource = 1000;

// The cursor's picture: "X" black, "o" white, anything else shows the screen through.
constexpr const char* kCursorArt[kCursorSide] = {
    ".....X..........................",
    ".....XX.........................",
    ".....XoX........................",
    ".....XooX.......................",
    ".....XoooX......................",
    ".....XooooX.....................",
    ".....XoooooX....................",
    ".....XooooooX...................",
    ".....XoooooooX..................",
    ".....XooooooooX.................",
    ".....XoooooXXXXX................",
    ".....XooXooX....................",
    ".....XoX.XooX...................",
    ".....XX..XooX...................",
    ".....X....XooX..................",
    "..........XooX..................",
    "...........XX...................",
    "................................",
    "............X.X.X.X.X.X.X.......",
    "...........X.............X......",
    "............................X...",
    "...........X................X...",
    "............................X...",
    "...........X................X...",
    "............................X...",
    "...........X................X...",
    "............X.X.X.X.X.X.X.X.....",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
};

struct Resources {
  std::array<HFONT, 5> fonts = {};
  HCURSOR cursor = nullptr;
  int line_height = 0;
};
Resources g_res;

HCURSOR make_cursor() {
  BYTE and_mask[kCursorSide * kCursorSide / 8];
  BYTE xor_mask[kCursorSide * kCursorSide / 8];
  std::memset(and_mask, 0xFF, sizeof and_mask);
  std::memset(xor_mask, 0, sizeof xor_mask);
  for (int y = 0; y < kCursorSide; ++y) {
    for (int x = 0; x < kCursorSide; ++x) {
      char c = kCursorArt[y][x];
      if (c != 'X' && c != 'o') continue;
      int byte = y * kCursorSide / 8 + x / 8;
      BYTE bit = BYTE(0x80 >> (x % 8));
      and_mask[byte] &= BYTE(~bit);
      if (c == 'o') xor_mask[byte] |= bit;
    }
  }
  return CreateCursor(GetModuleHandleA(nullptr), kHotX, kHotY, kCursorSide, kCursorSide, and_mask, xor_mask);
}

// The system's message font, the one its dialogs use.
LOGFONTA base_font() {
  NONCLIENTMETRICSA metrics = {};
  // The size before Vista's extra field, which every version accepts.
  metrics.cbSize = offsetof(NONCLIENTMETRICSA, lfMessageFont) + sizeof(LOGFONTA);
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) return metrics.lfMessageFont;
  LOGFONTA font = {};
  GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
  return font;
}

HFONT make_font(prompt::Font kind, const LOGFONTA& base) {
  LOGFONTA font = base;
  switch (kind) {
    case prompt::Font::kBold: font.lfWeight = FW_BOLD; break;
    case prompt::Font::kFixed:
      std::strcpy(font.lfFaceName, "Courier New");
      font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
      break;
    case prompt::Font::kLink: font.lfUnderline = TRUE; break;
    case prompt::Font::kTitle:
      font.lfWeight = FW_BOLD;
      font.lfHeight = font.lfHeight < 0 ? font.lfHeight * 5 / 4 : font.lfHeight + 3;
      break;
    default: break;
  }
  return CreateFontIndirectA(&font);
}

int measure_line(HFONT font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return tm.tmHeight + tm.tmExternalLeading;
}

}  // namespace

HFONT interface_font(prompt::Font kind) {
  int i = int(kind) - 1;
  if (i < 0 || i >= int(g_res.fonts.size())) i = 0;
  if (g_res.fonts[size_t(i)]) return g_res.fonts[size_t(i)];
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

HCURSOR drag_cursor() { return g_res.cursor ? g_res.cursor : LoadCursorA(nullptr, IDC_ARROW); }

int font_line_height() { return g_res.line_height ? g_res.line_height : measure_line(interface_font(prompt::Font::kDialog)); }

SIZE text_extent(HFONT font, std::string_view text, int wrap_width) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r = {0, 0, wrap_width > 0 ? wrap_width : 0, 0};
  UINT flags = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | (wrap_width > 0 ? DT_WORDBREAK : DT_SINGLELINE);
  DrawTextA(dc, text.data(), int(text.size()), &r, flags);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return {r.right - r.left, r.bottom - r.top};
}

HICON program_icon(bool small) {
  HINSTANCE inst = GetModuleHandleA(nullptr);
  int w = GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON), h = GetSystemMetrics(small ? SM_CYSMICON : SM_CYICON);
  HICON icon = static_cast<HICON>(LoadImageA(inst, MAKEINTRESOURCEA(kIconResource), IMAGE_ICON, w, h, LR_SHARED));
  return icon ? icon : LoadIconA(nullptr, IDI_APPLICATION);
}

}  // namespace platform::win32

namespace platform::prompt {

using win32::g_res;

void create_interface_resources() {
  if (interface_resources_exist()) return;
  LOGFONTA base = win32::base_font();
  for (int k = 1; k <= int(g_res.fonts.size()); ++k) g_res.fonts[size_t(k - 1)] = win32::make_font(Font(k), base);
  g_res.cursor = win32::make_cursor();
  g_res.line_height = win32::measure_line(g_res.fonts[0]);
}

void free_interface_resources() {
  for (HFONT& font : g_res.fonts) {
    if (font) DeleteObject(font);
    font = nullptr;
  }
  if (g_res.cursor) DestroyCursor(g_res.cursor);
  g_res.cursor = nullptr;
  g_res.line_height = 0;
}

bool interface_resources_exist() {
  for (HFONT font : g_res.fonts)
    if (!font) return false;
  return g_res.cursor != nullptr;
}

}  // namespace platform::prompt
