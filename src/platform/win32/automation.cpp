// OLE automation: application objects made by their registered name in their own process,
// and members reached through IDispatch by name.
#include "platform/automation_system.h"

#include <cstdio>
#include <vector>

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include "base/str.h"
#include "platform/win32/system_message.h"

namespace platform::automation {

namespace {

// Whether this thread's initialise() set OLE up and finish() must end it.
thread_local int t_initialised = 0;

// Converts through the ANSI code page: the first call measures the wide length, the second fills
// it. An empty text returns before any call, and a failed measure (n of 0) also yields an empty
// string.
std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

// The length is passed explicitly, so a BSTR with embedded nulls converts in full. A null pointer
// or zero length gives an empty string.
std::string narrow(const wchar_t* text, size_t length) {
  if (!text || length == 0) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, text, int(length), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, text, int(length), out.data(), n, nullptr, nullptr);
  return out;
}

// A null BSTR counts as an empty text; SysStringLen supplies the length the BSTR carries.
std::string bstr_text(BSTR text) { return text ? narrow(text, SysStringLen(text)) : std::string(); }

// The system's text for a result code; the code itself when the system has none.
std::string result_text(HRESULT hr) {
  std::string text = platform::win32::system_message(static_cast<unsigned long>(hr));
  // A text beginning "Error " is treated as the system having no wording for the code. It is
  // replaced by the code in eight hexadecimal digits, so a negative HRESULT prints in its unsigned
  // form.
  if (text.rfind("Error ", 0) == 0) {
    char code[32];
    std::snprintf(code, sizeof code, "Error 0x%08lX", static_cast<unsigned long>(hr));
    text = code;
  }
  return text;
}

// An Object's handle is the IDispatch pointer itself.
IDispatch* dispatch_of(uintptr_t raw) { return reinterpret_cast<IDispatch*>(raw); }

// Declared ahead because array_value and to_value call each other for arrays of variants.
void to_value(const VARIANT& in, Value* out);

// A safe array of one or two dimensions, the first dimension the rows.
void array_value(SAFEARRAY* array, VARTYPE type, Value* out) {
  const UINT dims = SafeArrayGetDim(array);
  // Arrays of three or more dimensions leave *out as the empty value that to_value set.
  if (dims < 1 || dims > 2) return;
  // high[0] starts at -1, so a bound that cannot be read yields zero rows rather than one.
  LONG low[2] = {0, 0}, high[2] = {-1, 0};
  for (UINT d = 0; d < dims; ++d) {
    SafeArrayGetLBound(array, d + 1, &low[d]);
    SafeArrayGetUBound(array, d + 1, &high[d]);
  }
  out->kind = Value::Kind::kArray;
  // Example: a 1-D array with bounds 0..4 gives rows 5 and columns 1, which the swap turns into 1
  // row of 5 columns. A 2-D array with bounds 1..3 and 1..2 gives 3 rows, 2 columns and 6 cells.
  out->rows = high[0] >= low[0] ? int(high[0] - low[0] + 1) : 0;
  out->columns = dims == 2 ? (high[1] >= low[1] ? int(high[1] - low[1] + 1) : 0) : 1;
  if (dims == 1) std::swap(out->rows, out->columns);  // a list of values is one row
  out->cells.resize(size_t(out->rows) * size_t(out->columns));
  for (int r = 0; r < out->rows; ++r) {
    for (int c = 0; c < out->columns; ++c) {
      // With one dimension the column picks the element and index[1] is not read; with two, the
      // row and column are offset by their own lower bounds.
      LONG index[2] = {dims == 2 ? low[0] + r : low[0] + c, low[1] + c};
      VARIANT cell;
      VariantInit(&cell);
      HRESULT hr;
      // VARIANT elements are copied whole. Other element types are written into the union's
      // storage starting at llVal and then tagged with the array's type, so to_value reads them
      // like a scalar. VariantClear then frees any copied string or interface.
      if (type == VT_VARIANT) {
        hr = SafeArrayGetElement(array, index, &cell);
      } else {
        hr = SafeArrayGetElement(array, index, &cell.llVal);
        if (SUCCEEDED(hr)) cell.vt = type;
      }
      // A cell whose element cannot be read stays empty.
      if (SUCCEEDED(hr)) to_value(cell, &out->cells[size_t(r) * size_t(out->columns) + size_t(c)]);
      VariantClear(&cell);
    }
  }
}

void to_value(const VARIANT& in, Value* out) {
  *out = Value();
  VARIANT direct;
  VariantInit(&direct);
  const VARIANT* v = &in;
  // A by-reference variant is dereferenced into a copy; if the copy fails the result stays empty.
  if (in.vt & VT_BYREF) {
    if (FAILED(VariantCopyInd(&direct, const_cast<VARIANT*>(&in)))) return;
    v = &direct;
  }
  using K = Value::Kind;
  if (v->vt & VT_ARRAY) {
    if (v->parray) array_value(v->parray, VARTYPE(v->vt & VT_TYPEMASK), out);
    VariantClear(&direct);
    return;
  }
  auto integer = [&](int64_t n) {
    out->kind = K::kInteger;
    out->integer = n;
  };
  switch (v->vt) {
    case VT_I1: integer(v->cVal); break;
    case VT_UI1: integer(v->bVal); break;
    case VT_I2: integer(v->iVal); break;
    case VT_UI2: integer(v->uiVal); break;
    case VT_I4: integer(v->lVal); break;
    case VT_UI4: integer(v->ulVal); break;
    case VT_INT: integer(v->intVal); break;
    case VT_UINT: integer(v->uintVal); break;
    case VT_I8: integer(v->llVal); break;
    // Values above the largest int64_t wrap to negative.
    case VT_UI8: integer(int64_t(v->ullVal)); break;
    case VT_BOOL:
      out->kind = K::kBoolean;
      // Any nonzero boolVal counts as true and is stored as -1.
      out->integer = v->boolVal ? -1 : 0;
      break;
    case VT_R4:
      out->kind = K::kNumber;
      out->number = v->fltVal;
      break;
    case VT_R8:
      out->kind = K::kNumber;
      out->number = v->dblVal;
      break;
    case VT_CY:
      out->kind = K::kCurrency;
      // The currency is kept as its raw scaled 64-bit integer.
      out->integer = v->cyVal.int64;
      break;
    case VT_DATE:
      out->kind = K::kDate;
      out->number = v->date;
      break;
    case VT_BSTR:
      out->kind = K::kText;
      out->text = bstr_text(v->bstrVal);
      break;
    case VT_DISPATCH:
      if (v->pdispVal) {
        // AddRef gives the Object its own reference. The caller's VariantClear of the source
        // releases only the variant's reference. For VT_UNKNOWN, QueryInterface has already added
        // one.
        v->pdispVal->AddRef();
        out->kind = K::kObject;
        out->object = Object(reinterpret_cast<uintptr_t>(v->pdispVal));
      }
      break;
    case VT_UNKNOWN:
      if (v->punkVal) {
        IDispatch* d = nullptr;
        if (SUCCEEDED(v->punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d))) && d) {
          out->kind = K::kObject;
          out->object = Object(reinterpret_cast<uintptr_t>(d));
        }
      }
      break;
    case VT_ERROR:
      out->kind = K::kError;
      out->integer = v->scode;
      break;
    case VT_DECIMAL: {
      VARIANT d;
      VariantInit(&d);
      // A decimal is converted to a double; if the conversion fails the result stays empty.
      if (SUCCEEDED(VariantChangeType(&d, const_cast<VARIANT*>(v), 0, VT_R8))) {
        out->kind = K::kNumber;
        out->number = d.dblVal;
      }
      VariantClear(&d);
      break;
    }
    default: break;
  }
  VariantClear(&direct);
}

void to_variant(const Argument& a, VARIANT* v) {
  VariantInit(v);
  switch (a.kind) {
    case Argument::Kind::kInteger:
      v->vt = VT_I4;
      v->lVal = a.integer;
      break;
    case Argument::Kind::kNumber:
      v->vt = VT_R8;
      v->dblVal = a.number;
      break;
    case Argument::Kind::kDate:
      v->vt = VT_DATE;
      v->date = a.number;
      break;
    case Argument::Kind::kText: {
      std::wstring w = wide(a.text);
      v->vt = VT_BSTR;
      // The BSTR allocated here belongs to the variant and is freed by the caller's VariantClear.
      v->bstrVal = SysAllocStringLen(w.data(), UINT(w.size()));
      break;
    }
  }
}

// The fault of a failed call: the program's own description when it gave one.
std::string fault_text(HRESULT hr, EXCEPINFO* info) {
  std::string text;
  // For DISP_E_EXCEPTION the server may fill EXCEPINFO lazily, so the deferred fill runs first.
  // The text then falls back from the description, to the scode's text, to the text of hr.
  if (hr == DISP_E_EXCEPTION) {
    if (info->pfnDeferredFillIn) info->pfnDeferredFillIn(info);
    text = bstr_text(info->bstrDescription);
    if (text.empty() && info->scode) text = result_text(info->scode);
  }
  if (text.empty()) text = result_text(hr);
  return text;
}

void clear_fault(EXCEPINFO* info) {
  SysFreeString(info->bstrSource);
  SysFreeString(info->bstrDescription);
  SysFreeString(info->bstrHelpFile);
  *info = EXCEPINFO{};
}

}  // namespace

bool system_initialise(std::string* error) {
  HRESULT hr = OleInitialize(nullptr);
  if (SUCCEEDED(hr)) {
    // Each success, S_FALSE included, is counted so that system_finish pairs it with one
    // OleUninitialize.
    ++t_initialised;
    return true;
  }
  // RPC_E_CHANGED_MODE is not counted, so finish will not end a COM setup this thread did not
  // make.
  if (hr == RPC_E_CHANGED_MODE) return true;  // COM is already set up on this thread, otherwise
  if (error) *error = result_text(hr);
  return false;
}

void system_finish() {
  if (t_initialised <= 0) return;
  --t_initialised;
  OleUninitialize();
}

Created system_create(std::string_view program, Object* out, std::string* error) {
  std::wstring name = wide(program);
  CLSID id;
  HRESULT hr = CLSIDFromProgID(name.c_str(), &id);
  if (FAILED(hr)) {
    if (error) *error = result_text(hr);
    return Created::kUnknownName;
  }
  IDispatch* d = nullptr;
  // Only out-of-process servers are asked for. The reference obtained passes to the Object and is
  // given back by system_release.
  hr = CoCreateInstance(id, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&d));
  if (FAILED(hr) || !d) {
    if (error) *error = result_text(FAILED(hr) ? hr : E_NOINTERFACE);
    return Created::kNoServer;
  }
  *out = Object(reinterpret_cast<uintptr_t>(d));
  return Created::kDone;
}

bool system_invoke(uintptr_t object, std::string_view member, Call call, std::span<const Argument> arguments,
                   Value* result, std::string* error) {
  IDispatch* d = dispatch_of(object);
  std::wstring name = wide(member);
  LPOLESTR names[1] = {name.data()};
  DISPID id = 0;
  HRESULT hr = d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) {
    // Errors are prefixed with the member's name in quotes, as in "Visible": followed by the
    // reason.
    if (error) *error = str::cat({"\"", member, "\": ", result_text(hr)});
    return false;
  }
  // The arguments go in last first.
  std::vector<VARIANT> args(arguments.size());
  // IDispatch takes arguments right to left, so arguments a, b, c are stored as c, b, a.
  for (size_t i = 0; i < arguments.size(); ++i) to_variant(arguments[i], &args[arguments.size() - 1 - i]);
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, UINT(args.size()), 0};
  // A property put marks its value argument with the named DISPID_PROPERTYPUT.
  if (call == Call::kPut) {
    params.rgdispidNamedArgs = &put;
    params.cNamedArgs = 1;
  }
  VARIANT answer;
  VariantInit(&answer);
  EXCEPINFO fault{};
  UINT bad_argument = 0;
  const WORD first = call == Call::kGet ? DISPATCH_PROPERTYGET : call == Call::kPut ? DISPATCH_PROPERTYPUT : DISPATCH_METHOD;
  VARIANT* out = call == Call::kPut ? nullptr : &answer;
  hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, first, &params, out, &fault, &bad_argument);
  // A failed get is retried as method-or-get, and a failed method call as a get; a put is never
  // retried. The first attempt's fault and answer are cleared beforehand so nothing from it leaks.
  if (FAILED(hr) && call != Call::kPut) {
    clear_fault(&fault);
    VariantClear(&answer);
    const WORD again = call == Call::kGet ? WORD(DISPATCH_METHOD | DISPATCH_PROPERTYGET) : WORD(DISPATCH_PROPERTYGET);
    hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, again, &params, out, &fault, &bad_argument);
  }
  // Arguments are freed only after both attempts, since the retry reuses params.
  for (VARIANT& v : args) VariantClear(&v);
  if (FAILED(hr)) {
    if (error) *error = str::cat({"\"", member, "\": ", fault_text(hr, &fault)});
    clear_fault(&fault);
    VariantClear(&answer);
    return false;
  }
  clear_fault(&fault);
  // The answer is cleared after conversion, which is why to_value took its own object references.
  if (result) to_value(answer, result);
  VariantClear(&answer);
  return true;
}

void system_release(uintptr_t object) {
  // Gives back the reference held by an Object made by system_create or to_value; a handle of 0 is
  // ignored.
  if (object) dispatch_of(object)->Release();
}

}  // namespace platform::automation
