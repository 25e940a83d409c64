// The user-variable store over the registry primitive, and the text registers.
// OS-independent: the registry layer (app/registry.h) provides the store, its case rule and
// the side files of large values.
#include "vars/store.h"

#include <mutex>
#include <vector>

#include "app/registry.h"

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

bool read_variable(std::string_view name, std::string* value, size_t capacity) {
  value->clear();
  name = store_name(name);
  if (name.empty()) return false;
  std::string data;
  if (!registry::read(variable_path(name), &data, capacity)) return false;
  // A number stored by other means reads as its decimal text.
  if (registry::last_type() == registry::kDword && data.size() == 4) {
    *value = std::to_string(int32_t(read_le32(data)));
    return true;
  }
  if (size_t nul = data.find('\0'); nul != std::string::npos) data.resize(nul);
  *value = std::move(data);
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
