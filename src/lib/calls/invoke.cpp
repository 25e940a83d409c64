// The call itself: finding the function, preparing each argument's buffer, calling, turning
// filled structures into text and storing the arguments afterwards.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/str.h"
#include "lib/calls/calls.h"
#include "lib/calls/calltext.h"
#include "platform/module.h"

namespace calls {

namespace {

namespace mod = platform::module;

CallServices g_services;

// Searched in this order after a library the caller names, and alone when it names none.
// The empty name last is the running program with what it is linked with (the C library on
// systems without these libraries).
constexpr const char* kSystemLibraries[] = {
    "USER32.DLL", "GDI32.DLL", "KERNEL32.DLL", "SHELL32.DLL", "COMCTL32.DLL", "COMDLG32.DLL",
    "ADVAPI32.DLL", "WSOCK32.DLL", "WS2_32.DLL", "WININET.DLL", "ODBC32.DLL", "OLE32.DLL",
    "OLEAUT32.DLL", "MPR.DLL", "WINMM.DLL", "MFC40.DLL", ""};

// Functions whose arguments have fixed types. One letter per argument:
//   n  a number (a text argument gives its first number)
//   s  a text: its buffer's address, whatever the argument looks like
//   z  a text, or a null pointer when it is empty or "0"
//   g  as the argument reads: a number's value or a text's address
//   c  a count of bytes in a buffer, at most the buffer's size
//   i  the address of a 32-bit count in the buffer, set to the argument's number first (the
//      buffer's size for an output variable); stored back as its number
//   o  as s, a text buffer that the function only writes into
//   O  as i, a count that the function only writes
//   R  a rectangle, P  a point, W  a window placement, V  a version record: a structure in the
//      buffer, turned into text after the call
// A call gives each function at least as many arguments as its letters (missing ones empty).
struct KnownFunction {
  const char* name;
  const char* types;
};
constexpr KnownFunction kKnownFunctions[] = {
    {"MessageBoxA", "nssn"}, {"MessageBoxExA", "nssnn"}, {"SendMessageA", "nngg"},
    {"PostMessageA", "nngg"}, {"CreateWindowExA", "nggnnnnnnnng"}, {"ShowWindow", "nn"},
    {"UpdateWindow", "n"}, {"InvalidateRect", "ngn"}, {"Sleep", "n"}, {"GetDlgItem", "nn"},
    {"GetWindowTextA", "noc"}, {"SetWindowTextA", "ns"}, {"SetWindowPos", "nnnnnnn"},
    {"SetWindowLongA", "nnn"}, {"GetWindowLongA", "nn"}, {"GetWindow", "nn"},
    {"FindWindowA", "zz"}, {"IsWindow", "n"}, {"IsWindowVisible", "n"},
    {"MoveWindow", "nnnnnn"}, {"SetFocus", "n"}, {"GetForegroundWindow", ""},
    {"GetDesktopWindow", ""}, {"GetFocus", ""}, {"DestroyWindow", "n"},
    {"GetWindowPlacement", "nW"}, {"GetWindowRect", "nR"}, {"GetClientRect", "nR"},
    {"GetCursorPos", "P"}, {"GetDC", "n"}, {"ReleaseDC", "nn"}, {"TextOutA", "nnnsn"},
    {"DrawTextA", "nsngn"}, {"SetCursorPos", "nn"}, {"GetTickCount", ""},
    {"CreateFileA", "snngnnn"}, {"WriteFile", "nscOg"}, {"WriteFileEx", "nscgg"},
    {"ReadFile", "nocOg"}, {"ReadFileEx", "nocgg"}, {"SetFilePointer", "nngn"},
    {"GetFileSize", "ng"}, {"CloseHandle", "n"}, {"DeleteFileA", "s"}, {"MoveFileA", "ss"},
    {"CopyFileA", "ssn"}, {"GetModuleFileNameA", "noc"}, {"ShellExecuteA", "nzzzzn"},
    {"GetVolumeInformationA", "zocOOOoc"}, {"GetComputerNameA", "oi"}, {"GetVersionExA", "V"},
    {"StrStrA", "ss"}, {"lstrcpy", "os"}, {"lstrcpyA", "os"}, {"lstrcpyn", "osc"},
    {"lstrcpynA", "osc"}, {"lstrcat", "ss"}, {"lstrcatA", "ss"}, {"lstrcmp", "ss"},
    {"lstrcmpA", "ss"}, {"lstrlen", "s"}, {"lstrlenA", "s"}, {"wsprintfA", "os"},
};

constexpr size_t kPlacementSize = 44;
constexpr size_t kVersionSize = 148;
constexpr size_t kVersionText = 128;

const char* known_types(std::string_view name) {
  for (const KnownFunction& f : kKnownFunctions)
    if (name == f.name) return f.types;
  return "";  // every argument reads as written
}

// The letters of parameters that a function only writes into.
bool only_written(char type) { return type && std::strchr("oORPWV", type); }

// ---------------------------------------------------------------- finding the function

struct Found {
  mod::Library library = 0;
  uintptr_t address = 0;
  std::string name;  // the name found, or the last one tried
  bool through_ex = false;
};

std::string_view file_name_of(std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> search_list(std::string_view library) {
  std::vector<std::string> list;
  if (!library.empty()) {
    list.emplace_back(library);
    for (std::string& path : mod::system_library_paths(file_name_of(library))) list.push_back(std::move(path));
  }
  for (const char* name : kSystemLibraries) list.emplace_back(name);
  return list;
}

bool find_function(std::string_view library, const std::string& name, Found* found) {
  found->name = name;
  if (name.empty()) return false;
  const std::string variants[] = {name, name + "A", name + "ExA"};
  found->name = variants[2];
  for (const std::string& candidate : search_list(library)) {
    const mod::Library lib = mod::load_library(candidate);
    if (!lib) continue;
    for (int v = 0; v < 3; ++v) {
      const uintptr_t address = mod::find_function(lib, variants[v]);
      if (!address) continue;
      *found = Found{lib, address, variants[v], v == 2};
      return true;
    }
    mod::free_library(lib);
  }
  return false;
}

// ---------------------------------------------------------------- arguments

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<char, FreeDeleter>;

// How a slot's value is stored after the call.
enum class Render { kNone, kValue, kText, kCount };

struct Slot {
  Argument arg;
  Buffer buffer;
  uintptr_t value = 0;
  Render render = Render::kNone;
  char structure = 0;
};

int32_t read32(const char* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void write32(char* p, int32_t v) { std::memcpy(p, &v, sizeof v); }

int32_t number_of(const Argument& a) {
  return a.kind == Argument::Kind::kNumber ? a.number : str::leading_number(a.text);
}

// The buffer gets one byte more than its text may hold, so it always ends with a NUL.
bool give_buffer(Slot* s) {
  s->buffer.reset(static_cast<char*>(std::calloc(kArgumentBuffer + 1, 1)));
  if (!s->buffer) return false;
  std::memcpy(s->buffer.get(), s->arg.text.data(), s->arg.text.size());
  s->value = reinterpret_cast<uintptr_t>(s->buffer.get());
  return true;
}

uintptr_t as_value(int32_t n) { return uintptr_t(intptr_t(n)); }

bool prepare(Slot* s, char type) {
  const Argument& a = s->arg;
  const bool output = !a.output.empty();
  if (type == 'o') type = 's';
  if (type == 'O') type = 'i';
  if (type == 'g') type = (a.kind == Argument::Kind::kNumber && !output) ? 'n' : 's';
  switch (type) {
    case 'n':
      s->value = as_value(number_of(a));
      s->render = Render::kValue;
      return true;
    case 'c': {
      const int32_t n = number_of(a);
      s->value = as_value(uint32_t(n) > kArgumentBuffer - 1 ? int32_t(kArgumentBuffer - 1) : n);
      s->render = Render::kValue;
      return true;
    }
    case 'z':
      s->render = Render::kText;
      if (!output && (a.text.empty() || a.text == "0")) return true;  // a null pointer
      return give_buffer(s);
    case 'i':
      if (!give_buffer(s)) return false;
      write32(s->buffer.get(), output || a.text.empty() ? int32_t(kArgumentBuffer - 1) : number_of(a));
      s->render = Render::kCount;
      return true;
    case 'R': case 'P': case 'W': case 'V':
      s->arg.text.clear();
      if (!give_buffer(s)) return false;
      if (type == 'W') write32(s->buffer.get(), int32_t(kPlacementSize));
      if (type == 'V') write32(s->buffer.get(), int32_t(kVersionSize));
      s->structure = type;
      s->render = Render::kText;
      return true;
    default:  // 's'
      s->render = Render::kText;
      return give_buffer(s);
  }
}

// ---------------------------------------------------------------- results

void put_text(char* buffer, const std::string& text) {
  const size_t n = std::min(text.size(), kArgumentBuffer - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

std::string numbers(const char* p, std::initializer_list<size_t> offsets) {
  std::string out;
  for (size_t at : offsets) str::append_word(out, str::num(read32(p + at)));
  return out;
}

void structure_to_text(Slot* s) {
  char* p = s->buffer.get();
  std::string text;
  switch (s->structure) {
    case 'R': text = numbers(p, {0, 4, 8, 12}); break;
    case 'P': text = numbers(p, {0, 4}); break;
    case 'W': text = numbers(p, {4, 8, 28, 32, 36, 40}); break;  // flags, show command, normal rectangle
    case 'V': {
      std::string out;
      for (size_t at : {0, 4, 8, 12, 16}) str::append_word(out, str::unum(uint32_t(read32(p + at))));
      const char* service_pack = p + 20;
      text = out + "," + std::string(service_pack, strnlen(service_pack, kVersionText));
      break;
    }
    default: return;
  }
  put_text(p, text);
}

bool is_control(char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }

std::string stored_text(const Slot& s) {
  switch (s.render) {
    case Render::kValue: return str::num(int32_t(uint32_t(s.value)));
    case Render::kCount: return str::num(read32(s.buffer.get()));
    case Render::kText: {
      if (!s.buffer) return s.arg.text;
      const char* p = s.buffer.get();
      // A buffer that does not begin with a printable character holds binary data: its
      // first four bytes are taken as a number.
      if (is_control(p[0])) return str::num(read32(p));
      return std::string(p, strnlen(p, kArgumentBuffer));
    }
    case Render::kNone: break;
  }
  return {};
}

void store_arguments(const std::vector<Slot>& slots) {
  if (!g_services.store_variable) return;
  for (int i = 0; i < kMaxArguments; ++i) {
    const std::string value = i < int(slots.size()) ? stored_text(slots[i]) : std::string();
    if (i < int(slots.size()) && !slots[i].arg.output.empty())
      g_services.store_variable(slots[i].arg.output, value);
    g_services.store_variable("parameter" + str::num(i + 1), value);
  }
}

void log_line(std::string_view line) {
  if (g_services.log) g_services.log(line);
}

std::string parameter_count_message(int count) {
  return "Parameter count incorrect (" + str::num(count) + ")";
}

}  // namespace

void set_call_services(const CallServices& services) { g_services = services; }

std::vector<size_t> output_only_variables(std::string_view text) {
  std::vector<size_t> marks;
  CallText call;
  if (parse_call_text(text, &call) != ParseStatus::kOk || call.function.empty()) return marks;
  // The function as it will be found: the name, then with "A", then with "ExA" appended.
  const char* types = "";
  for (const char* suffix : {"", "A", "ExA"}) {
    types = known_types(call.function + suffix);
    if (*types) {
      if (std::string_view(suffix) == "ExA") return marks;  // the arguments move by one there
      break;
    }
  }
  const int known = int(std::strlen(types));
  for (int i = 0; i < call.count && i < known; ++i) {
    const std::string_view arg = call.arguments[i];
    if (!only_written(types[i]) || !is_output_variable(arg)) continue;
    marks.push_back(size_t(arg.data() - text.data()));
  }
  return marks;
}

int32_t invoke_library_function(std::string_view library, std::string_view text,
                                 bool caller_cleans, bool from_action, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  error->clear();
  CallText call;
  const ParseStatus status = parse_call_text(text, &call);
  if (status == ParseStatus::kEmpty) return kCallFailed;

  Found found;
  if (!find_function(library, call.function, &found)) {
    *error = "The function call \"" + found.name + "\" could not be located";
    return kCallFailed;
  }
  struct Release {
    mod::Library library;
    ~Release() { mod::free_library(library); }
  } release{found.library};

  // "CreateWindow" exists only as its extended form, which takes the extended style first.
  const bool extended_style = found.through_ex && found.name == "CreateWindowExA";
  const int given = call.count + (extended_style ? 1 : 0);
  if (status == ParseStatus::kTooManyArguments || given > kMaxArguments) {
    *error = parameter_count_message(given);
    return kCallFailed;
  }

  const char* types = known_types(found.name);
  const int arity = std::max(given, int(std::strlen(types)));
  std::vector<Slot> slots(arity);
  uintptr_t values[kMaxArguments] = {};
  for (int i = 0; i < arity; ++i) {
    const int from = i - (extended_style ? 1 : 0);
    const std::string_view raw = (from >= 0 && from < call.count) ? call.arguments[from] : "";
    slots[i].arg = classify_argument(raw, g_services.evaluate);
    const char type = i < int(std::strlen(types)) ? types[i] : 'g';
    if (!prepare(&slots[i], type)) return kCallFailed;  // out of memory
    values[i] = slots[i].value;
  }

  uint32_t last_error = 0;
  const int32_t result = int32_t(uint32_t(
      mod::call_function(found.address, values, arity, caller_cleans, &last_error)));
  if (found.name == "CreateFileA" && result == -1)
    log_line("Function Error: " + mod::error_text(last_error));
  for (Slot& s : slots)
    if (s.structure) structure_to_text(&s);
  if (from_action) store_arguments(slots);
  return result;
}

}  // namespace calls
