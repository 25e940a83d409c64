/*
 * Holds the helpers for byte strings: ASCII-folding comparisons and searches, replacing, trimming,
 * cutting, and number and path texts. The case-insensitive helpers all rest on lower and upper
 * from the header. The replacers build a new string and swap it in only when something was found.
 */
#include "base/str.h"

namespace str {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool istarts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

bool iends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && iequals(s.substr(s.size() - suffix.size()), suffix);
}

size_t ifind(std::string_view hay, std::string_view needle, size_t from) {
  // An empty needle matches at from itself while from lies within the text, even at its very end.
  if (needle.empty()) return from <= hay.size() ? from : std::string_view::npos;
  if (hay.size() < needle.size()) return std::string_view::npos;
  // Only a hit on the needle's first character, in either case, starts the full comparison.
  const char first_lo = lower(needle[0]);
  const char first_up = upper(needle[0]);
  // last is the final start position where the needle still fits, so hay[i + k] stays inside the
  // text and a from beyond it yields npos.
  const size_t last = hay.size() - needle.size();
  for (size_t i = from; i <= last; ++i) {
    char c = hay[i];
    if (c != first_lo && c != first_up) continue;
    size_t k = 1;
    while (k < needle.size() && lower(hay[i + k]) == lower(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

int32_t leading_number(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && !(s[i] >= '0' && s[i] <= '9')) ++i;
  if (i == s.size()) return 0;
  // A minus counts only right before the digits: "x-12" gives -12, but "- 12" gives 12.
  bool neg = i > 0 && s[i - 1] == '-';
  uint32_t v = 0;
  // Unsigned arithmetic wraps modulo 2^32 rather than overflowing, which gives the 32-bit wrap the
  // header describes.
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10u + uint32_t(s[i] - '0');
  return int32_t(neg ? 0u - v : v);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

size_t replace_all(std::string& s, std::string_view from, std::string_view to) {
  if (from.empty()) return 0;
  size_t n = 0;
  std::string out;
  size_t pos = 0;
  // The search resumes after each hit, so text inserted by to is never searched again and
  // overlapping hits are skipped: "aaa" with from "aa" has one replacement.
  for (size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size(), ++n) {
    out.append(s, pos, hit - pos);
    out.append(to);
  }
  // With no hit the string is left untouched.
  if (n == 0) return 0;
  out.append(s, pos, std::string::npos);
  s.swap(out);
  return n;
}

size_t ireplace_all(std::string& s, std::string_view from, std::string_view to) {
  if (from.empty()) return 0;
  size_t n = 0;
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = ifind(s, from, pos)) != std::string::npos; pos = hit + from.size(), ++n) {
    out.append(s, pos, hit - pos);
    out.append(to);
  }
  if (n == 0) return 0;
  out.append(s, pos, std::string::npos);
  s.swap(out);
  return n;
}

bool ireplace_first(std::string& s, std::string_view from, std::string_view to) {
  size_t hit = ifind(s, from);
  // ifind finds an empty from at position 0, hence the separate empty check.
  if (hit == std::string::npos || from.empty()) return false;
  s.replace(hit, from.size(), to);
  return true;
}

bool assign_cut(std::string& dst, std::string_view src, size_t width) {
  bool cut_off = src.size() > width;
  dst.assign(src.substr(0, width));
  return cut_off;
}

std::string_view cut(std::string_view s, size_t width) { return s.substr(0, width); }

void append_word(std::string& list, std::string_view word) {
  if (!list.empty()) list.push_back(',');
  list.append(word);
}

std::string num(long long v) { return std::to_string(v); }
std::string unum(unsigned long long v) { return std::to_string(v); }

std::string zero_padded(long long v, int width) {
  const bool negative = v < 0;
  // Negating through unsigned keeps LLONG_MIN representable.
  std::string digits = unum(negative ? 0ull - (unsigned long long)v : (unsigned long long)v);
  const int zeros = width - int(digits.size()) - (negative ? 1 : 0);
  std::string out = negative ? "-" : "";
  if (zeros > 0) out.append(size_t(zeros), '0');
  return out + digits;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string hex_byte(unsigned v) {
  constexpr char kDigits[] = "0123456789abcdef";
  return {kDigits[(v >> 4) & 15], kDigits[v & 15]};
}

std::string_view folder_of(std::string_view path) {
  size_t at = path.find_last_of("\\/");
  return at == std::string_view::npos ? std::string_view() : path.substr(0, at);
}

std::string_view name_of(std::string_view path) {
  size_t at = path.find_last_of("\\/");
  // A path ending in a separator gives an empty name here, and folder_of gives the path without
  // that last separator.
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

std::string cat(std::initializer_list<std::string_view> parts) {
  size_t size = 0;
  for (std::string_view p : parts) size += p.size();
  std::string out;
  // Reserving the summed size first makes the join a single allocation.
  out.reserve(size);
  for (std::string_view p : parts) out.append(p);
  return out;
}

}  // namespace str
