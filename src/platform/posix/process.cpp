#include "platform/process.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <vector>

extern char** environ;

namespace platform::process {

std::string expand_environment(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text[i] == '%' ? text.find('%', i + 1) : std::string_view::npos;
    if (end == std::string_view::npos || end == i + 1) {
      out.push_back(text[i++]);
      continue;
    }
    std::string name(text.substr(i + 1, end - i - 1));
    const char* value = std::getenv(name.c_str());
    if (!value) {
      out.push_back(text[i++]);  // unknown names stay as they are
      continue;
    }
    out += value;
    i = end + 1;
  }
  return out;
}

namespace {

// Splits a command line at blanks; a double-quoted part may hold blanks.
std::vector<std::string> split_command(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    std::string word;
    bool quoted = false;
    for (; i < line.size() && (quoted || line[i] != ' '); ++i) {
      if (line[i] == '"') quoted = !quoted;
      else word.push_back(line[i]);
    }
    words.push_back(word);
  }
  return words;
}

}  // namespace

bool start_program(std::string_view command_line, std::string* error) {
  std::vector<std::string> words = split_command(command_line);
  if (words.empty()) {
    if (error) *error = "no program named";
    return false;
  }
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    if (error) *error = std::strerror(rc);
    return false;
  }
  return true;
}

}  // namespace platform::process
