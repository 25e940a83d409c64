// The formula evaluator. OS-independent.
//
// A formula is read in three passes: preprocessing marks quoted sections, replaces function
// names and two-character operators by codes, drops blanks and tells negations from
// subtractions; conversion puts the symbols in postfix order (shunting-yard, at most 128
// queue entries and 63 pending operators); evaluation runs the queue on a value stack of at
// most 9 values. Every limit ends the work early instead of overrunning anything, so a formula
// of any length or depth costs time linear in its length and bounded memory.
#include "vars/formula.h"

#include <array>
#include <cmath>
#include <vector>

#include "base/str.h"
#include "platform/collate.h"
#include "vars/formula_eval.h"

namespace vars {

namespace {

using formula::Call;
using formula::Deferred;
using formula::Value;

constexpr size_t kQueueMax = 128;
constexpr size_t kPendingMax = 63;
constexpr size_t kValueStackMax = 9;
constexpr size_t kNumberLiteralMax = 31;

constexpr std::string_view kParameterTooBig = "Parameter too big";
constexpr std::string_view kTooManyNested = "Formula Error: Too many nested parameters/calculations";

// ---- Operators ----------------------------------------------------------------------------

enum Op : uint8_t {
  kNot, kIncrement, kDecrement, kNegate, kPower, kMultiply, kDivide, kModulo, kAdd, kSubtract,
  kBitAnd, kBitOr, kBitXor, kLess, kGreater, kLessEqual, kGreaterEqual, kEqual, kEqualEqual,
  kNotEqual, kBangEqual, kAnd, kOr, kOpCount
};

struct OpInfo {
  const char* name;
  uint8_t precedence;
  uint8_t args;
  bool right;  // associates to the right: pops only strictly higher operators
};

constexpr std::array<OpInfo, kOpCount> kOps = {{
    {"!", 7, 1, true},    {"++", 7, 1, false}, {"--", 7, 1, false}, {"-", 7, 1, false},
    {"^", 6, 2, true},    {"*", 5, 2, false},  {"/", 5, 2, false},  {"%", 5, 2, true},
    {"+", 4, 2, false},   {"-", 4, 2, false},  {"&", 3, 2, false},  {"|", 3, 2, false},
    {"~", 3, 2, false},   {"<", 2, 2, false},  {">", 2, 2, false},  {"<=", 2, 2, false},
    {">=", 2, 2, false},  {"=", 2, 2, false},  {"==", 2, 2, false}, {"<>", 2, 2, false},
    {"!=", 2, 2, false},  {"&&", 1, 2, false}, {"||", 1, 2, false},
}};
constexpr uint8_t kFunctionPrecedence = 8;

// Two-character operators, tried in this order at every position outside quotes.
struct TwoChar {
  char first, second;
  Op op;
};
constexpr TwoChar kTwoChar[] = {
    {'+', '+', kIncrement}, {'-', '-', kDecrement}, {'<', '=', kLessEqual}, {'>', '=', kGreaterEqual},
    {'=', '=', kEqualEqual}, {'<', '>', kNotEqual}, {'!', '=', kBangEqual}, {'&', '&', kAnd},
    {'|', '|', kOr},
};

int single_char_op(char c) {
  switch (c) {
    case '!': return kNot;
    case '^': return kPower;
    case '*': return kMultiply;
    case '/': return kDivide;
    case '%': return kModulo;
    case '+': return kAdd;
    case '-': return kSubtract;
    case '&': return kBitAnd;
    case '|': return kBitOr;
    case '~': return kBitXor;
    case '<': return kLess;
    case '>': return kGreater;
    case '=': return kEqual;
    default: return -1;
  }
}

// ---- Symbols ------------------------------------------------------------------------------

// Symbol codes: 0 a plain character, 1..kOpCount an operator + 1, above that a function.
constexpr uint16_t kFunctionCode = 64;

enum SymFlag : uint8_t { kQuoted = 1, kOpen = 2, kClose = 4, kBare = 8, kBareStart = 16 };

struct Sym {
  uint32_t pos;
  uint16_t len;
  uint16_t code;
  uint8_t flags;
};

bool is_quote_char(char c) { return c == '"' || c == '\'' || c == kReferenceMark; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class Preprocessor {
 public:
  explicit Preprocessor(std::string_view text) : text_(text) {}

  std::vector<Sym> run() {
    scan();
    drop_blanks();
    strip_ends();
    mark_negations();
    return std::move(syms_);
  }

 private:
  char ch(const Sym& s) const { return text_[s.pos]; }
  bool plain(const Sym& s, char c) const { return s.code == 0 && !(s.flags & kQuoted) && ch(s) == c; }

  // Quoted sections, names and two-character operators, left to right.
  void scan() {
    syms_.reserve(text_.size());
    size_t i = 0;
    while (i < text_.size()) {
      if (is_quote_char(text_[i])) {
        i = scan_quoted(i);
        continue;
      }
      if (int op = two_char_op_at(i); op >= 0) {
        syms_.push_back({uint32_t(i), 2, uint16_t(op + 1), 0});
        i += 2;
        continue;
      }
      if (int f = function_at(i); f >= 0) {
        const uint16_t len = uint16_t(std::string_view(formula::functions()[f].name).size());
        syms_.push_back({uint32_t(i), len, uint16_t(kFunctionCode + f), 0});
        i += len;
        continue;
      }
      syms_.push_back({uint32_t(i), 1, 0, 0});
      ++i;
    }
  }

  size_t scan_quoted(size_t open) {
    const size_t close = text_.find(text_[open], open + 1);
    syms_.push_back({uint32_t(open), 1, 0, kQuoted | kOpen});
    const size_t end = close == std::string_view::npos ? text_.size() : close;
    for (size_t k = open + 1; k < end; ++k) syms_.push_back({uint32_t(k), 1, 0, kQuoted});
    if (close == std::string_view::npos) return text_.size();
    syms_.push_back({uint32_t(close), 1, 0, kQuoted | kClose});
    return close + 1;
  }

  int two_char_op_at(size_t i) const {
    if (i + 1 >= text_.size()) return -1;
    for (const TwoChar& t : kTwoChar) {
      if (text_[i] != t.first || text_[i + 1] != t.second) continue;
      // "--" before a digit is a subtraction (or negation) of a negative number.
      if (t.op == kDecrement && i + 2 < text_.size() && is_digit(text_[i + 2])) return -1;
      return t.op;
    }
    return -1;
  }

  // A function name counts only when "(" follows it at once.
  int function_at(size_t i) const {
    if (!is_letter(text_[i])) return -1;
    const formula::Function* table = formula::functions();
    for (uint8_t f : functions_by_letter()[size_t(str::upper(text_[i]) - 'A')]) {
      const std::string_view name = table[f].name;
      if (i + name.size() >= text_.size() || text_[i + name.size()] != '(') continue;
      if (str::iequals(text_.substr(i, name.size()), name)) return int(f);
    }
    return -1;
  }

  // The function table's indexes by first letter, in table order.
  static const std::array<std::vector<uint8_t>, 26>& functions_by_letter() {
    static const std::array<std::vector<uint8_t>, 26> index = [] {
      std::array<std::vector<uint8_t>, 26> by_letter;
      for (size_t f = 0; f < formula::function_count(); ++f)
        by_letter[size_t(formula::functions()[f].name[0] - 'A')].push_back(uint8_t(f));
      return by_letter;
    }();
    return index;
  }

  // Blanks and "_" go, except in quoted sections and bare words. A letter that no "(" follows
  // starts a bare word, which runs to the next "," or ")"; inside it a blank stays unless a
  // space, "," or ")" comes next.
  void drop_blanks() {
    std::vector<Sym> out;
    out.reserve(syms_.size());
    size_t i = 0;
    while (i < syms_.size()) {
      const Sym& s = syms_[i];
      if (s.flags & kQuoted) {
        out.push_back(s);
        ++i;
        continue;
      }
      if (s.code == 0 && is_letter(ch(s)) && !(i + 1 < syms_.size() && plain(syms_[i + 1], '('))) {
        i = take_bare_word(i, out);
        continue;
      }
      if (!(s.code == 0 && (is_blank(ch(s)) || ch(s) == '_'))) out.push_back(s);
      ++i;
    }
    syms_.swap(out);
  }

  size_t take_bare_word(size_t i, std::vector<Sym>& out) {
    bool first = true;
    for (; i < syms_.size(); ++i) {
      Sym s = syms_[i];
      if (plain(s, ',') || plain(s, ')')) break;
      if (s.code == 0 && !(s.flags & kQuoted) && is_blank(ch(s)) && i + 1 < syms_.size()) {
        const char next = ch(syms_[i + 1]);
        if (next == ' ' || next == ',' || next == ')') continue;
      }
      s.flags |= kBare | (first ? kBareStart : 0);
      first = false;
      out.push_back(s);
    }
    return i;
  }

  // A leading "=", a trailing ";" and every empty pair of reference marks.
  void strip_ends() {
    size_t begin = !syms_.empty() && plain(syms_.front(), '=') ? 1 : 0;
    size_t end = syms_.size();
    if (end > begin && syms_[end - 1].code == 0 && !(syms_[end - 1].flags & kQuoted) && ch(syms_[end - 1]) == ';')
      --end;
    std::vector<Sym> out;
    out.reserve(end - begin);
    for (size_t i = begin; i < end; ++i) {
      const Sym& s = syms_[i];
      if ((s.flags & kOpen) && ch(s) == kReferenceMark && i + 1 < end && (syms_[i + 1].flags & kClose)) {
        ++i;
        continue;
      }
      out.push_back(s);
    }
    syms_.swap(out);
  }

  // The second of two adjacent "-" negates; so does a "-" that follows no digit, ".", ")" or
  // increment operator.
  void mark_negations() {
    for (size_t i = 0; i < syms_.size(); ++i) {
      Sym& s = syms_[i];
      if (s.code != 0 || (s.flags & (kQuoted | kBare)) || ch(s) != '-') continue;
      if (i > 0 && is_binary_left(syms_[i - 1])) continue;
      s.code = kNegate + 1;
    }
  }

  bool is_binary_left(const Sym& prev) const {
    if (prev.code == kIncrement + 1) return true;
    if (prev.code != 0 || (prev.flags & kQuoted)) return false;
    const char c = ch(prev);
    return is_digit(c) || c == '.' || c == ')';
  }

  std::string_view text_;
  std::vector<Sym> syms_;
};

// ---- Conversion to postfix ----------------------------------------------------------------

struct Entry {
  enum Kind : uint8_t { kNumber, kText, kOperator, kFunction };
  explicit Entry(Kind k) : kind(k) {}
  Kind kind;
  uint8_t op = 0;  // operator or function index
  double number = 0;
  std::string text;
};

struct Pending {
  bool paren;
  bool function;
  uint8_t op;
};

class Converter {
 public:
  Converter(std::string_view text, const std::vector<Sym>& syms) : text_(text), syms_(syms) {}

  // False when a literal is too big (error_ holds the text).
  bool run() {
    size_t i = 0;
    while (i < syms_.size() && !stopped_) i = step(i);
    flush();
    return error_.empty();
  }

  std::vector<Entry>& queue() { return queue_; }
  const std::string& error() const { return error_; }

 private:
  char ch(const Sym& s) const { return text_[s.pos]; }

  size_t step(size_t i) {
    const Sym& s = syms_[i];
    if (s.flags & kOpen) return quoted_literal(i);
    if (s.flags & kBareStart) return bare_word(i);
    if (s.code >= kFunctionCode) {
      push_operator(false, true, uint8_t(s.code - kFunctionCode));
      return i + 1;
    }
    if (s.code != 0) {
      push_operator(false, false, uint8_t(s.code - 1));
      return i + 1;
    }
    if (s.flags & (kQuoted | kBare)) return i + 1;
    const char c = ch(s);
    if (is_digit(c) || c == '.') return number_literal(i);
    if (c == '(') {
      push_operator(true, false, 0);
    } else if (c == ')') {
      close_paren();
    } else if (c == ',') {
      pop_to_paren();
      operand_before_ = false;
    } else if (int op = single_char_op(c); op >= 0) {
      push_operator(false, false, uint8_t(op));
    }
    return i + 1;
  }

  size_t quoted_literal(size_t i) {
    std::string text;
    size_t k = i + 1;
    for (; k < syms_.size() && !(syms_[k].flags & kClose); ++k) {
      if (!(syms_[k].flags & kQuoted)) break;
      text += ch(syms_[k]);
    }
    if (k < syms_.size() && (syms_[k].flags & kClose)) ++k;
    emit_text(std::move(text));
    return k;
  }

  size_t bare_word(size_t i) {
    std::string text;
    size_t k = i;
    for (; k < syms_.size() && (syms_[k].flags & kBare) && (k == i || !(syms_[k].flags & kBareStart)); ++k) {
      if (text.size() <= kFormulaTextMax) text.append(text_.substr(syms_[k].pos, syms_[k].len));
    }
    emit_text(std::move(text));
    return k;
  }

  size_t number_literal(size_t i) {
    std::string digits;
    size_t k = i;
    for (; k < syms_.size(); ++k) {
      const Sym& s = syms_[k];
      if (s.code != 0 || (s.flags & (kQuoted | kBare))) break;
      const char c = ch(s);
      if (!is_digit(c) && c != '.') break;
      if (digits.size() < kNumberLiteralMax) digits += c;
    }
    Entry e(Entry::kNumber);
    e.number = formula::parse_decimal(digits);
    emit(std::move(e));
    return k;
  }

  void emit_text(std::string text) {
    if (text.size() > kFormulaTextMax) {
      error_ = kParameterTooBig;
      stopped_ = true;
      return;
    }
    Entry e(Entry::kText);
    e.text = std::move(text);
    emit(std::move(e));
  }

  void emit(Entry e) {
    if (!append(std::move(e))) return;
    operand_before_ = true;
  }

  bool append(Entry e) {
    if (queue_.size() >= kQueueMax) {
      stopped_ = true;
      return false;
    }
    queue_.push_back(std::move(e));
    return true;
  }

  uint8_t precedence(const Pending& p) const { return p.function ? kFunctionPrecedence : kOps[p.op].precedence; }

  bool pop_to_queue() {
    const Pending p = stack_.back();
    stack_.pop_back();
    if (p.paren) return true;
    Entry e(p.function ? Entry::kFunction : Entry::kOperator);
    e.op = p.op;
    return append(std::move(e));
  }

  // Prefix operators (functions, "!", negation, "++" and "--" before their operand) take
  // nothing from the stack: no operand stands before them to bind.
  void push_operator(bool paren, bool function, uint8_t op) {
    const bool postfix_step = !paren && !function && (op == kIncrement || op == kDecrement) && operand_before_;
    const bool infix = !paren && !function && kOps[op].args == 2;
    if (infix || postfix_step) {
      const uint8_t mine = kOps[op].precedence;
      while (!stack_.empty() && !stack_.back().paren && !stopped_) {
        const uint8_t theirs = precedence(stack_.back());
        if (!(theirs > mine || (!kOps[op].right && theirs == mine))) break;
        pop_to_queue();
      }
    }
    if (stopped_) return;
    if (stack_.size() >= kPendingMax) {
      stopped_ = true;
      return;
    }
    stack_.push_back({paren, function, op});
    operand_before_ = postfix_step;
  }

  void pop_to_paren() {
    while (!stack_.empty() && !stack_.back().paren && !stopped_) pop_to_queue();
  }

  void close_paren() {
    pop_to_paren();
    if (!stack_.empty() && stack_.back().paren) stack_.pop_back();
    operand_before_ = true;
  }

  void flush() {
    while (!stack_.empty()) {
      if (!stack_.back().paren && queue_.size() >= kQueueMax) break;
      pop_to_queue();
    }
  }

  std::string_view text_;
  const std::vector<Sym>& syms_;
  std::vector<Entry> queue_;
  std::vector<Pending> stack_;
  std::string error_;
  bool stopped_ = false;
  bool operand_before_ = false;
};

// ---- Evaluation ---------------------------------------------------------------------------

std::string requires_text(std::string_view name, int count) {
  return "Formula Error: \"" + std::string(name) + "\" requires " + std::to_string(count) + " parameters";
}

bool both_numbers(const Value& a, const Value& b) { return !a.has_text() && !b.has_text(); }

Value compare(Op op, const Value& a, const Value& b) {
  int order;
  if (both_numbers(a, b)) {
    order = a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    if (std::isnan(a.number) || std::isnan(b.number)) order = 2;  // unordered: only "<>" holds
  } else {
    const int c = platform::collate::compare(a.text, b.text);
    order = c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  bool r = false;
  switch (op) {
    case kLess: r = order < 0; break;
    case kGreater: r = order > 0 && order != 2; break;
    case kLessEqual: r = order <= 0; break;
    case kGreaterEqual: r = order >= 0 && order != 2; break;
    case kEqual:
    case kEqualEqual: r = order == 0; break;
    default: r = order != 0; break;
  }
  return formula::number_value(r ? 1 : 0);
}

Value concatenate(const Call& call, const Value& a, const Value& b) {
  auto piece = [&](const Value& v) -> std::string {
    if (v.has_text()) return v.text;
    if (v.number != 0 && call.formula_has_quote) return FormatNumber(v.number, 15);
    return {};
  };
  return formula::text_value(piece(a) + piece(b));
}

Value apply_operator(const Call& call, Op op, const Value* v) {
  using formula::number_value;
  using formula::to_int32;
  const double a = v[0].number;
  const double b = kOps[op].args == 2 ? v[1].number : 0;
  switch (op) {
    case kNot: return number_value(a == 0 ? 1 : 0);
    case kIncrement: return number_value(a + 1);
    case kDecrement: return number_value(a - 1);
    case kNegate: return number_value(-a);
    case kPower: return number_value(std::pow(a, b));
    case kMultiply: return number_value(a * b);
    case kDivide: return number_value(b == 0 ? 0 : a / b);
    case kModulo: return number_value(b == 0 ? 0 : std::fmod(a, b));
    case kAdd: return number_value(a + b);
    case kSubtract: return number_value(a - b);
    case kBitAnd:
      if (both_numbers(v[0], v[1])) return number_value(to_int32(a) & to_int32(b));
      return concatenate(call, v[0], v[1]);
    case kBitOr: return number_value(to_int32(a) | to_int32(b));
    case kBitXor: return number_value(to_int32(a) ^ to_int32(b));
    case kAnd: return number_value(a != 0 && b != 0 ? 1 : 0);
    case kOr: return number_value(a != 0 || b != 0 ? 1 : 0);
    default: return compare(op, v[0], v[1]);
  }
}

struct Outcome {
  Value value;
  std::string error;
};

Outcome evaluate(std::vector<Entry>& queue, bool has_quote) {
  std::array<Value, kValueStackMax> stack;
  size_t depth = 0;
  size_t last_if = 0;
  bool any_if = false;
  const int if_index = formula::if_function_index();
  for (size_t i = 0; i < queue.size(); ++i) {
    if (queue[i].kind == Entry::kFunction && queue[i].op == if_index) {
      last_if = i;
      any_if = true;
    }
  }
  Call call{formula_host(), has_quote, false, {}};
  for (size_t i = 0; i < queue.size(); ++i) {
    Entry& e = queue[i];
    if (e.kind == Entry::kNumber || e.kind == Entry::kText) {
      if (depth >= kValueStackMax) return {{}, std::string(kTooManyNested)};
      stack[depth++] = e.kind == Entry::kNumber ? formula::number_value(e.number) : formula::text_value(e.text);
      continue;
    }
    const bool function = e.kind == Entry::kFunction;
    const formula::Function* f = function ? &formula::functions()[e.op] : nullptr;
    const size_t args = function ? f->args : kOps[e.op].args;
    if (depth < args) return {{}, requires_text(function ? f->name : kOps[e.op].name, int(args))};
    // A function without arguments adds a value like a literal does.
    if (args == 0 && depth >= kValueStackMax) return {{}, std::string(kTooManyNested)};
    Value* first = stack.data() + depth - args;
    Value result;
    if (function) {
      call.if_pending = any_if && i < last_if;
      result = f->body(call, first);
      if (!call.error.empty()) return {{}, call.error};
    } else {
      result = apply_operator(call, Op(e.op), first);
    }
    depth -= args;
    stack[depth++] = std::move(result);
  }
  if (depth == 0) return {};
  return {std::move(stack[depth - 1]), {}};
}

bool worth_evaluating(std::string_view text) {
  for (char c : text)
    if (is_digit(c) || c == '(' || c == '&') return true;
  return false;
}

bool only_number_chars(std::string_view text, const std::vector<Sym>& syms) {
  if (syms.empty()) return false;
  for (const Sym& s : syms) {
    if (s.code != 0 || (s.flags & (kQuoted | kBare))) return false;
    if (!is_digit(text[s.pos]) && text[s.pos] != '.') return false;
  }
  return true;
}

void put_result(std::string* result, size_t capacity, std::string_view text) {
  if (!result) return;
  const size_t room = capacity == 0 ? 0 : capacity - 1;
  result->assign(text.substr(0, room));
}

}  // namespace

double EvaluateFormula(std::string_view formula, std::string* result, size_t capacity) {
  if (!worth_evaluating(formula)) {
    put_result(result, capacity, formula);
    return 0;
  }
  const std::vector<Sym> syms = Preprocessor(formula).run();
  if (only_number_chars(formula, syms)) {
    std::string digits;
    for (const Sym& s : syms) digits += formula[s.pos];
    const double x = formula::parse_decimal(digits);
    put_result(result, capacity, x == 0 ? std::string() : FormatNumber(x, 15));
    return x;
  }
  Converter converter(formula, syms);
  if (!converter.run()) {
    put_result(result, capacity, converter.error());
    return 0;
  }
  const bool has_quote = formula.find('"') != std::string_view::npos;
  Outcome outcome = evaluate(converter.queue(), has_quote);
  if (!outcome.error.empty()) {
    put_result(result, capacity, outcome.error);
    return 0;
  }
  const Value& v = outcome.value;
  if (v.deferred != Deferred::kNone) {
    // A side effect that no IF chose: it never acts and counts as nothing.
    put_result(result, capacity, {});
    return 0;
  }
  if (v.has_text() || v.number == 0) {
    put_result(result, capacity, v.text);
    return v.number;
  }
  put_result(result, capacity, FormatNumber(v.number, 15));
  return v.number;
}

}  // namespace vars
