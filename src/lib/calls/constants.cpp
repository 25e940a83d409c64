// The named-constant table and its substitution into texts.
#include "lib/calls/constants.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/str.h"
#include "lib/calls/calls.h"

namespace calls {

namespace {

constexpr uint32_t neg(uint32_t v) { return 0u - v; }

constexpr NamedConstant kConstants[] = {
    // Message boxes.
    {"MB_OKCANCEL", 0x1}, {"MB_OK", 0x0}, {"MB_ABORTRETRYIGNORE", 0x2}, {"MB_YESNOCANCEL", 0x3},
    {"MB_YESNO", 0x4}, {"MB_RETRYCANCEL", 0x5}, {"MB_ICONHAND", 0x10}, {"MB_ICONSTOP", 0x10},
    {"MB_ICONERROR", 0x10}, {"MB_ICONQUESTION", 0x20}, {"MB_ICONEXCLAMATION", 0x30},
    {"MB_ICONWARNING", 0x30}, {"MB_ICONASTERISK", 0x40}, {"MB_ICONINFORMATION", 0x40},
    {"MB_USERICON", 0x80}, {"MB_DEFBUTTON1", 0x0}, {"MB_DEFBUTTON2", 0x100},
    {"MB_DEFBUTTON3", 0x200}, {"MB_DEFBUTTON4", 0x300}, {"MB_SYSTEMMODAL", 0x1000},
    {"MB_TASKMODAL", 0x2000}, {"MB_HELP", 0x4000}, {"MB_NOFOCUS", 0x8000},
    {"MB_SETFOREGROUND", 0x10000}, {"MB_DEFAULT_DESKTOP_ONLY", 0x20000}, {"MB_TOPMOST", 0x40000},
    {"MB_RIGHT", 0x80000}, {"MB_RTLREADING", 0x100000},
    // Window styles.
    {"WS_OVERLAPPEDWINDOW", 0x00CF0000}, {"WS_OVERLAPPED", 0x0}, {"WS_POPUPWINDOW", 0x80880000},
    {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000}, {"WS_VISIBLE", 0x10000000},
    {"WS_DISABLED", 0x08000000}, {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000},
    {"WS_MINIMIZEBOX", 0x00020000}, {"WS_MINIMIZE", 0x20000000}, {"WS_MAXIMIZEBOX", 0x00010000},
    {"WS_MAXIMIZE", 0x01000000}, {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000},
    {"WS_DLGFRAME", 0x00400000}, {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000},
    {"WS_SYSMENU", 0x00080000}, {"WS_THICKFRAME", 0x00040000}, {"WS_EX_TOPMOST", 0x8},
    // Static and edit control styles.
    {"SS_LEFT", 0x0}, {"SS_RIGHT", 0x2}, {"SS_CENTER", 0x1}, {"SS_BLACKFRAME", 0x7},
    {"SS_BLACKRECT", 0x4}, {"SS_GRAYFRAME", 0x8}, {"SS_GRAYRECT", 0x5}, {"SS_WHITEFRAME", 0x9},
    {"SS_WHITERECT", 0x6}, {"ES_LEFT", 0x0}, {"ES_RIGHT", 0x2}, {"ES_CENTER", 0x1},
    {"ES_NUMBER", 0x2000}, {"ES_LOWERCASE", 0x10}, {"ES_UPPERCASE", 0x8},
    {"ES_WANTRETURN", 0x1000}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40},
    {"WS_EX_PALETTEWINDOW", 0x188}, {"WS_EX_TOOLWINDOW", 0x80},
    // System metrics.
    {"SM_CXSCREEN", 0}, {"SM_CYSCREEN", 1}, {"SM_CXVSCROLL", 2}, {"SM_CYHSCROLL", 3},
    {"SM_CYCAPTION", 4}, {"SM_CXBORDER", 5}, {"SM_CYBORDER", 6}, {"SM_CXDLGFRAME", 7},
    {"SM_CYDLGFRAME", 8}, {"SM_CYMENU", 15}, {"SM_CXFULLSCREEN", 16}, {"SM_CYFULLSCREEN", 17},
    {"SM_MOUSEPRESENT", 19}, {"SM_CYVSCROLL", 20}, {"SM_CXHSCROLL", 21}, {"SM_DEBUG", 22},
    {"SM_CXSIZE", 30}, {"SM_CYSIZE", 31}, {"SM_CXFRAME", 32}, {"SM_CYFRAME", 33},
    {"SM_CXDOUBLECLK", 36}, {"SM_CYDOUBLECLK", 37}, {"SM_CXICONSPACING", 38},
    {"SM_CYICONSPACING", 39},
    // Files.
    {"GENERIC_READ", 0x80000000}, {"GENERIC_WRITE", 0x40000000}, {"FILE_SHARE_READ", 0x1},
    {"FILE_SHARE_WRITE", 0x2}, {"CREATE_NEW", 1}, {"CREATE_ALWAYS", 2}, {"OPEN_EXISTING", 3},
    {"OPEN_ALWAYS", 4}, {"TRUNCATE_EXISTING", 5}, {"FILE_ATTRIBUTE_HIDDEN", 0x2},
    {"FILE_ATTRIBUTE_NORMAL", 0x80}, {"FILE_ATTRIBUTE_TEMPORARY", 0x100},
    {"FILE_ATTRIBUTE_DIRECTORY", 0x10}, {"FILE_BEGIN", 0}, {"FILE_CURRENT", 1}, {"FILE_END", 2},
    // Show commands.
    {"SW_HIDE", 0}, {"SW_SHOWNORMAL", 1}, {"SW_NORMAL", 1}, {"SW_SHOWMINIMIZED", 2},
    {"SW_SHOWMAXIMIZED", 3}, {"SW_MAXIMIZE", 3}, {"SW_MINIMIZE", 6}, {"SW_SHOWMINNOACTIVE", 7},
    {"SW_RESTORE", 9}, {"SW_SHOWDEFAULT", 10}, {"SW_FORCEMINIMIZE", 11}, {"SW_SHOW", 5},
    // Menus and window data.
    {"MF_BYCOMMAND", 0x0}, {"MF_BYPOSITION", 0x400}, {"GWL_WNDPROC", neg(4)},
    {"GWL_HINSTANCE", neg(6)}, {"GWL_HWNDPARENT", neg(8)}, {"GWL_STYLE", neg(16)},
    {"GWL_EXSTYLE", neg(20)}, {"GWL_USERDATA", neg(21)}, {"GWL_ID", neg(12)},
    // Messages.
    {"WM_COMMAND", 0x111}, {"WM_SIZE", 0x5}, {"WM_NOTIFY", 0x4E}, {"WM_PAINT", 0xF},
    {"WM_CLOSE", 0x10}, {"WM_DESTROY", 0x2}, {"WM_TIMER", 0x113}, {"WM_HELP", 0x53},
    {"WM_USER", 0x400}, {"WM_APP", 0x8000}, {"WM_KEYDOWN", 0x100}, {"WM_KEYUP", 0x101},
    {"WM_CHAR", 0x102}, {"WM_SYSCOMMAND", 0x112}, {"WM_SYSKEYDOWN", 0x104},
    {"WM_SYSKEYUP", 0x105}, {"WM_MOUSEMOVE", 0x200}, {"WM_LBUTTONDOWN", 0x201},
    {"WM_LBUTTONUP", 0x202}, {"WM_LBUTTONDBLCLK", 0x203}, {"WM_RBUTTONDOWN", 0x204},
    {"WM_RBUTTONUP", 0x205}, {"WM_CUT", 0x300}, {"WM_COPY", 0x301}, {"WM_PASTE", 0x302},
    {"WM_CLEAR", 0x303}, {"WM_UNDO", 0x304},
    // System commands and window positioning.
    {"SC_RESTORE", 0xF120}, {"SC_MOVE", 0xF010}, {"SC_SIZE", 0xF000}, {"SC_MINIMIZE", 0xF020},
    {"SC_MAXIMIZE", 0xF030}, {"HWND_TOPMOST", neg(1)}, {"HWND_NOTOPMOST", neg(2)},
    {"SWP_NOSIZE", 0x1}, {"SWP_NOMOVE", 0x2}, {"SWP_NOZORDER", 0x4}, {"SWP_NOREDRAW", 0x8},
    {"SWP_NOACTIVATE", 0x10}, {"SWP_FRAMECHANGED", 0x20}, {"SWP_SHOWWINDOW", 0x40},
    {"SWP_HIDEWINDOW", 0x80}, {"SWP_NOCOPYBITS", 0x100}, {"SWP_NOOWNERZORDER", 0x200},
    {"SWP_NOSENDCHANGING", 0x400}, {"SWP_DRAWFRAME", 0x20}, {"SWP_NOREPOSITION", 0x200},
    {"SC_CLOSE", 0xF060},
    // Dialog results; each ID_ name is its ID name's twin.
    {"IDOK", 1}, {"ID_OK", 1}, {"IDCANCEL", 2}, {"ID_CANCEL", 2}, {"IDABORT", 3}, {"ID_ABORT", 3},
    {"IDRETRY", 4}, {"ID_RETRY", 4}, {"IDIGNORE", 5}, {"ID_IGNORE", 5}, {"IDYES", 6},
    {"ID_YES", 6}, {"IDNO", 7}, {"ID_NO", 7},
    // Visual Basic names of the message-box values.
    {"vbOKOnly", 0x0}, {"vbOKCancel", 0x1}, {"vbAbortRetryIgnore", 0x2}, {"vbYesNoCancel", 0x3},
    {"vbYesNo", 0x4}, {"vbRetryCancel", 0x5}, {"vbCritical", 0x10}, {"vbQuestion", 0x20},
    {"vbExclamation", 0x30}, {"vbInformation", 0x40}, {"vbDefaultButton1", 0x0},
    {"vbDefaultButton2", 0x100}, {"vbDefaultButton3", 0x200}, {"vbDefaultButton4", 0x300},
    {"vbApplicationModal", 0x0}, {"vbSystemModal", 0x1000},
};
static_assert(std::size(kConstants) == 208);

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
constexpr bool is_word(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  c = str::lower(c);
  return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

size_t skip_blanks_back(std::string_view s, size_t end) {  // end: one past the last blank
  while (end > 0 && is_blank(s[end - 1])) --end;
  return end;
}
size_t skip_blanks(std::string_view s, size_t at) {
  while (at < s.size() && is_blank(s[at])) ++at;
  return at;
}

// A chain "n | n | ... | n" of numbers around the "|" at bar: [first, last) of its digits and
// the bitwise or of its numbers, each taken modulo 2^32. False when the "|" has no number on
// either side.
bool or_chain(std::string_view s, size_t bar, size_t* first, size_t* last, uint32_t* value) {
  size_t left_end = skip_blanks_back(s, bar);
  size_t right = skip_blanks(s, bar + 1);
  if (left_end == 0 || !is_digit(s[left_end - 1]) || right >= s.size() || !is_digit(s[right]))
    return false;
  // Walk back over "digits blanks | blanks" groups to the chain's first number.
  size_t start = left_end;
  while (start > 0 && is_digit(s[start - 1])) --start;
  for (;;) {
    size_t b = skip_blanks_back(s, start);
    if (b == 0 || s[b - 1] != '|') break;
    size_t e = skip_blanks_back(s, b - 1);
    if (e == 0 || !is_digit(s[e - 1])) break;
    start = e;
    while (start > 0 && is_digit(s[start - 1])) --start;
  }
  // Read forward from there, or-ing each number, as long as "|" joins them.
  uint32_t acc = 0;
  size_t at = start;
  size_t end = start;
  for (;;) {
    uint32_t n = 0;
    while (at < s.size() && is_digit(s[at])) n = n * 10 + uint32_t(s[at++] - '0');
    acc |= n;
    end = at;
    size_t b = skip_blanks(s, at);
    if (b >= s.size() || s[b] != '|') break;
    size_t d = skip_blanks(s, b + 1);
    if (d >= s.size() || !is_digit(s[d])) break;
    at = d;
  }
  *first = start;
  *last = end;
  *value = acc;
  return true;
}

void resolve_bars(std::string& text) {
  size_t from = 0;
  for (;;) {
    size_t bar = text.find('|', from);
    if (bar == std::string::npos) return;
    size_t first, last;
    uint32_t value;
    if (!or_chain(text, bar, &first, &last, &value)) {
      from = bar + 1;
      continue;
    }
    const std::string digits = str::unum(value);
    text.replace(first, last - first, digits);
    from = first + digits.size();
  }
}

// The first two letters of the names, one bit each. One pass over a text finds which of
// them occur, and only names that begin with one of those are searched for: most texts hold
// none, and a replacement (digits) never makes a new one.
constexpr std::string_view kStarts[] = {"MB", "WS", "SS", "ES", "SM", "GE", "FI", "CR", "OP",
                                        "TR", "SW", "MF", "GW", "WM", "SC", "HW", "ID", "vb"};
static_assert(std::size(kStarts) <= 32);

constexpr uint32_t start_bit(const char* name) {
  for (size_t i = 0; i < std::size(kStarts); ++i)
    if (kStarts[i][0] == name[0] && kStarts[i][1] == name[1]) return uint32_t(1) << i;
  return 0;
}

// For each start, the names that begin with it, one bit per table entry.
constexpr size_t kWords = (std::size(kConstants) + 63) / 64;
using NameSet = std::array<uint64_t, kWords>;
constexpr auto kNamesOfStart = [] {
  std::array<NameSet, std::size(kStarts)> sets{};
  for (size_t i = 0; i < std::size(kConstants); ++i)
    for (size_t k = 0; k < std::size(kStarts); ++k)
      if (start_bit(kConstants[i].name) == uint32_t(1) << k) sets[k][i / 64] |= uint64_t(1) << (i % 64);
  return sets;
}();
constexpr bool every_name_has_a_start() {
  for (const NamedConstant& c : kConstants)
    if (!start_bit(c.name)) return false;
  return true;
}
static_assert(every_name_has_a_start());

constexpr auto kStartsAfter = [] {  // first letter -> the starts it may begin
  std::array<uint32_t, 256> after{};
  for (size_t i = 0; i < std::size(kStarts); ++i) after[uint8_t(kStarts[i][0])] |= uint32_t(1) << i;
  return after;
}();

// The names whose start occurs in the text.
NameSet candidates(std::string_view text) {
  const auto& after = kStartsAfter;
  uint32_t found = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const uint32_t maybe = after[uint8_t(text[i])];
    if (!maybe) continue;
    for (uint32_t bits = maybe; bits; bits &= bits - 1) {
      const int k = __builtin_ctz(bits);
      if (kStarts[k][1] == text[i + 1]) found |= uint32_t(1) << k;
    }
  }
  NameSet names{};
  for (uint32_t bits = found; bits; bits &= bits - 1)
    for (size_t w = 0; w < kWords; ++w) names[w] |= kNamesOfStart[__builtin_ctz(bits)][w];
  return names;
}

}  // namespace

std::span<const NamedConstant> named_constants() { return kConstants; }

void substitute_named_constants(std::string& text) {
  if (!str::contains(text, "_") && !str::contains(text, "ID")) return;
  const NameSet names = candidates(text);
  for (size_t w = 0; w < kWords; ++w) {
    for (uint64_t bits = names[w]; bits; bits &= bits - 1) {
      const NamedConstant& c = kConstants[w * 64 + size_t(__builtin_ctzll(bits))];
      // Only the first occurrence of each name is replaced. It is found with the same case
      // the test used, so a differently written word earlier in the text stays as it is.
      const size_t at = text.find(c.name);
      if (at == std::string::npos) continue;
      text.replace(at, std::char_traits<char>::length(c.name), str::unum(c.value));
    }
  }
  resolve_bars(text);
}

void hex_literals_to_decimal(std::string& text) {
  for (size_t at = 0; at + 2 < text.size(); ++at) {
    if (text[at] != '0' || str::lower(text[at + 1]) != 'x' || hex_value(text[at + 2]) < 0) continue;
    if (at > 0 && is_word(text[at - 1])) continue;
    size_t end = at + 2;
    uint32_t value = 0;
    for (int d; end < text.size() && (d = hex_value(text[end])) >= 0; ++end)
      value = value * 16 + uint32_t(d);
    const std::string digits = str::unum(value);
    text.replace(at, end - at, digits);
    at += digits.size() - 1;
  }
}

}  // namespace calls
