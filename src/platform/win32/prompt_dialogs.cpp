// The prompt dialogs: one edit line, a text, a list, a multiple list, a login and a calendar.
// Each is an in-memory template laid out again in pixels when it opens, so that the prompt,
// the lists and the buttons fit their texts in the interface font.
#include <algorithm>

#include "platform/win32/prompt_shared.h"
#include <commctrl.h>


namespace platform::prompt {

namespace {

namespace w = platform::win32;

// Control ids in the template. kOk and kCancel are the system ids, so Enter and Escape reach them.
enum Control : int {
  kOk = IDOK, kCancel = IDCANCEL,
  kEdit = 1269, kTextEdit = 1270, kList = 1271, kMultiList = 1272, kPrompt = 1273,
  kCalendar = 1300, kPassword = 1314, kIcon = 1365, kNameLabel = 1370, kPasswordLabel = 1371,
};

constexpr UINT_PTR kTimeLimitTimer = 1;
// Layout sizes in pixels, used when the dialog is laid out again on opening.
constexpr int kMargin = 11, kGap = 8, kIconSide = 32, kButtonWidth = 80;
constexpr int kContentWidth = 320, kTextContentWidth = 420;
constexpr int kSmallestCalendarWidth = 180, kSmallestCalendarHeight = 140, kMonthGap = 24;
constexpr DWORD kDialogStyle = DS_MODALFRAME | DS_3DLOOK | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// Passed in as the dialog's init parameter and kept in DWLP_USER. It lives on show_prompt's stack
// for the whole modal run.
struct State {
  Prompt* p = nullptr;
  int field = 0;  // the control that holds the answer
};

State* state_of(HWND dialog) { return reinterpret_cast<State*>(GetWindowLongPtrA(dialog, DWLP_USER)); }

// Login and line both take their answer from kEdit.
int field_of(Form form) {
  switch (form) {
    case Form::kList: return kList;
    case Form::kMultiList: return kMultiList;
    case Form::kDate: return kCalendar;
    case Form::kText: return kTextEdit;
    default: return kEdit;
  }
}

// ---- Templates

w::DialogTemplate make_template(Form form) {
  // Only the text dialog gets a sizing frame; WM_SIZE then lays it out again.
  DWORD style = kDialogStyle | (form == Form::kText ? WS_THICKFRAME : 0);
  // The positions here are in dialog units, and layout replaces them with pixels when the dialog
  // opens.
  w::DialogTemplate t(style, 220, 90, "Zelko Message");
  const DWORD tab = WS_VISIBLE | WS_TABSTOP;
  if (form == Form::kDate) {
    // The date form has no prompt and no icon, only the calendar and the buttons.
    t.add(tab | WS_BORDER, 7, 7, 150, 110, kCalendar, L"SysMonthCal32", "");
  } else {
    t.add(WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 40, 7, 170, 20, kPrompt, w::kStaticAtom, "");
    if (form == Form::kLogin) {
      t.add(WS_VISIBLE | SS_LEFT, 40, 30, 50, 8, kNameLabel, w::kStaticAtom, "&User Name:");
      t.add(tab | WS_BORDER | ES_AUTOHSCROLL, 95, 28, 115, 12, kEdit, w::kEditAtom, "");
      t.add(WS_VISIBLE | SS_LEFT, 40, 46, 50, 8, kPasswordLabel, w::kStaticAtom, "&Password:");
      t.add(tab | WS_BORDER | ES_AUTOHSCROLL | ES_PASSWORD, 95, 44, 115, 12, kPassword, w::kEditAtom, "");
    } else if (form == Form::kLine) {
      t.add(tab | WS_BORDER | ES_AUTOHSCROLL, 40, 30, 170, 12, kEdit, w::kEditAtom, "");
    } else if (form == Form::kText) {
      t.add(tab | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 40, 30, 170, 40, kTextEdit,
            w::kEditAtom, "");
    } else {
      DWORD many = form == Form::kMultiList ? LBS_MULTIPLESEL : 0;
      t.add(tab | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | many, 40, 30, 170, 40, field_of(form),
            w::kListAtom, "");
    }
  }
  // OK is the default button, so Enter confirms.
  t.add(tab | BS_DEFPUSHBUTTON, 100, 70, 50, 14, kOk, w::kButtonAtom, form == Form::kLogin ? "&Login" : "&OK");
  t.add(tab | BS_PUSHBUTTON, 160, 70, 50, 14, kCancel, w::kButtonAtom, "&Cancel");
  if (form != Form::kDate) t.add(WS_VISIBLE | SS_ICON, 7, 7, 21, 20, kIcon, w::kStaticAtom, "");
  return t;
}

// ---- Layout in pixels

int button_height() { return w::font_line_height() + 12; }

// The OK and Cancel buttons at the bottom right of a content area ending at right.
void place_buttons(HWND dialog, int right, int y) {
  int h = button_height();
  // The dialog itself is not shown yet while it opens: ask the buttons' own style.
  bool cancel = GetWindowLongA(GetDlgItem(dialog, kCancel), GWL_STYLE) & WS_VISIBLE;
  bool ok = GetWindowLongA(GetDlgItem(dialog, kOk), GWL_STYLE) & WS_VISIBLE;
  // The buttons are right-aligned, with Cancel at the edge and OK one width and gap to its left. A
  // hidden Cancel leaves OK at the edge.
  int x = right - kButtonWidth;
  if (cancel) {
    w::place_item(dialog, kCancel, x, y, kButtonWidth, h);
    x -= kButtonWidth + kGap;
  }
  if (ok) w::place_item(dialog, kOk, x, y, kButtonWidth, h);
}

void set_client_size(HWND dialog, int width, int height) {
  RECT r = {0, 0, width, height};
  // The wanted client size is grown by the frame and caption of the dialog's current styles to get
  // its window size.
  AdjustWindowRectEx(&r, DWORD(GetWindowLongA(dialog, GWL_STYLE)), FALSE, DWORD(GetWindowLongA(dialog, GWL_EXSTYLE)));
  SetWindowPos(dialog, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int list_height(HWND list, size_t items) {
  int item = int(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
  if (item <= 0) item = w::font_line_height();
  // Between 4 and 12 rows are shown, whatever the count. For example, 20 items of 16 pixels give
  // 12*16+4 = 196.
  int rows = int(std::clamp<size_t>(items, 4, 12));
  return rows * item + 4;
}

// The text dialog follows its frame: the edit fills what the prompt and buttons leave.
void layout_text_dialog(HWND dialog) {
  RECT c = {};
  GetClientRect(dialog, &c);
  // Content starts to the right of the icon column, at 11+11+32 = 54 pixels.
  int x = kMargin * 2 + kIconSide, width = c.right - x - kMargin;
  RECT prompt = {};
  GetWindowRect(GetDlgItem(dialog, kPrompt), &prompt);
  // The prompt keeps the height layout gave it; only its width follows the frame.
  int top = kMargin + (prompt.bottom - prompt.top) + kGap;
  int buttons_y = c.bottom - kMargin - button_height();
  w::place_item(dialog, kPrompt, x, kMargin, width, prompt.bottom - prompt.top);
  // The edit keeps at least 20 pixels, however small the frame becomes.
  w::place_item(dialog, kTextEdit, x, top, width, std::max(buttons_y - kGap - top, 20));
  place_buttons(dialog, c.right - kMargin, buttons_y);
}

void layout_calendar(HWND dialog, const Prompt& p) {
  HWND calendar = GetDlgItem(dialog, kCalendar);
  RECT least = {};
  SendMessageA(calendar, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&least));
  int across = 1, down = 1;
  // Each later flag overrides the earlier ones, so the last one set wins; for example, kSize2x1
  // together with kSize2x2 gives 2 by 2.
  if (p.flags & kSize1x2) down = 2;
  if (p.flags & kSize2x1) across = 2;
  if (p.flags & kSize2x2) across = down = 2;
  if (p.flags & kSize2x3) across = 2, down = 3;
  if (p.flags & kSize3x4) across = 3, down = 4;
  // Months side by side need a little room between them; months below each other share the
  // line that shows today.
  int cw = std::max<int>(least.right - least.left, kSmallestCalendarWidth) * across + kMonthGap * (across - 1);
  // With a line height of 16, two months of 140 stacked give 2*140 - (16+8) = 256.
  int ch = std::max<int>(least.bottom - least.top, kSmallestCalendarHeight) * down - (w::font_line_height() + 8) * (down - 1);
  w::place(calendar, kMargin, kMargin, cw, ch);
  // Wide enough for both buttons even when the calendar is narrower.
  int width = std::max(cw, 2 * kButtonWidth + kGap) + 2 * kMargin;
  int y = kMargin + ch + kGap;
  place_buttons(dialog, width - kMargin, y);
  set_client_size(dialog, width, y + button_height() + kMargin);
}

void layout(HWND dialog, const Prompt& p) {
  if (p.form == Form::kDate) return layout_calendar(dialog, p);
  int line = w::font_line_height();
  int x = kMargin * 2 + kIconSide;
  int width = p.form == Form::kText ? kTextContentWidth : kContentWidth;
  w::place_item(dialog, kIcon, kMargin, kMargin, kIconSide, kIconSide);
  // The prompt is measured wrapped at the content width. An empty prompt is measured as one space,
  // so it still takes one line.
  SIZE prompt = w::text_extent(w::interface_font(Font::kDialog), p.prompt.empty() ? " " : p.prompt, width);
  int y = kMargin;
  w::place_item(dialog, kPrompt, x, y, width, std::max<int>(prompt.cy, line));
  y += std::max<int>(prompt.cy, line) + kGap;
  int edit_height = line + 8;
  switch (p.form) {
    case Form::kLogin: {
      // The label column fits the longer of the two labels plus a gap.
      int label = std::max(w::text_extent(w::interface_font(Font::kDialog), "User Name:").cx,
                           w::text_extent(w::interface_font(Font::kDialog), "Password:").cx) + kGap;
      // Each label sits 4 pixels lower than the edit beside it.
      w::place_item(dialog, kNameLabel, x, y + 4, label, line);
      w::place_item(dialog, kEdit, x + label, y, width - label, edit_height);
      y += edit_height + kGap;
      w::place_item(dialog, kPasswordLabel, x, y + 4, label, line);
      w::place_item(dialog, kPassword, x + label, y, width - label, edit_height);
      y += edit_height;
      break;
    }
    case Form::kText: {
      // The text edit is eight lines tall plus 8 pixels.
      int h = line * 8 + 8;
      w::place_item(dialog, kTextEdit, x, y, width, h);
      y += h;
      break;
    }
    case Form::kList:
    case Form::kMultiList: {
      HWND list = GetDlgItem(dialog, field_of(p.form));
      // The list height comes from the items already added, so fill must run before layout.
      int h = list_height(list, size_t(SendMessageA(list, LB_GETCOUNT, 0, 0)));
      w::place(list, x, y, width, h);
      y += h;
      break;
    }
    default:
      w::place_item(dialog, kEdit, x, y, width, edit_height);
      y += edit_height;
      break;
  }
  y += kGap + 4;
  place_buttons(dialog, x + width, y);
  set_client_size(dialog, x + width + kMargin, y + button_height() + kMargin);
}

// ---- Filling and reading

void fill_list(HWND list, const Prompt& p) {
  std::vector<std::string> drives;
  const std::vector<std::string>* items = &p.items;
  // With the drive flag the list shows drives instead of the given items; kFixedDrives leaves out
  // removable ones.
  if (p.flags & kDriveList) {
    drives = drive_list(!(p.flags & kFixedDrives));
    items = &drives;
  }
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  // Redraw is off while adding, and storage is reserved at about 16 bytes per item.
  SendMessageA(list, LB_INITSTORAGE, items->size(), items->size() * 16);
  for (const std::string& item : *items)
    if (!item.empty()) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  // Without an answer, a single list selects its first item and a multiple list selects nothing.
  // Otherwise the exact match is selected, if one exists.
  LRESULT found = p.answer.empty() ? (p.form == Form::kList ? 0 : LB_ERR)
                                   : SendMessageA(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(p.answer.c_str()));
  if (found == LB_ERR) return;
  if (p.form == Form::kMultiList)
    SendMessageA(list, LB_SETSEL, TRUE, found);
  else
    SendMessageA(list, LB_SETCURSEL, WPARAM(found), 0);
}

// Multi-line edits show line ends as CR LF.
std::string with_crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A bare LF gets a CR in front of it, while an existing CR LF is left alone. For example,
    // "a\nb\r\nc" becomes "a\r\nb\r\nc".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

void fill(HWND dialog, const Prompt& p) {
  HFONT field_font = w::interface_font(p.flags & kFixedPitch ? Font::kFixed : Font::kDialog);
  // Every control gets the interface font; the answer field then gets the fixed font if that was
  // asked for.
  w::set_font_of_children(dialog, w::interface_font(Font::kDialog));
  SetWindowTextA(dialog, p.title.c_str());
  SetDlgItemTextA(dialog, kPrompt, p.prompt.c_str());
  HICON icon = p.flags & kProgramIcon ? w::program_icon(false) : LoadIconA(nullptr, IDI_QUESTION);
  SendDlgItemMessageA(dialog, kIcon, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  int field = field_of(p.form);
  SendDlgItemMessageA(dialog, field, WM_SETFONT, reinterpret_cast<WPARAM>(field_font), FALSE);
  // The limit is the answer size less one for the NUL, capped. An answer size of 0 gives 0, which
  // EM_LIMITTEXT treats as its largest limit.
  WPARAM limit = WPARAM(std::min<size_t>(p.answer_size > 0 ? p.answer_size - 1 : 0, 0x7FFFFFFE));
  switch (p.form) {
    case Form::kLogin: {
      // The login answer holds the name and the password joined by ';'. Without a ';' it is all
      // name.
      size_t split = p.answer.find(';');
      SetDlgItemTextA(dialog, kEdit, p.answer.substr(0, split).c_str());
      if (split != std::string::npos) SetDlgItemTextA(dialog, kPassword, p.answer.substr(split + 1).c_str());
      SendDlgItemMessageA(dialog, kPassword, WM_SETFONT, reinterpret_cast<WPARAM>(field_font), FALSE);
      break;
    }
    case Form::kList:
    case Form::kMultiList: fill_list(GetDlgItem(dialog, field), p); break;
    case Form::kDate: {
      SYSTEMTIME day = {};
      day.wYear = WORD(p.date.year);
      day.wMonth = WORD(p.date.month);
      day.wDay = WORD(p.date.day);
      // A zero year leaves the calendar on its own default day.
      if (p.date.year) SendDlgItemMessageA(dialog, kCalendar, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&day));
      break;
    }
    case Form::kText: SetDlgItemTextA(dialog, field, with_crlf(p.answer).c_str()); break;
    default: SetDlgItemTextA(dialog, field, p.answer.c_str()); break;
  }
  if (p.form == Form::kLine || p.form == Form::kText) SendDlgItemMessageA(dialog, field, EM_LIMITTEXT, limit, 0);
  // Read-only keeps only one button: OK is hidden, and Cancel, relabelled OK, closes without
  // reading the answer.
  if (p.flags & kReadOnly) {
    SendDlgItemMessageA(dialog, field, EM_SETREADONLY, TRUE, 0);
    ShowWindow(GetDlgItem(dialog, kOk), SW_HIDE);
    SetDlgItemTextA(dialog, kCancel, "&OK");
  }
  if (p.flags & kNoCancel) ShowWindow(GetDlgItem(dialog, kCancel), SW_HIDE);
}

std::string list_answer(HWND list, bool many) {
  if (!many) {
    LRESULT i = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (i == LB_ERR) return {};
    // Room for the text and its NUL; a negative length from an error is clamped to zero.
    std::string item(size_t(std::max<LRESULT>(SendMessageA(list, LB_GETTEXTLEN, WPARAM(i), 0), 0)) + 1, '\0');
    LRESULT n = SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item.data()));
    item.resize(size_t(std::max<LRESULT>(n, 0)));
    return item;
  }
  LRESULT count = SendMessageA(list, LB_GETSELCOUNT, 0, 0);
  if (count <= 0) return {};
  std::vector<int> chosen(static_cast<size_t>(count));
  SendMessageA(list, LB_GETSELITEMS, WPARAM(count), reinterpret_cast<LPARAM>(chosen.data()));
  std::string answer;
  for (int i : chosen) {
    std::string item(size_t(std::max<LRESULT>(SendMessageA(list, LB_GETTEXTLEN, WPARAM(i), 0), 0)) + 1, '\0');
    LRESULT n = SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item.data()));
    item.resize(size_t(std::max<LRESULT>(n, 0)));
    // Several choices are joined with ';' in list order.
    if (!answer.empty()) answer += ';';
    answer += item;
  }
  return answer;
}

void read_answer(HWND dialog, Prompt& p) {
  switch (p.form) {
    case Form::kLogin:
      // The name and password come back joined by ';', as they went in.
      p.answer = w::text_of(GetDlgItem(dialog, kEdit)) + ";" + w::text_of(GetDlgItem(dialog, kPassword));
      return;
    case Form::kList:
    case Form::kMultiList: p.answer = list_answer(GetDlgItem(dialog, field_of(p.form)), p.form == Form::kMultiList); return;
    case Form::kDate: {
      SYSTEMTIME day = {};
      // The date changes only when the calendar has a selection; otherwise the date passed in
      // stays.
      if (SendDlgItemMessageA(dialog, kCalendar, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&day)))
        p.date = {day.wYear, day.wMonth, day.wDay};
      return;
    }
    default: p.answer = w::text_of(GetDlgItem(dialog, field_of(p.form))); return;
  }
}

void finish(HWND dialog, bool ok) {
  State* s = state_of(dialog);
  KillTimer(dialog, kTimeLimitTimer);
  // The window rectangle is saved on every close, including a cancel, so the caller can reopen the
  // text dialog in the same place.
  s->p->closed_rect = w::rect_of(dialog);
  if (ok) read_answer(dialog, *s->p);
  // The 1 or 0 given here becomes show_prompt's result.
  EndDialog(dialog, ok ? 1 : 0);
}

void open(HWND dialog, State* s) {
  // Stored first, so that messages arriving during filling and layout, such as WM_SIZE, find the
  // state.
  SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
  w::set_message_window(dialog);
  Prompt& p = *s->p;
  fill(dialog, p);
  layout(dialog, p);
  // Only the resizable text dialog uses a saved rectangle, and it is laid out again for that size.
  if (p.form == Form::kText && p.has_saved_rect) {
    const Rect& r = p.saved_rect;
    SetWindowPos(dialog, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
    layout_text_dialog(dialog);
  } else {
    w::centre_on_desktop(dialog);
  }
  // When the time limit runs out, the dialog closes as if cancelled; see WM_TIMER.
  if (p.time_limit_ms) SetTimer(dialog, kTimeLimitTimer, p.time_limit_ms, nullptr);
  w::bring_forward(dialog, p.flags & kTopmost);
  HWND field = GetDlgItem(dialog, s->field);
  SetFocus(field);
  // The whole text is selected so that typing replaces it.
  if (p.form == Form::kLine || p.form == Form::kText) SendMessageA(field, EM_SETSEL, 0, -1);
}

INT_PTR CALLBACK prompt_procedure(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      open(dialog, reinterpret_cast<State*>(lp));
      // FALSE stops the system from moving the focus that open already set.
      return FALSE;  // the focus is set
    case WM_COMMAND:
      if (LOWORD(wp) == kOk) {
        finish(dialog, true);
        return TRUE;
      }
      if (LOWORD(wp) == kCancel) {
        finish(dialog, false);
        return TRUE;
      }
      // A double click on an item confirms, just as OK does.
      if ((LOWORD(wp) == kList || LOWORD(wp) == kMultiList) && HIWORD(wp) == LBN_DBLCLK) {
        finish(dialog, true);
        return TRUE;
      }
      return FALSE;
    case WM_TIMER:
      // Every WM_TIMER is reported as handled, but only the limit timer ends the dialog.
      if (wp == kTimeLimitTimer) finish(dialog, false);
      return TRUE;
    case WM_SIZE:
      // WM_SIZE can arrive before the state is stored, hence the null check.
      if (State* s = state_of(dialog); s && s->p->form == Form::kText) layout_text_dialog(dialog);
      return FALSE;
    case WM_DESTROY:
      // Clears the record only if it still names this dialog.
      if (w::message_window() == dialog) w::set_message_window(nullptr);
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

bool show_prompt(Prompt& prompt) {
  // With an answerer, no dialog is shown; an answerer without a prompt function answers false.
  if (const Answerer* a = answerer()) return a->prompt && a->prompt(prompt);
  State state;
  state.p = &prompt;
  state.field = prompt.form == Form::kLogin ? kEdit : field_of(prompt.form);
  w::DialogTemplate t = make_template(prompt.form);
  // The state pointer reaches WM_INITDIALOG as its parameter, and the modal loop keeps the
  // prompt's owner disabled until the dialog ends.
  INT_PTR result = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), t.get(), reinterpret_cast<HWND>(prompt.owner),
                                           prompt_procedure, reinterpret_cast<LPARAM>(&state));
  // Only OK or a list double click gives 1; cancel, the time limit and a failed dialog do not.
  return result == 1;
}

}  // namespace platform::prompt
