// Placeholder until the variable store lands.
#include "vars/store.h"

#include <mutex>
#include <optional>

namespace vars {

namespace {
std::mutex g_register_lock;
std::optional<std::string> g_registers[9];
}  // namespace

std::string variable_path(std::string_view name) {
  return "SOFTWARE\\Zelko\\UserVariables\\" + std::string(name);
}
uint32_t variable_size(std::string_view) { return 0; }
bool read_variable(std::string_view, std::string* value) {
  value->clear();
  return false;
}
uint32_t write_variable(std::string_view, std::string_view) { return 0; }
bool delete_variable(std::string_view) { return false; }
void delete_all_variables() {}
int variable_count() { return 0; }

const std::string* text_register(int n) {
  std::lock_guard<std::mutex> hold(g_register_lock);
  if (n < 1 || n > 9 || !g_registers[n - 1]) return nullptr;
  return &*g_registers[n - 1];
}
void set_text_register(int n, std::string_view value) {
  std::lock_guard<std::mutex> hold(g_register_lock);
  if (n >= 1 && n <= 9) g_registers[n - 1] = std::string(value);
}
void free_text_register(int n) {
  std::lock_guard<std::mutex> hold(g_register_lock);
  if (n >= 1 && n <= 9) g_registers[n - 1].reset();
}
void free_all_text_registers() {
  std::lock_guard<std::mutex> hold(g_register_lock);
  for (auto& r : g_registers) r.reset();
}

}  // namespace vars
