// The text, date and number functions of the data family. The action is chosen by a word its
// name contains, first match in the table's order; the date and number words come last.
// Every function reads its expanded inputs and gives a text; the family handler at the end
// reads the step and saves that text as the step's output.
#include "actions/text/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "store/registry.h"
#include "base/str.h"
#include "run/log.h"
#include "run/run.h"
#include "script/documents.h"
#include "vars/expand.h"
#include "vars/formula.h"
#include "vars/store.h"
#include "vars/textutil.h"
#include "base/duration.h"

namespace actions::text {

// The functions are built on the variable services (numbers, dates, pictures).
using namespace vars;

namespace {

using Fn = TextOutcome (*)(const TextInputs&);

// A TextOutcome holds {ok, result, binary, error}: done gives a text result, and failed carries
// only the reason.
TextOutcome done(std::string result) { return {true, std::move(result), false, {}}; }
TextOutcome failed(std::string reason) { return {false, {}, false, std::move(reason)}; }
TextOutcome number(int64_t n) { return done(std::to_string(n)); }

// A case-insensitive substring test on the options, so a short word also matches inside a longer
// one: "Des" matches "Descending".
bool has(const TextInputs& in, std::string_view word) { return str::icontains(in.options, word); }

int32_t first_integer(std::string_view text) { return str::leading_number(text); }

// Non-finite values are spelled out as "nan", "inf" or "-inf" before any digits are written.
std::string fixed(double x, int decimals) {
  if (!std::isfinite(x)) return x != x ? "nan" : (x < 0 ? "-inf" : "inf");
  // 420 bytes plus the decimals hold the widest fixed form of a finite double: up to 309 integer
  // digits, a sign and a point, followed by the decimals.
  std::string text(420 + size_t(decimals), '\0');
  char* end = std::to_chars(text.data(), text.data() + text.size(), x, std::chars_format::fixed, decimals).ptr;
  text.resize(size_t(end - text.data()));
  return text;
}

// ---- Format Number -----------------------------------------------------------------------------

// The one value a format prints.
struct Arg {
  // kind tells which of integer, real or text holds the value.
  enum Kind { kInteger, kReal, kText } kind;
  int64_t integer = 0;
  double real = 0;
  std::string_view text;
};

struct Conversion {
  std::string flags;
  // -1 means the format did not give a width or precision.
  int width = -1, precision = -1;
  char letter = 0;
};

// Reads a conversion after the "%" at format[at]; returns the position after it, or npos when
// the format ends first. letter stays 0 for a conversion we do not print (such as "%n", "%p"
// or a "*" width), which is then copied as it stands.
size_t read_conversion(std::string_view format, size_t at, Conversion* c) {
  // Widths and precisions above 4096 are held at 4096, which keeps what snprintf prints bounded.
  constexpr int kMaxWidth = 4096;
  size_t i = at + 1;
  while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos)
    c->flags += format[i++];
  auto digits = [&](int* into) {
    if (i >= format.size() || format[i] < '0' || format[i] > '9') return;
    int v = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') v = std::min(v * 10 + (format[i++] - '0'), kMaxWidth);
    *into = v;
  };
  digits(&c->width);
  if (i < format.size() && format[i] == '.') {
    ++i;
    // A "." with no digits after it means precision 0, as in printf. Example: "%08.3f" reads flags
    // "0", width 8, precision 3 and letter 'f'.
    c->precision = 0;
    digits(&c->precision);
  }
  while (i < format.size() && std::string_view("hlLqjztI3264").find(format[i]) != std::string_view::npos) ++i;
  if (i >= format.size()) return std::string_view::npos;
  const char letter = format[i];
  // Any other letter, such as "*", leaves the letter at 0.
  if (std::string_view("diouxXcsfFeEgGaA").find(letter) != std::string_view::npos) c->letter = letter;
  return i + 1;
}

// format: the pattern is convert()'s, made of '%', flag characters, digits and a letter that
// were checked one by one; the script's text is never the format.
std::string print_c(const std::string& pattern, auto value) {
  // The first call measures the text. The second writes it into a buffer one byte longer for the
  // terminating NUL, which resize then drops. A zero or negative count gives an empty text.
  const int n = std::snprintf(nullptr, 0, pattern.c_str(), value);  // format: see above
  if (n <= 0) return {};
  std::string out(size_t(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), pattern.c_str(), value);  // format: see above
  out.resize(size_t(n));
  return out;
}

int64_t integer_of(const Arg& a) {
  if (a.kind == Arg::kInteger) return a.integer;
  // The value is clamped to ±9e18 before the cast, so it stays within int64 range. NaN and
  // infinities give 0.
  if (a.kind == Arg::kReal) return std::isfinite(a.real) ? int64_t(std::clamp(a.real, -9e18, 9e18)) : 0;
  return first_integer(a.text);
}

double real_of(const Arg& a) {
  if (a.kind == Arg::kReal) return a.real;
  if (a.kind == Arg::kInteger) return double(a.integer);
  // A text is evaluated as a formula.
  return EvaluateFormula(a.text);
}

std::string text_of(const Arg& a) {
  // Only up to the first NUL, since the text is printed as a C string.
  if (a.kind == Arg::kText) return std::string(a.text.substr(0, a.text.find('\0')));
  if (a.kind == Arg::kInteger) return std::to_string(a.integer);
  return FormatNumber(a.real, 15);
}

// The conversion printed from a format we build ourselves: flags, width and precision that were
// read as numbers, and a length of our choosing. The script's text is never a format.
std::string convert(const Conversion& c, const Arg& a) {
  std::string pattern(1, '%');
  pattern += c.flags;
  if (c.width >= 0) pattern += std::to_string(c.width);
  if (c.precision >= 0) {
    pattern += '.';
    pattern += std::to_string(c.precision);
  }
  switch (c.letter) {
    // Integers are narrowed to 32 bits first: signed for d and i, unsigned for o, u, x and X.
    // Example: "%x" of -1 prints "ffffffff".
    case 'd': case 'i': return print_c(pattern + "lld", (long long)int32_t(integer_of(a)));
    case 'o': case 'u': case 'x': case 'X':
      return print_c(pattern + "ll" + c.letter, (unsigned long long)uint32_t(integer_of(a)));
    // %c prints the low byte of the integer.
    case 'c': return print_c(pattern + "c", int(static_cast<unsigned char>(integer_of(a))));
    case 's': return print_c(pattern + "s", text_of(a).c_str());
    // The remaining letters are the floating ones, and they are fed a double.
    default: return print_c(pattern + c.letter, real_of(a));
  }
}

// The format with its first conversion printing the value. Further conversions have no value
// to print and stay as they stand; "%%" is one "%".
std::string print_one(std::string_view format, const Arg& arg) {
  std::string out;
  bool used = false;
  size_t i = 0;
  while (i < format.size()) {
    if (format[i] != '%') {
      out += format[i++];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    Conversion c;
    const size_t end = read_conversion(format, i, &c);
    // A "%" whose conversion runs off the end is copied together with the rest of the format.
    if (end == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    // Unprintable conversions, and every conversion after the first, are copied as written.
    // Example: "%d of %d" with 5 gives "5 of %d", and "100%%" gives "100%".
    if (c.letter == 0 || used) {
      out.append(format.substr(i, end - i));
    } else {
      out += convert(c, arg);
      used = true;
    }
    i = end;
  }
  return out;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (str::contains(text, w)) return true;
  return false;
}

bool is_integer_format(std::string_view f) {
  // A loose check over the whole format: "%0" together with a d, x, X or c anywhere also counts,
  // as in "%05d".
  if (contains_any(f, {"%d", "%lu", "%ld", "%x", "%i", "%c"})) return true;
  return str::contains(f, "%0") && f.find_first_of("dxXc") != std::string_view::npos;
}

bool is_real_format(std::string_view f) {
  // Any "." together with an "f" also counts, so "%5.2f" is real.
  if (contains_any(f, {"%f", "%e", "%g", "%."})) return true;
  return str::contains(f, ".") && str::contains(f, "f");
}

// The text read as a hexadecimal number, as the C library's unsigned reading does on a 32-bit
// system: blanks, a sign and "0x" may lead; too large saturates.
int32_t hexadecimal_value(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && str::is_space(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) i += 2;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = str::lower(s[i]);
    const int d = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
    if (d < 0) break;
    // v is capped at 2^32 at each step, so it cannot overflow however many digits follow. Example:
    // "ff" gives 255, and "123456789A" saturates to 0xFFFFFFFF.
    v = std::min<uint64_t>(v * 16 + uint64_t(d), 0x100000000ull);
  }
  uint32_t u = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v);
  // A minus negates modulo 2^32: "-1" gives 0xFFFFFFFF, which is -1 as int32.
  if (negative) u = 0u - u;
  return int32_t(u);
}

// A number picture: "," groups, the characters after the "." (up to ")" or "$") are the
// decimals, the "0"s before it the zero-padded width, "$" leads, "(" or ")" brackets a
// negative value.
std::string number_picture(std::string_view subject, std::string_view picture) {
  // A value of 0 from the formula falls back to the text's leading integer.
  double value = EvaluateFormula(subject);
  if (value == 0) value = first_integer(subject);
  const size_t point = picture.find('.');
  int decimals = 0;
  if (point != std::string_view::npos) {
    std::string_view tail = picture.substr(point + 1);
    tail = tail.substr(0, tail.find_first_of(")$"));
    // The decimals are capped at 340.
    decimals = int(std::min<size_t>(tail.size(), 340));
  }
  const std::string_view whole = picture.substr(0, point);
  // Only the zeros before the point count toward the padded width.
  const int zeros = int(std::count(whole.begin(), whole.end(), '0'));
  // The tiny addition lifts values stored just below a half before rounding. For instance, 2.675
  // is held as 2.67499..., and with two decimals it gives 2.68.
  std::string text = fixed(value + 0.0000000001, decimals);
  if (zeros > 0) {
    // The width covers the zeros, the point and the decimals, and padding goes after any minus.
    // Example: picture "000.00" with value 5 turns "5.00" into "005.00".
    const size_t width = size_t(zeros + decimals + (point != std::string_view::npos ? 1 : 0));
    if (text.size() < width) text.insert(text[0] == '-' ? 1 : 0, width - text.size(), '0');
  }
  // Digits are grouped only when the magnitude reaches 1000.
  if (str::contains(picture, ",") && std::fabs(value) >= 1000) text = GroupNumber(text);
  if (str::contains(picture, "$")) text.insert(0, 1, '$');
  // The minus is removed after the "$" has been put in front, so a negative value reads "("
  // followed by "$".
  if ((str::contains(picture, "(") || str::contains(picture, ")")) && value < 0) {
    const size_t minus = text.find('-');
    if (minus != std::string::npos) text.erase(minus, 1);
    text = "(" + text + ")";
  }
  return text;
}

// The format is the raw first value, not its expansion.
TextOutcome do_format(const TextInputs& in) { return done(FormatWithText(in.subject, in.raw_value1)); }

// ---- Ciphers -----------------------------------------------------------------------------------

std::string_view up_to_nul(std::string_view s) { return s.substr(0, s.find('\0')); }

// A running shift over 32-127: each byte in that range moves by the next key byte and is
// brought back into the range by steps of 96.
std::string ascii_shift(std::string_view text, std::string_view key, bool encipher) {
  std::string out(text);
  size_t k = 0;
  for (char& ch : out) {
    int b = static_cast<unsigned char>(ch);
    // Bytes outside 32-127 pass through unchanged and do not use up a key byte.
    if (b < 32 || b > 127) continue;
    // key must not be empty; do_cipher checks this before calling.
    const int shift = static_cast<unsigned char>(key[k]);
    k = (k + 1) % key.size();
    b += encipher ? shift : -shift;
    // Example: 'z' (122) shifted by 'A' (65) gives 187, and less 96 that is 91, '['. Deciphering,
    // 91 less 65 is 26, and plus 96 that is 122 again. The counters bound both loops.
    for (int n = 0; n < 256 && b > 127; ++n) b -= 96;
    for (int n = 0; n < 256 && b < 32; ++n) b += 96;
    ch = char(b);
  }
  return out;
}

std::string xor_bytes(std::string_view bytes, std::string_view key) {
  std::string out(bytes);
  // Each byte, NULs included, is XORed with the key byte at its position modulo the key length, so
  // the same call also undoes it.
  for (size_t i = 0; i < out.size(); ++i) out[i] = char(out[i] ^ key[i % key.size()]);
  return out;
}

// "%name" of a plain variable name, or empty.
std::string_view variable_reference(std::string_view raw) {
  // Example: " %my_var " gives "my_var", while "%a b" gives nothing.
  raw = str::trim(raw);
  if (raw.size() < 2 || raw[0] != '%') return {};
  const std::string_view name = raw.substr(1);
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')) return {};
  return name;
}

TextOutcome do_cipher(const TextInputs& in) {
  // The cipher enciphers when the action name contains "ENCRYPT" and deciphers otherwise.
  const bool encipher = str::icontains(in.action, "ENCRYPT");
  // The key stops at its first NUL.
  const std::string_view key = up_to_nul(in.arg1);
  std::string_view subject = in.subject;
  std::string stored;
  // XOR is used only when neither "ASCII" nor "Bit" is named, matching the order of the method
  // choice below.
  const bool by_xor = !has(in, "ASCII") && !has(in, "Bit") && has(in, "XOR");
  if (by_xor && !encipher) {
    // An enciphered value may hold NUL bytes: take the variable's stored bytes.
    const std::string_view name = variable_reference(in.raw_text);
    if (!name.empty() && in.read_variable_bytes && in.read_variable_bytes(name, &stored)) subject = stored;
  }
  if (subject.empty() || key.empty())
    return failed(std::string(encipher ? "Encrypt" : "Decrypt") + " Text needs a text and a key");
  TextOutcome out;
  if (has(in, "ASCII")) out.result = ascii_shift(subject, key, encipher);
  else if (has(in, "Bit")) out.result = TextCipher(subject, key, encipher);
  else if (by_xor) out.result = xor_bytes(encipher ? up_to_nul(subject) : subject, key);
  else return failed("Choose the method of the cipher: \"ASCII\", \"Bit\" or \"XOR\"");
  // The binary flag makes handle save the bytes without escaping NULs.
  out.binary = true;
  return out;
}

// ---- Sort ---------------------------------------------------------------------------------------

// Items are sorted without regard to case by their bytes, four at a time: each pass orders a
// range by the next four bytes (lower-cased, read as one big-endian number), and only the runs
// that still tie go on to the next four. Each item is read once per pass instead of once per
// comparison, which keeps a sort of millions of lines from waiting on memory.
struct Item {
  // key holds the four bytes read at the current depth; at and size give the item's place in the
  // text.
  uint32_t key, at, size;
};

class ItemSorter {
 public:
  ItemSorter(std::string_view text, bool descending) : text_(text), descending_(descending) {}

  void sort(Item* first, Item* last) {
    // Ranges still to be ordered wait on a stack instead of being handled by recursion.
    std::vector<Range> work = {{first, last, 0}};
    while (!work.empty()) {
      const Range r = work.back();
      work.pop_back();
      order(r);
      for (Item* run = r.first; run < r.last;) {
        Item* end = run + 1;
        while (end < r.last && end->key == run->key && rest(*end, r.depth) == rest(*run, r.depth)) ++end;
        // Only runs of several items that all go on past these four bytes move one level deeper;
        // ties that end here are already ordered by position. Example: "apple", "Apples" and
        // "apply" share key "appl" and rest 5, so at depth 4 "e", "es" and "y" order them.
        if (end - run > 1 && rest(*run, r.depth) > 4) work.push_back({run, end, r.depth + 4});
        run = end;
      }
    }
  }

 private:
  struct Range {
    Item* first;
    Item* last;
    uint32_t depth;
  };

  // How much of the item is left from depth: 0-4 when it ends within these four bytes, 5 when
  // it goes on.
  static uint32_t rest(const Item& i, uint32_t depth) { return std::min<uint32_t>(i.size - depth, 5); }

  void order(const Range& r) {
    for (Item* i = r.first; i < r.last; ++i) {
      uint32_t key = 0;
      for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t at = r.depth + k;
        // Bytes past the end read as 0, so a shorter item sorts before a longer one that starts
        // with it.
        const auto byte = at < i->size ? static_cast<unsigned char>(str::lower(text_[i->at + at])) : 0u;
        key = (key << 8) | byte;
      }
      i->key = key;
    }
    const uint32_t depth = r.depth;
    const bool down = descending_;
    std::sort(r.first, r.last, [depth, down](const Item& a, const Item& b) {
      if (a.key != b.key) return down ? a.key > b.key : a.key < b.key;
      const uint32_t ra = rest(a, depth), rb = rest(b, depth);
      // Items with equal keys are split by how much of them is left.
      if (ra != rb) return down ? ra > rb : ra < rb;
      return a.at < b.at;  // equal items keep their order
    });
  }

  std::string_view text_;
  bool descending_;
};

TextOutcome do_sort(const TextInputs& in) {
  const std::string& s = in.subject;
  // Sorting by length needs "Len" together with "Short" or "Long"; "Short" wins when both appear.
  const bool by_length = has(in, "Len") && (has(in, "Short") || has(in, "Long"));
  const bool longest_first = by_length && !has(in, "Short");
  const bool by_char = !by_length && has(in, "Char") && (has(in, "A-Z") || has(in, "Z-A"));
  if (by_char) {
    std::string out = s;
    auto byte = [](char c) { return static_cast<unsigned char>(c); };
    // Characters sort by unsigned byte value across the whole text, separators included.
    if (has(in, "A-Z")) std::sort(out.begin(), out.end(), [&](char a, char b) { return byte(a) < byte(b); });
    else std::sort(out.begin(), out.end(), [&](char a, char b) { return byte(a) > byte(b); });
    return done(std::move(out));
  }
  const std::string_view sep = in.arg1;
  // The text comes back unchanged when it holds no separator, or when it is too long for 32-bit
  // offsets.
  if (sep.empty() || s.find(sep) == std::string::npos || s.size() > UINT32_MAX) return done(s);
  std::vector<Item> items;
  // Empty pieces between adjacent separators are dropped. Example: "b,,a," split on "," gives the
  // items "b" and "a".
  for (size_t at = 0; at <= s.size();) {
    size_t end = s.find(sep, at);
    if (end == std::string::npos) end = s.size();
    if (end > at) items.push_back({0, uint32_t(at), uint32_t(end - at)});
    at = end + sep.size();
  }
  auto view = [&](const Item& i) { return std::string_view(s).substr(i.at, i.size); };
  if (by_length) {
    // By length first; equal lengths alphabetically, in the same direction.
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
      if (a.size != b.size) return longest_first ? a.size > b.size : a.size < b.size;
      return a.at < b.at;
    });
    ItemSorter sorter(s, longest_first);
    // Within each run of equal length, the ItemSorter orders the items by their bytes.
    for (size_t run = 0; run < items.size();) {
      size_t end = run + 1;
      while (end < items.size() && items[end].size == items[run].size) ++end;
      sorter.sort(items.data() + run, items.data() + end);
      run = end;
    }
  } else {
    // "Des" selects descending order.
    ItemSorter(s, has(in, "Des")).sort(items.data(), items.data() + items.size());
  }
  const bool column = has(in, "Column");
  // A trailing separator in the input is kept at the end; continuing the example, "b,,a," sorts to
  // "a,b,".
  const bool trailing = s.size() >= sep.size() && s.compare(s.size() - sep.size(), sep.size(), sep) == 0;
  std::string out;
  out.reserve(s.size() + (column ? 2 * items.size() : 0));
  for (size_t k = 0; k < items.size(); ++k) {
    out.append(view(items[k]));
    // "Column" puts a CRLF after each item, before its separator.
    if (column) out += "\r\n";
    if (k + 1 < items.size() || trailing) out.append(sep);
  }
  return done(std::move(out));
}

// ---- Binary Data ---------------------------------------------------------------------------------

TextOutcome do_binary(const TextInputs& in) {
  const std::string& s = in.subject;
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The options are tested in this order: "Len", then "Convert" with "{\", "HEX" or "ASCII".
  if (has(in, "Len")) return number(int64_t(s.size()));
  if (has(in, "Convert") && has(in, "{\\")) {
    std::string out;
    for (char c : s) {
      const auto b = static_cast<unsigned char>(c);
      // A printable byte is kept; any other byte becomes "{\" plus two uppercase hex digits and
      // "}". Example: byte 0x0A becomes "{\0A}".
      if (b >= 0x20 && b <= 0x7E) out += c;
      else out += std::string("{\\") + kHex[b >> 4] + kHex[b & 15] + "}";
    }
    return done(std::move(out));
  }
  if (has(in, "Convert") && has(in, "HEX")) {
    std::string out;
    out.reserve(2 * s.size());
    for (char c : s) {
      const auto b = static_cast<unsigned char>(c);
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
    return done(std::move(out));
  }
  if (has(in, "Convert") && has(in, "ASCII")) {
    std::string out;
    for (char c : s) {
      const auto b = static_cast<unsigned char>(c);
      // Tab, LF, CR and bytes from 32 to 127 are kept; all others are dropped.
      if (b == '\t' || b == '\n' || b == '\r' || (b >= 0x20 && b <= 0x7F)) out += c;
    }
    return done(std::move(out));
  }
  return failed("Binary Data needs the option \"Len\", or \"Convert\" with \"{\\\", \"HEX\" or \"ASCII\"");
}

// ---- Searching and cutting -----------------------------------------------------------------------

TextOutcome do_length(const TextInputs& in) { return number(int64_t(in.subject.size())); }

TextOutcome do_count(const TextInputs& in) {
  // The pattern is cut to 1023 bytes.
  const std::string_view pattern = str::cut(in.arg1, 1023);
  return number(int64_t(CountOccurrences(in.subject, pattern, HasSensitiveWord(in.options, "SENSITIVE"))));
}

TextOutcome do_find(const TextInputs& in) {
  const std::string& s = in.subject;
  // The start is 1-based and at least 1. An end below 1, or one before the start, means the end of
  // the text. Example: in "abcabc", "c" searched from 4 gives 6.
  const int64_t start = std::max<int64_t>(first_integer(in.arg2), 1);
  const int64_t last = first_integer(in.arg3);
  const size_t end = last < 1 || last < start ? s.size() : size_t(std::min<int64_t>(last, int64_t(s.size())));
  // An empty needle, or a start past the end, gives 0.
  if (in.arg1.empty() || start > int64_t(end)) return number(0);
  const bool exact = has(in, "BINARY") || HasSensitiveWord(in.options, "SENSITIVE");
  const size_t at = FindText(std::string_view(s).substr(0, end), in.arg1, exact, size_t(start - 1));
  return number(at == kNotFound ? 0 : int64_t(at) + 1);
}

TextOutcome do_sub(const TextInputs& in) {
  // The field number is 1-based and at least 1.
  const int64_t field = std::max<int64_t>(first_integer(in.arg2), 1);
  std::string out;
  GetField(in.subject, in.arg1, size_t(field - 1), &out, HasSensitiveWord(in.options, "Sensi"), has(in, "Quote"));
  return done(std::move(out));
}

TextOutcome do_mid(const TextInputs& in) {
  const int64_t length = first_integer(in.arg1);
  const int64_t start = std::max<int64_t>(first_integer(in.arg2), 1);
  // Example: "abcdef" with length 3 from position 2 gives "bcd"; substr cuts a length that runs
  // past the end.
  if (length < 0 || start > int64_t(in.subject.size())) return done({});
  return done(in.subject.substr(size_t(start - 1), size_t(length)));
}

TextOutcome do_chop(const TextInputs& in) {
  // The options decide the mode in this order; with none of the words, the mode stays kCutAtFirst.
  int mode = kCutAtFirst;
  if (has(in, "Before") && has(in, "Including")) mode = kAfterFirst;
  else if (has(in, "Before")) mode = kFromFirst;
  else if (has(in, "First")) mode = kDropFirstChar;
  else if (has(in, "Last")) mode = kDropLastChar;
  else if (has(in, "After") && !has(in, "Including")) mode = kCutAfterLast;
  std::string out = in.subject;
  TrimText(out, in.arg1, mode);
  return done(std::move(out));
}

TextOutcome do_insert(const TextInputs& in) {
  // The position is 1-based, and anything below 1 inserts at the front.
  const int64_t position = std::max<int64_t>(first_integer(in.arg1), 1) - 1;
  if (size_t(position) > kMaxBuiltText)
    return failed("Insert position " + std::to_string(position + 1) + " is too large (at most " +
                  std::to_string(kMaxBuiltText) + ")");
  std::string out = in.subject;
  InsertAt(out, size_t(position), in.arg2);
  return done(std::move(out));
}

TextOutcome do_replace_bytes(const TextInputs& in) {
  std::string out = in.subject;
  // Matching is exact with "CASE SENSITIVE" or "BINARY". "First" passes 1 as the count, and
  // otherwise 0 is passed.
  const bool exact = has(in, "CASE SENSITIVE") || has(in, "BINARY");
  ReplaceAll(out, in.arg1, in.arg2, has(in, "First") ? 1 : 0, exact);
  return done(std::move(out));
}

TextOutcome do_replace(const TextInputs& in) {
  std::string out = in.subject;
  ReplaceAll(out, in.arg1, in.arg2, has(in, "First") ? 1 : 0, HasSensitiveWord(in.options, "Sensi"));
  return done(std::move(out));
}

// ---- Random text ---------------------------------------------------------------------------------

TextOutcome do_random_text(const TextInputs& in) {
  const int64_t length = first_integer(in.subject);
  if (length <= 0) return done({});
  if (uint64_t(length) > kMaxBuiltText)
    return failed("Random text of " + std::to_string(length) + " characters is too long (at most " +
                  std::to_string(kMaxBuiltText) + ")");
  std::string kind;
  // Spaces are dropped, so "a-z, A-Z" compares equal to "a-z,A-Z".
  for (char c : in.options)
    if (c != ' ') kind += c;
  // Line breaks are chosen either by a written "\r\n" or by a real CR LF in the options.
  const bool breaks = str::contains(kind, "a-z,A-Z,0-9,\\r\\n") || str::contains(kind, "a-z,A-Z,0-9,\r\n");
  const bool mixed = breaks || str::contains(kind, "a-z,A-Z,0-9");
  RandomSource random;
  auto pick = [&](char first, int count) { return char(first + int(random.below(uint64_t(count)))); };
  std::string out;
  out.reserve(size_t(length));
  while (out.size() < size_t(length)) {
    if (kind == "a-z") out += pick('a', 26);
    else if (kind == "A-Z") out += pick('A', 26);
    else if (kind == "a-z,A-Z") out += random.below(2) ? pick('A', 26) : pick('a', 26);
    else if (kind == "0-9") out += pick('0', 10);
    else if (!mixed) out += pick(' ', 95);
    else {
      const size_t tail = std::min<size_t>(out.size(), 3);
      // A break needs room for both of its bytes and no LF among the last three characters, so at
      // least three other characters lie between two breaks.
      const bool may_break = breaks && out.size() + 2 <= size_t(length) &&
                             out.find('\n', out.size() - tail) == std::string::npos;
      // Each of the three or four choices is equally likely.
      const uint64_t which = random.below(may_break ? 4 : 3);
      if (which == 0) out += pick('a', 26);
      else if (which == 1) out += pick('A', 26);
      else if (which == 2) out += pick('0', 10);
      else out += "\r\n";
    }
  }
  return done(std::move(out));
}

// ---- Contains, case, trim, pad, ends ----------------------------------------------------------------

TextOutcome do_contains(const TextInputs& in) {
  const std::string& s = in.subject;
  auto among = [&](char c) { return in.arg1.find(c) != std::string::npos; };
  // "Only" gives 1 when every character of the text is among arg1's, and an empty text gives 0.
  // "Any" gives 1 when at least one is.
  if (has(in, "Only")) return number(!s.empty() && std::all_of(s.begin(), s.end(), among) ? 1 : 0);
  if (has(in, "Any")) return number(std::any_of(s.begin(), s.end(), among) ? 1 : 0);
  // Otherwise the result is the 1-based position of arg1, matched case-sensitively unless "Insens"
  // is given.
  const size_t at = FindText(s, in.arg1, !has(in, "Insens"));
  return number(at == kNotFound ? 0 : int64_t(at) + 1);
}

TextOutcome do_find_text(const TextInputs& in) {
  const size_t at = FindText(in.subject, in.arg1, HasSensitiveWord(in.options, "Sensi"));
  // The result runs from the match to the end, and is empty when there is no match.
  return done(at == kNotFound ? std::string() : in.subject.substr(at));
}

TextOutcome do_case(const TextInputs& in) {
  if (has(in, "UP")) return done(UpperCase(in.subject));
  if (has(in, "LOW")) return done(LowerCase(in.subject));
  if (has(in, "TITLE")) return done(TitleCase(in.subject));
  return done(in.subject);
}

TextOutcome do_trim(const TextInputs& in) {
  bool front = str::icontains(in.arg2, "Front");
  bool back = str::icontains(in.arg2, "End");
  // arg2 chooses "Front", "End", or both when it names neither.
  if (!front && !back) front = back = true;
  const bool white = has(in, "White");
  std::string out = in.subject;
  // The passes repeat until one removes nothing, so a pattern and blanks that alternate all come
  // off over several passes.
  for (size_t before = out.size() + 1; out.size() != before;) {
    before = out.size();
    if (front) TrimText(out, in.arg1, kTrimLeading);
    if (back) TrimText(out, in.arg1, kTrimTrailing);
    if (white && front) TrimText(out, {}, kTrimLeadingBlanks);
    if (white && back) TrimText(out, {}, kTrimTrailingBlanks);
  }
  return done(std::move(out));
}

TextOutcome do_pad(const TextInputs& in) {
  const int64_t length = first_integer(in.arg1);
  // A length below 1 returns the text unchanged; "Front" pads at the front.
  if (length > int64_t(kMaxBuiltText))
    return failed("Pad length " + std::to_string(length) + " is too large (at most " + std::to_string(kMaxBuiltText) + ")");
  if (length <= 0) return done(in.subject);
  return done(PadTo(in.subject, in.arg2, size_t(length), has(in, "Front")));
}

TextOutcome do_ends(const TextInputs& in) {
  // The count is clamped to between 0 and the text's length. "LEFT" in the name takes the start,
  // and any other name takes the end. Example: "abcdef" with 2 gives "ab" or "ef".
  const size_t n = size_t(std::clamp<int64_t>(first_integer(in.arg1), 0, int64_t(in.subject.size())));
  if (str::icontains(in.action, "LEFT")) return done(in.subject.substr(0, n));
  return done(in.subject.substr(in.subject.size() - n));
}

TextOutcome do_random_number(const TextInputs& in) {
  // The bounds are the leading integers of the subject and of arg1.
  return number(RandomInRange(first_integer(in.subject), first_integer(in.arg1)));
}

// ---- Dates, times and numbers ------------------------------------------------------------------------

TextOutcome do_words(const TextInputs& in) { return done(std::string(str::cut(NumberToWords(in.subject), 1022))); }

TextOutcome do_ticks(const TextInputs& in) { return done(duration::ticks_to_text(first_integer(in.subject))); }

// A date (or time) from a text; now when the text is empty.
bool moment_from(const TextInputs& in, std::string_view text, bool time, Moment* m) {
  // A blank text means the moment already captured in in.now.
  if (str::trim(text).empty()) {
    *m = in.now;
    return true;
  }
  return ParseDateText(text, time, in.raw_value2, in.now, m);
}

std::string invalid(std::string_view text, bool time) {
  return std::string(time ? "Not a valid time: \"" : "Not a valid date: \"") + std::string(str::cut(text, 200)) + "\"";
}

TextOutcome do_weekday(const TextInputs& in) {
  Moment m;
  if (!moment_from(in, in.subject, false, &m)) return failed(invalid(in.subject, false));
  return done(WeekdayName(WeekdayOf(m), true));
}

TextOutcome date_or_time(const TextInputs& in, bool time) {
  Moment first, second;
  if (!moment_from(in, in.subject, time, &first)) return failed(invalid(in.subject, time));
  // The unit comes from the raw second value.
  const TimeUnit unit = UnitFromText(in.raw_value2);
  // "Compar" or "Diff" in the name gives the difference between the subject and arg1, in that
  // unit.
  if (str::icontains(in.action, "Compar") || str::icontains(in.action, "Diff")) {
    if (!moment_from(in, in.arg1, time, &second)) return failed(invalid(in.arg1, time));
    return number(DifferenceInUnits(first, second, unit));
  }
  int64_t amount = first_integer(in.arg3);
  // "Sub" in the options negates the amount.
  if (has(in, "Sub")) amount = -amount;
  Moment sum;
  if (!AddToMoment(first, unit, amount, &sum)) return failed("The result lies outside the calendar (years 1601 to 30827)");
  if (!time) return done(ShortDateText(sum));
  unsigned flags = 0;
  // The result keeps the input's style. Fewer than two colons drops the seconds, and an hour past
  // 12 with no "M" in the text gives 24-hour time without a marker. Example: "14:30" sets all
  // three flags.
  if (std::count(in.subject.begin(), in.subject.end(), ':') < 2) flags |= kTimeNoSeconds;
  if (first.hour > 12 && !str::contains(in.subject, "M")) flags |= kTimeNoMarker | kTimeForce24;
  return done(TimeText(sum, flags));
}

TextOutcome do_date(const TextInputs& in) { return date_or_time(in, false); }
TextOutcome do_time(const TextInputs& in) { return date_or_time(in, true); }

// ---- The table -----------------------------------------------------------------------------------------

enum class Match { kContains, kExact, kFindNotFindText, kLeftOrRight };

struct Function {
  const char* word;
  Match match;
  Fn run;
};

// Rows are tested top to bottom and the first match wins, so the order matters. "FIND" skips names
// holding "FIND TEXT", leaving them for their later row. The exact "Replace" row takes that name
// alone before "REPLACE" catches longer names, and the "LEFT" row also takes "RIGHT".
constexpr Function kFunctions[] = {
    {"FORMAT", Match::kContains, do_format},
    {"ENCRYPT", Match::kContains, do_cipher},
    {"DECRYPT", Match::kContains, do_cipher},
    {"SORT", Match::kContains, do_sort},
    {"BINARY", Match::kContains, do_binary},
    {"LENGTH", Match::kContains, do_length},
    {"COUNT", Match::kContains, do_count},
    {"FIND", Match::kFindNotFindText, do_find},
    {"SUB", Match::kContains, do_sub},
    {"MID", Match::kContains, do_mid},
    {"CHOP", Match::kContains, do_chop},
    {"INSERT", Match::kContains, do_insert},
    {"Replace", Match::kExact, do_replace_bytes},
    {"RANDOM TEXT", Match::kContains, do_random_text},
    {"CONTAIN", Match::kContains, do_contains},
    {"FIND TEXT", Match::kContains, do_find_text},
    {"REPLACE", Match::kContains, do_replace},
    {"CASE", Match::kContains, do_case},
    {"TRIM", Match::kContains, do_trim},
    {"PAD", Match::kContains, do_pad},
    {"LEFT", Match::kLeftOrRight, do_ends},
    {"RANDOM NUMBER", Match::kContains, do_random_number},
    {"Word", Match::kContains, do_words},
    {"Ticks", Match::kContains, do_ticks},
    {"Weekday", Match::kContains, do_weekday},
    {"DATE", Match::kContains, do_date},
    {"TIME", Match::kContains, do_time},
};

bool matches(const Function& f, std::string_view name) {
  switch (f.match) {
    case Match::kContains: return str::icontains(name, f.word);
    case Match::kExact: return str::iequals(name, f.word);
    case Match::kFindNotFindText: return str::icontains(name, "FIND") && !str::icontains(name, "FIND TEXT");
    case Match::kLeftOrRight: return str::icontains(name, "LEFT") || str::icontains(name, "RIGHT");
  }
  // Reached only for a value outside the listed enumerators.
  return false;
}

}  // namespace

std::string FormatWithText(std::string_view subject, std::string_view format) {
  // The format counts as printf-like when it has a "%" and any conversion letter appears anywhere
  // in it.
  const bool printf_like = str::contains(format, "%") && format.find_first_of("cdiuxefgsCDIUXEFGS") != std::string_view::npos;
  if (printf_like) {
    // The checks run in order: integer, then hexadecimal (any "h" or "H"), then real, then text.
    // Example: "%5.2f" with "3.14159" is not integer and has no h; it is real through its "." and
    // "f", giving " 3.14".
    if (is_integer_format(format)) return print_one(format, {Arg::kInteger, first_integer(subject), 0, {}});
    if (format.find_first_of("hH") != std::string_view::npos) return std::to_string(hexadecimal_value(subject));
    if (is_real_format(format)) return print_one(format, {Arg::kReal, 0, EvaluateFormula(subject), {}});
    return print_one(format, {Arg::kText, 0, 0, subject});
  }
  // An empty format groups the normalised number; any other plain text is treated as a number
  // picture.
  if (format.empty()) return GroupNumber(NormaliseNumber(subject));
  return number_picture(subject, format);
}

std::string EscapeNulBytes(std::string_view text) {
  // Text with no NUL comes back as it is. Otherwise each NUL becomes "{\00}", the same form that
  // Binary Data's "{\" conversion writes.
  if (text.find('\0') == std::string_view::npos) return std::string(text);
  std::string out;
  for (char c : text) {
    if (c == '\0') out += "{\\00}";
    else out += c;
  }
  return out;
}

TextOutcome RunTextFunction(const TextInputs& in) {
  // The first match in table order runs; when nothing matches, the call fails and names the
  // action.
  for (const Function& f : kFunctions)
    if (matches(f, in.action)) return f.run(in);
  return failed("Unknown text function \"" + std::string(in.action) + "\"");
}


namespace {

bool stored_variable_bytes(std::string_view name, std::string* bytes) {
  // The bytes are read from the registry at the variable's path.
  return registry::read(vars::variable_path(name), bytes);
}

}  // namespace

int handle(const engine::StepCall& call) {
  const script::Step& step = call.step;
  TextInputs in;
  in.action = step.action;
  in.options = step.options;
  in.subject = call.text();
  in.arg1 = call.value(1);
  in.arg2 = call.value(2);
  // The third value is cut to kThirdArgumentWidth.
  in.arg3 = std::string(str::cut(call.value(3), kThirdArgumentWidth));
  // The raw fields keep the step's unexpanded texts, for functions that read a value as typed.
  in.raw_text = step.text;
  in.raw_value1 = step.value[0];
  in.raw_value2 = step.value[1];
  // The clock is read once, so every date in one call shares the same now.
  in.now = vars::MomentOf(platform::clock::local_time());
  in.read_variable_bytes = stored_variable_bytes;
  const TextOutcome out = RunTextFunction(in);
  if (!out.ok) return call.fail(out.error);
  // Without a "Save Output", the function still runs and its failures still fail the step; only
  // the result is dropped.
  if (step.output.empty()) {
    run::log_line("    WARNING: No \"Save Output\" option chosen!  Function will have no effect");
    return run::kSuccess;
  }
  // Binary results are saved as bytes; all others have their NULs escaped first.
  return call.save(out.binary ? out.result : EscapeNulBytes(out.result));
}

}  // namespace actions::text
