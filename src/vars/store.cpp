// The user-variable store over the registry primitive, and the text registers.
// OS-independent: the registry layer (app/registry.h) provides the store, its case rule and
// the side files of large values.
#include "vars/store.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "store/registry.h"
#include "base/str.h"
#include "platform/registry.h"

namespace vars {

namespace {

// A name as the store uses it: without its leading "%". Empty when it cannot name a value of
// the variables key (a backslash would lead into another key).
std::string_view store_name(std::string_view name) {
  if (!name.empty() && name.front() == '%') name.remove_prefix(1);
  if (name.find('\\') != std::string_view::npos) return {};
  return name;
}

uint32_t read_le32(std::string_view bytes) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes[size_t(i)]);
  return v;
}

// The registers keep their string objects for the life of the process, so a pointer handed
// out never dangles; `held` says whether a register has a value.
struct Registers {
  std::mutex lock;
  std::string text[9];
  bool held[9] = {};
};
Registers& registers() {
  static Registers r;
  return r;
}

}  // namespace

std::string variable_path(std::string_view name) {
  std::string path(kVariablesKey);
  path.push_back('\\');
  path.append(name);
  return path;
}

uint32_t variable_size(std::string_view name) {
  name = store_name(name);
  if (name.empty()) return 0;
  return registry::test(variable_path(name));
}

namespace {

// A value as read from the store, as a variable's text.
void take_value(std::string data, std::string* value) {
  // A number stored by other means reads as its decimal text.
  if (registry::last_type() == registry::kDword && data.size() == 4) {
    *value = std::to_string(int32_t(read_le32(data)));
    return;
  }
  if (size_t nul = data.find('\0'); nul != std::string::npos) data.resize(nul);
  *value = std::move(data);
}

}  // namespace

bool read_variable(std::string_view name, std::string* value, size_t capacity) {
  value->clear();
  name = store_name(name);
  if (name.empty()) return false;
  std::string data;
  if (!registry::read(variable_path(name), &data, capacity)) return false;
  take_value(std::move(data), value);
  return true;
}

VariableReader::VariableReader() : key_(kVariablesKey) {}

bool VariableReader::read(std::string_view name, std::string* value, size_t capacity) {
  value->clear();
  name = store_name(name);
  if (name.empty()) return false;
  std::string data;
  if (!key_.read(name, &data, capacity)) return false;
  take_value(std::move(data), value);
  return true;
}

uint32_t write_variable(std::string_view name, std::string_view value) {
  name = store_name(name);
  if (name.empty()) return 0;
  return registry::write(variable_path(name), registry::kSz, value);
}

bool delete_variable(std::string_view name) {
  name = store_name(name);
  if (name.empty()) return false;
  return registry::remove(variable_path(name));
}

void delete_all_variables() {
  // One by one first, so that the side files of large values go too.
  std::vector<std::string> names;
  std::string name;
  for (int n = 0; registry::enumerate(kVariablesKey, 2, n, &name); ++n) names.push_back(name);
  for (const std::string& each : names)
    if (!store_name(each).empty()) delete_variable(each);
  registry::remove_key(kVariablesKey);
}

int variable_count() { return registry::count(kVariablesKey, 2); }

// ---------------------------------------------------------------------------------------------
// Stored names

struct StoredNames::List {
  std::vector<std::string> names;  // lower-cased, sorted
  uint64_t lengths = 0;            // bit n: some name has n characters (n < 64)
};

namespace {

// The listing of the names, with the watch that says when it may be out of date.
struct NameCache {
  std::mutex lock;
  std::string key;  // the variables key the listing belongs to (user registry key applied)
  platform::registry::Watch watch = 0;
  std::shared_ptr<const StoredNames::List> list;  // null when the names cannot be compared
  int count = 0;
};
NameCache& name_cache() {
  static NameCache* c = new NameCache;  // lives to the end of the process
  return *c;
}

// Names compare as the store compares them: ASCII letters without regard to case, other
// bytes as they are. A name with other bytes (or one the system could not give in this
// code page, shown with "?") may compare under a wider rule, so such a listing is not used
// to rule names out.
bool plain_ascii(std::string_view name) {
  for (char c : name)
    if (uint8_t(c) >= 0x80 || c == '?') return false;
  return true;
}

// Orders a lower-cased stored name against a name as written.
int compare_lowered(std::string_view stored, std::string_view name) {
  for (size_t i = 0; i < stored.size() && i < name.size(); ++i) {
    const uint8_t a = uint8_t(stored[i]), b = uint8_t(str::lower(name[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  return stored.size() < name.size() ? -1 : stored.size() > name.size() ? 1 : 0;
}

std::shared_ptr<const StoredNames::List> make_list(std::vector<std::string> names) {
  auto list = std::make_shared<StoredNames::List>();
  for (std::string& name : names) {
    if (!plain_ascii(name)) return nullptr;
    for (char& c : name) c = str::lower(c);
    if (name.size() < 64) list->lengths |= uint64_t(1) << name.size();
  }
  std::sort(names.begin(), names.end());
  list->names = std::move(names);
  return list;
}

// Lists the names again and sets a new watch first, so that a change made while listing
// shows at the next look.
void relist(NameCache& c, std::string key) {
  platform::registry::end_watch(c.watch);
  c.watch = registry::watch_key(kVariablesKey);
  c.key = std::move(key);
  std::vector<std::string> names;
  if (!registry::value_names(kVariablesKey, &names)) {
    // No key (no variables), or the store failed: nothing to keep, look again next time.
    platform::registry::end_watch(c.watch);
    c.watch = 0;
    names.clear();
  }
  c.count = int(names.size());
  c.list = make_list(std::move(names));
}

}  // namespace

StoredNames StoredNames::current() {
  registry::Path path;
  registry::parse_path(kVariablesKey, &path);
  NameCache& c = name_cache();
  std::lock_guard<std::mutex> hold(c.lock);
  if (c.watch == 0 || c.key != path.text || platform::registry::key_changed(c.watch))
    relist(c, std::move(path.text));
  StoredNames now;
  now.list_ = c.list;
  now.count_ = c.count;
  return now;
}

size_t StoredNames::longest_held(std::string_view text, size_t below) const {
  size_t n = std::min(below, text.size() + 1);
  if (n == 0) return 0;
  if (!list_) return n - 1;
  // Past the first byte that is not plain ASCII the store's rule is not ours: any length may hold.
  size_t plain = 0;
  while (plain < text.size() && uint8_t(text[plain]) < 0x80 && text[plain] != '?') ++plain;
  const std::vector<std::string>& names = list_->names;
  while (--n > 0) {
    if (n > plain) return n;
    if (n < 64 && !(list_->lengths & (uint64_t(1) << n))) continue;
    const std::string_view name = text.substr(0, n);
    auto at = std::lower_bound(names.begin(), names.end(), name, [](const std::string& stored, std::string_view v) {
      return compare_lowered(stored, v) < 0;
    });
    if (at != names.end() && compare_lowered(*at, name) == 0) return n;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Text registers

const std::string* text_register(int n) {
  Registers& r = registers();
  std::lock_guard<std::mutex> hold(r.lock);
  if (n < 1 || n > 9 || !r.held[n - 1]) return nullptr;
  return &r.text[n - 1];
}

bool read_text_register(int n, std::string* value) {
  value->clear();
  Registers& r = registers();
  std::lock_guard<std::mutex> hold(r.lock);
  if (n < 1 || n > 9 || !r.held[n - 1]) return false;
  *value = r.text[n - 1];
  return true;
}

void set_text_register(int n, std::string_view value) {
  Registers& r = registers();
  std::lock_guard<std::mutex> hold(r.lock);
  if (n < 1 || n > 9) return;
  r.text[n - 1].assign(value);
  r.held[n - 1] = true;
}

void free_text_register(int n) {
  Registers& r = registers();
  std::lock_guard<std::mutex> hold(r.lock);
  if (n < 1 || n > 9) return;
  r.text[n - 1].clear();
  r.text[n - 1].shrink_to_fit();
  r.held[n - 1] = false;
}

void free_all_text_registers() {
  for (int n = 1; n <= 9; ++n) free_text_register(n);
}

}  // namespace vars
