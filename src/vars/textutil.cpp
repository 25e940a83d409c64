// Shared text utilities. OS-independent apart from the counter that seeds random numbers.
#include "vars/textutil.h"

#include <algorithm>
#include <bit>
#include <mutex>

#include "base/str.h"
#include "base/widths.h"
#include "platform/clock.h"

namespace vars {

namespace {

// Reports whether pattern occurs at offset at. The size test also rejects a pattern longer than
// the remaining text, so callers may pass at equal to text.size(), as kTrimLeading does once the
// whole text has been stripped.
bool same_at(std::string_view text, size_t at, std::string_view pattern, bool case_sensitive) {
  if (text.size() - at < pattern.size()) return false;
  if (case_sensitive) return text.compare(at, pattern.size(), pattern) == 0;
  for (size_t k = 0; k < pattern.size(); ++k)
    if (str::lower(text[at + k]) != str::lower(pattern[k])) return false;
  return true;
}

// Tries start positions from the last one where pattern still fits down to 0. For a 5-byte text
// and a 2-byte pattern, the first at tried is 3; the "at-- > 0" test lets the index reach 0
// without wrapping below it.
size_t find_last_nocase(std::string_view text, std::string_view pattern) {
  if (text.empty() || pattern.empty() || pattern.size() > text.size()) return kNotFound;
  for (size_t at = text.size() - pattern.size() + 1; at-- > 0;)
    if (same_at(text, at, pattern, false)) return at;
  return kNotFound;
}

// The four blank bytes used by the blank trim modes, by TitleCase's word starts and by
// ColorFromText's cleanup.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

size_t FindText(std::string_view text, std::string_view pattern, bool case_sensitive, size_t from) {
  // A from at or past the end gives kNotFound, which ends the CountOccurrences and ReplaceAll
  // loops after a match that ends exactly at the text's end.
  if (text.empty() || pattern.empty() || from >= text.size()) return kNotFound;
  if (case_sensitive) return text.find(pattern, from);
  // The lowered first byte is compared before the full same_at so most positions are skipped
  // cheaply; the loop bound keeps every tried match inside the text.
  const char first = str::lower(pattern[0]);
  for (size_t at = from; at + pattern.size() <= text.size(); ++at)
    if (str::lower(text[at]) == first && same_at(text, at, pattern, false)) return at;
  return kNotFound;
}

size_t FindNoCase(std::string_view text, std::string_view pattern, size_t from) {
  return FindText(text, pattern, false, from);
}

size_t CountOccurrences(std::string_view text, std::string_view pattern, bool case_sensitive) {
  size_t count = 0;
  // The next search starts after the whole match, so occurrences never overlap: "aaa" holds "aa"
  // once.
  for (size_t at = FindText(text, pattern, case_sensitive); at != kNotFound;
       at = FindText(text, pattern, case_sensitive, at + pattern.size()))
    ++count;
  return count;
}

// Builds the result from the original text: copied marks how far it has been taken over, and each
// match adds the stretch before it plus the replacement.
size_t ReplaceAll(std::string& text, std::string_view pattern, std::string_view replacement, int which,
                  bool case_sensitive) {
  if (pattern.empty()) return 0;
  std::string out;
  size_t done = 0, seen = 0, copied = 0;
  for (size_t at = FindText(text, pattern, case_sensitive); at != kNotFound;
       at = FindText(text, pattern, case_sensitive, at + pattern.size())) {
    ++seen;
    // seen counts skipped matches too, so which = 2 replaces the second occurrence; a which beyond
    // the count leaves done at 0.
    if (which > 0 && seen != size_t(which)) continue;
    out.append(text, copied, at - copied);
    out.append(replacement);
    copied = at + pattern.size();
    ++done;
    if (which > 0) break;
  }
  // Returning here leaves text untouched when nothing matched.
  if (done == 0) return 0;
  out.append(text, copied, std::string::npos);
  text.swap(out);
  return done;
}

void TrimText(std::string& text, std::string_view pattern, int mode) {
  switch (mode) {
    case kCutAtFirst: {
      const size_t at = FindNoCase(text, pattern);
      if (at != kNotFound) text.resize(at);
      return;
    }
    case kTrimLeading: {
      // Without this guard an empty pattern would match at the same place forever.
      if (pattern.empty()) return;
      size_t at = 0;
      while (same_at(text, at, pattern, false)) at += pattern.size();
      text.erase(0, at);
      return;
    }
    case kTrimTrailing: {
      if (pattern.empty()) return;
      while (text.size() >= pattern.size() && same_at(text, text.size() - pattern.size(), pattern, false))
        text.resize(text.size() - pattern.size());
      return;
    }
    case kCutAtLast:
    case kCutAfterLast: {
      const size_t at = find_last_nocase(text, pattern);
      // For "a.b.c" and ".", the last occurrence is at 3: kCutAtLast gives "a.b", kCutAfterLast
      // gives "a.b.".
      if (at != kNotFound) text.resize(mode == kCutAtLast ? at : at + pattern.size());
      return;
    }
    case kDropFirstChar:
      if (!text.empty()) text.erase(0, 1);
      return;
    case kDropLastChar:
      if (!text.empty()) text.pop_back();
      return;
    case kTrimLeadingBlanks: {
      size_t at = 0;
      while (at < text.size() && is_blank(text[at])) ++at;
      text.erase(0, at);
      return;
    }
    case kTrimTrailingBlanks:
      while (!text.empty() && is_blank(text.back())) text.pop_back();
      return;
    case kFromFirst:
    case kAfterFirst: {
      const size_t at = FindNoCase(text, pattern);
      // For "x=1" and "=", kFromFirst keeps the occurrence ("=1") and kAfterFirst drops it ("1").
      if (at != kNotFound) text.erase(0, mode == kFromFirst ? at : at + pattern.size());
      return;
    }
    default: return;
  }
}

void InsertAt(std::string& text, size_t position, std::string_view insert) {
  // Inserting "X" into "ab" at 4 first pads to "ab  ", then gives "ab  X".
  if (position > text.size()) text.resize(position, ' ');
  text.insert(position, insert);
}

std::string PadTo(std::string_view text, std::string_view fill, size_t length, bool front) {
  if (text.size() >= length) return std::string(text);
  if (fill.empty()) fill = " ";
  const size_t need = length - text.size();
  std::string pad;
  pad.reserve(length);
  if (fill.size() == 1) {
    pad.assign(need, fill[0]);
  } else {
    while (pad.size() < need) pad.append(fill.substr(0, need - pad.size()));
  }
  return front ? pad + std::string(text) : std::string(text) + pad;
}

bool GetField(std::string_view text, std::string_view separator, size_t index, std::string* field,
              bool case_sensitive, bool quote_aware) {
  field->clear();
  size_t number = 0;
  char open = 0;  // the quote that opened a quoted part, 0 outside one
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // Quotes are handled before separators, so a quote byte can never begin a separator match.
    if (quote_aware && (c == '"' || c == '\'')) {
      const bool doubled = i + 1 < text.size() && text[i + 1] == c;
      // A quote of the other kind inside an open part is literal and does not close it; an
      // unclosed quote stops every later separator from counting.
      if (!doubled) open = open == 0 ? c : (open == c ? 0 : open);
      // Quotes stay in the field; a doubled quote is kept once and both bytes are consumed.
      if (number == index) field->push_back(c);
      i += doubled ? 2 : 1;
      continue;
    }
    if (open == 0 && !separator.empty() && same_at(text, i, separator, case_sensitive)) {
      // Reaching the index-th separator ends the wanted field at once.
      if (number == index) return true;
      ++number;
      i += separator.size();
      continue;
    }
    if (number == index) field->push_back(c);
    ++i;
  }
  // The last field runs to the end of the text: "a,b" split at "," gives "b" for index 1 and false
  // for index 2.
  return number == index;
}

std::string TitleCase(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    // The previous byte is read from the unchanged input; case changes never alter blankness, so
    // this agrees with out.
    const bool word_start = i == 0 || is_blank(text[i - 1]);
    if (word_start && out[i] >= 'a' && out[i] <= 'z') out[i] = str::upper(out[i]);
    if (!word_start && out[i] >= 'A' && out[i] <= 'Z') out[i] = str::lower(out[i]);
  }
  // Only an "A" with a space on both sides is lowered, so a leading "A " stays upper case.
  str::ireplace_all(out, " A ", " a ");
  return out;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = str::upper(c);
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = str::lower(c);
  return out;
}

// ---- Random numbers --------------------------------------------------------------------------

uint32_t SeedFromCounter(uint64_t counter) {
  // Only the low 15 bits are used, so the set-bit count is at most 15. For a counter of 3, low is
  // 3 with 2 set bits, and the seed is (3 << 2) | (3 >> 14) = 12.
  const uint32_t low = uint32_t(counter & 0x7FFF);
  const int bits = std::popcount(low) % 16;
  return ((low << bits) | (low >> (16 - bits))) & 0xFFFF;
}

namespace {

// Serialises fresh_seed's use of the three values below.
std::mutex g_seed_lock;
uint32_t g_last_seed = 1;
uint32_t g_last_tick = 0;
bool g_seeded = false;

uint32_t fresh_seed() {
  std::lock_guard<std::mutex> hold(g_seed_lock);
  const uint64_t counter = platform::clock::performance_counter();
  // A nonzero counter reading always gives the seed directly, without touching the tick state.
  if (counter != 0) return g_last_seed = SeedFromCounter(counter);
  // Without a high-resolution counter, reseed only when the tick count has moved on enough to
  // give a different seed; otherwise the generator continues from its last state.
  const uint32_t tick = platform::clock::tick_count();
  // The unsigned subtraction stays correct when the tick count wraps around.
  if (!g_seeded || tick - g_last_tick > 10) {
    g_seeded = true;
    g_last_tick = tick;
    g_last_seed = SeedFromCounter(uint64_t(tick) + uint64_t(platform::clock::local_time().millisecond));
    return g_last_seed;
  }
  // Within 10 ticks of the last reseed, the previous seed is advanced one generator step, so
  // sources created close together still start apart.
  return g_last_seed = g_last_seed * 214013u + 2531011u;
}

}  // namespace

RandomSource::RandomSource() : state_(fresh_seed()) {}

int RandomSource::next15() {
  state_ = state_ * 214013u + 2531011u;
  // Takes bits 16 to 30 of the state.
  return int((state_ >> 16) & 0x7FFF);
}

uint64_t RandomSource::below(uint64_t n) {
  if (n <= 1) return 0;
  if (n <= 0x8000) return uint64_t(next15()) % n;
  // Wide ranges draw 45 bits so that every value of the range can come up.
  uint64_t wide = uint64_t(next15());
  wide = (wide << 15) | uint64_t(next15());
  wide = (wide << 15) | uint64_t(next15());
  return wide % n;
}

int32_t RandomInRange(int32_t low, int32_t high) {
  if (low > high) std::swap(low, high);
  // Worked in 64 bits: the full int32 range gives a span of 2^32, which an int32 cannot hold.
  const uint64_t span = uint64_t(int64_t(high) - int64_t(low)) + 1;
  RandomSource source;
  return int32_t(int64_t(low) + int64_t(source.below(span)));
}

// ---- The text cipher --------------------------------------------------------------------------

std::string TextCipher(std::string_view text, std::string_view key, bool encipher) {
  // Stops at the first NUL; min covers the npos returned when there is none.
  const size_t end = std::min(text.find('\0'), text.size());
  std::string out(text.substr(0, end));
  if (key.empty()) return out;
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned n = static_cast<unsigned char>(key[i % key.size()]) % 8;
    const unsigned b = static_cast<unsigned char>(out[i]);
    // The (8 - n) % 8 turns a rotation of 0 into a shift by 0 rather than by 8, so that byte stays
    // unchanged. Enciphering 0x81 with n = 1 gives 0x03.
    const unsigned r = encipher ? (b << n) | (b >> ((8 - n) % 8)) : (b >> n) | (b << ((8 - n) % 8));
    out[i] = char(r & 0xFF);
  }
  return out;
}

// ---- Colours ----------------------------------------------------------------------------------

namespace {

struct NamedColor {
  const char* name;
  uint32_t value;  // blue, green, red bytes
};

// Names are tried before any hex parsing, compared without regard to case.
constexpr NamedColor kColorNames[] = {
    {"BLACK", 0x000000},     {"GRAY", 0x808080},    {"LIGHT GRAY", 0xC0C0C0}, {"LT GRAY", 0xC0C0C0},
    {"DARK GRAY", 0x404040}, {"DK GRAY", 0x404040}, {"WHITE", 0xFFFFFF},      {"RED", 0x0000FF},
    {"GREEN", 0x00FF00},     {"BLUE", 0xFF0000},    {"YELLOW", 0x00FFFF},     {"BROWN", 0x008080},
    {"CYAN", 0xFFFF00},      {"TEAL", 0x808000},    {"PINK", 0xFF00FF},       {"PURPLE", 0x800080},
};

}  // namespace

uint32_t ColorFromText(std::string_view text) {
  for (const NamedColor& c : kColorNames)
    if (str::iequals(text, c.name)) return c.value;
  // Only the part before the first comma counts; blanks, quotes, every "0x" and one leading "#"
  // are removed, and exactly six hex digits must remain, or the result is 0.
  std::string t(str::cut(text, width::kColourName));
  t = t.substr(0, t.find(','));
  std::string clean;
  for (char c : t)
    if (!is_blank(c) && c != '"' && c != '\'') clean += c;
  str::ireplace_all(clean, "0x", "");
  if (!clean.empty() && clean[0] == '#') clean.erase(0, 1);
  if (clean.size() != 6) return 0;
  uint32_t rgb = 0;
  for (char c : clean) {
    const int d = str::hex_value(c);
    if (d < 0) return 0;
    rgb = (rgb << 4) | uint32_t(d);
  }
  const uint32_t r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  // The text reads red first but the result keeps red in the low byte: "#FF8000" gives 0x0080FF.
  return r | (g << 8) | (b << 16);
}

std::string ColorToText(uint32_t color, bool named) {
  // The inverse of ColorFromText's hex form: 0x0080FF gives "#FF8000".
  const int r = int(color & 0xFF), g = int((color >> 8) & 0xFF), b = int((color >> 16) & 0xFF);
  if (!named) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "#";
    for (int v : {r, g, b}) {
      out += kHex[v >> 4];
      out += kHex[v & 15];
    }
    return out;
  }
  // Tests run in order and the first match wins: (128,128,128) is Gray, and (200,40,30) passes the
  // Red test. No match gives an empty text.
  if (r < 64 && g < 64 && b < 64) return "Black";
  if (r == g && g == b && r < 224) return "Gray";
  if (r >= 192 && g >= 192 && b >= 192) return "White";
  if (r >= 64 && r >= 2 * g - 3 && r >= 2 * b - 3) return "Red";
  if (g >= 2 * r - 3 && g >= 64 && g >= 2 * b - 3) return "Green";
  if (b >= 2 * r - 3 && b >= 2 * g - 3 && b >= 64) return "Blue";
  if (r >= 192 && g >= 192 && b <= 128) return "Yellow";
  if (r >= 128 && g >= 128 && b <= 128) return "Brown";
  if (g >= 128 && b >= 128 && r <= 128) return "Cyan";
  if (r >= 196 && r >= 2 * g - 3 && b >= 196) return "Pink";
  if (r >= 128 && r >= 2 * g - 3 && b >= 128) return "Purple";
  return {};
}

// ---- HTML -------------------------------------------------------------------------------------

std::string DecodeEntities(std::string_view text) {
  static constexpr std::pair<const char*, const char*> kEntities[] = {
      {"&amp;", "&"},   {"&#038;", "&"},  {"&lt;", "<"},    {"&#060;", "<"},   {"&#60;", "<"},
      {"&gt;", ">"},    {"&#062;", ">"},  {"&#62;", ">"},   {"&apos;", "'"},   {"&#039;", "'"},
      {"&#39;", "'"},   {"&quot;", "\""}, {"&#034;", "\""}, {"&#34;", "\""},
  };
  std::string out(text);
  // Each entity is replaced across the whole text before the next one, in table order.
  for (const auto& [entity, plain] : kEntities) str::ireplace_all(out, entity, plain);
  return out;
}

bool FirstLink(std::string_view text, std::string* url, std::string* caption) {
  url->clear();
  caption->clear();
  const size_t open = FindNoCase(text, "<a href=");
  if (open == kNotFound) return false;
  // The href value starts right after the 8 bytes of "<a href=", and the closing tag is searched
  // for only from there.
  const size_t start = open + 8;
  const size_t close = FindNoCase(text, "</a>", start);
  if (close == kNotFound) return false;
  const std::string_view inside = text.substr(start, close - start);
  const size_t gt = inside.find('>');
  // The url is everything up to the first quote after an optional opening quote; the caption is
  // everything after the first ">" and stays empty when there is none.
  std::string_view link = str::cut(inside.substr(0, gt), width::kLinkText);
  if (!link.empty() && (link[0] == '"' || link[0] == '\'')) link.remove_prefix(1);
  *url = std::string(link.substr(0, link.find_first_of("\"'")));
  if (gt != std::string_view::npos) *caption = std::string(inside.substr(gt + 1));
  return true;
}

bool HasSensitiveWord(std::string_view options, std::string_view word) {
  // Searching again from at + 1 checks every occurrence, so "Insensitive Sensitive" still finds
  // the second word.
  for (size_t at = FindNoCase(options, word); at != kNotFound; at = FindNoCase(options, word, at + 1)) {
    const bool negated = at >= 2 && str::lower(options[at - 2]) == 'i' && str::lower(options[at - 1]) == 'n';
    if (!negated) return true;
  }
  return false;
}

}  // namespace vars
