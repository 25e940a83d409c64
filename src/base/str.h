// Portable text helpers. Text is 8-bit bytes in the system code page; case-insensitive
// comparisons fold ASCII letters only, as every comparison of names and option words does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace str {

constexpr char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
constexpr char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool iequals(std::string_view a, std::string_view b);
bool istarts_with(std::string_view s, std::string_view prefix);
bool iends_with(std::string_view s, std::string_view suffix);
// Position of the first case-insensitive occurrence of needle at or after from, or npos.
size_t ifind(std::string_view hay, std::string_view needle, size_t from = 0);
inline bool icontains(std::string_view hay, std::string_view needle) {
  return ifind(hay, needle) != std::string_view::npos;
}
inline bool contains(std::string_view hay, std::string_view needle) {
  return hay.find(needle) != std::string_view::npos;
}

// The leading-number rule: the first run of decimal digits in the text, negative when a
// "-" stands right before it, 0 when there is none. Values wrap like a 32-bit integer.
int32_t leading_number(std::string_view s);

// Blanks, tabs, CR and LF.
bool is_space(char c);
std::string_view trim(std::string_view s);
std::string_view trim_blanks(std::string_view s);  // blanks (0x20) only

// Replace every occurrence (case-sensitive / case-insensitive); returns the count.
size_t replace_all(std::string& s, std::string_view from, std::string_view to);
size_t ireplace_all(std::string& s, std::string_view from, std::string_view to);
// Replace the first case-insensitive occurrence; true when one was replaced.
bool ireplace_first(std::string& s, std::string_view from, std::string_view to);

// Assign with a cut at width characters (the fixed-field rule); returns true when cut.
bool assign_cut(std::string& dst, std::string_view src, size_t width);
std::string_view cut(std::string_view s, size_t width);

// Append a word to a comma-separated option list (after a comma when not empty).
void append_word(std::string& list, std::string_view word);

// The parts joined into one text.
std::string cat(std::initializer_list<std::string_view> parts);

// Decimal text of a signed or unsigned integer.
std::string num(long long v);
std::string unum(unsigned long long v);
// Decimal text of at least width characters, zeros after the minus sign: (5, 2) "05",
// (-5, 3) "-05", (123, 2) "123".
std::string zero_padded(long long v, int width);

// The value of a hexadecimal digit (either case), -1 for any other character.
int hex_value(char c);
// Two lower-case hexadecimal digits of the low byte.
std::string hex_byte(unsigned v);

// The folder of a path (without its last "\" or "/") and its last name; the folder is empty
// when the path has no separator.
std::string_view folder_of(std::string_view path);
std::string_view name_of(std::string_view path);

}  // namespace str
