// The script reader. A script is a text of "<step>" elements whose child elements are the
// step's fields; the reader keeps one working copy of the text in the document and points the
// fields of the records into it, copying only contents that had to change (entities, legacy
// conversions). Every stage is one pass over the text, and each step is scanned once.
#include "script/reader.h"

#include <atomic>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "store/settings.h"
#include "base/str.h"
#include "base/widths.h"
#include "platform/dialog.h"
#include "platform/fs.h"
#include "script/catalogue.h"
#include "script/documents.h"
#include "script/legacy.h"

namespace script {

namespace {

constexpr std::string_view kErrorTitle = "Zelko Error";

std::atomic<TextExpander> g_expander{nullptr};

// ---------------------------------------------------------------------------------------------
// Whole-text stages

const char* find_byte(const char* from, const char* end, char c) {
  if (from >= end) return nullptr;
  return static_cast<const char*>(std::memchr(from, c, size_t(end - from)));
}

// The next '<', sixteen (or eight) bytes at a time: tags stand a few bytes apart, too close for
// a library search to pay for its call.
const char* find_tag_start(const char* from, const char* end) {
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi8('<');
  while (end - from >= 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(a, lt));
    if (mask) return from + std::countr_zero(unsigned(mask));
    from += 16;
  }
#endif
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kLt = kOnes * uint8_t('<');
  while (end - from >= 8) {
    uint64_t word;
    std::memcpy(&word, from, 8);
    uint64_t x = word ^ kLt;
    // The lowest flagged byte is the first '<' (bytes are loaded little-end first).
    uint64_t hit = (x - kOnes) & ~x & (kOnes << 7);
    if (hit) return from + (std::countr_zero(hit) >> 3);
    from += 8;
  }
  for (; from < end; ++from)
    if (*from == '<') return from;
  return nullptr;
}

// The next "<s" or "</s" (either case): the only places where a step tag can begin. Sixteen
// bytes at a time where the processor has the instructions for it.
const char* find_step_tag(const char* from, const char* end) {
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi8('<'), slash = _mm_set1_epi8('/');
  const __m128i s = _mm_set1_epi8('s'), fold = _mm_set1_epi8(0x20);
  while (end - from >= 18) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 1));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 2));
    __m128i s1 = _mm_cmpeq_epi8(_mm_or_si128(b, fold), s);
    __m128i s2 = _mm_and_si128(_mm_cmpeq_epi8(b, slash), _mm_cmpeq_epi8(_mm_or_si128(c, fold), s));
    __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(a, lt), _mm_or_si128(s1, s2));
    int mask = _mm_movemask_epi8(hit);
    if (mask) return from + std::countr_zero(unsigned(mask));
    from += 16;
  }
#endif
  for (; from < end; ++from) {
    if (*from != '<' || end - from < 2) continue;
    char next = str::lower(from[1]);
    if (next == 's' || (next == '/' && end - from >= 3 && str::lower(from[2]) == 's')) return from;
  }
  return nullptr;
}

constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// p[0..n) equals the lower-case word, ignoring case.
bool word_at(const char* p, std::string_view lower_word) {
  for (size_t i = 0; i < lower_word.size(); ++i)
    if (str::lower(p[i]) != lower_word[i]) return false;
  return true;
}

// Copies the text without its "<!--" ... "-->" comments; a comment that is never closed takes
// the rest of the text with it. "!" is rare in scripts, so the search keys on it.
std::string without_comments(std::string_view text) {
  if (text.size() < 4) return std::string(text);
  std::string out;
  out.reserve(text.size());
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* copied = begin;
  for (const char* p = find_byte(begin + 1, end, '!'); p; p = find_byte(p + 1, end, '!')) {
    if (p[-1] != '<' || end - p < 3 || p[1] != '-' || p[2] != '-') continue;
    out.append(copied, p - 1);
    std::string_view rest(p + 3, size_t(end - p - 3));
    size_t close = rest.find("-->");
    if (close == std::string_view::npos) return out;
    copied = p + 3 + close + 3;
    p = copied - 1;
  }
  out.append(copied, end);
  return out;
}

struct Span {
  size_t begin;  // the "<step>" tag
  size_t end;    // just after the "</step>" tag
};

struct Layout {
  size_t step_tags = 0;     // "<step" occurrences left after nested ones were blanked
  bool has_action = false;  // the text holds "<action"
  std::vector<Span> pairs;  // complete "<step>" ... "</step>" pairs in order
};

// One pass over the comment-free text: blanks every "<step" that stands between another "<step"
// and the first "</step" after it, counts the "<step" tags that remain and pairs each "<step>"
// with the first "</step>" after it. Then one search for "<action".
Layout lay_out(std::string& text) {
  Layout out;
  char* base = text.data();
  char* end = base + text.size();
  bool inside = false;
  size_t open = std::string::npos;
  char* p = base;
  while ((p = const_cast<char*>(find_step_tag(p, end))) != nullptr) {
    size_t left = size_t(end - p);
    if (left >= 5 && word_at(p + 1, "step")) {
      if (inside) {
        std::memset(p, ' ', 5);
      } else {
        inside = true;
        ++out.step_tags;
        if (left >= 6 && p[5] == '>' && open == std::string::npos) open = size_t(p - base);
      }
      p += 5;
      continue;
    }
    if (left >= 6 && p[1] == '/' && word_at(p + 2, "step")) {
      inside = false;
      if (left >= 7 && p[6] == '>' && open != std::string::npos) {
        out.pairs.push_back({open, size_t(p - base) + 7});
        open = std::string::npos;
      }
      p += 6;
      continue;
    }
    ++p;
  }
  out.has_action = str::icontains(text, "<action");
  return out;
}

// ---------------------------------------------------------------------------------------------
// The elements of one step

enum Tag {
  kActionTag, kTextTag, kRecordingTag, kCommentTag, kOptionsTag, kDataTag, kTimeoutTag,
  kStatusTag, kIndentsTag, kCustomTag, kValueTag,
  kOutputTag = kValueTag + 8, kOnfailTag, kEmbeddedTag,
  kTagCount = kEmbeddedTag + 8,
  kNoTag = -1,
};
static_assert(kTagCount <= 32, "the found tags are kept in a 32-bit mask");

constexpr auto kNameChars = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[size_t(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-' || c == '.' || c == ':';
  return t;
}();

bool is_name_char(char c) { return kNameChars[uint8_t(c)]; }

bool is_digit_1_to_8(char c) { return c >= '1' && c <= '8'; }

// The field tag with this name, ignoring case.
int tag_of(const char* name, size_t n) {
  switch (str::lower(name[0])) {
    case 'a': return n == 6 && word_at(name, "action") ? kActionTag : kNoTag;
    case 't':
      if (n == 4 && word_at(name, "text")) return kTextTag;
      return n == 7 && word_at(name, "timeout") ? kTimeoutTag : kNoTag;
    case 'r': return n == 9 && word_at(name, "recording") ? kRecordingTag : kNoTag;
    case 'c':
      if (n == 7 && word_at(name, "comment")) return kCommentTag;
      return n == 6 && word_at(name, "custom") ? kCustomTag : kNoTag;
    case 'o':
      if (n == 7 && word_at(name, "options")) return kOptionsTag;
      if (n == 6 && word_at(name, "output")) return kOutputTag;
      return n == 6 && word_at(name, "onfail") ? kOnfailTag : kNoTag;
    case 'd': return n == 4 && word_at(name, "data") ? kDataTag : kNoTag;
    case 's': return n == 6 && word_at(name, "status") ? kStatusTag : kNoTag;
    case 'i': return n == 7 && word_at(name, "indents") ? kIndentsTag : kNoTag;
    case 'v':
      if (n == 6 && word_at(name, "value") && is_digit_1_to_8(name[5]))
        return kValueTag + (name[5] - '1');
      return kNoTag;
    case 'e':
      if (n == 13 && word_at(name, "embedded_id_") && is_digit_1_to_8(name[12]))
        return kEmbeddedTag + (name[12] - '1');
      return kNoTag;
    default: return kNoTag;
  }
}

// The '>' that ends an opening tag. A quoted attribute value may hold '>'; when a quote is
// never closed the first '>' ends the tag.
const char* opening_tag_end(const char* from, const char* end) {
  bool quoted = false;
  for (const char* q = from; q < end; ++q) {
    if (*q == '"') quoted = !quoted;
    else if (*q == '>' && !quoted) return q;
  }
  return quoted ? find_byte(from, end, '>') : nullptr;
}

struct Element {
  std::string_view attributes;  // the opening tag after its name
  const char* content = nullptr;
  const char* content_end = nullptr;  // the closing tag, or the end of the step
};

// The first occurrence of every field tag of a step, found in one scan.
class Elements {
 public:
  void scan(const char* begin, const char* end) {
    found_ = closed_ = 0;
    for (const char* p = find_tag_start(begin, end); p; p = find_tag_start(p, end)) {
      bool closing = p + 1 < end && p[1] == '/';
      const char* name = p + 1 + closing;
      const char* name_end = name;
      while (name_end < end && is_name_char(*name_end)) ++name_end;
      int tag = name_end > name ? tag_of(name, size_t(name_end - name)) : kNoTag;
      p = name_end > p + 1 ? name_end : p + 1;
      if (tag == kNoTag) continue;
      uint32_t bit = 1u << tag;
      if (closing) {
        if ((found_ & bit) && !(closed_ & bit)) {
          at_[tag].content_end = std::max(at_[tag].content, name - 2);
          closed_ |= bit;
        }
        continue;
      }
      if (found_ & bit) continue;
      const char* gt = opening_tag_end(name_end, end);
      const char* content = gt ? gt + 1 : end;
      at_[tag] = {std::string_view(name_end, size_t((gt ? gt : end) - name_end)), content, end};
      found_ |= bit;
      p = content;
    }
  }

  bool has(int tag) const { return found_ & (1u << tag); }
  // The content cut at width; empty when the tag is absent.
  std::string_view content(int tag, size_t width = std::string_view::npos) const {
    if (!has(tag)) return {};
    const Element& e = at_[tag];
    return std::string_view(e.content, size_t(e.content_end - e.content)).substr(0, width);
  }
  // The leading-number value of the content.
  int32_t number(int tag) const {
    return has(tag) ? str::leading_number(content(tag, width::kNumberText)) : 0;
  }
  std::string_view attributes(int tag) const { return has(tag) ? at_[tag].attributes : std::string_view(); }

 private:
  Element at_[kTagCount];
  uint32_t found_ = 0;
  uint32_t closed_ = 0;
};

// The values of the attributes value, image and log of an opening tag (first occurrence of
// each name counts; names ignore case).
struct Attributes {
  std::string_view value, image, log;
};

Attributes read_attributes(std::string_view tag) {
  Attributes out;
  bool seen_value = false, seen_image = false, seen_log = false;
  size_t i = 0;
  auto skip_space = [&] { while (i < tag.size() && is_blank(tag[i])) ++i; };
  while (true) {
    skip_space();
    if (i >= tag.size()) break;
    size_t name_start = i;
    while (i < tag.size() && !is_blank(tag[i]) && tag[i] != '=') ++i;
    std::string_view name = tag.substr(name_start, i - name_start);
    skip_space();
    std::string_view value;
    if (i < tag.size() && tag[i] == '=') {
      ++i;
      skip_space();
      if (i < tag.size() && tag[i] == '"') {
        size_t close = tag.find('"', i + 1);
        if (close == std::string_view::npos) close = tag.size();
        value = tag.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        size_t start = i;
        while (i < tag.size() && !is_blank(tag[i])) ++i;
        value = tag.substr(start, i - start);
      }
    } else if (name.empty()) {
      ++i;  // a stray character; keep moving
    }
    if (!seen_value && str::iequals(name, "value")) { out.value = value; seen_value = true; }
    if (!seen_image && str::iequals(name, "image")) { out.image = value; seen_image = true; }
    if (!seen_log && str::iequals(name, "log")) { out.log = value; seen_log = true; }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Field contents

// Entities in the order that decides what "&amp;lt;" means: the ampersand first, so an
// ampersand entity followed by "lt;" ends as "<".
void decode_entities(std::string& s) {
  static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
    {"&amp;", "&"}, {"&#038;", "&"},
    {"&lt;", "<"}, {"&#060;", "<"}, {"&#60;", "<"},
    {"&gt;", ">"}, {"&#062;", ">"}, {"&#62;", ">"},
    {"&apos;", "'"}, {"&#039;", "'"}, {"&#39;", "'"},
    {"&quot;", "\""}, {"&#034;", "\""}, {"&#34;", "\""},
  };
  for (const auto& [entity, text] : kEntities) {
    if (s.find('&') == std::string::npos) return;
    str::replace_all(s, entity, text);
  }
}

// Hexadecimal status flags, an optional "0x" prefix skipped.
uint32_t hex_number(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) i += 2;
  uint32_t v = 0;
  for (; i < s.size(); ++i) {
    char c = str::lower(s[i]);
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (d < 0) break;
    v = v * 16u + uint32_t(d);
  }
  return v;
}

// Options with their empty words and doubled blanks squeezed out and one leading and one
// trailing comma removed, cut to their width.
std::string tidy(std::string_view options) {
  std::string out;
  out.reserve(options.size());
  for (char c : options) {
    if ((c == ',' || c == ' ') && !out.empty() && out.back() == c) continue;
    out.push_back(c);
  }
  if (!out.empty() && out.front() == ',') out.erase(0, 1);
  if (!out.empty() && out.back() == ',') out.pop_back();
  if (out.size() > width::kOptions) out.resize(width::kOptions);
  return out;
}

bool needs_tidy(std::string_view options) {
  if (options.empty()) return false;
  if (options.front() == ',' || options.back() == ',' || options.size() > width::kOptions) return true;
  for (size_t i = 1; i < options.size(); ++i)
    if ((options[i] == ',' || options[i] == ' ') && options[i - 1] == options[i]) return true;
  return false;
}

bool contains_any(std::string_view name, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (str::contains(name, w)) return true;
  return false;
}

// Actions whose output destination a default must not set (the name is tested with case).
bool takes_default_output(std::string_view name) {
  if (contains_any(name, {"Use Window", "Call DLL Function", "Call Script", "Move to Image",
                          "Click on Image", "Wait for ", "IF ", "Windows API"}))
    return false;
  return !(str::contains(name, "Start") && str::contains(name, "Loop"));
}

// Families of text, number and date actions that the catalogue does not list.
void override_family(std::string_view name, catalogue::Entry& e) {
  struct Override { const char* name; int32_t icon; };
  static constexpr Override kOverrides[] = {
    {"Change Case", 181}, {"Trim", 181}, {"Contains", 181}, {"Pad Text", 181},
    {"Find Text", 181}, {"Left Text String", 181}, {"Right Text String", 181},
    {"Format Number", 182}, {"Random Number", 182}, {"Number to Words", 182},
    {"Date Add", 178}, {"Date Difference", 178}, {"Time Add", 178},
    {"Time Difference", 178}, {"Clock Ticks to Text", 178}, {"Get Weekday", 178},
  };
  for (const Override& o : kOverrides) {
    if (!str::iequals(name, o.name)) continue;
    e.family = 12;
    e.icon = o.icon;
    break;
  }
  if (str::contains(name, "BASIC ")) e.family = 16;
}

// ---------------------------------------------------------------------------------------------
// Reading the steps

// A variable destination names its variable with a leading "%" (or a "{" token).
void prefix_variable(Document& doc, std::string_view kind, std::string_view& target, size_t width) {
  if (!str::icontains(kind, "Variable") || target.empty()) return;
  if (target.front() == '%' || target.front() == '{') return;
  std::string named(1, '%');
  named.append(target);
  doc.set(target, named, width);
}


// Labels are matched without their surrounding blanks, and destinations likewise. Steps are
// normalised as they are read: nothing else changes these fields of a document's steps, so the
// steps already in the document need no second look.
void normalise(Document& doc, Step& s) {
  if (str::iequals(s.action, "Label")) s.text = trim_spaces(s.text);
  s.output = trim_spaces(s.output);
  s.output_target = trim_spaces(s.output_target);
  prefix_variable(doc, s.output, s.output_target, width::kOutputTarget);
  s.onfail = trim_spaces(s.onfail);
  s.onfail_target = trim_spaces(s.onfail_target);
  prefix_variable(doc, s.onfail, s.onfail_target, width::kFailureTarget);
}

// What an action name (as written) turns into, worked out once per name and load.
struct Resolved {
  std::string_view name;  // kept in the document
  catalogue::Entry entry;
  legacy::Renamed renamed;
  bool default_output = false;  // the name allows a default output destination
  bool converts_fields = false;
};

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

class StepReader {
 public:
  StepReader(Document& doc, int slot, int first_index)
      : doc_(doc), slot_(slot), first_index_(first_index) {}

  // Fills the record from the step text; false (after telling the user) when the step has
  // no action name, which ends the reading.
  bool read(std::string_view step_text, int number, int read_so_far, Step& step);

 private:
  std::string_view field(std::string_view raw, size_t width = std::string_view::npos);
  std::string_view text_of_step();
  const Resolved& resolve(std::string_view name, std::string_view text, int index);
  Resolved work_out(std::string_view name, std::string_view text, int index);
  void read_fields(const Resolved& r, Step& step);
  void apply_defaults(Step& step, bool output_allowed);
  void load_defaults();

  Document& doc_;
  int slot_;
  int first_index_;
  Elements el_;
  bool entities_ = false;  // the step holds a '&' somewhere
  std::unordered_map<std::string, Resolved, NameHash, std::equal_to<>> names_;
  Resolved dynamic_;  // a name that depends on the step's text is worked out every time
  bool defaults_loaded_ = false;
  std::string_view default_output_, default_output_target_;
  std::string_view default_failure_, default_failure_target_;
};

// A content as a field: the working copy itself unless entities had to be decoded.
std::string_view StepReader::field(std::string_view raw, size_t width) {
  raw = raw.substr(0, width);
  if (!entities_ || raw.find('&') == std::string_view::npos) return raw;
  std::string s(raw);
  decode_entities(s);
  return doc_.arena.keep(s);
}

std::string_view StepReader::text_of_step() {
  return field(el_.content(el_.has(kRecordingTag) ? kRecordingTag : kTextTag));
}

const Resolved& StepReader::resolve(std::string_view name, std::string_view text, int index) {
  auto it = names_.find(name);
  if (it != names_.end()) return it->second;
  Resolved r = work_out(name, text, index);
  if (r.renamed.depends_on_text) {
    dynamic_ = std::move(r);
    return dynamic_;
  }
  return names_.emplace(std::string(name), std::move(r)).first->second;
}

// Renames, catalogue entry and family overrides of a name.
Resolved StepReader::work_out(std::string_view name, std::string_view text, int index) {
  Resolved r;
  r.renamed = legacy::rename_action(name, [&] {
    const TextExpander expander = g_expander.load();
    std::string path = expander ? expander(text, slot_, index) : std::string(text);
    return platform::fs::is_directory(path);
  });
  r.name = r.renamed.changed ? doc_.arena.keep(r.renamed.name) : name;
  catalogue::lookup_action(r.name, &r.entry);
  if (r.renamed.computer_information) r.entry.family = 15;
  override_family(r.name, r.entry);
  r.default_output = takes_default_output(r.name);
  r.converts_fields = legacy::converts_fields_of(r.name);
  return r;
}

bool StepReader::read(std::string_view step_text, int number, int read_so_far, Step& step) {
  el_.scan(step_text.data(), step_text.data() + step_text.size());
  entities_ = step_text.find('&') != std::string_view::npos;
  std::string_view name = str::trim(field(el_.content(kActionTag, width::kAction)));
  if (name.empty()) {
    std::string message = "Empty <action> tag in step #" + str::num(number) +
                          "\n\nDiscontinuing file load at step #" + str::num(std::max(read_so_far, 1));
    platform::dialog::message_box(message, kErrorTitle, platform::dialog::kWarning);
    return false;
  }
  step.text = text_of_step();
  const Resolved& r = resolve(name, step.text, first_index_ + read_so_far);
  step.action = r.name;
  step.family = r.entry.family;
  step.icon = r.entry.icon;
  step.has_output = r.entry.has_output;
  step.has_failure_mode = r.entry.has_failure_mode;
  read_fields(r, step);
  apply_defaults(step, r.default_output);
  legacy::convert_fields(doc_, step, r.converts_fields);
  legacy::rewrite_step_references(doc_, step);
  if (needs_tidy(step.options)) doc_.set(step.options, tidy(step.options));
  normalise(doc_, step);
  return true;
}

void StepReader::read_fields(const Resolved& r, Step& step) {
  const legacy::Renamed& conv = r.renamed;
  bool value_set[8] = {};
  if (conv.sets_value1) {
    step.value[0] = conv.value1;
    value_set[0] = true;
  }
  if (conv.format_cell) {
    std::string format(field(el_.content(kValueTag + 2, width::kValue)));
    str::ireplace_all(format, "Cell Formatting", "Data Format");
    doc_.set(step.options, format);
    step.value[2] = field(el_.content(kValueTag + 3, width::kValue));
    step.value[3] = {};
    value_set[2] = value_set[3] = true;
  } else if (conv.sets_options) {
    step.options = conv.options;
  } else {
    step.options = field(el_.content(kOptionsTag, width::kOptions));
  }
  step.comment = field(el_.content(kCommentTag));
  step.data = field(el_.content(kDataTag, width::kData));
  step.timeout = field(el_.content(kTimeoutTag, width::kTimeout));
  step.status = hex_number(el_.content(kStatusTag, width::kNumberText));
  step.indents = el_.number(kIndentsTag);
  step.custom = field(el_.content(kCustomTag, width::kCustom));
  for (int i = 0; i < 8; ++i)
    step.embedded[i] = el_.number(kEmbeddedTag + i);
  for (int i = 0; i < 8; ++i)
    if (!value_set[i]) step.value[i] = field(el_.content(kValueTag + i, width::kValue));
  step.output = field(el_.content(kOutputTag, width::kOutputKind));
  step.output_target = field(read_attributes(el_.attributes(kOutputTag)).value, width::kOutputTarget);
  step.onfail = field(el_.content(kOnfailTag, width::kFailureMode));
  Attributes fail = read_attributes(el_.attributes(kOnfailTag));
  step.onfail_target = field(fail.value, width::kFailureTarget);
  step.onfail_image = str::leading_number(fail.image.substr(0, width::kNumberText));
  step.onfail_log = str::leading_number(fail.log.substr(0, width::kNumberText));
  for (std::string_view word : conv.appends) {
    std::string options(step.options);
    str::append_word(options, word);
    doc_.set(step.options, options);
  }
}

void StepReader::load_defaults() {
  defaults_loaded_ = true;
  auto keep = [&](std::string_view name) {
    return doc_.arena.keep(settings::read_setting_text(name, width::kDefaultSetting));
  };
  default_output_ = keep("*\\DefaultOutputTo");
  if (str::iequals(default_output_, "(do not save)")) default_output_ = {};
  if (!default_output_.empty()) default_output_target_ = keep("*\\DefaultOutputTo_Option");
  default_failure_ = keep("*\\DefaultFailureMode");
  if (!default_failure_.empty()) default_failure_target_ = keep("*\\DefaultFailureMode_Option");
}

// Destinations and failure modes that the user chose as defaults for new steps.
void StepReader::apply_defaults(Step& step, bool output_allowed) {
  bool wants_output = step.output.empty() && step.has_output && output_allowed;
  bool wants_failure = step.onfail.empty() && step.has_failure_mode;
  if (!wants_output && !wants_failure) return;
  if (!defaults_loaded_) load_defaults();
  if (wants_output && !default_output_.empty()) {
    step.output = default_output_;
    step.output_target = default_output_target_;
  }
  // An empty default leaves the step's own failure target alone.
  if (wants_failure && !default_failure_.empty()) {
    step.onfail = default_failure_;
    step.onfail_target = default_failure_target_;
  }
}

bool reserve_steps(std::vector<Step>& steps, size_t count) {
  try {
    steps.reserve(count);
    return true;
  } catch (const std::bad_alloc&) {
    platform::dialog::message_box("Internal Memory Error (step count)", kErrorTitle,
                                  platform::dialog::kWarning);
    return false;
  }
}

// The line of each "<step" tag that opens a step, in file order (comments and steps nested
// in a step are passed over, as the reading does).
std::vector<int32_t> step_lines(std::string_view text) {
  std::vector<int32_t> lines;
  int32_t line = 1;
  bool inside = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') {
      ++line;
      continue;
    }
    if (c != '<') continue;
    std::string_view rest = text.substr(i);
    if (rest.substr(0, 4) == "<!--") {
      size_t end = text.find("-->", i + 4);
      if (end == std::string_view::npos) break;
      for (size_t k = i; k < end; ++k) line += text[k] == '\n';
      i = end + 2;
    } else if (str::istarts_with(rest, "</step")) {
      inside = false;
    } else if (str::istarts_with(rest, "<step") && !inside) {
      lines.push_back(line);
      inside = true;
    }
  }
  return lines;
}

}  // namespace

int read_script(std::string_view text, int slot, int insert_at) {
  if (slot < 0 || slot >= kSlots) return 0;
  std::string work = without_comments(text);
  Layout layout = lay_out(work);
  if (layout.step_tags == 0 || layout.step_tags > size_t(width::kMaxSteps) || !layout.has_action)
    return 0;
  if (layout.pairs.empty()) return 0;
  Document& doc = document(slot);
  size_t at = size_t(std::clamp(insert_at, 0, doc.step_count()));
  std::vector<Step> fresh;
  if (!reserve_steps(fresh, layout.pairs.size())) return 0;
  std::string_view kept = doc.arena.adopt(std::move(work));
  StepReader reader(doc, slot, int(at));
  const std::vector<int32_t> lines = step_lines(text);
  for (size_t i = 0; i < layout.pairs.size(); ++i) {
    const Span& pair = layout.pairs[i];
    // The fields lie between "<step>" and "</step>".
    std::string_view inner = kept.substr(pair.begin + 6, pair.end - pair.begin - 13);
    Step& step = fresh.emplace_back();
    if (i < lines.size()) step.line = lines[i];
    if (reader.read(inner, int(i) + 1, int(fresh.size()) - 1, step)) continue;
    fresh.pop_back();
    break;
  }
  int read = int(fresh.size());
  if (doc.steps.empty()) {
    doc.steps = std::move(fresh);
  } else {
    doc.steps.insert(doc.steps.begin() + std::ptrdiff_t(at), fresh.begin(), fresh.end());
  }
  return read;
}

bool looks_like_script(std::string_view text) {
  return str::icontains(text, "<action") || str::icontains(text, "<Zelko") ||
         str::icontains(text, "<OrlenDesk");
}

void set_text_expander(TextExpander expander) { g_expander = expander; }

ActionName resolve_action_name(std::string_view name) {
  legacy::Renamed renamed = legacy::rename_action(str::trim(name), [] { return false; });
  ActionName out;
  out.name = renamed.changed ? renamed.name : std::string(str::trim(name));
  catalogue::Entry entry;
  catalogue::lookup_action(out.name, &entry);
  if (renamed.computer_information) entry.family = 15;
  override_family(out.name, entry);
  out.family = entry.family;
  return out;
}

}  // namespace script
