// Text utilities shared across the program: case-insensitive search, count, replace and trim,
// the field splitter, padding and insertion, title case, random numbers, the text cipher,
// colours as texts, HTML entities and links. Texts are bytes; "without regard to case" folds
// ASCII letters only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vars {

inline constexpr size_t kNotFound = std::string_view::npos;

// Longest text that padding, insertion and random text build (16 MiB); callers refuse more.
inline constexpr size_t kMaxBuiltText = size_t(16) << 20;

// First position at or after from where pattern matches without regard to case; kNotFound for
// an empty text or pattern.
size_t FindNoCase(std::string_view text, std::string_view pattern, size_t from = 0);
// The same, byte-exact when case_sensitive.
size_t FindText(std::string_view text, std::string_view pattern, bool case_sensitive, size_t from = 0);

// Non-overlapping occurrences, scanning left to right (0 for an empty pattern).
size_t CountOccurrences(std::string_view text, std::string_view pattern, bool case_sensitive = false);

// Replaces every occurrence (which 0) or only the which-th one (which > 0); the scan goes on
// after each inserted replacement. Returns the number replaced (0 for an empty pattern).
size_t ReplaceAll(std::string& text, std::string_view pattern, std::string_view replacement, int which,
                  bool case_sensitive);

// Trim modes; patterns are matched without regard to case. A pattern that does not occur
// leaves the text unchanged.
enum TrimMode {
  kCutAtFirst = 0,         // cut at the first occurrence
  kTrimLeading = 1,        // remove every leading repetition
  kTrimTrailing = 2,       // remove every trailing repetition
  kCutAtLast = 3,          // cut at the last occurrence
  kCutAfterLast = 4,       // cut after the end of the last occurrence
  kDropFirstChar = 5,      // remove the first character
  kDropLastChar = 6,       // remove the last character
  kTrimLeadingBlanks = 7,  // space, tab, CR, LF
  kTrimTrailingBlanks = 8,
  kFromFirst = 9,          // remove everything before the first occurrence
  kAfterFirst = 10,        // remove everything up to and including the first occurrence
};
void TrimText(std::string& text, std::string_view pattern, int mode);

// Inserts at a zero-based position; a position beyond the end pads the text with spaces up to
// it first. The caller keeps position within kMaxBuiltText.
void InsertAt(std::string& text, size_t position, std::string_view insert);

// When text is shorter than length, fills it up to length with repetitions of fill (a space
// when fill is empty), in front or behind. The caller keeps length within kMaxBuiltText.
std::string PadTo(std::string_view text, std::string_view fill, size_t length, bool front);

// The zero-based index-th field between separators. quote_aware: a doubled quote ("" or '')
// is one literal quote, and separators inside a quoted part (an open " or ' since the field
// began) do not count. False (and an empty field) when there is no such field.
bool GetField(std::string_view text, std::string_view separator, size_t index, std::string* field,
              bool case_sensitive, bool quote_aware);

// A lower-case letter at the start or after a blank becomes upper case, an upper-case letter
// after any other character lower case, then " a " stays lower case.
std::string TitleCase(std::string_view text);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

// The generator that random numbers and random texts draw from: seeded from the
// high-resolution counter (or the tick count where that is missing).
class RandomSource {
 public:
  RandomSource();                    // seeded now
  explicit RandomSource(uint32_t seed) : state_(seed) {}
  int next15();                      // 0..32767
  uint64_t below(uint64_t n);        // 0..n-1 (n >= 1)
 private:
  uint32_t state_;
};
// The seed taken from a counter reading: its low 15 bits rotated left within 16 bits by their
// number of set bits.
uint32_t SeedFromCounter(uint64_t counter);
// A whole number between the two bounds (either order), inclusive; reseeded on every call.
int32_t RandomInRange(int32_t low, int32_t high);

// The "Bit" cipher: each byte up to the text's first NUL rotated within 8 bits by the key byte
// at the same position (modulo 8, the key restarting at its end): left to encipher, right to
// decipher. Enciphered bytes are never NUL. An empty key leaves the text as it is.
std::string TextCipher(std::string_view text, std::string_view key, bool encipher);

// Colours are red in the low byte, then green, then blue.
uint32_t ColorFromText(std::string_view text);
std::string ColorToText(uint32_t color, bool named);

// "&amp;", "&lt;", "&gt;", "&apos;", "&quot;" and their numeric forms, without regard to case.
std::string DecodeEntities(std::string_view text);
// The first "<a href=...>caption</a>": url without its quotes (at most 254 characters).
bool FirstLink(std::string_view text, std::string* url, std::string* caption);

// True when the options hold the word (without regard to case) other than as the end of
// "In" + word, so that "Insensitive" does not ask for "Sensitive".
bool HasSensitiveWord(std::string_view options, std::string_view word);

}  // namespace vars
