// Loads arbitrary resource bytes as the catalogue and looks names up, comparing each result
// with a plain search of the text for a line break, the name and "~".
//
// Input: one byte n, n bytes of a name, then the resource bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/str.h"
#include "script/catalogue.h"
#include "script/compress.h"

namespace {

// Builds the reference text for the plain search: at most 65,535 bytes, kept as they are when the
// first byte is a tab, line break, space or capital letter, otherwise decompressed with a 16 MiB
// cap, then cut at the first NUL.
std::string plain_text(std::string_view bytes) {
  bytes = bytes.substr(0, 65535);
  char c = bytes.empty() ? '\0' : bytes[0];
  std::string text;
  if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || (c >= 'A' && c <= 'Z'))
    text.assign(bytes);
  else
    compress::decompress(bytes, &text, 16u << 20);
  return text.substr(0, text.find('\0'));
}

bool fold_equal(char a, char b) { return str::lower(a) == str::lower(b); }

// Case-folded search that returns the first match; the needle always starts with "\n", so a hit is
// a line beginning with the name and a "~".
size_t plain_find(const std::string& text, const std::string& needle) {
  for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && fold_equal(text[i + k], needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string::npos;
}

void check(const std::string& text, std::string_view name) {
  catalogue::Entry e;
  std::string step;
  bool found = catalogue::lookup_action(name, &e, &step);
  // Only the first 61 characters of the name are searched, so a longer name is expected to match a
  // line holding its 61-character prefix.
  std::string cut(name.substr(0, 61));
  size_t at = plain_find(text, "\n" + cut + "~");
  if (found != (at != std::string::npos)) std::abort();
  // A miss must leave the entry all zero and the step text empty.
  if (!found) {
    if (e.family || e.icon || e.kind || e.has_output || e.has_failure_mode || !step.empty()) std::abort();
    return;
  }
  std::string line = text.substr(at + 1, 510);
  line = line.substr(0, line.find_first_of("\r\n"));
  std::vector<std::string> fields;
  size_t from = 0;
  // Splits the line, kept to 510 characters, into six fields on "~"; fields past the last tilde
  // stay empty, e.g. "Go~3~7" gives Go, 3, 7 and three empty fields.
  for (int i = 0; i < 6; ++i) {
    size_t tilde = line.find('~', from);
    fields.push_back(line.substr(std::min(from, line.size()), tilde == std::string::npos ? std::string::npos : tilde - from));
    from = tilde == std::string::npos ? line.size() : tilde + 1;
  }
  if (e.family != str::leading_number(fields[1]) || e.icon != str::leading_number(fields[2]) ||
      e.kind != str::leading_number(fields[3]) || e.has_output != (fields[4].rfind('@', 0) == 0) ||
      e.has_failure_mode != (fields[5].rfind('#', 0) == 0))
    std::abort();
  if (!str::icontains(step, "<step>") || !str::icontains(step, "</step>")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The length byte is clamped to what follows, so a short input gives a shorter name and no
  // resource bytes.
  size_t n = std::min<size_t>(data[0], size - 1);
  std::string_view name(reinterpret_cast<const char*>(data) + 1, n);
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1 + n, size - 1 - n);
  catalogue::load_catalogue(bytes);
  std::string text = plain_text(bytes);
  check(text, name);
  // Names the text holds, so that lookups also succeed.
  size_t lines = 0;
  // Tries at most 16 lines, each by its text up to the first "~" or line break.
  for (size_t lf = text.find('\n'); lf != std::string::npos && lines < 16; lf = text.find('\n', lf + 1), ++lines) {
    size_t end = text.find_first_of("~\n", lf + 1);
    if (end != std::string::npos) check(text, std::string_view(text).substr(lf + 1, end - lf - 1));
  }
  catalogue::unload_catalogue();
  return 0;
}
