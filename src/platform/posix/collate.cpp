// The nearest thing to the Windows word sort for 8-bit text: punctuation before digits before
// letters, letters compared without case first, then lower case before upper case at the
// first letter that differs only in case. Bytes above 127 sort after ASCII by value.
#include "platform/collate.h"

#include "base/str.h"

namespace platform::collate {

namespace {

std::string_view to_nul(std::string_view s) { return s.substr(0, s.find('\0')); }

bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The primary weight: the class of the character, then its case-folded value.
int weight(unsigned char c) {
  if (c >= 0x80) return 0x300 + c;
  if (is_letter(c)) return 0x200 + (unsigned char)str::lower(char(c));
  if (c >= '0' && c <= '9') return 0x100 + c;
  return c;
}

int primary(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const int wa = weight((unsigned char)a[i]), wb = weight((unsigned char)b[i]);
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

}  // namespace

int compare(std::string_view a, std::string_view b) {
  a = to_nul(a);
  b = to_nul(b);
  if (int r = primary(a, b)) return r;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    return (a[i] >= 'a' && a[i] <= 'z') ? -1 : 1;  // lower case first
  }
  return 0;
}

int compare_nocase(std::string_view a, std::string_view b) { return primary(to_nul(a), to_nul(b)); }

}  // namespace platform::collate
