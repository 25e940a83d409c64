// Workbooks: "Create Workbook" with a table writes the worksheet file itself (lib/sheet); every
// other action drives the spreadsheet program through its automation interface, members called
// by name. When the program cannot be reached, "Get Cell" reads a single cell from the stored
// file instead.
//
// Up to eight workbooks are open at a time, each in a slot with its file name, its object and
// three flags for the end of the run (opened, opened hidden, modified). One application object
// serves them all; it is made on first use and let go when the last workbook closes or the run
// ends. Every call is made on the run thread, which sets OLE up for itself.
#include "actions/workbooks/workbooks.h"

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include "base/str.h"
#include "files/files.h"
#include "lib/sheet/sheet.h"
#include "platform/automation.h"
#include "platform/clipboard.h"
#include "platform/fs.h"
#include "platform/screen.h"
#include "run/hooks.h"
#include "run/log.h"
#include "run/run.h"
#include "script/documents.h"
#include "vars/dates.h"
#include "vars/dateserial.h"
#include "vars/formula.h"
#include "vars/textutil.h"
#include "vars/writers.h"

namespace actions::workbooks {

namespace {

using engine::StepCall;
namespace au = platform::automation;
using au::Argument;
using au::Call;
using au::Object;
using au::Value;

int create_workbook(const StepCall& call);
int open_workbook(const StepCall& call);
int save_workbook(const StepCall& call);
int close_workbook(const StepCall& call);
int get_cell_format(const StepCall& call);
int set_cell_format(const StepCall& call);
int get_cell(const StepCall& call);
int set_cell(const StepCall& call);
int select_cell(const StepCall& call);

// "Get Cell Format" holds "Get Cell", so the format actions are tested first.
constexpr engine::ActionRow kActions[] = {
    {"Create Workbook", create_workbook},
    {"Open Workbook", open_workbook},
    {"Save Workbook", save_workbook},
    {"Close Workbook", close_workbook},
    {"Get Cell Format", get_cell_format},
    {"Set Cell Format", set_cell_format},
    {"Get Cell", get_cell},
    {"Set Cell", set_cell},
    {"Select Cell", select_cell},
};

constexpr std::string_view kApplication = "Excel.Application";
constexpr int kSlots = 8;
constexpr size_t kNameWidth = 259;        // a workbook's file name
constexpr size_t kTableFieldWidth = 254;  // separators and font name of a table
constexpr size_t kRangeSeparatorWidth = 62;
constexpr size_t kCellTextWidth = 65535;
constexpr size_t kFormatTextWidth = 258;

constexpr std::string_view kNoName = "No workbook name provided";
constexpr std::string_view kNotOpened = "Excel Error: Workbook not opened";
constexpr std::string_view kInitError = "Excel Error: Automation initialization error";
constexpr std::string_view kServerError = "Excel Error: Server error";
constexpr std::string_view kWorkbooksError = "Excel Error: Workbooks collection error";
constexpr std::string_view kWorkbookError = "Excel Error: Workbook error";
constexpr std::string_view kWorksheetsError = "Excel Error: Worksheets collection error";
constexpr std::string_view kSheetError = "Excel Error: Sheet error";
constexpr std::string_view kNoFreeSlot = "Excel Error: 8 workbooks are open already";

// The program's constants for alignments, borders and underlines.
constexpr int32_t kNone = -4142;
constexpr int32_t kCentre = -4108;
constexpr int32_t kLeft = -4131;
constexpr int32_t kRight = -4152;
constexpr int32_t kTop = -4160;
constexpr int32_t kBottom = -4107;
constexpr int32_t kMedium = -4138;
constexpr int32_t kCentreAcrossSelection = 7;
constexpr int32_t kThin = 2;
constexpr int32_t kThick = 4;
constexpr int32_t kDoubleUnderline = 2;

struct Slot {
  std::string name;  // empty: the slot is free
  Object book;
  bool opened = false, hidden = false, modified = false;
};

struct State {
  std::array<Slot, kSlots> slots;
  Object application;
  bool ole = false;       // this program set OLE up on the owner thread
  std::thread::id owner;  // the thread the objects belong to
};

State& state() {
  static State s;
  return s;
}

void log(const std::string& line) { run::log_line(line); }

// Details of an automation fault, for a reader of a detailed log.
void trace(std::string_view what, std::string_view detail) {
  if (run::log_level() >= 2 && !detail.empty()) log(str::cat({"    Excel automation: ", what, ": ", detail}));
}

// ---------------------------------------------------------------- calls into the program

bool call_member(const Object& o, std::string_view member, Call how, std::vector<Argument> args, Value* out,
            std::string* detail) {
  return au::invoke(o, member, how, args, out, detail);
}

bool get_value(const Object& o, std::string_view member, Value* out, std::string* detail) {
  return call_member(o, member, Call::kGet, {}, out, detail);
}

bool get_object(const Object& o, std::string_view member, std::vector<Argument> args, Object* out,
                std::string* detail) {
  Value v;
  if (!call_member(o, member, Call::kGet, std::move(args), &v, detail)) return false;
  if (v.kind != Value::Kind::kObject) {
    *detail = str::cat({"\"", member, "\" gave no object"});
    return false;
  }
  *out = std::move(v.object);
  return true;
}

bool method(const Object& o, std::string_view member, std::vector<Argument> args, std::string* detail) {
  return call_member(o, member, Call::kMethod, std::move(args), nullptr, detail);
}

// A property write that fails leaves the step going; a detailed log tells.
void put(const Object& o, std::string_view member, Argument value) {
  std::string detail;
  if (!call_member(o, member, Call::kPut, {std::move(value)}, nullptr, &detail)) trace(member, detail);
}

// Fails with the step error text, keeping the detail for a detailed log.
bool fault(std::string_view text, std::string_view what, std::string_view detail, std::string* error) {
  trace(what, detail);
  *error = std::string(text);
  return false;
}

double number_of(const Value& v) {
  switch (v.kind) {
    case Value::Kind::kInteger:
    case Value::Kind::kBoolean: return double(v.integer);
    case Value::Kind::kCurrency: return double(v.integer) / 10000.0;
    case Value::Kind::kNumber:
    case Value::Kind::kDate: return v.number;
    case Value::Kind::kText: return vars::EvaluateFormula(v.text);
    default: return 0;
  }
}

int fail_with(const StepCall& call, std::string_view text, std::string_view what, std::string_view detail) {
  trace(what, detail);
  return call.fail(text);
}

bool same_thread() { return state().owner == std::this_thread::get_id(); }

// The application object, made on first use.
bool application(std::string* error) {
  State& s = state();
  if (s.application && same_thread()) return true;
  if (s.application) s.application.abandon();  // a run thread that is gone held it
  std::string detail;
  if (!s.ole || !same_thread()) {
    s.ole = false;
    if (!au::initialise(&detail)) return fault(kInitError, "set-up", detail, error);
    s.ole = true;
    s.owner = std::this_thread::get_id();
  }
  switch (au::create(kApplication, &s.application, &detail)) {
    case au::Created::kDone: return true;
    case au::Created::kUnknownName: return fault(kInitError, kApplication, detail, error);
    case au::Created::kNoServer: return fault(kServerError, kApplication, detail, error);
  }
  return false;
}

// Lets go of the application and of OLE.
void release_application() {
  State& s = state();
  if (same_thread()) {
    s.application.reset();
    if (s.ole) au::finish();
  } else {
    s.application.abandon();
  }
  s.ole = false;
}

// ---------------------------------------------------------------- names, slots and cells

// <value1>, found through the file search order and cleaned as a path; empty when not given.
std::string workbook_name(const StepCall& call) {
  std::string given = call.value(1);
  if (given.empty()) return {};
  std::string found;
  files::find_file(given, script::document(call.slot).path, &found);
  std::string path = files::clean_path(found);
  if (path.size() > kNameWidth) path.resize(kNameWidth);
  return path;
}

// The slot of a workbook name: one of the same name, else (unless exact) one whose name and
// the given one agree over the shorter of the two lengths; -1 when none.
int find_slot(std::string_view name, bool exact = false) {
  State& s = state();
  for (int n = 0; n < kSlots; ++n)
    if (!s.slots[size_t(n)].name.empty() && str::iequals(s.slots[size_t(n)].name, name)) return n;
  if (exact) return -1;
  for (int n = 0; n < kSlots; ++n) {
    std::string_view held = s.slots[size_t(n)].name;
    if (held.empty()) continue;
    size_t shorter = std::min(held.size(), name.size());
    if (str::iequals(held.substr(0, shorter), name.substr(0, shorter))) return n;
  }
  return -1;
}

// The application and the open workbook of a step's name.
bool open_slot(std::string_view name, Slot** slot, std::string* error) {
  if (!application(error)) return false;
  int n = find_slot(name);
  if (n < 0) {
    *error = std::string(kNotOpened);
    return false;
  }
  *slot = &state().slots[size_t(n)];
  return true;
}

// "Sheet2!B3" is the cell B3 of the sheet "Sheet2" ("'My Sheet'!B3" for names with blanks);
// without "!" the cell lies on the active sheet.
void split_reference(std::string_view reference, std::string* sheet, std::string* cells) {
  size_t bang = reference.rfind('!');
  if (bang == std::string_view::npos) {
    sheet->clear();
    *cells = std::string(reference);
    return;
  }
  std::string_view name = reference.substr(0, bang);
  if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') name = name.substr(1, name.size() - 2);
  *sheet = std::string(name);
  *cells = std::string(reference.substr(bang + 1));
}

// The workbook activated, its sheet activated when the reference names one, and the range.
bool open_range(Slot& slot, std::string_view reference, Object* sheet, Object* range, std::string* error) {
  std::string detail;
  if (!method(slot.book, "Activate", {}, &detail)) return fault(kWorkbookError, "Activate", detail, error);
  std::string sheet_name, cells;
  split_reference(reference, &sheet_name, &cells);
  if (!sheet_name.empty()) {
    if (!get_object(slot.book, "Worksheets", {Argument::of_text(sheet_name)}, sheet, &detail))
      return fault(kWorksheetsError, "Worksheets", detail, error);
    if (!method(*sheet, "Activate", {}, &detail)) return fault(kSheetError, "Activate", detail, error);
  } else if (!get_object(state().application, "ActiveSheet", {}, sheet, &detail)) {
    return fault(kSheetError, "ActiveSheet", detail, error);
  }
  if (!get_object(*sheet, "Range", {Argument::of_text(cells)}, range, &detail))
    return fault(kSheetError, "Range", detail, error);
  return true;
}

bool select_range(Slot& slot, std::string_view reference, std::string* error) {
  Object sheet, range;
  if (!open_range(slot, reference, &sheet, &range, error)) return false;
  std::string detail;
  if (!method(range, "Select", {}, &detail)) return fault(kSheetError, "Select", detail, error);
  return true;
}

// "Save" for a file that exists, else "SaveAs" under the name, its folders made first.
bool save_slot(Slot& slot, std::string* error) {
  std::string detail;
  bool saved;
  if (platform::fs::exists(slot.name)) {
    saved = method(slot.book, "Save", {}, &detail);
  } else {
    std::string_view folder = str::folder_of(slot.name);
    if (!folder.empty()) platform::fs::create_folders(std::string(folder));
    saved = method(slot.book, "SaveAs", {Argument::of_text(slot.name)}, &detail);
  }
  if (!saved) return fault(kWorkbookError, "Save", detail, error);
  slot.modified = false;
  return true;
}

// Closes a workbook without asking, frees its slot, and lets the program go when it holds
// no workbook any more.
bool close_slot(Slot& slot, std::string* error) {
  std::string detail;
  put(slot.book, "Saved", Argument::of_integer(1));
  if (!method(slot.book, "Close", {}, &detail)) return fault(kWorkbookError, "Close", detail, error);
  slot = Slot();
  State& s = state();
  Object books;
  Value count;
  if (get_object(s.application, "Workbooks", {}, &books, &detail) && get_value(books, "Count", &count, &detail) &&
      (count.kind == Value::Kind::kInteger || count.kind == Value::Kind::kNumber) && number_of(count) < 1) {
    books.reset();
    if (!method(s.application, "Quit", {}, &detail)) trace("Quit", detail);
    release_application();
  }
  return true;
}

// Opens the workbook of a name (or adds a new one when no such file exists) in the first free
// slot, unless a slot holds it already: the slot's number, 1 to 8, or 0 with the reason.
int open_slot_for(std::string_view name, bool hidden, bool save, std::string_view cell, std::string* error) {
  if (!application(error)) return 0;
  State& s = state();
  if (!hidden) put(s.application, "Visible", Argument::of_integer(1));
  // Only the same name reuses an open workbook: "sales.xls" is not "sales.xls.bak".
  int n = find_slot(name, true);
  std::string detail;
  if (n < 0) {
    for (int i = 0; i < kSlots && n < 0; ++i)
      if (s.slots[size_t(i)].name.empty()) n = i;
    if (n < 0) {
      *error = std::string(kNoFreeSlot);
      return 0;
    }
    Object books;
    if (!get_object(s.application, "Workbooks", {}, &books, &detail)) return fault(kWorkbooksError, "Workbooks", detail, error);
    Value book;
    bool made = platform::fs::exists(std::string(name))
                    ? call_member(books, "Open", Call::kMethod, {Argument::of_text(name)}, &book, &detail)
                    : call_member(books, "Add", Call::kMethod, {}, &book, &detail);
    if (!made || book.kind != Value::Kind::kObject) return fault(kWorkbookError, "Open", detail, error);
    Slot& slot = s.slots[size_t(n)];
    slot = Slot();
    slot.name = std::string(name);
    slot.book = std::move(book.object);
  }
  Slot& slot = s.slots[size_t(n)];
  if (!method(slot.book, "Activate", {}, &detail)) return fault(kWorkbookError, "Activate", detail, error);
  if (!cell.empty() && !select_range(slot, cell, error)) return 0;
  if (save && !save_slot(slot, error)) return 0;
  slot.opened = true;
  slot.hidden = hidden;
  return n + 1;
}

// ---------------------------------------------------------------- values as texts

// The texts the program shows for its error values.
std::string error_text(int64_t code) {
  switch (code & 0xFFFF) {
    case 2000: return "#NULL!";
    case 2007: return "#DIV/0!";
    case 2015: return "#VALUE!";
    case 2023: return "#REF!";
    case 2029: return "#NAME?";
    case 2036: return "#NUM!";
    case 2042: return "#N/A";
    default: return str::num(code);
  }
}

void append_text(const Value& v, std::string_view separator, std::string* out) {
  switch (v.kind) {
    case Value::Kind::kEmpty:
    case Value::Kind::kObject: break;
    case Value::Kind::kInteger:
    case Value::Kind::kBoolean: *out += str::num(v.integer); break;
    case Value::Kind::kNumber: *out += vars::FormatNumber(v.number, 15); break;
    case Value::Kind::kCurrency: *out += vars::FormatNumber(double(v.integer) / 10000.0, 15); break;
    case Value::Kind::kDate: {
      vars::dates::Date d = vars::dates::date_from_serial(v.number);
      vars::Moment m;
      m.year = int(d.year);
      m.month = d.month;
      m.day = d.day;
      *out += vars::ShortDateText(m);
      break;
    }
    case Value::Kind::kText: *out += v.text; break;
    case Value::Kind::kError: *out += error_text(v.integer); break;
    case Value::Kind::kArray:
      for (int r = 0; r < v.rows; ++r) {
        if (r) *out += "\r\n";
        for (int c = 0; c < v.columns; ++c) {
          if (c) *out += separator;
          append_text(v.cells[size_t(r) * size_t(v.columns) + size_t(c)], separator, out);
          if (out->size() > kCellTextWidth) return;
        }
      }
      break;
  }
}

std::string text_of(const Value& v, std::string_view separator = "\t") {
  std::string out;
  append_text(v, separator, &out);
  if (out.size() > kCellTextWidth) out.resize(kCellTextWidth);
  return out;
}

int char_width() {
  int width = platform::screen::average_char_width();
  return width > 0 ? width : sheet::kDefaultCharWidth;
}

// ---------------------------------------------------------------- the actions

// A step whose name holds " Workbook" or " Cell" needs a workbook name.
int no_name(const StepCall& call) { return call.fail(kNoName); }

int create_workbook(const StepCall& call) {
  std::string name = workbook_name(call);
  if (name.empty()) return no_name(call);
  std::string error;
  if (call.step.text.empty()) {
    // No table: the program makes an empty workbook file under the name.
    log(str::cat({"    ", call.step.action, " [", name, "]"}));
    int n = open_slot_for(name, true, true, {}, &error);
    if (!n || !close_slot(state().slots[size_t(n - 1)], &error)) return call.fail(error);
    return run::kSuccess;
  }
  std::string table = call.has("No Variable Expansion") ? std::string(call.step.text) : call.text();
  std::string rows = call.value(3), columns = call.value(2), font = call.value(4);
  sheet::TableOptions options;
  options.row_separator = str::cut(rows, kTableFieldWidth);
  options.column_separator = str::cut(columns, kTableFieldWidth);
  options.default_font = str::cut(font, kTableFieldWidth);
  if (!sheet::write_table(name, table, options, vars::workbook_hooks(), &error)) return call.fail(error);
  return run::kSuccess;
}

int open_workbook(const StepCall& call) {
  std::string name = workbook_name(call);
  if (name.empty()) return no_name(call);
  log(str::cat({"    ", call.step.action, " [", name, "]"}));
  std::string error;
  int n = open_slot_for(name, call.has("Hidden"), call.has("Save"), call.value(2), &error);
  return n ? n : call.fail(error);
}

int save_workbook(const StepCall& call) {
  std::string name = workbook_name(call);
  if (name.empty()) return no_name(call);
  std::string error;
  Slot* slot = nullptr;
  if (!open_slot(name, &slot, &error) || !save_slot(*slot, &error)) return call.fail(error);
  return run::kSuccess;
}

int close_workbook(const StepCall& call) {
  std::string name = workbook_name(call);
  if (name.empty()) return no_name(call);
  std::string error;
  Slot* slot = nullptr;
  if (!open_slot(name, &slot, &error)) return call.fail(error);
  if (call.has("Save") && !save_slot(*slot, &error)) return call.fail(error);
  if (!close_slot(*slot, &error)) return call.fail(error);
  return run::kSuccess;
}

int select_cell(const StepCall& call) {
  std::string name = workbook_name(call);
  if (name.empty()) return no_name(call);
  std::string reference = call.value(2), error;
  log(str::cat({"    ", call.step.action, " [", reference, "]"}));
  Slot* slot = nullptr;
  if (!open_slot(name, &slot, &error) || !select_range(*slot, reference, &error)) return call.fail(error);
  return run::kSuccess;
}

// Get Cell through the program: the range's values as text.
bool read_range(std::string_view name, std::string_view reference, std::string_view separator, std::string* text,
                std::string* error) {
  Slot* slot = nullptr;
  Object sheet, range;
  if (!open_slot(name, &slot, error) || !open_range(*slot, reference, &sheet, &range, error)) return false;
  Value v;
  std::string detail;
  if (!get_value(range, "Value", &v, &detail)) return fault(kSheetError, "Value", detail, error);
  *text = text_of(v, separator);
  return true;
}

// A reference of letters and digits only: one cell of the first sheet, which the file
// reader can fetch.
bool single_cell(std::string_view reference) {
  if (reference.empty()) return false;
  for (char c : reference)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

int get_cell(const StepCall& call) {
  std::string name = workbook_name(call);
  if (name.empty()) return no_name(call);
  std::string reference = call.value(2);
  std::string separator(str::cut(call.value(3), kRangeSeparatorWidth));
  if (separator.empty()) separator.assign(1, '\t');
  std::string text, error;
  if (read_range(name, reference, separator, &text, &error)) {
    if (text.empty()) return call.fail(str::cat({"Cell ", reference, " is empty"}));
    return call.save(text);
  }
  if (!single_cell(reference)) return call.fail(error);
  // No program to ask: the cell is read from the stored file.
  log(str::cat({"    Failure using Excel Automation: \"", error, "\""}));
  log(str::cat({"    Attempting to read raw native XLS data for Sheet1!", reference, "..."}));
  int column = 0, row = 0;
  if (!sheet::parse_cell_reference(reference, &column, &row))
    return call.fail(str::cat({"\"", reference, "\" is not a cell of the form B12"}));
  sheet::CellValue cell;
  if (!sheet::read_cell(name, 1, column, row, &cell, &error)) return call.fail(error);
  text = cell.is_text ? cell.text : vars::FormatNumber(cell.number, 15);
  if (text.empty()) return call.fail(str::cat({"Cell ", reference, " is empty"}));
  return call.save(text);
}

// ---------------------------------------------------------------- Set Cell

bool has_digit(std::string_view s) { return s.find_first_of("0123456789") != std::string_view::npos; }
bool only(std::string_view s, std::string_view allowed) { return s.find_first_not_of(allowed) == std::string_view::npos; }

// No "-", or a "-" as the first character that is not a blank.
bool sign_in_front(std::string_view s) {
  size_t minus = s.find('-');
  return minus == std::string_view::npos || minus == s.find_first_not_of(' ');
}

std::string without(std::string_view s, std::string_view dropped) {
  std::string out;
  for (char c : s)
    if (dropped.find(c) == std::string_view::npos) out.push_back(c);
  return out;
}

// A plain decimal number: an optional "-", digits, and at most one "." with digits around it.
bool plain_number(std::string_view s) {
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  size_t dot = s.find('.');
  if (dot != std::string_view::npos && s.find('.', dot + 1) != std::string_view::npos) return false;
  return has_digit(s) && only(s, "0123456789.");
}

// The value a Set Cell step puts, chosen by the form of its text.
enum class Kind { kInteger, kNumber, kDate, kBitmap, kFormula, kClear, kText };

Kind kind_of(std::string_view value, bool text_cell, double* number) {
  if (!text_cell && has_digit(value) && only(value, "0123456789 ,-") && value.size() < 10 && sign_in_front(value)) {
    // Thousands separators and blanks are dropped, so that "1,234" is 1234.
    *number = str::leading_number(without(value, " ,"));
    return Kind::kInteger;
  }
  if (!text_cell && has_digit(value) && only(value, "0123456789 .,-") && value.size() <= 31 && sign_in_front(value)) {
    std::string plain = without(value, " ,");
    if (plain_number(plain)) {  // "1.2.3" stays a text
      *number = vars::EvaluateFormula(plain);
      return Kind::kNumber;
    }
  }
  if (std::count(value.begin(), value.end(), '/') == 2 && value.size() <= 12 && only(value, "0123456789/-.")) {
    const sheet::Hooks hooks = vars::workbook_hooks();
    if (hooks.date(value, number)) return Kind::kDate;
  }
  if (str::contains(value, ".bmp") && platform::fs::exists(std::string(value))) return Kind::kBitmap;
  if (!value.empty() && value.front() == '=') return Kind::kFormula;
  if (value.empty() || value == " ") return Kind::kClear;
  return Kind::kText;
}

// The value of a Set Cell step. A formula for the cell has its variables expanded but is not
// worked out here: "=A1*2" goes to the cell as it stands.
std::string cell_value(const StepCall& call) {
  std::string_view text = call.step.text;
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos || text[first] != '=') return call.text();
  return str::cat({"=", call.expand(text.substr(first + 1))});
}

int set_cell(const StepCall& call) {
  std::string name = workbook_name(call);
  if (name.empty()) return no_name(call);
  std::string reference = call.value(2), value = cell_value(call), error;
  log(str::cat({"    ", call.step.action, " [", reference, "] \"", value, "\""}));
  Slot* slot = nullptr;
  Object sheet, range;
  if (!open_slot(name, &slot, &error) || !open_range(*slot, reference, &sheet, &range, &error)) return call.fail(error);
  // A cell that holds "@" takes numbers as texts.
  Value current;
  std::string detail;
  bool text_cell = get_value(range, "Value", &current, &detail) && current.kind == Value::Kind::kText && current.text == "@";
  double number = 0;
  switch (kind_of(value, text_cell, &number)) {
    case Kind::kInteger: put(range, "Value", Argument::of_integer(int32_t(number))); break;
    case Kind::kNumber:
      put(range, "Value", number == 0 ? Argument::of_integer(0) : Argument::of_number(number));
      break;
    case Kind::kDate: put(range, "Value", Argument::of_date(number)); break;
    case Kind::kBitmap:
      if (!platform::clipboard::set_bitmap_file(value, &error)) return call.fail(error);
      if (!method(range, "Select", {}, &detail) || !method(sheet, "Paste", {}, &detail))
        return fail_with(call, kSheetError, "Paste", detail);
      break;
    case Kind::kFormula: put(range, "Formula", Argument::of_text(value)); break;
    case Kind::kClear:
      if (!method(range, "ClearContents", {}, &detail)) trace("ClearContents", detail);
      break;
    case Kind::kText: put(range, "Value", Argument::of_text(value)); break;
  }
  slot->modified = true;
  return run::kSuccess;
}

// ---------------------------------------------------------------- cell formats

// Which property a format step means, by the first word of its list that the options hold.
enum class Property {
  kNone, kNumberFormat, kBold, kItalic, kUnderline, kFontName, kFontSize, kFontColour, kBackground,
  kBorder, kBorderWeight, kBorderStyle, kHorizontal, kVertical, kWidth, kHeight, kRows, kColumns,
};
struct PropertyWord {
  std::string_view word;
  Property property;
};

constexpr PropertyWord kSetWords[] = {
    {"Format", Property::kNumberFormat}, {"Bold", Property::kBold},
    {"Italic", Property::kItalic},       {"Underline", Property::kUnderline},
    {"Font Name", Property::kFontName},  {"Font Size", Property::kFontSize},
    {"Font Color", Property::kFontColour}, {"Background", Property::kBackground},
    {"Border", Property::kBorder},       {"Horiz", Property::kHorizontal},
    {"Vert", Property::kVertical},       {"Width", Property::kWidth},
    {"Height", Property::kHeight},
};

constexpr PropertyWord kGetWords[] = {
    {"Data Format", Property::kNumberFormat},
    {"Bold", Property::kBold},
    {"Italic", Property::kItalic},
    {"Underline", Property::kUnderline},
    {"Font Name", Property::kFontName},
    {"Font Size", Property::kFontSize},
    {"Font Color", Property::kFontColour},
    {"Background", Property::kBackground},
    {"Border Weight", Property::kBorderWeight},
    {"Border Line Style", Property::kBorderStyle},
    {"Horizontal Align", Property::kHorizontal},
    {"Vertical Align", Property::kVertical},
    {"Width", Property::kWidth},
    {"Row Height", Property::kHeight},
    {"Total Rows", Property::kRows},
    {"Total Columns", Property::kColumns},
};

template <size_t N>
Property property_of(const StepCall& call, const PropertyWord (&words)[N]) {
  for (const PropertyWord& w : words)
    if (call.has(w.word)) return w.property;
  return Property::kNone;
}

// The font, interior or borders object of a property, or the range itself.
std::string_view part_of(Property p) {
  switch (p) {
    case Property::kBold:
    case Property::kItalic:
    case Property::kUnderline:
    case Property::kFontName:
    case Property::kFontSize:
    case Property::kFontColour: return "Font";
    case Property::kBackground: return "Interior";
    case Property::kBorder:
    case Property::kBorderWeight:
    case Property::kBorderStyle: return "Borders";
    default: return {};
  }
}

std::string_view member_of(Property p) {
  switch (p) {
    case Property::kNumberFormat: return "NumberFormat";
    case Property::kBold: return "Bold";
    case Property::kItalic: return "Italic";
    case Property::kUnderline: return "Underline";
    case Property::kFontName: return "Name";
    case Property::kFontSize: return "Size";
    case Property::kFontColour:
    case Property::kBackground: return "Color";
    case Property::kBorderWeight: return "Weight";
    case Property::kBorderStyle: return "LineStyle";
    case Property::kHorizontal: return "HorizontalAlignment";
    case Property::kVertical: return "VerticalAlignment";
    case Property::kWidth: return "ColumnWidth";
    case Property::kHeight: return "RowHeight";
    default: return {};
  }
}

constexpr std::string_view kOptionsWanted =
    "No cell property given in the options (such as \"Bold\", \"Font Name\" or \"Background\")";

int set_cell_format(const StepCall& call) {
  std::string name = workbook_name(call);
  if (name.empty()) return no_name(call);
  std::string reference = call.value(2), value = call.value(3), error;
  log(str::cat({"    ", call.step.action, " [", reference, "] \"", value, "\""}));
  Property p = property_of(call, kSetWords);
  if (p == Property::kNone) return call.fail(kOptionsWanted);
  Slot* slot = nullptr;
  Object sheet, range;
  if (!open_slot(name, &slot, &error) || !open_range(*slot, reference, &sheet, &range, &error)) return call.fail(error);
  Object part;
  std::string detail;
  if (!part_of(p).empty() && !get_object(range, part_of(p), {}, &part, &detail))
    return fail_with(call, kSheetError, part_of(p), detail);
  const Object& target = part ? part : range;
  const int32_t whole = str::leading_number(value);
  switch (p) {
    case Property::kNumberFormat:
    case Property::kFontName: put(target, member_of(p), Argument::of_text(value)); break;
    case Property::kBold:
    case Property::kItalic:
    case Property::kFontSize: put(target, member_of(p), Argument::of_integer(whole)); break;
    case Property::kUnderline: put(target, "Underline", Argument::of_integer(whole ? kDoubleUnderline : kNone)); break;
    case Property::kFontColour:
    case Property::kBackground:
      put(target, "Color", Argument::of_integer(int32_t(vars::ColorFromText(value))));
      break;
    case Property::kBorder: {
      int32_t weight = str::icontains(value, "none") ? 0 : str::icontains(value, "thin") ? kThin
                       : str::icontains(value, "thick") ? kThick : kMedium;
      put(target, "lineStyle", Argument::of_integer(weight ? 1 : 0));
      put(target, "Weight", Argument::of_integer(weight));
      break;
    }
    case Property::kHorizontal: {
      int32_t align = str::icontains(value, "center across selection") ? kCentreAcrossSelection
                      : str::icontains(value, "center") ? kCentre : str::icontains(value, "right") ? kRight : kLeft;
      put(target, "HorizontalAlignment", Argument::of_integer(align));
      break;
    }
    case Property::kVertical: {
      int32_t align = str::icontains(value, "top") ? kTop : str::icontains(value, "bottom") ? kBottom : kCentre;
      put(target, "VerticalAlignment", Argument::of_integer(align));
      break;
    }
    case Property::kWidth: put(target, "ColumnWidth", Argument::of_number(double(whole) / char_width())); break;
    case Property::kHeight: put(target, "RowHeight", Argument::of_integer(whole * 72 / 96)); break;
    default: break;
  }
  slot->modified = true;
  return run::kSuccess;
}

struct Named {
  int32_t value;
  std::string_view name;
};

std::string named(const Value& v, std::initializer_list<Named> names) {
  if (v.kind == Value::Kind::kEmpty) return {};
  const double n = number_of(v);
  for (const Named& entry : names)
    if (n == entry.value) return std::string(entry.name);
  return text_of(v);
}

// The used range of the sheet, selected, and its rows or columns counted.
bool count_used(const Object& sheet, std::string_view part, std::string* text, std::string* error) {
  Object used, lines;
  Value count;
  std::string detail;
  if (!get_object(sheet, "UsedRange", {}, &used, &detail)) return fault(kSheetError, "UsedRange", detail, error);
  if (!method(used, "Select", {}, &detail)) trace("Select", detail);
  if (!get_object(used, part, {}, &lines, &detail) || !get_value(lines, "Count", &count, &detail))
    return fault(kSheetError, part, detail, error);
  *text = str::num(int64_t(number_of(count)));
  return true;
}

int get_cell_format(const StepCall& call) {
  std::string name = workbook_name(call);
  if (name.empty()) return no_name(call);
  std::string reference = call.value(2), error;
  Property p = property_of(call, kGetWords);
  if (p == Property::kNone) return call.fail(kOptionsWanted);
  if (reference.empty()) reference = "A1";
  Slot* slot = nullptr;
  Object sheet, range;
  if (!open_slot(name, &slot, &error) || !open_range(*slot, reference, &sheet, &range, &error)) return call.fail(error);
  std::string text, detail;
  if (p == Property::kRows || p == Property::kColumns) {
    if (!count_used(sheet, p == Property::kRows ? "Rows" : "Columns", &text, &error)) return call.fail(error);
  } else {
    Object part;
    if (!part_of(p).empty() && !get_object(range, part_of(p), {}, &part, &detail))
      return fail_with(call, kSheetError, part_of(p), detail);
    Value v;
    if (!get_value(part ? part : range, member_of(p), &v, &detail))
      return fail_with(call, kSheetError, member_of(p), detail);
    switch (p) {
      case Property::kNumberFormat:
        text = text_of(v);
        if (text == "General") text = "@";
        break;
      case Property::kBold:
      case Property::kItalic:
        if (v.kind != Value::Kind::kEmpty) text = number_of(v) == 0 ? "0" : "1";
        break;
      case Property::kUnderline:
        if (v.kind != Value::Kind::kEmpty) text = number_of(v) == kNone ? "0" : "1";
        break;
      case Property::kFontColour:
      case Property::kBackground:
        if (v.kind != Value::Kind::kEmpty) text = vars::ColorToText(uint32_t(int64_t(number_of(v))), false);
        break;
      case Property::kBorderWeight:
        text = named(v, {{kThick, "thick"}, {kThin, "thin"}, {kMedium, "medium"}});
        break;
      case Property::kBorderStyle:
        text = named(v, {{1, "solid"}, {-4115, "dash"}, {4, "dash dot"}, {5, "dash dot dot"}, {-4118, "dot"},
                         {-4119, "double"}, {kNone, "none"}});
        break;
      case Property::kHorizontal:
        text = named(v, {{kCentre, "center"}, {kCentreAcrossSelection, "center across selection"}, {kLeft, "left"},
                         {1, "left"}, {kRight, "right"}});
        break;
      case Property::kVertical:
        text = named(v, {{kBottom, "bottom"}, {kCentre, "center"}, {-4117, "distributed"}, {-4130, "justify"},
                         {kTop, "top"}});
        break;
      case Property::kWidth:
        if (v.kind != Value::Kind::kEmpty) text = str::num(int64_t(number_of(v) * 1.1 * char_width()));
        break;
      case Property::kHeight:
        if (v.kind != Value::Kind::kEmpty) text = str::num(int64_t(number_of(v) * 96 / 72));
        break;
      default: text = text_of(v); break;
    }
  }
  if (text.size() > kFormatTextWidth) text.resize(kFormatTextWidth);
  if (text.empty()) return call.fail(str::cat({"No cell format was read for ", reference}));
  return call.save(text);
}

// ---------------------------------------------------------------- the run's start and end

void clear_flags(int) {
  for (Slot& slot : state().slots) slot.opened = slot.hidden = slot.modified = false;
}

// Warns of workbooks left modified or open, closes those opened hidden, and lets go of every
// object. A run thread that was ended by force leaves objects that no other thread may touch:
// they are forgotten.
void release_at_run_end(int) {
  State& s = state();
  const bool here = same_thread();
  for (int n = 0; n < kSlots; ++n) {
    Slot& slot = s.slots[size_t(n)];
    const std::string number = str::num(n + 1);
    if (slot.modified)
      log(str::cat({"WARNING!  Excel Workbook #", number, " was modified, but not saved (use \"Save Workbook\" action)"}));
    if (slot.opened)
      log(str::cat({"WARNING!  Excel Workbook #", number, " was not closed (use \"Close Workbook\" action)"}));
    if (slot.hidden) {
      if (here && slot.book) {
        std::string detail;
        put(slot.book, "Saved", Argument::of_integer(1));
        if (!method(slot.book, "Close", {}, &detail)) trace("Close", detail);
      }
      log(str::cat({"WARNING!  Excel Workbook #", number, " was opened hidden, and is being closed automatically"}));
    }
    if (!here) slot.book.abandon();
    slot = Slot();
  }
  release_application();
}

const bool g_registered = [] {
  run::add_hook(run::Hook::kRunReset, clear_flags);
  run::add_hook(run::Hook::kReleaseWorkbooks, release_at_run_end);
  return true;
}();

}  // namespace

int handle(const StepCall& call) { return engine::dispatch_by_name(call, kActions, engine::not_available_yet); }

}  // namespace actions::workbooks
