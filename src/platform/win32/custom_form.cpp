// The custom dialog: up to five rows, each a label with an edit field, a password field, a
// file or folder field with a browse button, a check box, a button, a drop-down list, a link
// or a label alone. The template holds every control of every row, hidden; opening shows
// those the rows ask for and lays the shown rows out one below the other.
#include <algorithm>

#include "platform/win32/prompt_shared.h"
#include <commctrl.h>
#include <shellapi.h>


namespace platform::prompt {

namespace {

namespace w = platform::win32;

constexpr int kTitleText = 1254;
// The id of row r's control of each kind is that kind's base plus r, so each row owns one control
// of every kind.
constexpr int kCheckBase = 1182, kFieldBase = 1229, kBrowseBase = 1245, kListBase = 1281, kPasswordBase = 1315;
constexpr UINT_PTR kTimeLimitTimer = 1;
// These are pixel sizes for the laid-out dialog. The template's coordinates are dialog units, and
// open() replaces them.
constexpr int kMargin = 11, kGap = 8, kClientWidth = 440, kButtonWidth = 80;
// The label column is kept between 60 and 200 px wide. kListDrop is the extra height a drop-down
// list gets for its open list.
constexpr int kLeastLabel = 60, kMostLabel = 200, kListDrop = 200;
constexpr UINT kCancelWord = 801;  // the system's own word for Cancel among its strings

// Rows 0 to 3 get label ids 1370 to 1373; any later row gets 1375.
int label_id(int r) { return r < 4 ? 1370 + r : 1375; }

// Lives on show_custom_form's stack for the whole modal loop. Its address is kept in the dialog's
// DWLP_USER slot, and the link subclasses point into targets, so it must outlive the dialog.
struct State {
  CustomForm* form = nullptr;
  std::string targets[kRows];  // what each row's link opens
};

// Returns null until open() has stored the pointer at WM_INITDIALOG.
State* state_of(HWND dialog) { return reinterpret_cast<State*>(GetWindowLongPtrA(dialog, DWLP_USER)); }

// ---- The template

w::DialogTemplate make_template() {
  // The template's sizes and positions are only a first guess; open() resizes and moves
  // everything.
  w::DialogTemplate t(DS_MODALFRAME | DS_3DLOOK | WS_POPUP | WS_CAPTION | WS_SYSMENU, 260, 160, "Simple Dialog");
  const DWORD tab = WS_TABSTOP;
  // Only the title and the two buttons start visible.
  t.add(WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 7, 5, 246, 12, kTitleText, w::kStaticAtom, "");
  for (int r = 0; r < kRows; ++r) {
    // All of a row's controls overlap at the same y in the template; open() shows only the ones
    // the row's kind needs.
    short y = short(22 + 20 * r);
    t.add(SS_LEFT | SS_NOPREFIX | SS_NOTIFY, 7, short(y + 2), 60, 8, WORD(label_id(r)), w::kStaticAtom, "");
    t.add(tab | WS_BORDER | ES_AUTOHSCROLL, 70, y, 160, 12, WORD(kFieldBase + r), w::kEditAtom, "");
    t.add(tab | BS_OWNERDRAW, 233, y, 20, 12, WORD(kBrowseBase + r), w::kButtonAtom, "...");
    t.add(tab | BS_AUTOCHECKBOX, 70, y, 160, 10, WORD(kCheckBase + r), w::kButtonAtom, "");
    t.add(tab | BS_PUSHBUTTON, 70, y, 80, 14, WORD(kRowButton + r), w::kButtonAtom, "");
    t.add(tab | WS_VSCROLL | CBS_DROPDOWNLIST, 70, y, 160, 100, WORD(kListBase + r), w::kComboAtom, "");
    t.add(tab | WS_BORDER | ES_AUTOHSCROLL | ES_PASSWORD, 70, y, 160, 12, WORD(kPasswordBase + r), w::kEditAtom, "");
  }
  t.add(WS_VISIBLE | tab | BS_DEFPUSHBUTTON, 140, 130, 50, 14, IDOK, w::kButtonAtom, "&OK");
  t.add(WS_VISIBLE | tab | BS_PUSHBUTTON, 200, 130, 50, 14, IDCANCEL, w::kButtonAtom, "&Cancel");
  return t;
}

std::string cancel_caption() {
  // English systems keep the template's caption. Others load the system's own translated word,
  // falling back to "&Cancel" if it cannot be loaded.
  if (PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_ENGLISH) return "&Cancel";
  char word[64] = {};
  HMODULE user32 = GetModuleHandleA("user32.dll");
  if (user32 && LoadStringA(user32, kCancelWord, word, sizeof word) > 0) return word;
  return "&Cancel";
}

// ---- Links and the browse buttons

LRESULT CALLBACK link_procedure(HWND window, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
  // data is the row's entry in State::targets, given when the link was subclassed.
  const auto* target = reinterpret_cast<const std::string*>(data);
  switch (msg) {
    case WM_SETCURSOR:
      SetCursor(LoadCursorA(nullptr, IDC_HAND));
      return TRUE;
    case WM_LBUTTONUP: {
      // A ShellExecuteA result of 32 or less means failure, so the user is told the target was not
      // found.
      HINSTANCE opened = ShellExecuteA(nullptr, "open", target->c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      if (reinterpret_cast<INT_PTR>(opened) <= 32) {
        std::string text = "Unable to locate '" + *target + "'";
        MessageBoxA(GetParent(window), text.c_str(), "Link Error",
                    MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND | MB_TASKMODAL);
      }
      return 0;
    }
    // Removes the subclass as the window goes away; uid 1 matches the one given to
    // SetWindowSubclass.
    case WM_NCDESTROY: RemoveWindowSubclass(window, link_procedure, 1); break;
    default: break;
  }
  // All other messages go on to the static control's own handling.
  return DefSubclassProc(window, msg, wp, lp);
}

// The browse button draws a small folder.
void draw_browse(const DRAWITEMSTRUCT& item) {
  RECT r = item.rcItem;
  // A pressed button shifts the folder one pixel down and right.
  bool pushed = item.itemState & ODS_SELECTED;
  DrawFrameControl(item.hDC, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pushed ? DFCS_PUSHED : 0));
  int cx = (r.left + r.right) / 2 + (pushed ? 1 : 0), cy = (r.top + r.bottom) / 2 + (pushed ? 1 : 0);
  // These are the six corners of a folder outline with its tab, about 13 by 9 pixels around the
  // centre.
  POINT folder[] = {{cx - 7, cy - 4}, {cx - 3, cy - 4}, {cx - 2, cy - 3}, {cx + 6, cy - 3}, {cx + 6, cy + 5}, {cx - 7, cy + 5}};
  HBRUSH fill = CreateSolidBrush(RGB(240, 200, 80));
  HGDIOBJ old_brush = SelectObject(item.hDC, fill);
  HGDIOBJ old_pen = SelectObject(item.hDC, GetStockObject(BLACK_PEN));
  Polygon(item.hDC, folder, int(std::size(folder)));
  SelectObject(item.hDC, old_pen);
  SelectObject(item.hDC, old_brush);
  // The brush is deleted only after the old one is selected back, because a GDI object must not be
  // deleted while selected.
  DeleteObject(fill);
  if (item.itemState & ODS_FOCUS) {
    InflateRect(&r, -3, -3);
    DrawFocusRect(item.hDC, &r);
  }
}

// Offers the field's current text as the starting point and writes the choice back only when the
// user picked one.
void browse(HWND dialog, int r) {
  const CustomForm& form = *state_of(dialog)->form;
  HWND field = GetDlgItem(dialog, kFieldBase + r);
  std::string current = w::text_of(field), chosen;
  bool ok;
  // Folder rows get a folder picker; file rows get an open-file dialog showing all files.
  if (form.rows[size_t(r)].kind == RowKind::kFolder) {
    ok = choose_folder("Select Folder", current, 0, &chosen);
  } else {
    FileChoice choice;
    choice.kind = FileDialog::kOpen;
    choice.filters = {{"All Files (*.*)", "*.*"}};
    choice.proposed = current;
    choice.dialog_number = 2;
    ok = choose_file(choice, &chosen);
  }
  if (ok) SetWindowTextA(field, chosen.c_str());
}

// ---- Opening

struct Geometry {
  // Heights in pixels derived from the dialog font's line height, plus where the field column
  // starts and how wide it is.
  int line, edit, button, row, field_x, field_width;
};

Geometry geometry_for(const CustomForm& form) {
  HFONT font = w::interface_font(Font::kDialog);
  Geometry g;
  g.line = w::font_line_height();
  g.edit = g.line + 8;
  g.button = g.line + 10;
  g.row = std::max(g.edit, g.button) + 6;
  int label = 0;
  for (const Row& row : form.rows) {
    switch (row.kind) {
      case RowKind::kEdit: case RowKind::kPassword: case RowKind::kFile: case RowKind::kFolder: case RowKind::kList:
        // Only rows that put a label beside a field count towards the label column width.
        label = std::max<int>(label, w::text_extent(font, row.text).cx + kGap);
        break;
      default: break;
    }
  }
  // For example, a widest label of 90 px plus the 8 px gap gives 98, so fields start at 109 and
  // are 440 − 109 − 11 = 320 wide. Label widths below 60 or above 200 are clamped.
  g.field_x = kMargin + std::clamp(label, kLeastLabel, kMostLabel);
  g.field_width = kClientWidth - g.field_x - kMargin;
  return g;
}

// The widest a control of the row may be, and where it starts when centred.
int centred_x(int width, bool centre, int x) { return centre ? (kClientWidth - width) / 2 : x; }

HWND show_item(HWND dialog, int id, const std::string& text) {
  HWND item = GetDlgItem(dialog, id);
  SetWindowTextA(item, text.c_str());
  ShowWindow(item, SW_SHOW);
  return item;
}

void fill_list(HWND combo, const Row& row) {
  SendMessageA(combo, WM_SETREDRAW, FALSE, 0);
  // Reserves room for the items, about 16 bytes of text each, and turns redrawing off while they
  // are added.
  SendMessageA(combo, CB_INITSTORAGE, row.items.size(), row.items.size() * 16);
  for (const std::string& item : row.items)
    if (!item.empty()) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  SendMessageA(combo, WM_SETREDRAW, TRUE, 0);
  LRESULT found = SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(row.value.c_str()));
  // Selects the item matching the row's value, ignoring case, if there is one; otherwise nothing
  // is selected.
  if (!row.value.empty() && found != CB_ERR) SendMessageA(combo, CB_SETCURSEL, WPARAM(found), 0);
}

// Lays out row r at y; returns the height it takes.
int show_row(HWND dialog, State& s, int r, int y, const Geometry& g) {
  const CustomForm& form = *s.form;
  const Row& row = form.rows[size_t(r)];
  HFONT font = w::interface_font(Font::kDialog);
  // Centred or full-width controls may be at most the client width less both margins, which is 418
  // px.
  int widest = kClientWidth - 2 * kMargin;
  // A label fills its column up to the gap before the field.
  int label_width = g.field_x - kMargin - kGap;
  switch (row.kind) {
    case RowKind::kEdit:
    case RowKind::kPassword: {
      // Edit and password rows share one layout but use different edits, because ES_PASSWORD is
      // fixed in the template.
      int field = row.kind == RowKind::kEdit ? kFieldBase + r : kPasswordBase + r;
      // Labels sit 4 px lower than their field so that the text lines up.
      w::place(show_item(dialog, label_id(r), row.text), kMargin, y + 4, label_width, g.line);
      w::place(show_item(dialog, field, row.value), g.field_x, y, g.field_width, g.edit);
      return g.row;
    }
    case RowKind::kFile:
    case RowKind::kFolder: {
      // The browse button is 6 px wider than the field is tall, and the field shrinks by that
      // width plus 3 px of space.
      int browse_width = g.edit + 6;
      w::place(show_item(dialog, label_id(r), row.text), kMargin, y + 4, label_width, g.line);
      w::place(show_item(dialog, kFieldBase + r, row.value), g.field_x, y, g.field_width - browse_width - 3, g.edit);
      w::place(show_item(dialog, kBrowseBase + r, "..."), g.field_x + g.field_width - browse_width, y, browse_width, g.edit);
      return g.row;
    }
    case RowKind::kLabel: {
      // An empty label is measured as one space so that it still gets a height.
      SIZE size = w::text_extent(font, row.text.empty() ? " " : row.text, widest);
      int width = std::min<int>(size.cx + 2, widest);
      w::place(show_item(dialog, label_id(r), row.text), centred_x(width, form.center, kMargin), y + 4, width, size.cy);
      // A tall label makes the row taller: the text height plus 10, but never less than a normal
      // row.
      return std::max<int>(g.row, size.cy + 10);
    }
    case RowKind::kCheck: {
      // The width is the text plus 24 px for the box. Unless the form is centred, it is capped to
      // the space right of the label column.
      int width = std::min<int>(w::text_extent(font, row.text).cx + 24, widest - (form.center ? 0 : g.field_x - kMargin));
      HWND check = show_item(dialog, kCheckBase + r, row.text);
      w::place(check, centred_x(width, form.center, g.field_x), y + 2, width, g.line + 4);
      SendMessageA(check, BM_SETCHECK, row.checked ? BST_CHECKED : BST_UNCHECKED, 0);
      return g.row;
    }
    case RowKind::kButton: {
      // Buttons are at least kButtonWidth (80 px) wide and at most the widest allowed.
      int width = std::clamp<int>(w::text_extent(font, row.text).cx + 24, kButtonWidth, widest);
      w::place(show_item(dialog, kRowButton + r, row.text), centred_x(width, form.center, g.field_x), y - 2, width, g.button);
      return g.row;
    }
    case RowKind::kList: {
      w::place(show_item(dialog, label_id(r), row.text), kMargin, y + 4, label_width, g.line);
      HWND combo = GetDlgItem(dialog, kListBase + r);
      fill_list(combo, row);
      ShowWindow(combo, SW_SHOW);
      // The combo box's height includes kListDrop, which is how far its list opens.
      w::place(combo, g.field_x, y, g.field_width, g.edit + kListDrop);
      return g.row;
    }
    case RowKind::kLink: {
      int width = std::min<int>(w::text_extent(w::interface_font(Font::kLink), row.text).cx + 2, widest);
      HWND link = show_item(dialog, label_id(r), row.text);
      SendMessageA(link, WM_SETFONT, reinterpret_cast<WPARAM>(w::interface_font(Font::kLink)), FALSE);
      // Links that are not centred start 7 px left of the field column.
      w::place(link, centred_x(width, form.center, g.field_x - 7), y + 4, width, g.line);
      s.targets[r] = row.link_target;
      // The subclass gets the address of the stored copy in State, which stays put while the
      // dialog lives.
      SetWindowSubclass(link, link_procedure, 1, reinterpret_cast<DWORD_PTR>(&s.targets[r]));
      w::add_control_tip(link, row.link_target);
      return g.row;
    }
    // Rows of any other kind show nothing and take no height.
    default: return 0;
  }
}

// The first shown control that takes input.
HWND first_input(HWND dialog) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if ((GetWindowLongA(child, GWL_STYLE) & (WS_VISIBLE | WS_TABSTOP)) == (WS_VISIBLE | WS_TABSTOP)) return child;
  // When no shown control takes input, the OK button gets the focus.
  return GetDlgItem(dialog, IDOK);
}

void open(HWND dialog, State* s) {
  // Stores the state first, because the window procedure and the helpers read it through state_of.
  SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
  w::set_message_window(dialog);
  const CustomForm& form = *s->form;
  // Every child gets the dialog font first; the title's own font is set right after.
  w::set_font_of_children(dialog, w::interface_font(Font::kDialog));
  SendDlgItemMessageA(dialog, kTitleText, WM_SETFONT, reinterpret_cast<WPARAM>(w::interface_font(Font::kTitle)), FALSE);
  SetWindowTextA(dialog, form.title.c_str());
  SetDlgItemTextA(dialog, kTitleText, form.title.c_str());
  SetDlgItemTextA(dialog, IDCANCEL, cancel_caption().c_str());

  Geometry g = geometry_for(form);
  int y = kMargin;
  if (!form.title.empty()) {
    // The title height is measured with "Ag", which has both a tall letter and a descender.
    int title_height = w::text_extent(w::interface_font(Font::kTitle), "Ag").cy;
    w::place_item(dialog, kTitleText, kMargin, y, kClientWidth - 2 * kMargin, title_height);
    y += title_height + kGap + 4;
  } else {
    ShowWindow(GetDlgItem(dialog, kTitleText), SW_HIDE);
  }
  // Hidden rows return 0, so the shown rows stack without gaps.
  for (int r = 0; r < kRows; ++r) y += show_row(dialog, *s, r, y, g);
  y += kGap;
  w::place_item(dialog, IDCANCEL, kClientWidth - kMargin - kButtonWidth, y, kButtonWidth, g.button);
  w::place_item(dialog, IDOK, kClientWidth - kMargin - 2 * kButtonWidth - kGap, y, kButtonWidth, g.button);
  // The client area is 440 px wide and as tall as the laid-out content; AdjustWindowRectEx adds
  // the frame and caption to get the window size.
  RECT r = {0, 0, kClientWidth, y + g.button + kMargin};
  AdjustWindowRectEx(&r, DWORD(GetWindowLongA(dialog, GWL_STYLE)), FALSE, DWORD(GetWindowLongA(dialog, GWL_EXSTYLE)));
  SetWindowPos(dialog, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);

  // A nonzero time limit closes the dialog as Cancel when it runs out.
  if (form.time_limit_ms) SetTimer(dialog, kTimeLimitTimer, form.time_limit_ms, nullptr);
  w::centre_on_desktop(dialog);
  w::bring_forward(dialog, form.topmost);
  SetFocus(first_input(dialog));
}

// ---- Closing

std::string combo_choice(HWND combo) {
  LRESULT i = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (i == CB_ERR) return {};
  // The buffer is sized from CB_GETLBTEXTLEN plus the terminator. A negative length counts as
  // zero, and the string is trimmed to what was copied.
  std::string item(size_t(std::max<LRESULT>(SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(i), 0), 0)) + 1, '\0');
  LRESULT n = SendMessageA(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(item.data()));
  item.resize(size_t(std::max<LRESULT>(n, 0)));
  return item;
}

void finish(HWND dialog, int id) {
  // Values are copied back into the form whichever control closed the dialog, including Cancel and
  // the time limit.
  CustomForm& form = *state_of(dialog)->form;
  KillTimer(dialog, kTimeLimitTimer);
  for (int r = 0; r < kRows; ++r) {
    Row& row = form.rows[size_t(r)];
    switch (row.kind) {
      case RowKind::kEdit: case RowKind::kFile: case RowKind::kFolder:
        row.value = w::text_of(GetDlgItem(dialog, kFieldBase + r));
        break;
      case RowKind::kPassword: row.value = w::text_of(GetDlgItem(dialog, kPasswordBase + r)); break;
      case RowKind::kCheck: row.checked = IsDlgButtonChecked(dialog, kCheckBase + r) == BST_CHECKED; break;
      case RowKind::kList: row.value = combo_choice(GetDlgItem(dialog, kListBase + r)); break;
      default: break;
    }
  }
  EndDialog(dialog, id);
}

INT_PTR CALLBACK form_procedure(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      open(dialog, reinterpret_cast<State*>(lp));
      // Returns FALSE because open() has already set the focus.
      return FALSE;
    case WM_COMMAND: {
      int id = LOWORD(wp);
      // OK, Cancel and any row button close the dialog, which returns that control's id.
      if (id == IDOK || id == IDCANCEL || (id >= kRowButton && id < kRowButton + kRows)) {
        finish(dialog, id);
        return TRUE;
      }
      // Acts only on clicks, since the owner-drawn buttons send other notifications too.
      if (id >= kBrowseBase && id < kBrowseBase + kRows && HIWORD(wp) == BN_CLICKED) {
        browse(dialog, id - kBrowseBase);
        return TRUE;
      }
      return FALSE;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
      // Only the browse buttons are drawn here.
      if (int(item->CtlID) < kBrowseBase || int(item->CtlID) >= kBrowseBase + kRows) return FALSE;
      draw_browse(*item);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
      State* s = state_of(dialog);
      HWND control = reinterpret_cast<HWND>(lp);
      // s is null until WM_INITDIALOG stores it. Only the labels of link rows are coloured, blue
      // on the button-face colour.
      for (int r = 0; s && r < kRows; ++r) {
        if (s->form->rows[size_t(r)].kind != RowKind::kLink || GetDlgItem(dialog, label_id(r)) != control) continue;
        HDC dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, RGB(0, 0, 204));
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
      }
      return FALSE;
    }
    case WM_TIMER:
      // Only the time-limit timer closes the dialog.
      if (wp == kTimeLimitTimer) finish(dialog, IDCANCEL);
      return TRUE;
    case WM_DESTROY:
      // Clears the message window only if it still points at this dialog.
      if (w::message_window() == dialog) w::set_message_window(nullptr);
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

int show_custom_form(CustomForm& form) {
  // When an answerer is set, it answers without any window; an answerer without a custom_form
  // handler gives IDCANCEL.
  if (const Answerer* a = answerer()) return a->custom_form ? a->custom_form(form) : IDCANCEL;
  State state;
  state.form = &form;
  w::DialogTemplate t = make_template();
  INT_PTR result = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), t.get(), reinterpret_cast<HWND>(form.owner),
                                           form_procedure, reinterpret_cast<LPARAM>(&state));
  // A failed dialog (0 or -1) counts as Cancel.
  return result <= 0 ? IDCANCEL : int(result);
}

}  // namespace platform::prompt
