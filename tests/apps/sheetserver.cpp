// A stand-in for a spreadsheet program's automation server, for the workbook tests under Wine:
// an out-of-process server of late-bound objects (application, workbooks, workbook, sheet,
// range, font, interior, borders) holding the members the workbook actions use, with cells in
// memory and a small text file format of its own for saved workbooks. Every call is written as
// one line to a record file, so a test can check which members were called, in which order,
// with which values.
//
//   sheetserver.exe /regserver RECORD    registers this program as the local server of the
//                                        class "Excel.Application", calls recorded in RECORD
//   sheetserver.exe /unregserver
//   sheetserver.exe RECORD -Embedding    (started by COM) serves until its last object goes
//
// Record lines: "<object> <member> <how> <arguments>", how one of get, put, method,
// method+get; arguments as TYPE:value (I4:5, R8:2.5, DATE:36526, BSTR:text). Besides them:
// "server started", "server ended", "<object> <member> unknown".
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// {5A1E0F3B-7C2D-4E8A-9B61-3D0C2F7A4E19}
const CLSID kClassId = {0x5a1e0f3b, 0x7c2d, 0x4e8a, {0x9b, 0x61, 0x3d, 0x0c, 0x2f, 0x7a, 0x4e, 0x19}};
// The class identifier in registry text form. It must name the same identifier as kClassId,
// because registration writes this text while CoRegisterClassObject uses the binary one.
const char* kClassText = "{5A1E0F3B-7C2D-4E8A-9B61-3D0C2F7A4E19}";
// The program identifier that register_server maps to the class and unregister_server deletes.
// Clients create the server by this name.
const char* kProgramName = "Excel.Application";

// Taken from the command line. While it is empty, record writes nothing.
std::string g_record;     // the record file
// Raised in Object's constructor and lowered by object_gone. When it reaches zero with no locks
// held, the message loop ends.
LONG g_objects = 0;       // live objects
// Changed through Factory::LockServer. While it is above zero the server keeps running even with
// no objects.
LONG g_locks = 0;         // LockServer count
// Set by serve before any object can exist, so that the WM_QUIT posted by object_gone and
// LockServer reaches the thread running GetMessageW.
DWORD g_main_thread = 0;  // where the message loop runs
// Checked when the one-minute start timer fires. If no Application was created by then, serve
// leaves its loop.
bool g_served = false;    // an object was made

// ------------------------------------------------------------------ texts

std::string narrow(const std::wstring& w, UINT page = CP_ACP) {
  // Empty input returns early, because WideCharToMultiByte fails on a zero length rather than
  // giving an empty result.
  if (w.empty()) return {};
  // The first call has no buffer and only measures the converted length. The second call fills a
  // string of exactly that size. The explicit length means no terminating zero is converted.
  int n = WideCharToMultiByte(page, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(page, 0, w.data(), int(w.size()), &out[0], n, nullptr, nullptr);
  return out;
}

// The inverse of narrow. It converts bytes in the given code page (ANSI by default, UTF-8 for
// saved books) to UTF-16, with the same two calls: measure, then fill.
std::wstring wide(const std::string& s, UINT page = CP_ACP) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(page, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(page, 0, s.data(), int(s.size()), &out[0], n);
  return out;
}

// All member matching goes through this case-insensitive comparison, so late-bound callers may
// write member names in any case.
bool same_name(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

// Appends one line ending in CR LF. The file is opened and closed for each line, so every line is
// on disk at once for a test reading the file while the server runs. A failed open drops the line.
void record(const std::string& line) {
  if (g_record.empty()) return;
  FILE* f = std::fopen(g_record.c_str(), "ab");
  if (!f) return;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fwrite("\r\n", 1, 2, f);
  std::fclose(f);
}

// Fifteen significant digits with no trailing zeros: 2.5 gives "2.5" and 36526 gives "36526". Used
// both in record lines and in saved files.
std::string number_text(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  return buf;
}

// ------------------------------------------------------------------ values

// A cell value as the program keeps it.
struct Val {
  // from_variant only produces VT_EMPTY, VT_I4, VT_BOOL, VT_R8, VT_DATE or VT_BSTR.
  VARTYPE type = VT_EMPTY;
  // Holds VT_I4 values, and VT_BOOL values as -1 or 0.
  long integer = 0;
  double number = 0;  // R8 and DATE
  // Holds VT_BSTR contents. Its length comes from SysStringLen, so any embedded zeros are kept.
  std::wstring text;
};

Val from_variant(const VARIANT* v) {
  Val out;
  VARIANT d;
  VariantInit(&d);
  // VariantCopyInd follows a VT_BYREF argument to its value, so an argument passed by reference is
  // read like one passed by value. If the copy fails, the result stays empty.
  if (FAILED(VariantCopyInd(&d, const_cast<VARIANT*>(v)))) return out;
  switch (d.vt) {
    // VT_I2 widens to VT_I4 and VT_R4 to VT_R8, so later code handles only one integer type and
    // one floating type.
    case VT_I2: out.type = VT_I4; out.integer = d.iVal; break;
    case VT_I4: out.type = VT_I4; out.integer = d.lVal; break;
    // Any nonzero boolean is normalised to -1.
    case VT_BOOL: out.type = VT_BOOL; out.integer = d.boolVal ? -1 : 0; break;
    case VT_R4: out.type = VT_R8; out.number = d.fltVal; break;
    case VT_R8: out.type = VT_R8; out.number = d.dblVal; break;
    case VT_DATE: out.type = VT_DATE; out.number = d.date; break;
    // A null BSTR is read as an empty text of zero characters.
    case VT_BSTR: out.type = VT_BSTR; out.text.assign(d.bstrVal ? d.bstrVal : L"", d.bstrVal ? SysStringLen(d.bstrVal) : 0); break;
    // Any other type, such as an object or an array, leaves the Val empty.
    default: break;
  }
  // Frees the copy, including any BSTR it owns, after its text has been copied into out.
  VariantClear(&d);
  return out;
}

// Builds a VARIANT owned by the receiver. For a text it allocates a new BSTR, which the receiver
// must clear.
void to_variant(const Val& v, VARIANT* out) {
  VariantInit(out);
  out->vt = v.type;
  switch (v.type) {
    case VT_I4: out->lVal = v.integer; break;
    case VT_BOOL: out->boolVal = v.integer ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_R8: out->dblVal = v.number; break;
    case VT_DATE: out->date = v.number; break;
    case VT_BSTR: out->bstrVal = SysAllocStringLen(v.text.data(), UINT(v.text.size())); break;
    // Unknown types become VT_EMPTY rather than keeping a type whose member was never filled in.
    default: out->vt = VT_EMPTY; break;
  }
}

// Gives the TYPE:value form of the record lines. An R8 of 2.5 becomes R8:2.5, and a text becomes
// BSTR: followed by its ANSI bytes.
std::string val_text(const Val& v) {
  switch (v.type) {
    case VT_I4: return "I4:" + std::to_string(v.integer);
    case VT_BOOL: return "BOOL:" + std::to_string(v.integer);
    case VT_R8: return "R8:" + number_text(v.number);
    case VT_DATE: return "DATE:" + number_text(v.number);
    case VT_BSTR: return "BSTR:" + narrow(v.text);
    case VT_EMPTY: return "EMPTY";
    default: return "VT" + std::to_string(v.type);
  }
}

// The numeric reading used by properties that take numbers. Texts are parsed with _wtof, so "12.5"
// gives 12.5 and non-numeric text gives 0; an empty value also gives 0.
double number_of(const Val& v) {
  switch (v.type) {
    case VT_I4:
    case VT_BOOL: return double(v.integer);
    case VT_R8:
    case VT_DATE: return v.number;
    case VT_BSTR: return _wtof(v.text.c_str());
    default: return 0;
  }
}

// Small constructors for the values that getters return.
Val of_integer(long n) {
  Val v;
  v.type = VT_I4;
  v.integer = n;
  return v;
}
Val of_number(double n) {
  Val v;
  v.type = VT_R8;
  v.number = n;
  return v;
}
Val of_text(const std::wstring& s) {
  Val v;
  v.type = VT_BSTR;
  v.text = s;
  return v;
}

// ------------------------------------------------------------------ the model

struct Cell {
  // Set through Value or Formula. A cell whose value is VT_EMPTY is skipped by saving and by
  // UsedRange, whatever formatting it has.
  Val value;
  // Nonempty only after a Formula write. A Value write and ClearContents both empty it.
  std::wstring formula;
  std::wstring number_format = L"General";
  // Font settings are kept exactly as the numbers callers wrote. Part reads and writes them as
  // long fields.
  long bold = 0, italic = 0, underline = -4142, font_size = 10, font_colour = 0;
  std::wstring font_name = L"Arial";
  long background = 16777215;
  long border_style = -4142, border_weight = 2;
  long horizontal = 1, vertical = -4107;
};

struct Sheet {
  std::wstring name;
  // Cells are created on their first write through operator[], so reading an unknown cell adds
  // none. The map's order, row then column, is the order of the saved lines.
  std::map<std::pair<int, int>, Cell> cells;  // (row, column), 1-based
  // Set through ColumnWidth and RowHeight, keyed by column or row number. A missing entry reads as
  // a default.
  std::map<int, double> widths;
  std::map<int, double> heights;
};

// Every object referring to a book holds it through shared_ptr. A Workbook, its Worksheets and
// their Ranges therefore all see each other's changes.
struct Book {
  std::wstring path;  // empty until saved
  // Used by Workbook.Name and in record labels: BookN for an added book, or the file-name part of
  // the path once opened or saved under a name.
  std::wstring title;
  std::vector<Sheet> sheets;
  // The index into sheets of the sheet ActiveSheet returns. Set by Worksheet.Activate.
  int active = 0;
  // Cleared by property writes, Paste and ClearContents. Set by Save, by SaveAs or by writing
  // Saved. Close records an extra line when it is false.
  bool saved = true;
  // Set to false by Close. After that, Range, Worksheet and Workbook fail every call.
  bool open = true;
};

// The single application state, reached through app(). books lists the open workbooks in the order
// they were opened or added; active is the book ActiveSheet uses.
struct App {
  bool visible = false;
  std::vector<std::shared_ptr<Book>> books;
  std::shared_ptr<Book> active;
  // Numbers the BookN titles of Add: the first Add gives Book1 and the next Book2. Closing a book
  // does not lower it.
  int added = 0;
};

// Every new book starts with three empty sheets named Sheet1 to Sheet3. load_book adds no sheets,
// so it can only fill cells of these three.
std::shared_ptr<Book> new_book(const std::wstring& title) {
  auto b = std::make_shared<Book>();
  b->title = title;
  for (int i = 1; i <= 3; ++i) b->sheets.push_back(Sheet{L"Sheet" + std::to_wstring(i), {}, {}, {}});
  return b;
}

// The saved form: a first line, then one line a cell: sheet, row, column, type, value.
bool save_book(const Book& b, const std::wstring& path) {
  // Opened in binary so that the CR LF endings are written exactly. If the open fails, Save and
  // SaveAs report that the file cannot be written.
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return false;
  // The header that load_book checks before it reads any cell.
  std::fputs("SHEETSERVER 1\r\n", f);
  for (const Sheet& s : b.sheets)
    for (const auto& [at, cell] : s.cells) {
      // Empty cells are not written. Only values reach the file; formatting, formulas, widths and
      // heights do not.
      if (cell.value.type == VT_EMPTY) continue;
      // Texts are written as UTF-8, integers and booleans in decimal, and numbers and dates
      // through number_text. For example, the text ab in B3 of Sheet1 gives Sheet1, 3, 2, 8 and ab
      // separated by tabs, where 8 is VT_BSTR.
      std::string value = cell.value.type == VT_BSTR ? narrow(cell.value.text, CP_UTF8)
                          : cell.value.type == VT_I4 || cell.value.type == VT_BOOL ? std::to_string(cell.value.integer)
                                                                                    : number_text(cell.value.number);
      // The type field is the numeric VARTYPE, which load_book reads back as it stands.
      std::fprintf(f, "%s\t%d\t%d\t%d\t%s\r\n", narrow(s.name, CP_UTF8).c_str(), at.first, at.second,
                   int(cell.value.type), value.c_str());
    }
  std::fclose(f);
  return true;
}

// Fills cells of a book that already exists. A missing file or a wrong header leaves the book
// empty and reports no error.
void load_book(Book* b, const std::wstring& path) {
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) return;
  char line[4096];
  // Only the first 13 characters are compared, so the header's line ending does not matter.
  if (!std::fgets(line, sizeof line, f) || std::strncmp(line, "SHEETSERVER 1", 13) != 0) {
    std::fclose(f);
    return;
  }
  while (std::fgets(line, sizeof line, f)) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    std::vector<std::string> parts;
    size_t at = 0;
    // Takes exactly four fields: sheet name, row, column and type. The rest of the line, tabs
    // included, is the value. A line with fewer than four tabs is skipped.
    for (int i = 0; i < 4; ++i) {
      size_t tab = l.find('\t', at);
      if (tab == std::string::npos) break;
      parts.push_back(l.substr(at, tab - at));
      at = tab + 1;
    }
    if (parts.size() != 4) continue;
    std::string value = l.substr(at);
    // A cell is stored only in the sheet whose UTF-8 name matches. A line naming no existing sheet
    // is dropped.
    for (Sheet& s : b->sheets) {
      if (narrow(s.name, CP_UTF8) != parts[0]) continue;
      // operator[] creates the cell with default formatting if it does not exist yet.
      Cell& c = s.cells[{std::atoi(parts[1].c_str()), std::atoi(parts[2].c_str())}];
      c.value.type = VARTYPE(std::atoi(parts[3].c_str()));
      if (c.value.type == VT_BSTR) c.value.text = wide(value, CP_UTF8);
      else if (c.value.type == VT_I4 || c.value.type == VT_BOOL) c.value.integer = std::atol(value.c_str());
      else c.value.number = std::atof(value.c_str());
    }
  }
  std::fclose(f);
}

// "B3", "$B$3", "A1:C4" as 1-based rows and columns.
struct Area {
  // Inclusive bounds. parse_area keeps top no greater than bottom and left no greater than right.
  int top = 1, left = 1, bottom = 1, right = 1;
};

// Accepts an optional $, one to three letters, an optional $, then digits, and nothing more. The
// letters form a base-26 column with A as 1, so "AB" is 1*26+2 = 28; "$B$3" gives row 3, column 2.
bool parse_cell(const std::wstring& s, int* row, int* column) {
  size_t i = 0;
  int c = 0, r = 0;
  if (i < s.size() && s[i] == L'$') ++i;
  size_t letters = i;
  while (i < s.size() && iswalpha(s[i])) c = c * 26 + (towupper(s[i++]) - L'A' + 1);
  // A reference with no letters, or more than three, is rejected.
  if (i == letters || i - letters > 3) return false;
  if (i < s.size() && s[i] == L'$') ++i;
  size_t digits = i;
  while (i < s.size() && iswdigit(s[i])) r = r * 10 + (s[i++] - L'0');
  // No digits, trailing characters or a row of 0 reject the reference.
  if (i == digits || i != s.size() || r < 1) return false;
  *row = r;
  *column = c;
  return true;
}

// A single reference gives a one-cell area. With a colon, both ends are parsed and then put in
// order, so "C4:A1" gives top 1, left 1, bottom 4, right 3.
bool parse_area(const std::wstring& s, Area* a) {
  size_t colon = s.find(L':');
  // Without a colon, substr(0, npos) is the whole text.
  if (!parse_cell(s.substr(0, colon), &a->top, &a->left)) return false;
  a->bottom = a->top;
  a->right = a->left;
  if (colon != std::wstring::npos && !parse_cell(s.substr(colon + 1), &a->bottom, &a->right)) return false;
  if (a->bottom < a->top) std::swap(a->bottom, a->top);
  if (a->right < a->left) std::swap(a->right, a->left);
  return true;
}

// The inverse of the letter part of parse_cell. For 28: (28-1)%26 = 1 gives B, then c = 27/26 = 1,
// and (0)%26 = 0 gives A, so the result is AB. Zero or less gives an empty string.
std::wstring column_name(int c) {
  std::wstring out;
  while (c > 0) {
    out.insert(out.begin(), wchar_t(L'A' + (c - 1) % 26));
    c = (c - 1) / 26;
  }
  return out;
}

// The text used in record labels, without $ signs: a one-cell area prints as B3, a larger one as
// A1:C4.
std::wstring area_name(const Area& a) {
  std::wstring n = column_name(a.left) + std::to_wstring(a.top);
  if (a.bottom != a.top || a.right != a.left) n += L":" + column_name(a.right) + std::to_wstring(a.bottom);
  return n;
}

// ------------------------------------------------------------------ dispatch objects

void object_gone();

// One decoded Invoke call as handle sees it: the member name found from the id, the DISPATCH
// flags, the positional arguments and, for a property write, the value assigned.
struct Call {
  std::wstring member;
  WORD how = 0;
  std::vector<Val> args;  // positional, in order
  Val value;              // the new value of a property write
  // A write by value and a write by reference are handled alike.
  bool put() const { return how & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF); }
  bool is(const wchar_t* name) const { return same_name(member, name); }
};

// The base of every dispatch object. It turns member names into DISPIDs by their position in
// members(), decodes and records each Invoke, and leaves the meaning of each member to handle.
// Each instance counts itself in g_objects.
class Object : public IDispatch {
 public:
  Object() { InterlockedIncrement(&g_objects); }
  // Virtual, so that the delete in Release runs the derived destructor and releases its Book
  // before object_gone lowers the count.
  virtual ~Object() { object_gone(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    // Only IUnknown and IDispatch are offered, so callers must bind late through Invoke.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Interlocked, because COM may call from more than one thread.
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&refs_);
    // The last release deletes the object. Its destructor lowers g_objects, which may end the
    // server.
    if (n == 0) delete this;
    return ULONG(n);
  }
  // Reports no type information, so clients have to look members up with GetIDsOfNames.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    *info = nullptr;
    return E_NOTIMPL;
  }
  // Each name gets the DISPID of its 1-based position in members(), compared without case: on a
  // Range, Select is 1 and Value is 2. Every name passed in, including argument names, is looked
  // up in the same list.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    HRESULT hr = S_OK;
    const std::vector<const wchar_t*>& known = members();
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      for (size_t k = 0; k < known.size(); ++k)
        if (_wcsicmp(names[i], known[k]) == 0) ids[i] = DISPID(k + 1);
      // An unknown name is recorded, and the call then returns DISP_E_UNKNOWNNAME while the other
      // names still get their ids.
      if (ids[i] == DISPID_UNKNOWN) {
        record(label() + " " + narrow(names[i]) + " unknown");
        hr = DISP_E_UNKNOWNNAME;
      }
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* info, UINT*) override {
    const std::vector<const wchar_t*>& known = members();
    // A DISPID outside 1..members().size() is rejected before anything is recorded.
    if (id < 1 || size_t(id) > known.size()) return DISP_E_MEMBERNOTFOUND;
    Call c;
    c.member = known[size_t(id - 1)];
    c.how = flags;
    UINT named = params ? params->cNamedArgs : 0;
    UINT all = params ? params->cArgs : 0;
    // A property write must carry its value as the single named argument DISPID_PROPERTYPUT, which
    // is rgvarg[0]. Named arguments on any other call are refused.
    if (c.put()) {
      if (named != 1 || all < 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) return DISP_E_PARAMNOTOPTIONAL;
      c.value = from_variant(&params->rgvarg[0]);
    } else if (named) {
      return DISP_E_NONAMEDARGS;
    }
    // rgvarg holds the arguments in reverse order, so inserting each one at the front restores
    // call order: the "A1" of Range("A1") arrives as rgvarg[0] and becomes args[0]. Starting at
    // named skips a put value.
    for (UINT i = named; i < all; ++i) c.args.insert(c.args.begin(), from_variant(&params->rgvarg[i]));
    // The call is recorded before it is handled, so even a failing call leaves its line, for
    // example: Sheet(Sheet1) Range method+get BSTR:A1.
    std::string line = label() + " " + narrow(c.member) + " " + how_text(flags);
    for (const Val& v : c.args) line += " " + val_text(v);
    if (c.put()) line += " " + val_text(c.value);
    record(line);
    // Clears the caller's result first, so a member that returns nothing leaves VT_EMPTY.
    if (result) VariantInit(result);
    // When the caller wants no result, handle writes into this local instead. It is cleared at
    // once, which releases any object made for it.
    VARIANT ignored;
    VariantInit(&ignored);
    std::wstring fault;
    HRESULT hr = handle(c, result ? result : &ignored, &fault);
    VariantClear(&ignored);
    // A failure is recorded with its text. If the caller supplied an EXCEPINFO, the text and a
    // source are also put there, so a script sees the message.
    if (hr == DISP_E_EXCEPTION) {
      record(label() + " " + narrow(c.member) + " failed: " + narrow(fault));
      if (info) {
        *info = EXCEPINFO{};
        info->bstrSource = SysAllocString(L"sheetserver");
        info->bstrDescription = SysAllocString(fault.c_str());
        info->scode = E_FAIL;
      }
    }
    return hr;
  }

 protected:
  virtual const std::vector<const wchar_t*>& members() const = 0;
  virtual std::string label() const = 0;
  virtual HRESULT handle(const Call& c, VARIANT* result, std::wstring* fault) = 0;

  // Callers often pass METHOD and PROPERTYGET together, and that pair is recorded as method+get.
  // Flags with neither bit set count as a put.
  static std::string how_text(WORD flags) {
    if ((flags & DISPATCH_METHOD) && (flags & DISPATCH_PROPERTYGET)) return "method+get";
    if (flags & DISPATCH_METHOD) return "method";
    if (flags & DISPATCH_PROPERTYGET) return "get";
    return "put";
  }
  // Used for child objects, which are made fresh on each call: every read of Font or Range gives a
  // new object.
  static HRESULT give(Object* o, VARIANT* result) {
    result->vt = VT_DISPATCH;
    result->pdispVal = o;  // the new object's one reference goes to the caller
    return S_OK;
  }
  static HRESULT give(const Val& v, VARIANT* result) {
    to_variant(v, result);
    return S_OK;
  }
  // Keeps the message and returns DISP_E_EXCEPTION, which Invoke records and copies into the
  // EXCEPINFO.
  static HRESULT fail(std::wstring* fault, const std::wstring& text) {
    *fault = text;
    return DISP_E_EXCEPTION;
  }

 private:
  // Starts at 1. A new object already holds the reference that give hands to the caller, or that
  // CreateInstance drops after QueryInterface.
  LONG refs_ = 1;
};

// A font, interior or borders object of a range: its property applies to every cell.
class Part : public Object {
 public:
  enum Kind { kFont, kInterior, kBorders };
  // Holds the book through shared_ptr and names the sheet by index, so the object stays usable
  // however long the caller keeps it.
  Part(Kind kind, std::shared_ptr<Book> book, int sheet, Area area)
      : kind_(kind), book_(std::move(book)), sheet_(sheet), area_(area) {}

 protected:
  // Each kind has its own list and therefore its own DISPIDs: Color is 6 on a font but 1 on an
  // interior.
  const std::vector<const wchar_t*>& members() const override {
    static const std::vector<const wchar_t*> font = {L"Bold", L"Italic", L"Underline", L"Name", L"Size", L"Color"};
    static const std::vector<const wchar_t*> interior = {L"Color"};
    static const std::vector<const wchar_t*> borders = {L"LineStyle", L"Weight"};
    return kind_ == kFont ? font : kind_ == kInterior ? interior : borders;
  }
  std::string label() const override {
    const char* n = kind_ == kFont ? "Font" : kind_ == kInterior ? "Interior" : "Borders";
    return std::string(n) + "(" + narrow(area_name(area_)) + ")";
  }
  // A write applies to every cell of the area and creates cells that did not exist. A read looks
  // only at the top-left cell, or at a default Cell when there is none.
  HRESULT handle(const Call& c, VARIANT* result, std::wstring* fault) override {
    Sheet& s = book_->sheets[size_t(sheet_)];
    if (c.put()) {
      for (int r = area_.top; r <= area_.bottom; ++r)
        for (int col = area_.left; col <= area_.right; ++col) set(s.cells[{r, col}], c);
      book_->saved = false;
      return S_OK;
    }
    auto it = s.cells.find({area_.top, area_.left});
    Cell blank;
    return get(it == s.cells.end() ? blank : it->second, c, result, fault);
  }

 private:
  // Maps a numeric member to the Cell field it reads and writes. An interior always maps to
  // background. For borders, Weight maps to border_weight and anything else to border_style. Font
  // Name has no long field and gives null.
  long* field(Cell& cell, const Call& c) {
    if (kind_ == kFont) {
      if (c.is(L"Bold")) return &cell.bold;
      if (c.is(L"Italic")) return &cell.italic;
      if (c.is(L"Underline")) return &cell.underline;
      if (c.is(L"Size")) return &cell.font_size;
      if (c.is(L"Color")) return &cell.font_colour;
      return nullptr;
    }
    if (kind_ == kInterior) return &cell.background;
    return c.is(L"Weight") ? &cell.border_weight : &cell.border_style;
  }
  // Name stores the text, or an empty text when the value is not a text. Any other member goes
  // through number_of and is truncated to long, so 12.7 stores 12.
  void set(Cell& cell, const Call& c) {
    if (c.is(L"Name")) {
      cell.font_name = c.value.type == VT_BSTR ? c.value.text : L"";
      return;
    }
    if (long* f = field(cell, c)) *f = long(number_of(c.value));
  }
  // Bold and Italic come back as booleans, Size as a double and the rest as integers.
  HRESULT get(Cell& cell, const Call& c, VARIANT* result, std::wstring*) {
    if (c.is(L"Name")) return give(of_text(cell.font_name), result);
    if (kind_ == kFont && (c.is(L"Bold") || c.is(L"Italic"))) {
      Val v;
      v.type = VT_BOOL;
      v.integer = *field(cell, c) ? -1 : 0;
      return give(v, result);
    }
    if (kind_ == kFont && c.is(L"Size")) return give(of_number(double(cell.font_size)), result);
    return give(of_integer(*field(cell, c)), result);
  }

  Kind kind_;
  std::shared_ptr<Book> book_;
  int sheet_;
  Area area_;
};

class Range : public Object {
 public:
  // The mode changes only the label and what Count counts; the area is the same.
  enum Mode { kCells, kRows, kColumns };
  Range(std::shared_ptr<Book> book, int sheet, Area area, Mode mode = kCells)
      : book_(std::move(book)), sheet_(sheet), area_(area), mode_(mode) {}

 protected:
  const std::vector<const wchar_t*>& members() const override {
    static const std::vector<const wchar_t*> m = {
        L"Select", L"Value", L"Formula", L"NumberFormat", L"Font", L"Interior", L"Borders",
        L"HorizontalAlignment", L"VerticalAlignment", L"ColumnWidth", L"RowHeight", L"Rows", L"Columns",
        L"Count", L"Cells", L"ClearContents"};
    return m;
  }
  std::string label() const override {
    const char* n = mode_ == kRows ? "Rows" : mode_ == kColumns ? "Columns" : "Range";
    return std::string(n) + "(" + narrow(area_name(area_)) + ")";
  }
  // Font, Interior, Borders, Rows, Columns and Cells all return new objects over the same book,
  // sheet and area. Cells ignores any arguments.
  HRESULT handle(const Call& c, VARIANT* result, std::wstring* fault) override {
    if (!book_->open) return fail(fault, L"The workbook is closed");
    Sheet& s = book_->sheets[size_t(sheet_)];
    if (c.is(L"Select")) return S_OK;
    if (c.is(L"Font")) return give(new Part(Part::kFont, book_, sheet_, area_), result);
    if (c.is(L"Interior")) return give(new Part(Part::kInterior, book_, sheet_, area_), result);
    if (c.is(L"Borders")) return give(new Part(Part::kBorders, book_, sheet_, area_), result);
    if (c.is(L"Rows")) return give(new Range(book_, sheet_, area_, kRows), result);
    if (c.is(L"Columns")) return give(new Range(book_, sheet_, area_, kColumns), result);
    if (c.is(L"Cells")) return give(new Range(book_, sheet_, area_), result);
    // For A1:C4, Count is 4 in Rows mode, 3 in Columns mode and 12 otherwise.
    if (c.is(L"Count")) {
      long rows = area_.bottom - area_.top + 1, columns = area_.right - area_.left + 1;
      return give(of_integer(mode_ == kRows ? rows : mode_ == kColumns ? columns : rows * columns), result);
    }
    // Empties the value and formula of cells that exist and keeps their formatting; it creates no
    // cells.
    if (c.is(L"ClearContents")) {
      for (int r = area_.top; r <= area_.bottom; ++r)
        for (int col = area_.left; col <= area_.right; ++col) {
          auto it = s.cells.find({r, col});
          if (it == s.cells.end()) continue;
          it->second.value = Val();
          it->second.formula.clear();
        }
      book_->saved = false;
      return S_OK;
    }
    // A write sets every column of the area. A read returns the width of the leftmost column, or
    // 8.43 when none was set.
    if (c.is(L"ColumnWidth")) {
      if (c.put()) {
        for (int col = area_.left; col <= area_.right; ++col) s.widths[col] = number_of(c.value);
        book_->saved = false;
        return S_OK;
      }
      auto it = s.widths.find(area_.left);
      return give(of_number(it == s.widths.end() ? 8.43 : it->second), result);
    }
    // A write sets every row of the area. A read returns the height of the top row, or 15 when
    // none was set.
    if (c.is(L"RowHeight")) {
      if (c.put()) {
        for (int r = area_.top; r <= area_.bottom; ++r) s.heights[r] = number_of(c.value);
        book_->saved = false;
        return S_OK;
      }
      auto it = s.heights.find(area_.top);
      return give(of_number(it == s.heights.end() ? 15 : it->second), result);
    }
    // The remaining members are cell properties, and a write stores the same value in every cell
    // of the area: writing 5 to A1:B2 fills four cells.
    if (c.put()) {
      for (int r = area_.top; r <= area_.bottom; ++r)
        for (int col = area_.left; col <= area_.right; ++col) set(s.cells[{r, col}], c);
      book_->saved = false;
      return S_OK;
    }
    // Reading Value from more than one cell returns an array. Every other read, including Value of
    // a single cell, uses the top-left cell.
    if (c.is(L"Value") && (area_.bottom > area_.top || area_.right > area_.left)) return values(s, result);
    auto it = s.cells.find({area_.top, area_.left});
    Cell blank;
    return get(it == s.cells.end() ? blank : it->second, c, result);
  }

 private:
  // Value replaces the value and drops any formula. Formula keeps the written text as the formula
  // and also stores it as the value; no formula is evaluated.
  void set(Cell& cell, const Call& c) {
    if (c.is(L"Value")) {
      cell.value = c.value;
      cell.formula.clear();
    } else if (c.is(L"Formula")) {
      cell.formula = c.value.text;
      cell.value = c.value;
    } else if (c.is(L"NumberFormat")) {
      cell.number_format = c.value.text;
    } else if (c.is(L"HorizontalAlignment")) {
      cell.horizontal = long(number_of(c.value));
    } else if (c.is(L"VerticalAlignment")) {
      cell.vertical = long(number_of(c.value));
    }
  }
  HRESULT get(const Cell& cell, const Call& c, VARIANT* result) {
    if (c.is(L"Value")) return give(cell.value, result);
    // Gives the formula text, or the plain value when the cell has no formula.
    if (c.is(L"Formula")) return give(cell.formula.empty() ? cell.value : of_text(cell.formula), result);
    if (c.is(L"NumberFormat")) return give(of_text(cell.number_format), result);
    if (c.is(L"HorizontalAlignment")) return give(of_integer(cell.horizontal), result);
    if (c.is(L"VerticalAlignment")) return give(of_integer(cell.vertical), result);
    // Reached only by members that are not cell properties.
    return DISP_E_MEMBERNOTFOUND;
  }
  // The values of several cells: an array of rows and columns, both counted from 1.
  HRESULT values(Sheet& s, VARIANT* result) {
    // For B2:C4 the array is 3 rows by 2 columns.
    SAFEARRAYBOUND bounds[2] = {{ULONG(area_.bottom - area_.top + 1), 1}, {ULONG(area_.right - area_.left + 1), 1}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    for (int r = area_.top; r <= area_.bottom; ++r)
      for (int col = area_.left; col <= area_.right; ++col) {
        // Cell C4 of B2:C4 lands at index (4-2+1, 3-2+1) = (3, 2).
        LONG index[2] = {r - area_.top + 1, col - area_.left + 1};
        VARIANT v;
        auto it = s.cells.find({r, col});
        // A missing cell is put as VT_EMPTY. SafeArrayPutElement copies v, so the local is cleared
        // after each put.
        to_variant(it == s.cells.end() ? Val() : it->second.value, &v);
        SafeArrayPutElement(array, index, &v);
        VariantClear(&v);
      }
    // The array is handed over inside the result variant, and its receiver then owns it.
    result->vt = VT_ARRAY | VT_VARIANT;
    result->parray = array;
    return S_OK;
  }

  std::shared_ptr<Book> book_;
  int sheet_;
  Area area_;
  Mode mode_;
};

// Created on first use. Every object reaches the shared application state through it.
App& app() {
  static App a;
  return a;
}

class Worksheet : public Object {
 public:
  Worksheet(std::shared_ptr<Book> book, int sheet) : book_(std::move(book)), sheet_(sheet) {}

 protected:
  const std::vector<const wchar_t*>& members() const override {
    static const std::vector<const wchar_t*> m = {L"Activate", L"Range", L"UsedRange", L"Paste", L"Name"};
    return m;
  }
  std::string label() const override { return "Sheet(" + narrow(book_->sheets[size_t(sheet_)].name) + ")"; }
  HRESULT handle(const Call& c, VARIANT* result, std::wstring* fault) override {
    if (!book_->open) return fail(fault, L"The workbook is closed");
    Sheet& s = book_->sheets[size_t(sheet_)];
    // Makes this sheet the book's active sheet and this book the application's active book, which
    // is what ActiveSheet then returns.
    if (c.is(L"Activate")) {
      book_->active = sheet_;
      app().active = book_;
      return S_OK;
    }
    if (c.is(L"Name")) return give(of_text(s.name), result);
    // Paste moves no data; it only marks the book as changed.
    if (c.is(L"Paste")) {
      book_->saved = false;
      return S_OK;
    }
    // The first argument must be a text reference. A number or an unreadable reference fails with
    // the same message.
    if (c.is(L"Range")) {
      Area a;
      if (c.args.empty() || c.args[0].type != VT_BSTR || !parse_area(c.args[0].text, &a))
        return fail(fault, L"Method 'Range' of object 'Worksheet' failed");
      return give(new Range(book_, sheet_, a), result);
    }
    // The smallest area holding every nonempty cell. With no such cell it stays the default Area,
    // A1.
    if (c.is(L"UsedRange")) {
      Area a;
      bool any = false;
      for (const auto& [at, cell] : s.cells) {
        if (cell.value.type == VT_EMPTY) continue;
        // The first nonempty cell seeds the bounds, so the min and max below start from a real
        // cell rather than from A1.
        if (!any) a = Area{at.first, at.second, at.first, at.second};
        any = true;
        a.top = std::min(a.top, at.first);
        a.bottom = std::max(a.bottom, at.first);
        a.left = std::min(a.left, at.second);
        a.right = std::max(a.right, at.second);
      }
      return give(new Range(book_, sheet_, a), result);
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  std::shared_ptr<Book> book_;
  int sheet_;
};

class Workbook : public Object {
 public:
  explicit Workbook(std::shared_ptr<Book> book) : book_(std::move(book)) {}

 protected:
  const std::vector<const wchar_t*>& members() const override {
    static const std::vector<const wchar_t*> m = {L"Activate", L"Worksheets", L"Save", L"SaveAs", L"Saved", L"Close", L"Name"};
    return m;
  }
  std::string label() const override { return "Workbook(" + narrow(book_->title) + ")"; }
  HRESULT handle(const Call& c, VARIANT* result, std::wstring* fault) override {
    if (!book_->open) return fail(fault, L"The workbook is closed");
    if (c.is(L"Name")) return give(of_text(book_->title), result);
    if (c.is(L"Activate")) {
      app().active = book_;
      return S_OK;
    }
    // A text argument picks the sheet by name, compared without case; any other argument picks it
    // by 1-based number, so 2 is Sheet2. No match fails with "Subscript out of range".
    if (c.is(L"Worksheets")) {
      if (c.args.empty()) return fail(fault, L"A sheet name or number is needed");
      const Val& which = c.args[0];
      for (size_t i = 0; i < book_->sheets.size(); ++i) {
        bool match = which.type == VT_BSTR ? _wcsicmp(which.text.c_str(), book_->sheets[i].name.c_str()) == 0
                                           : long(number_of(which)) == long(i + 1);
        if (match) return give(new Worksheet(book_, int(i)), result);
      }
      return fail(fault, L"Subscript out of range");
    }
    if (c.is(L"Save")) {
      // Needs a path from Open or SaveAs, so an added book that was never saved fails here.
      if (book_->path.empty()) return fail(fault, L"The workbook has no file name yet");
      if (!save_book(*book_, book_->path)) return fail(fault, L"Cannot write " + book_->path);
      book_->saved = true;
      return S_OK;
    }
    // Writes the file first. Only on success does the book take the new path, and its file-name
    // part as title: dir\a.sheet gives a.sheet.
    if (c.is(L"SaveAs")) {
      if (c.args.empty() || c.args[0].type != VT_BSTR) return fail(fault, L"A file name is needed");
      if (!save_book(*book_, c.args[0].text)) return fail(fault, L"Cannot write " + c.args[0].text);
      book_->path = c.args[0].text;
      size_t slash = book_->path.find_last_of(L"\\/");
      book_->title = slash == std::wstring::npos ? book_->path : book_->path.substr(slash + 1);
      book_->saved = true;
      return S_OK;
    }
    // Can be written, so a caller may mark a book as saved and close it without the
    // unsaved-changes line.
    if (c.is(L"Saved")) {
      if (c.put()) {
        book_->saved = number_of(c.value) != 0;
        return S_OK;
      }
      Val v;
      v.type = VT_BOOL;
      v.integer = book_->saved ? -1 : 0;
      return give(v, result);
    }
    // Never saves. It marks the book closed, removes it from the open list and makes the last
    // remaining book active, or none.
    if (c.is(L"Close")) {
      if (!book_->saved) record(label() + " closed with unsaved changes");
      book_->open = false;
      App& a = app();
      for (size_t i = 0; i < a.books.size(); ++i)
        if (a.books[i] == book_) a.books.erase(a.books.begin() + long(i));
      a.active = a.books.empty() ? nullptr : a.books.back();
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  std::shared_ptr<Book> book_;
};

// Every Open or Add returns a new Workbook object.
class Workbooks : public Object {
 protected:
  const std::vector<const wchar_t*>& members() const override {
    static const std::vector<const wchar_t*> m = {L"Open", L"Add", L"Count"};
    return m;
  }
  std::string label() const override { return "Workbooks"; }
  HRESULT handle(const Call& c, VARIANT* result, std::wstring* fault) override {
    App& a = app();
    if (c.is(L"Count")) return give(of_integer(long(a.books.size())), result);
    std::shared_ptr<Book> book;
    if (c.is(L"Open")) {
      if (c.args.empty() || c.args[0].type != VT_BSTR) return fail(fault, L"A file name is needed");
      const std::wstring& path = c.args[0].text;
      // A path that does not exist fails. An existing file in another format opens as an empty
      // book, because load_book stops without an error.
      if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return fail(fault, L"'" + path + L"' could not be found");
      size_t slash = path.find_last_of(L"\\/");
      book = new_book(slash == std::wstring::npos ? path : path.substr(slash + 1));
      book->path = path;
      load_book(book.get(), path);
    } else if (c.is(L"Add")) {
      // Titles come from the running counter: Book1, then Book2.
      book = new_book(L"Book" + std::to_wstring(++a.added));
    } else {
      return DISP_E_MEMBERNOTFOUND;
    }
    // Both branches make the new book open and active before the caller receives its object.
    a.books.push_back(book);
    a.active = book;
    return give(new Workbook(book), result);
  }
};

class Application : public Object {
 protected:
  const std::vector<const wchar_t*>& members() const override {
    static const std::vector<const wchar_t*> m = {L"Visible", L"Workbooks", L"ActiveSheet", L"Quit"};
    return m;
  }
  std::string label() const override { return "Application"; }
  HRESULT handle(const Call& c, VARIANT* result, std::wstring* fault) override {
    App& a = app();
    if (c.is(L"Visible")) {
      if (c.put()) {
        a.visible = number_of(c.value) != 0;
        return S_OK;
      }
      Val v;
      v.type = VT_BOOL;
      v.integer = a.visible ? -1 : 0;
      return give(v, result);
    }
    // Each read makes a new collection object; the state itself lives in app().
    if (c.is(L"Workbooks")) return give(new Workbooks(), result);
    // The active sheet of the active book, which Add, Open, Activate and Close change.
    if (c.is(L"ActiveSheet")) {
      if (!a.active) return fail(fault, L"No workbook is open");
      return give(new Worksheet(a.active, a.active->active), result);
    }
    // Does nothing itself. The server ends once the client has released all of its objects.
    if (c.is(L"Quit")) return S_OK;
    return DISP_E_MEMBERNOTFOUND;
  }
};

// ------------------------------------------------------------------ the server

void object_gone() {
  // Called from every Object destructor. When the last object goes and no lock is held, it posts
  // WM_QUIT to the thread running the loop in serve.
  if (InterlockedDecrement(&g_objects) == 0 && g_locks == 0) PostThreadMessageW(g_main_thread, WM_QUIT, 0, 0);
}

// A single static instance serves every activation.
class Factory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts, because the factory is a static object that is never deleted.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Each activation makes a new Application, and all of them share the one App state.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // Marks the server as used, so the start timer in serve does not end it.
    g_served = true;
    record("Application created");
    Application* a = new Application();
    // QueryInterface adds the caller's reference and Release drops the constructor's, leaving
    // exactly one. If the interface is refused, Release deletes the object.
    HRESULT hr = a->QueryInterface(riid, out);
    a->Release();
    return hr;
  }
  // Locks and unlocks pair up. The last unlock ends the loop if no objects are alive.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      InterlockedIncrement(&g_locks);
    } else if (InterlockedDecrement(&g_locks) == 0 && g_objects == 0) {
      PostThreadMessageW(g_main_thread, WM_QUIT, 0, 0);
    }
    return S_OK;
  }
};

// Writes one REG_SZ value under HKEY_CLASSES_ROOT and creates the key path as needed. A null name
// sets the key's default value. The size includes the terminating zero.
bool set_key(const std::string& key, const char* name, const std::string& value) {
  HKEY k;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
    return false;
  LONG r = RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
  RegCloseKey(k);
  return r == ERROR_SUCCESS;
}

// The command quotes both this executable and the record file, so COM starts the server with the
// record path as its argument, adding -Embedding, which main skips.
int register_server(const char* record_file) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string clsid = std::string("CLSID\\") + kClassText;
  std::string command = std::string("\"") + exe + "\" \"" + record_file + "\"";
  // The && chain stops at the first key that fails, and the result is then 1. Keys already written
  // stay.
  bool ok = set_key(kProgramName, nullptr, "Test spreadsheet application") &&
            set_key(std::string(kProgramName) + "\\CLSID", nullptr, kClassText) &&
            set_key(clsid, nullptr, "Test spreadsheet application") && set_key(clsid + "\\ProgID", nullptr, kProgramName) &&
            set_key(clsid + "\\LocalServer32", nullptr, command);
  return ok ? 0 : 1;
}

// Both trees are removed without checking the results, so unregistering twice still returns 0.
int unregister_server() {
  RegDeleteTreeA(HKEY_CLASSES_ROOT, kProgramName);
  RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + kClassText).c_str());
  return 0;
}

int serve() {
  g_main_thread = GetCurrentThreadId();
  MSG msg;
  // Gives the thread a message queue before anything can post WM_QUIT to it with
  // PostThreadMessageW.
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's message queue
  if (FAILED(CoInitialize(nullptr))) return 1;
  static Factory factory;
  DWORD cookie = 0;
  // REGCLS_MULTIPLEUSE lets this one registration serve the activations of every client.
  if (FAILED(CoRegisterClassObject(kClassId, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie))) {
    CoUninitialize();
    return 1;
  }
  record("server started");
  // A server that nobody asks for within a minute ends by itself.
  UINT_PTR timer = SetTimer(nullptr, 0, 60000, nullptr);
  // A thread timer has no window, so it arrives as WM_TIMER with a null hwnd and its id in wParam.
  // It is handled here rather than dispatched.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == timer) {
      KillTimer(nullptr, timer);
      // The timer fires only once. If nothing was created by then, the loop ends; otherwise the
      // server runs until object_gone or LockServer posts WM_QUIT.
      if (!g_served) break;
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  CoRevokeClassObject(cookie);
  record("server ended");
  CoUninitialize();
  return 0;
}

}  // namespace

// Options are read in order. /regserver or -regserver registers with the next argument as the
// record file, /unregserver removes the registration, and Embedding is skipped. Any other argument
// becomes the record path, the last one winning, and then the server runs.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (_stricmp(a.c_str(), "/regserver") == 0 || _stricmp(a.c_str(), "-regserver") == 0)
      return i + 1 < argc ? register_server(argv[i + 1]) : 2;
    if (_stricmp(a.c_str(), "/unregserver") == 0 || _stricmp(a.c_str(), "-unregserver") == 0) return unregister_server();
    if (_stricmp(a.c_str(), "-Embedding") == 0 || _stricmp(a.c_str(), "/Embedding") == 0) continue;
    g_record = a;
  }
  return serve();
}
