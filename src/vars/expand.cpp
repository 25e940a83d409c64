// Expansion of step parameters: a chain of textual substitutions in a fixed order over one
// text. Each stage sees the output of the stages before it; no stage scans what it inserted
// itself. OS-independent.
//
// Every stage that can lengthen the text writes through expansion::Builder, which stops at
// kMaxExpansion bytes: however a script's variables refer to each other, one expansion costs
// at most that much memory.
#include "vars/expand.h"

#include <map>
#include <mutex>
#include <optional>

#include "run/run.h"
#include "base/str.h"
#include "run/blocks.h"
#include "run/log.h"
#include "platform/clipboard.h"
#include "platform/process.h"
#include "platform/sysinfo.h"
#include "vars/builtins.h"
#include "vars/formula.h"
#include "vars/store.h"

namespace vars {

namespace {

using expansion::Builder;

// While the stages run, each "%%" pair stands as this byte so that no stage takes it for a
// variable reference; it becomes one "%" again before the clipboard stage.
constexpr char kPercentSentinel = '\x1F';
// A reference names at most this many characters.
constexpr size_t kNameMax = 62;
// Room for a formula's result.
constexpr size_t kFormulaRoom = size_t(1) << 20;
// Formula results longer than this draw a warning in the log.
constexpr size_t kFormulaWarnLength = 4079;
// Log lines show at most this much of a formula.
constexpr size_t kFormulaShown = 228;

std::recursive_mutex g_lock;

// ---------------------------------------------------------------------------------------------
// Services

// The text cipher's decipher direction: each byte (up to the first NUL) rotated right within
// 8 bits by the key byte at the same position modulo 8, the key restarting at its end.
std::string rotate_decipher(std::string_view text, std::string_view key) {
  std::string out(text.substr(0, text.find('\0')));
  if (key.empty()) return out;
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned shift = uint8_t(key[i % key.size()]) % 8;
    const uint8_t b = uint8_t(out[i]);
    out[i] = char(uint8_t((b >> shift) | (b << ((8 - shift) % 8))));
  }
  return out;
}

ExpansionServices with_defaults(const ExpansionServices& s) {
  ExpansionServices d = s;
  if (!d.local_time) d.local_time = platform::clock::local_time;
  if (!d.loop_counter) d.loop_counter = run::innermost_loop_counter;
  if (!d.decipher) d.decipher = rotate_decipher;
  return d;
}

ExpansionServices g_services = with_defaults({});

// ---------------------------------------------------------------------------------------------
// One expansion

struct Expansion {
  std::string text;
  int document = 0;
  int step = 0;
  uint32_t flags = 0;
  bool formula = false;  // the unexpanded text began with "=" after blanks
  bool cut = false;      // the text reached kMaxExpansion

  bool has_document() const { return document >= 0 && document <= 7; }
  bool flag(uint32_t f) const { return (flags & f) != 0; }
};

bool needs_work(std::string_view t) {
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '%' || c == '{' || c == '=' || c == '_') return true;
    if (c == 'I' && i + 1 < t.size() && t[i + 1] == 'D') return true;
  }
  return false;
}

bool starts_formula(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && str::is_space(t[i])) ++i;
  return i < t.size() && t[i] == '=';
}

bool has(std::string_view t, std::string_view what) { return t.find(what) != std::string_view::npos; }

// Case-insensitive search for a token that begins with a character that has no case ("{",
// "%"): the library's byte search finds the candidates.
size_t ifind_token(std::string_view t, std::string_view token, size_t from = 0) {
  const std::string_view rest = token.substr(1);
  for (size_t at = t.find(token[0], from); at != std::string_view::npos; at = t.find(token[0], at + 1)) {
    if (str::iequals(t.substr(at + 1, rest.size()), rest)) return at;
  }
  return std::string_view::npos;
}

// Every occurrence of needle (exact, or without regard to case) becomes value.
void replace_every(Expansion& e, std::string_view needle, std::string_view value, bool any_case) {
  const std::string& t = e.text;
  auto next = [&](size_t from) { return any_case ? ifind_token(t, needle, from) : t.find(needle, from); };
  size_t at = next(0);
  if (at == std::string::npos) return;
  Builder out(t.size() + value.size(), &e.cut);
  size_t copied = 0;
  for (; at != std::string::npos; at = next(copied)) {
    out.put(std::string_view(t).substr(copied, at - copied));
    out.put(value);
    copied = at + needle.size();
  }
  out.put(std::string_view(t).substr(copied));
  e.text = out.take();
}

// Stage 2: "%%" pairs become the sentinel.
bool hide_literal_percents(Expansion& e) {
  if (!has(e.text, "%%")) return false;
  std::string out;
  out.reserve(e.text.size());
  for (size_t i = 0; i < e.text.size(); ++i) {
    const bool pair = e.text[i] == '%' && i + 1 < e.text.size() && e.text[i + 1] == '%';
    out.push_back(pair ? kPercentSentinel : e.text[i]);
    if (pair) ++i;
  }
  e.text.swap(out);
  return true;
}

// Stage 3: in a formula, each variable reference is bracketed by reference marks, so the
// evaluator can tell a substituted text from a number.
bool reference_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '}';
}

void mark_references(Expansion& e) {
  const std::string& t = e.text;
  if (!has(t, "%") && !has(t, "{")) return;
  const size_t last_close = t.rfind('}');
  Builder out(t.size() + t.size() / 4 + 16, &e.cut);
  bool inside = false;
  size_t nesting = 0;  // brackets open inside the reference
  char quote = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (quote) {
      if (c == quote) quote = 0;
      out.put(c);
      continue;
    }
    if (inside) {
      if (c == '[' || c == '{') {
        ++nesting;
      } else if (c == ']' || c == '}') {
        if (nesting > 0) --nesting;
      } else if (nesting == 0 && !reference_char(c)) {
        out.put(kReferenceMark);
        inside = false;
      }
      if (inside) {
        out.put(c);
        continue;
      }
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '%' || (c == '{' && last_close != std::string::npos && last_close > i)) {
      out.put(kReferenceMark);
      inside = true;
      nesting = 0;
    }
    out.put(c);
  }
  if (inside) out.put(kReferenceMark);
  e.text = out.take();
}

// Stage 4: the text registers {1}..{9}, exact and case-sensitive.
void substitute_registers(Expansion& e) {
  if (!has(e.text, "{") || !has(e.text, "}")) return;
  static constexpr std::string_view kTokens[] = {"{1}", "{2}", "{3}", "{4}", "{5}", "{6}", "{7}", "{8}", "{9}"};
  for (int n = 1; n <= 9; ++n) {
    const std::string_view token = kTokens[n - 1];
    if (!has(e.text, token)) continue;
    std::string value;
    if (read_text_register(n, &value)) replace_every(e, token, value, false);
  }
}

// Stage 5: "{loopW}", "{loopsW}", "{loopcountW}" (W from 1 to 32) and their plain forms.
int32_t integer_part(float x) {
  // Out of range, the processor's conversion gives the smallest integer.
  if (!(x > -2147483649.0f && x < 2147483648.0f)) return INT32_MIN;
  return int32_t(x);
}

// The padding width of a loop token at t[at] ("{loop..."), 0 for the plain form, -1 for none;
// *length receives the token's length.
int loop_token(std::string_view t, size_t at, size_t* length) {
  size_t i = at + 5;
  if (str::istarts_with(t.substr(i), "count")) {
    i += 5;
  } else if (i < t.size() && str::lower(t[i]) == 's') {
    i += 1;
  }
  int width = 0;
  const size_t digits_at = i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9' && i - digits_at < 2) width = width * 10 + (t[i++] - '0');
  const bool digits = i > digits_at;
  if (digits && (t[digits_at] == '0' || width > 32)) return -1;
  if (i >= t.size() || t[i] != '}') return -1;
  *length = i + 1 - at;
  return width;
}

void substitute_loop_counters(Expansion& e) {
  if (!e.has_document() || ifind_token(e.text, "{loop") == std::string::npos) return;
  float counter = 0;
  if (!g_services.loop_counter(e.document, &counter)) counter = 0;
  const std::string plain = FormatNumber(counter, 7);
  const int32_t whole = integer_part(counter);
  const std::string& t = e.text;
  Builder out(t.size() + 64, &e.cut);
  size_t copied = 0;
  for (size_t at = ifind_token(t, "{loop"); at != std::string::npos; at = ifind_token(t, "{loop", at + 1)) {
    size_t length = 0;
    const int width = loop_token(t, at, &length);
    if (width < 0) continue;
    out.put(std::string_view(t).substr(copied, at - copied));
    out.put(width == 0 ? plain : str::zero_padded(whole, width));
    copied = at + length;
    at = copied - 1;
  }
  out.put(std::string_view(t).substr(copied));
  e.text = out.take();
}

// Stage 6: "%NAME%" naming an environment variable becomes its value; unknown names stay.
void substitute_environment(Expansion& e) {
  const std::string& t = e.text;
  const size_t first = t.find('%');
  if (first == std::string::npos || t.find('%', first + 1) == std::string::npos) return;
  std::map<std::string, std::optional<std::string>, std::less<>> known;
  auto lookup = [&](std::string_view name) -> const std::optional<std::string>& {
    auto it = known.find(name);
    if (it != known.end()) return it->second;
    std::optional<std::string> value;
    if (!has(name, std::string_view("\0", 1))) {
      const std::string reference = str::cat({"%", name, "%"});
      std::string v = platform::process::expand_environment(reference);
      if (v != reference) value = std::move(v);
    }
    return known.emplace(std::string(name), std::move(value)).first->second;
  };
  Builder out(t.size() + 256, &e.cut);
  size_t copied = 0;
  size_t at = first;
  while (at != std::string::npos) {
    const size_t close = t.find('%', at + 1);
    if (close == std::string::npos) break;
    const std::optional<std::string>* value =
        close == at + 1 ? nullptr : &lookup(std::string_view(t).substr(at + 1, close - at - 1));
    if (!value || !*value) {
      at = close;  // the "%" stays; the next one may open a name
      continue;
    }
    out.put(std::string_view(t).substr(copied, at - copied));
    out.put(**value);
    copied = close + 1;
    at = t.find('%', copied);
  }
  if (copied == 0) return;
  out.put(std::string_view(t).substr(copied));
  e.text = out.take();
}

// Stage 7: user variables, longest stored prefix first. The store keeps its names in memory
// (vars/store.h), so the search walks the candidate once, whatever the number of variables.
void variable_pass(Expansion& e, bool bracketed_only) {
  const std::string& t = e.text;
  Builder out(t.size() + 256, &e.cut);
  size_t copied = 0;
  std::string value;
  for (size_t at = t.find('%'); at != std::string::npos;) {
    if (bracketed_only && (at == 0 || t[at - 1] != '[')) {
      at = t.find('%', at + 1);
      continue;
    }
    std::string_view candidate = std::string_view(t).substr(at + 1, kNameMax);
    candidate = candidate.substr(0, candidate.find_first_of(std::string_view("%\\\0", 3)));
    const size_t length = longest_stored_prefix(candidate, &value);
    if (length == 0) {
      at = t.find('%', at + 1);
      continue;
    }
    out.put(std::string_view(t).substr(copied, at - copied));
    out.put(value);
    copied = at + 1 + length;
    at = t.find('%', copied);
  }
  if (copied == 0) return;
  out.put(std::string_view(t).substr(copied));
  e.text = out.take();
}

void substitute_variables(Expansion& e) {
  if (!has(e.text, "%") || !e.has_document()) return;
  // (With no variables stored, each search below answers at once.)
  // Indexes inside brackets first, so "%list[%i]" names "list[3]" in the second pass.
  if (has(e.text, "[%")) variable_pass(e, true);
  variable_pass(e, false);
}

// Stage 8: the output parameters of the last library call.
void substitute_call_outputs(Expansion& e) {
  if (ifind_token(e.text, "%parameter") == std::string::npos) return;
  for (int n = 1; n <= 9; ++n) {
    const std::string name = str::cat({"parameter", str::num(n)});
    if (ifind_token(e.text, "%" + name) == std::string::npos) continue;
    std::string value;
    if (read_variable(name, &value)) replace_every(e, "%" + name, value, true);
  }
}

// Stage 9: Windows constant names.
void substitute_constants(Expansion& e) {
  if (!g_services.substitute_constants) return;
  if (!has(e.text, "_") && !has(e.text, "ID")) return;
  g_services.substitute_constants(e.text);
  if (e.text.size() > kMaxExpansion) {
    e.text.resize(kMaxExpansion);
    e.cut = true;
  }
}

// Stage 10: "{\r}", "{\n}", "{\r\n}" and "{\t}".
void substitute_backslash_escapes(Expansion& e) {
  const std::string& t = e.text;
  if (!has(t, "{\\") || !has(t, "}")) return;
  static constexpr struct {
    std::string_view token, value;
  } kEscapes[] = {{"{\\r\\n}", "\r\n"}, {"{\\r}", "\r"}, {"{\\n}", "\n"}, {"{\\t}", "\t"}};
  std::string out;
  out.reserve(t.size());
  size_t copied = 0;
  for (size_t at = t.find("{\\"); at != std::string::npos; at = t.find("{\\", at + 1)) {
    for (const auto& esc : kEscapes) {
      if (!str::istarts_with(std::string_view(t).substr(at), esc.token)) continue;
      out.append(t, copied, at - copied);
      out.append(esc.value);
      copied = at + esc.token.size();
      at = copied - 1;
      break;
    }
  }
  if (copied == 0) return;
  out.append(t, copied, std::string::npos);
  e.text.swap(out);
}

// Stage 11: built-in tokens.
void substitute_builtins(Expansion& e) {
  const size_t candidate = expansion::find_builtin_candidate(e.text);
  if (candidate == std::string::npos) return;
  if (run::log_level() > 1) {
    run::log_line("    System Variables Processing Performed: \"" + e.text.substr(candidate, 7) + "\"...");
  }
  expansion::BuiltinContext context;
  context.document = e.document;
  context.step = e.step;
  context.time = g_services.local_time();
  if (run::current_window() == 0) {
    const uintptr_t foreground = platform::sysinfo::foreground_window();
    if (foreground != 0) run::set_current_window(foreground);
  }
  expansion::replace_builtins(e.text, context, &e.cut);
}

// Stage 13: the clipboard's text.
void substitute_clipboard(Expansion& e) {
  if (ifind_token(e.text, "{CLIPBOARD}") == std::string::npos && ifind_token(e.text, "%CLIPBOARD") == std::string::npos) {
    return;
  }
  std::string clip;
  if (!platform::clipboard::get_text(&clip)) clip.clear();
  clip.resize(std::min(clip.size(), clip.find('\0')));
  replace_every(e, "{CLIPBOARD}", clip, true);
  replace_every(e, "%CLIPBOARD", clip, true);
}

// Stage 14: the whole text as a formula.
bool numeric_text(std::string_view t) {
  for (char c : t) {
    if (!((c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  }
  return true;
}

// Marks around a number are dropped: the evaluator then reads it as a number.
void unmark_numbers(std::string& t) {
  std::string out;
  out.reserve(t.size());
  size_t copied = 0;
  for (size_t open = t.find(kReferenceMark); open != std::string::npos;) {
    const size_t close = t.find(kReferenceMark, open + 1);
    if (close == std::string::npos) break;
    if (numeric_text(std::string_view(t).substr(open + 1, close - open - 1))) {
      out.append(t, copied, open - copied);
      out.append(t, open + 1, close - open - 1);
      copied = close + 1;
    }
    open = t.find(kReferenceMark, close + 1);
  }
  if (copied == 0) return;
  out.append(t, copied, std::string::npos);
  t.swap(out);
}

// A formula as the log shows it: cut, and each "%" as the byte the log writer turns back.
std::string shown_formula(std::string_view t) {
  std::string s(str::cut(t, kFormulaShown));
  if (t.size() > kFormulaShown) s += "...";
  for (char& c : s) {
    if (c == '%') c = '\xB0';
  }
  return s;
}

void evaluate_formula(Expansion& e) {
  std::string& t = e.text;
  if (t.empty() || !e.formula || str::ifind(t, "SUM(") != std::string::npos) return;
  if (t.find_first_of("0123456789(&") == std::string::npos) return;
  unmark_numbers(t);
  const bool trace = run::log_level() > 1;
  if (trace) run::log_line("    Pre-Formula:  " + shown_formula(t));
  std::string result;
  const double number = EvaluateFormula(t, &result, kFormulaRoom);
  t = result.empty() ? FormatNumber(number, 15) : std::move(result);
  if (trace) run::log_line("    Post-Formula: " + shown_formula(t));
  if (t.size() > kFormulaWarnLength) run::log_line("    WARNING!  Formulas in Zelko are limited to 4k (4096 bytes)");
}

// Stage 15: "{\XX}" byte escapes.
void decode_byte_escapes(Expansion& e) {
  std::string& t = e.text;
  if (!has(t, "{\\") || !has(t, "}") || e.flag(kKeepHexEscapes)) return;
  std::string out;
  out.reserve(t.size());
  size_t copied = 0;
  for (size_t at = t.find("{\\"); at != std::string::npos; at = t.find("{\\", at + 1)) {
    if (at + 5 > t.size() || t[at + 4] != '}') continue;
    const int hi = str::hex_value(t[at + 2]), lo = str::hex_value(t[at + 3]);
    if (hi < 0 || lo < 0) continue;
    out.append(t, copied, at - copied);
    out.push_back(char(hi * 16 + lo));
    copied = at + 5;
    at = copied - 1;
  }
  if (copied == 0) return;
  out.append(t, copied, std::string::npos);
  t.swap(out);
}

void run_stages(Expansion& e) {
  const bool literal_percents = hide_literal_percents(e);
  if (e.formula) mark_references(e);
  substitute_registers(e);
  substitute_loop_counters(e);
  substitute_environment(e);
  substitute_variables(e);
  substitute_call_outputs(e);
  substitute_constants(e);
  if (!e.flag(kSkipBuiltins)) {
    substitute_backslash_escapes(e);
    substitute_builtins(e);
  }
  if (literal_percents) {
    for (char& c : e.text) {
      if (c == kPercentSentinel) c = '%';
    }
  }
  substitute_clipboard(e);
  if (!e.flag(kSkipBuiltins)) evaluate_formula(e);
  decode_byte_escapes(e);
}

}  // namespace

namespace expansion {
const ExpansionServices& services() { return g_services; }
}  // namespace expansion

void SetExpansionServices(const ExpansionServices& services) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  g_services = with_defaults(services);
}

std::string ExpandText(std::string_view text, int document, int step_index, uint32_t flags) {
  if ((flags & kNoExpansion) || text.empty() || !needs_work(text)) return std::string(text);
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  Expansion e;
  e.text.assign(text.substr(0, kMaxExpansion));
  e.cut = text.size() > kMaxExpansion;
  e.document = document;
  e.step = step_index;
  e.flags = flags;
  e.formula = starts_formula(text);
  run_stages(e);
  if (e.cut) run::log_line("    WARNING: Expanded text cut at " + std::to_string(kMaxExpansion) + " bytes");
  return std::move(e.text);
}

std::string ExpandInto(std::string_view text, int document, int step_index, size_t capacity) {
  std::string out = ExpandText(text, document, step_index, 0);
  if (capacity > 0 && out.size() > capacity - 1) out.resize(capacity - 1);
  return out;
}

}  // namespace vars
