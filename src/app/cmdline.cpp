#include "app/cmdline.h"

#include "base/str.h"

namespace app::cmdline {

namespace {

constexpr size_t kMaxSkippedBlanks = 256;

bool is_quote(char c) { return c == '"' || c == '\''; }

std::string padded(std::string_view line) {
  std::string s;
  s.reserve(line.size() + 2);
  s.push_back(' ');
  s.append(line);
  s.push_back(' ');
  return s;
}

// Where " name " stands in the padded line (at the blank before it), trying the other
// switch character when the first spelling is absent; npos when neither is there.
size_t find_switch(const std::string& pad, std::string_view name) {
  std::string word = str::cat({" ", name, " "});
  size_t at = str::ifind(pad, word);
  if (at != std::string::npos || name.empty()) return at;
  if (word[1] == '-')
    word[1] = '/';
  else if (word[1] == '/')
    word[1] = '-';
  else
    return std::string::npos;
  return str::ifind(pad, word);
}

// Two equal quote characters in a row stand for one.
std::string undouble_quotes(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    out.push_back(line[i]);
    if (is_quote(line[i]) && i + 1 < line.size() && line[i + 1] == line[i]) ++i;
  }
  return out;
}

std::string_view variable_value(std::string_view raw) {
  while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
  if (!raw.empty() && is_quote(raw.front())) raw.remove_prefix(1);
  if (!raw.empty() && is_quote(raw.back())) raw.remove_suffix(1);
  return raw;
}

}  // namespace

bool has_switch(std::string_view line, std::string_view name) {
  return find_switch(padded(line), name) != std::string::npos;
}

std::string switch_value(std::string_view line, std::string_view name) {
  const std::string pad = padded(line);
  size_t at = find_switch(pad, name);
  if (at == std::string::npos) return {};
  // The padding blank at the end is not part of the line.
  std::string_view rest(pad.data(), pad.size() - 1);
  size_t i = at + 1 + name.size();
  for (size_t skipped = 0; i < rest.size() && rest[i] == ' ' && skipped < kMaxSkippedBlanks; ++skipped) ++i;
  if (i >= rest.size()) return {};
  if (is_quote(rest[i])) {
    size_t end = rest.find_first_of("\"'", i + 1);
    if (end == std::string_view::npos) end = rest.size();
    return std::string(rest.substr(i + 1, end - i - 1));
  }
  size_t end = rest.find(' ', i);
  if (end == std::string_view::npos) end = rest.size();
  return std::string(rest.substr(i, end - i));
}

bool has_console_switch(std::string_view line) { return str::icontains(line, "-c "); }

bool has_help_switch(std::string_view line) { return str::contains(padded(line), " -?"); }

int start_step(std::string_view line) {
  std::string value = switch_value(line, "-S");
  if (value.find_first_of("0123456789") == std::string::npos) return 0;
  return int(int64_t(str::leading_number(value)) - 1);
}

std::vector<Variable> variables(std::string_view line) {
  std::vector<Variable> out;
  if (!str::contains(line, "%") || !str::contains(line, "=")) return out;
  const std::string text = undouble_quotes(line);
  size_t pos = text.find('%');
  while (pos != std::string::npos) {
    size_t next = text.find('%', pos + 1);
    std::string_view field(text.data() + pos + 1,
                           (next == std::string::npos ? text.size() : next) - pos - 1);
    if (field.empty()) break;
    pos = next;
    size_t eq = field.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = field.substr(0, eq);
    if (!name.empty() && name.front() == '%') name.remove_prefix(1);
    // A value stored under an empty name would land in the key's default value, where no
    // script can reach it.
    if (name.empty()) continue;
    out.push_back({std::string(str::cut(name, kMaxVariableName)),
                   std::string(variable_value(field.substr(eq + 1)))});
  }
  return out;
}

std::string instance_name(std::string_view exe_path) {
  std::string name(exe_path);
  for (char& c : name)
    if (c == '\\') c = '_';
  return name;
}

}  // namespace app::cmdline
