// Windows of the program's own that ask the user something: message boxes (closed by a time
// limit when one is given), the prompt dialogs (a line, a text, a list, a multiple list, a
// login, a calendar), the custom dialog of up to five rows, the file and folder choosers and
// the drive list; and the interface resources that start-up creates for them (five fonts and
// the program's drag cursor).
//
// Everything here runs on the user-interface thread. Where there is no desktop (available()
// is false) nothing is shown: every call answers as if cancelled, and callers report that the
// action is not available. An answerer set by a test takes the place of the user on every
// build.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::prompt {

bool available();

// ---- Interface resources

// The five interface fonts, by kind.
enum class Font { kDialog = 1, kBold = 2, kFixed = 3, kLink = 4, kTitle = 5 };
// Created at start-up before the main window exists, freed when it is destroyed. Creating
// twice keeps the first set.
void create_interface_resources();
void free_interface_resources();
// The five fonts and the drag cursor all exist.
bool interface_resources_exist();

// ---- Message boxes

enum class Icon { kNone, kInformation, kQuestion, kWarning, kStop };
enum class Buttons { kOk, kOkCancel, kAbortRetryIgnore, kYesNoCancel, kYesNo, kRetryCancel };

struct Box {
  std::string text;
  std::string title;
  Icon icon = Icon::kNone;
  Buttons buttons = Buttons::kOk;
  bool topmost = false;        // topmost and system-modal
  uint32_t time_limit_ms = 0;  // 0: no limit
};
// The number of the button that ended the box (1 OK ... 7 No); 0 when it could not be shown
// or was closed by its time limit.
int show_box(const Box& box);

// ---- Prompt dialogs

enum class Form { kLine = 1406, kList = 1407, kMultiList = 1408, kLogin = 1409, kDate = 1410, kText = 1411 };

// Option flags of the prompt dialogs.
inline constexpr uint32_t kTopmost = 1;
inline constexpr uint32_t kFixedPitch = 2;
inline constexpr uint32_t kReadOnly = 4;      // the field only shows its text; one "&OK" button
inline constexpr uint32_t kProgramIcon = 8;   // the program's icon instead of the question mark
inline constexpr uint32_t kNoCancel = 16;
inline constexpr uint32_t kDriveList = 32;    // the list holds the drives
inline constexpr uint32_t kFixedDrives = 64;  // ... fixed drives only
// Months across and down of the calendar.
inline constexpr uint32_t kSize1x2 = 128, kSize2x1 = 256, kSize2x2 = 512, kSize2x3 = 1024, kSize3x4 = 2048;

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct Date {
  int year = 0, month = 0, day = 0;  // year 0: none
};

struct Prompt {
  Form form = Form::kLine;
  uintptr_t owner = 0;  // the window the dialog is modal over
  std::string title;
  std::string prompt;
  // In: the default answer; out (OK): the answer. The login form keeps "name;password".
  std::string answer;
  size_t answer_size = 4096;             // the longest answer the field takes, plus one
  std::vector<std::string> items;        // the lists' items (empty ones are skipped)
  Date date;                             // the calendar's default and, out, its choice
  uint32_t time_limit_ms = 0;            // the dialog closes as cancelled when it runs out
  uint32_t flags = 0;
  // The text dialog opens at its saved rectangle when one is given; every dialog reports the
  // rectangle it had when it closed.
  bool has_saved_rect = false;
  Rect saved_rect;
  Rect closed_rect;
};
// True when the user chose OK (or double-clicked a list item).
bool show_prompt(Prompt& prompt);

// ---- The custom dialog

inline constexpr int kRows = 5;
enum class RowKind { kNone, kEdit, kPassword, kLabel, kFile, kFolder, kCheck, kButton, kList, kLink };

struct Row {
  RowKind kind = RowKind::kNone;
  std::string text;                 // the label or caption (a list's label, a link's shown text)
  std::string value;                // in: the default; out: the field's text or the list's choice
  bool checked = false;             // in and out: a check box's state
  std::vector<std::string> items;   // a list's items
  std::string link_target;          // what a link opens
};

struct CustomForm {
  uintptr_t owner = 0;  // the window the dialog is modal over
  std::string title;
  std::array<Row, kRows> rows;
  bool center = false;
  bool topmost = false;
  uint32_t time_limit_ms = 0;
};
// Identifiers of the buttons that end the dialog: OK 1, Cancel 2, the button of row r
// kRowButton + r.
inline constexpr int kRowButton = 1175;
// Shows the dialog; the rows' values and check states are updated in place. Returns the
// identifier of the control that ended it (2 also for the time limit).
int show_custom_form(CustomForm& form);

// ---- Files, folders and drives

enum class FileDialog { kOpen = 1, kSave = 2, kOpenUnchecked = 3, kOpenMany = 4 };
struct FileFilter {
  std::string description;
  std::string pattern;
};
struct FileChoice {
  FileDialog kind = FileDialog::kOpen;
  std::vector<FileFilter> filters;
  std::string proposed;  // a proposed path: its name and folder start the dialog
  std::string title;
  int dialog_number = 0;  // the filter last used is remembered per number
  uint32_t time_limit_ms = 0;
};
// The chosen path (several, joined by ";", for kOpenMany); false when cancelled.
bool choose_file(const FileChoice& choice, std::string* path);
// The folder browser; false when cancelled.
bool choose_folder(std::string_view title, std::string_view start, uint32_t time_limit_ms, std::string* folder);
// One entry per drive letter: "C:" and, for a volume with a label, "  [label]".
std::vector<std::string> drive_list(bool removable_too);

// ---- The open prompt window

// Closes the message, prompt or dialog window that is open now, if any: a close message,
// a pause, destruction when it is still there, a second pause.
void close_message_window(uint32_t pause_after_close_ms, uint32_t pause_after_destroy_ms);

// ---- Answers from a test

// With an answerer set, nothing is shown: each call goes to it instead, on every build.
// A member left empty answers as cancelled.
struct Answerer {
  std::function<int(const Box& box)> box;
  std::function<bool(Prompt& prompt)> prompt;
  std::function<int(CustomForm& form)> custom_form;
  std::function<bool(const FileChoice& choice, std::string* path)> file;
  std::function<bool(std::string_view title, std::string_view start, std::string* folder)> folder;
};
// nullptr removes it. Returns the one set before.
const Answerer* set_answerer(const Answerer* answerer);
const Answerer* answerer();

}  // namespace platform::prompt
