// Profile files without the system's profile functions: the file is read whole, changed line
// by line and written back through a temporary file, so a reader never sees half a file.
// Lines that are neither sections nor keys (comments, blanks) are kept where they are.
#include "platform/profile.h"
#include "platform/posix/os_path.h"

#include <unistd.h>

#include <cstdio>

#include "base/str.h"
#include "platform/fs.h"
#include "platform/leftovers.h"

namespace platform::profile {

namespace {

struct Lines {
  std::vector<std::string> lines;
  std::string eol = "\r\n";  // new files get the line ends the system's own would write
};

// False only when an existing file cannot be read; a missing file is an empty one.
bool load(const std::string& file, Lines* out) {
  std::string text;
  if (!platform::fs::read_file(file, &text)) return !platform::fs::exists(file);
  size_t first = text.find('\n');
  if (first != std::string::npos && (first == 0 || text[first - 1] != '\r')) out->eol.assign(1, '\n');
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out->lines.push_back(std::move(line));
    at = end + 1;
  }
  return true;
}

bool save(const std::string& file, const Lines& in) {
  std::string text;
  for (const std::string& line : in.lines) text += line + in.eol;
  const std::string temporary = platform::leftovers::temporary_beside(file);
  bool ok = platform::fs::write_file(temporary, text) &&
            std::rename(platform::fs::os_path(temporary).c_str(), platform::fs::os_path(file).c_str()) == 0;
  if (!ok) platform::fs::remove_file(temporary);  // a full disk leaves a part written
  platform::leftovers::forget_temporary(temporary);
  return ok;
}

// The section a line opens, if it is a "[name]" line.
bool section_of(std::string_view line, std::string_view* name) {
  std::string_view t = str::trim(line);
  if (t.empty() || t.front() != '[') return false;
  t.remove_prefix(1);
  *name = str::trim(t.substr(0, t.find(']')));
  return true;
}

// The key of a "key=value" line (a line without "=" is a key without a value).
bool key_of(std::string_view line, std::string_view* key) {
  std::string_view t = str::trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '[') return false;
  *key = str::trim(t.substr(0, t.find('=')));
  return true;
}

std::string_view value_of(std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return {};
  std::string_view v = str::trim(line.substr(eq + 1));
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return v;
}

// Lines [begin, end) of the first section of that name: begin is its header; npos when absent.
struct Range {
  size_t begin = std::string::npos, end = std::string::npos;
};
Range find_section(const Lines& in, std::string_view section) {
  Range r;
  std::string_view name;
  for (size_t i = 0; i < in.lines.size(); ++i) {
    if (!section_of(in.lines[i], &name)) continue;
    if (r.begin != std::string::npos) {
      r.end = i;
      return r;
    }
    if (str::iequals(name, section)) r.begin = i;
  }
  if (r.begin != std::string::npos) r.end = in.lines.size();
  return r;
}

size_t find_key(const Lines& in, Range r, std::string_view key) {
  std::string_view name;
  for (size_t i = r.begin + 1; i < r.end; ++i)
    if (key_of(in.lines[i], &name) && str::iequals(name, key)) return i;
  return std::string::npos;
}

}  // namespace

std::string read_string(const std::string& file, std::string_view section, std::string_view key,
                        std::string_view fallback, size_t max_length) {
  Lines in;
  std::string value(fallback);
  if (load(file, &in)) {
    Range r = find_section(in, section);
    size_t at = r.begin == std::string::npos ? std::string::npos : find_key(in, r, key);
    if (at != std::string::npos) value = value_of(in.lines[at]);
  }
  if (value.size() > max_length) value.resize(max_length);
  return value;
}

bool write_string(const std::string& file, std::string_view section, std::string_view key,
                  std::string_view value) {
  Lines in;
  if (!load(file, &in)) return false;
  std::string line = std::string(key) + "=" + std::string(value);
  Range r = find_section(in, section);
  if (r.begin == std::string::npos) {
    if (!in.lines.empty() && !str::trim(in.lines.back()).empty()) in.lines.emplace_back();
    in.lines.push_back(str::cat({"[", section, "]"}));
    in.lines.push_back(std::move(line));
    return save(file, in);
  }
  if (size_t at = find_key(in, r, key); at != std::string::npos) {
    std::string_view spelled;
    key_of(in.lines[at], &spelled);
    in.lines[at] = std::string(spelled) + "=" + std::string(value);
    return save(file, in);
  }
  size_t after = r.end;  // after the section's last line that is not blank
  while (after > r.begin + 1 && str::trim(in.lines[after - 1]).empty()) --after;
  in.lines.insert(in.lines.begin() + ptrdiff_t(after), std::move(line));
  return save(file, in);
}

bool delete_key(const std::string& file, std::string_view section, std::string_view key) {
  Lines in;
  if (!load(file, &in)) return false;
  Range r = find_section(in, section);
  size_t at = r.begin == std::string::npos ? std::string::npos : find_key(in, r, key);
  if (at == std::string::npos) return true;
  in.lines.erase(in.lines.begin() + ptrdiff_t(at));
  return save(file, in);
}

bool delete_section(const std::string& file, std::string_view section) {
  Lines in;
  if (!load(file, &in)) return false;
  Range r = find_section(in, section);
  if (r.begin == std::string::npos) return true;
  in.lines.erase(in.lines.begin() + ptrdiff_t(r.begin), in.lines.begin() + ptrdiff_t(r.end));
  return save(file, in);
}

std::vector<std::string> section_keys(const std::string& file, std::string_view section) {
  std::vector<std::string> keys;
  Lines in;
  if (!load(file, &in)) return keys;
  Range r = find_section(in, section);
  if (r.begin == std::string::npos) return keys;
  std::string_view name;
  for (size_t i = r.begin + 1; i < r.end; ++i)
    if (key_of(in.lines[i], &name)) keys.emplace_back(name);
  return keys;
}

}  // namespace platform::profile
