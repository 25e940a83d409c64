// Registry values and keys (Read, Write, Copy and Delete Registry) and INI file data (Write,
// Delete and Read INI Data). Registry paths and the four registry operations are those of
// store/registry.h, which the "IF Registry Key Exists" condition and the registry loop use too.
#include "actions/registry/registry.h"

#include <algorithm>
#include <vector>

#include "base/str.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "run/run.h"
#include "store/registry.h"

namespace actions::registry {

namespace {

using engine::StepCall;
namespace preg = platform::registry;

int read_registry(const StepCall& call);
int write_registry(const StepCall& call);
int copy_registry(const StepCall& call);
int delete_registry(const StepCall& call);
int write_ini(const StepCall& call);
int delete_ini(const StepCall& call);
int read_ini(const StepCall& call);

// The action name contains both words; tested in this order.
struct Row {
  std::string_view first, second;
  engine::Handler handler;
};
constexpr Row kActions[] = {
    {"Registry", "Read", read_registry},  {"Registry", "Write", write_registry},
    {"Registry", "Copy", copy_registry},  {"Registry", "Delete", delete_registry},
    {" INI", "Write", write_ini},         {" INI", "Delete", delete_ini},
    {" INI", "Read", read_ini},
};

constexpr size_t kIniField = 259;
constexpr size_t kIniValue = 1048575;

// ---------------------------------------------------------------- registry

std::string without_line_ends(std::string text) {
  while (!text.empty() && (str::is_space(text.back()))) text.pop_back();
  return text;
}

int read_registry(const StepCall& call) {
  const std::string path = call.value(1);
  if (::registry::test(path) == 0) {
    std::string reason = "Registry Key does not exist, or is inaccessible";
    const std::string system = ::registry::last_error_text();
    if (!str::icontains(system, "success")) reason += "\n\nError Message:  \"" + without_line_ends(system) + "\"";
    return call.fail(reason);
  }
  std::string data;
  ::registry::read(path, &data);
  if (::registry::last_type() == ::registry::kDword && data.size() == 4) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[size_t(i)]);
    return call.save(str::num(int32_t(v)));
  }
  return call.save(data);
}

// Data made only of digits and "-" (or nothing) is a number.
bool looks_numeric(std::string_view data) { return data.find_first_not_of("0123456789-") == std::string_view::npos; }

std::string dword_bytes(int32_t value) {
  uint32_t v = uint32_t(value);
  return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

int write_registry(const StepCall& call) {
  const std::string path = call.value(1);
  const std::string data = call.text();
  const std::string_view options = call.step.options;
  ::registry::ValueType type = ::registry::kSz;
  std::string bytes = data;
  if (str::trim(options).empty() || call.has("Task")) {
    if (looks_numeric(data)) type = ::registry::kDword, bytes = dword_bytes(str::leading_number(data));
  } else if (call.has("DWORD")) {
    type = ::registry::kDword, bytes = dword_bytes(str::leading_number(data));
  } else if (call.has("EXPAND")) {
    type = ::registry::kExpandSz;
  } else if (call.has("BINARY")) {
    type = ::registry::kBinary;
  } else if (call.has("MULTI_SZ")) {
    type = ::registry::kMultiSz;
  }
  if (::registry::write(path, type, bytes) != 0) return run::kSuccess;
  return call.fail(str::cat({"Unable to write the registry value '", path, "': ", ::registry::last_error_text()}));
}

// ---------------------------------------------------------------- Copy Registry

class OpenKey {
 public:
  explicit OpenKey(preg::Key key) : key_(key) {}
  ~OpenKey() {
    if (key_) preg::close_key(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  preg::Key get() const { return key_; }
  explicit operator bool() const { return key_ != 0; }

 private:
  preg::Key key_;
};

// A key named by a registry path as a whole.
struct KeyName {
  preg::Root root;
  std::string key;   // below the root
  std::string text;  // as the store reads it (shorthand and user key applied)
};

bool key_name(std::string_view path, KeyName* out) {
  ::registry::Path p;
  if (!::registry::parse_path(path, &p)) return false;
  *out = {p.root, p.whole, p.text};
  while (!out->text.empty() && out->text.back() == '\\') out->text.pop_back();
  return true;
}

// A value that lives in a side file ("FILE::" and the side file of its own path) is copied
// by its content, so that the copy gets a side file of its own.
bool copy_value(preg::Key from, const std::string& from_path, preg::Key to, const std::string& to_path,
                const std::string& name) {
  uint32_t type = 0;
  std::string data;
  if (!preg::query_value(from, name, &type, &data)) return false;
  std::string escaped = name;
  str::replace_all(escaped, "\\", "\\\\");
  const std::string side = "FILE::" + ::registry::side_file_path(from_path + "\\" + escaped);
  std::string_view text(data);
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  if (str::iequals(text, side)) {
    std::string content;
    return ::registry::read(from_path + "\\" + escaped, &content) &&
           ::registry::write(to_path + "\\" + escaped, ::registry::ValueType(type), content) != 0;
  }
  return preg::set_value(to, name, type, data);
}

bool copy_key(preg::Key from, const std::string& from_path, preg::Key to, const std::string& to_path) {
  std::vector<std::string> names;
  if (!preg::value_names(from, &names)) return false;
  for (const std::string& name : names)
    if (!copy_value(from, from_path, to, to_path, name)) return false;
  std::string sub;
  for (uint32_t i = 0; preg::enum_subkey(from, i, &sub); ++i) {
    OpenKey source(preg::open_key(from, sub, preg::Access::kList));
    OpenKey target(preg::create_key(to, sub));
    if (!source || !target || !copy_key(source.get(), from_path + "\\" + sub, target.get(), to_path + "\\" + sub))
      return false;
  }
  return true;
}

bool same_or_below(const KeyName& inner, const KeyName& outer) {
  if (inner.root != outer.root) return false;
  return str::iequals(inner.key, outer.key) || outer.key.empty() || str::istarts_with(inner.key, outer.key + "\\");
}

int copy_registry(const StepCall& call) {
  const std::string source_text = call.value(1), target_text = call.text();
  if (!str::contains(source_text, "\\") || !str::contains(target_text, "\\"))
    return call.fail("Both the source and the destination must be registry keys (paths with a backslash)");
  KeyName source, target;
  if (!key_name(source_text, &source) || !key_name(target_text, &target))
    return call.fail("The registry path is too long");
  if (same_or_below(target, source))
    return call.fail(str::cat({"Unable to copy the registry key '", source_text, "' into itself"}));
  OpenKey from(preg::open_key(preg::root_key(source.root), source.key, preg::Access::kList));
  if (!from) return call.fail("Registry Key does not exist, or is inaccessible");
  const bool existed = OpenKey(preg::open_key(preg::root_key(target.root), target.key, preg::Access::kQuery)).get() != 0;
  bool ok = false;
  {
    OpenKey to(preg::create_key(preg::root_key(target.root), target.key));
    ok = to && copy_key(from.get(), source.text, to.get(), target.text);
  }
  if (ok) return run::kSuccess;
  const std::string why = ::registry::last_error_text();
  // A key this copy made is taken away again; a key that was there before keeps what it had
  // and what was copied into it.
  if (!existed) ::registry::remove_key(target.text);
  return call.fail(str::cat({"Unable to copy the registry key '", source_text, "' to '", target_text, "': ", why}));
}

// ---------------------------------------------------------------- Delete Registry

// The names of the root keys, long and short: a path that is nothing more names a whole root.
constexpr std::string_view kRootNames[] = {
    "HKEY_CLASSES_ROOT", "KEY_CLASSES_ROOT", "HKCR", "HKEY_LOCAL_MACHINE", "KEY_LOCAL_MACHINE", "HKLM",
    "HKEY_CURRENT_CONFIG", "KEY_CURRENT_CONFIG", "HKCC", "HKEY_USERS", "HKU", "HKEY_CURRENT_USER",
    "KEY_CURRENT_USER", "HKCU",
};

bool names_a_root_key(std::string_view path) {
  path = str::trim(path);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  if (path.empty()) return true;
  for (std::string_view root : kRootNames)
    if (str::iequals(path, root)) return true;
  return false;
}

int delete_registry(const StepCall& call) {
  const std::string path = call.value(1);
  if (path.empty() || path[0] == '\\' || names_a_root_key(path)) return call.fail("Unable to delete registry root key!");
  if (::registry::remove(path)) return run::kSuccess;
  return call.fail(str::cat({"Unable to delete the registry path '", path, "'"}));
}

// ---------------------------------------------------------------- INI data

struct IniPlace {
  std::string file, section, key;
};

// File, section and key of the step; false after failing the step when the file name is too
// long (a cut name would be another file).
bool ini_place(const StepCall& call, IniPlace* at) {
  at->file = call.value(1);
  if (at->file.size() > kIniField) {
    call.fail(str::cat({"The file name is too long (", str::unum(at->file.size()), " characters, at most 259)"}));
    return false;
  }
  std::string s = call.value(2);
  if (!s.empty() && s.front() == '[') s.erase(0, 1);
  if (!s.empty() && s.back() == ']') s.pop_back();
  at->section = std::string(str::cut(s, kIniField));
  at->key = std::string(str::cut(call.value(3), kIniField));
  return true;
}

std::string up_to_nul(std::string text) {
  text.resize(std::min(text.size(), text.find('\0')));
  return text;
}

int write_ini(const StepCall& call) {
  IniPlace at;
  if (!ini_place(call, &at)) return run::kFailure;
  if (platform::profile::write_string(at.file, at.section, at.key, up_to_nul(call.text()))) return run::kSuccess;
  return call.fail(str::cat({"Unable to write to '", at.file, "'"}));
}

int delete_ini(const StepCall& call) {
  IniPlace at;
  if (!ini_place(call, &at)) return run::kFailure;
  bool done = false;
  if (call.has("Section") && !at.section.empty())
    done = platform::profile::delete_section(at.file, at.section);
  else if (call.has("Key") && !at.section.empty() && !at.key.empty())
    done = platform::profile::delete_key(at.file, at.section, at.key);
  else
    return call.fail("Say what to delete: the option Section (with a section) or Key (with a section and a key)");
  return done ? run::kSuccess : call.fail(str::cat({"Unable to change '", at.file, "'"}));
}

int read_ini(const StepCall& call) {
  IniPlace at;
  if (!ini_place(call, &at)) return run::kFailure;
  const std::string value = platform::profile::read_string(at.file, at.section, at.key, "", kIniValue);
  int saved = call.save(value);
  if (saved == run::kStop || !value.empty()) return saved;
  return call.fail(str::cat({"No value for '", at.key, "' in section [", at.section, "] of '", at.file, "'"}));
}

}  // namespace

int handle(const StepCall& call) {
  for (const Row& row : kActions)
    if (call.named(row.first) && call.named(row.second)) return row.handler(call);
  return engine::not_available_yet(call);
}

}  // namespace actions::registry
