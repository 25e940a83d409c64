// The formula evaluator. OS-independent.
//
// A formula is read in three passes: preprocessing marks quoted sections, replaces function
// names and two-character operators by codes, drops blanks and tells negations from
// subtractions; conversion puts the symbols in postfix order (shunting-yard, at most 128
// queue entries and 63 pending operators); evaluation runs the queue on a value stack of at
// most 9 values. Every limit ends the work early instead of overrunning anything, so a formula
// of any length or depth costs time linear in its length and bounded memory.
//
// Formulas arrive as freshly expanded text at every step, so reading one must be cheap: the
// symbols of a formula of ordinary length, the queue and the pending operators live in fixed
// arrays on the stack, texts in one buffer per formula, and an arithmetic formula reaches its
// printed result without touching the heap.
#include "vars/formula.h"

#include <array>
#include <cmath>
#include <cstring>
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

// The symbols of one formula, one at most for each of its characters: in place up to
// kLocalSymbols, else on the heap.
constexpr size_t kLocalSymbols = 256;

class Symbols {
 public:
  explicit Symbols(size_t capacity) {
    if (capacity <= local_.size()) return;
    heap_.resize(capacity);
    data_ = heap_.data();
  }
  Symbols(const Symbols&) = delete;
  Symbols& operator=(const Symbols&) = delete;

  Sym* data() { return data_; }
  const Sym* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void resize(size_t n) { size_ = n; }
  void push_back(const Sym& s) { data_[size_++] = s; }
  Sym& operator[](size_t i) { return data_[i]; }
  const Sym& operator[](size_t i) const { return data_[i]; }
  const Sym* begin() const { return data_; }
  const Sym* end() const { return data_ + size_; }

 private:
  std::array<Sym, kLocalSymbols> local_;
  std::vector<Sym> heap_;
  Sym* data_ = local_.data();
  size_t size_ = 0;
};

// The passes work in place: each writes no further than it has read.
class Preprocessor {
 public:
  Preprocessor(std::string_view text, Symbols& syms) : text_(text), syms_(syms) {}

  void run() {
    scan();
    drop_blanks();
    strip_ends();
    mark_negations();
  }

 private:
  char ch(const Sym& s) const { return text_[s.pos]; }
  bool plain(const Sym& s, char c) const { return s.code == 0 && !(s.flags & kQuoted) && ch(s) == c; }

  // Quoted sections, names and two-character operators, left to right.
  void scan() {
    size_t i = 0;
    while (i < text_.size()) {
      const char c = text_[i];
      if (is_quote_char(c)) {
        i = scan_quoted(i);
        continue;
      }
      if (int op = two_char_op_at(i); op >= 0) {
        syms_.push_back({uint32_t(i), 2, uint16_t(op + 1), 0});
        i += 2;
        continue;
      }
      if (int f = is_letter(c) ? function_at(i) : -1; f >= 0) {
        const uint16_t len = uint16_t(std::strlen(formula::functions()[f].name));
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
    const char next = text_[i + 1];
    switch (text_[i]) {
      case '+': return next == '+' ? kIncrement : -1;
      // "--" before a digit is a subtraction (or negation) of a negative number.
      case '-': return next == '-' && !(i + 2 < text_.size() && is_digit(text_[i + 2])) ? kDecrement : -1;
      case '<': return next == '=' ? kLessEqual : (next == '>' ? kNotEqual : -1);
      case '>': return next == '=' ? kGreaterEqual : -1;
      case '=': return next == '=' ? kEqualEqual : -1;
      case '!': return next == '=' ? kBangEqual : -1;
      case '&': return next == '&' ? kAnd : -1;
      case '|': return next == '|' ? kOr : -1;
      default: return -1;
    }
  }

  // A function name counts only when "(" follows it at once.
  int function_at(size_t i) const {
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
    size_t out = 0;
    size_t i = 0;
    while (i < syms_.size()) {
      const Sym s = syms_[i];
      if (s.flags & kQuoted) {
        syms_[out++] = s;
        ++i;
        continue;
      }
      if (s.code == 0 && is_letter(ch(s)) && !(i + 1 < syms_.size() && plain(syms_[i + 1], '('))) {
        i = take_bare_word(i, out);
        continue;
      }
      if (!(s.code == 0 && (is_blank(ch(s)) || ch(s) == '_'))) syms_[out++] = s;
      ++i;
    }
    syms_.resize(out);
  }

  size_t take_bare_word(size_t i, size_t& out) {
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
      syms_[out++] = s;
    }
    return i;
  }

  // A leading "=", a trailing ";" and every empty pair of reference marks.
  void strip_ends() {
    size_t begin = !syms_.empty() && plain(syms_[0], '=') ? 1 : 0;
    size_t end = syms_.size();
    if (end > begin && syms_[end - 1].code == 0 && !(syms_[end - 1].flags & kQuoted) && ch(syms_[end - 1]) == ';')
      --end;
    size_t out = 0;
    for (size_t i = begin; i < end; ++i) {
      const Sym s = syms_[i];
      if ((s.flags & kOpen) && ch(s) == kReferenceMark && i + 1 < end && (syms_[i + 1].flags & kClose)) {
        ++i;
        continue;
      }
      syms_[out++] = s;
    }
    syms_.resize(out);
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
  Symbols& syms_;
};

// ---- Conversion to postfix ----------------------------------------------------------------

// A queue entry. Texts lie in the converter's text buffer.
struct Entry {
  enum Kind : uint8_t { kNumber, kText, kOperator, kFunction };
  Kind kind;
  uint8_t op;  // operator or function index
  uint32_t text_begin, text_size;
  double number;
};

struct Pending {
  bool paren;
  bool function;
  uint8_t op;
};

class Converter {
 public:
  Converter(std::string_view text, const Symbols& syms) : text_(text), syms_(syms) {}

  // False when a literal is too big (error_ holds the text).
  bool run() {
    size_t i = 0;
    while (i < syms_.size() && !stopped_) i = step(i);
    flush();
    return error_.empty();
  }

  const Entry* queue() const { return queue_.data(); }
  size_t queue_size() const { return queue_size_; }
  std::string_view text(const Entry& e) const { return std::string_view(texts_).substr(e.text_begin, e.text_size); }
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
    const size_t begin = texts_.size();
    size_t k = i + 1;
    for (; k < syms_.size() && !(syms_[k].flags & kClose); ++k) {
      if (!(syms_[k].flags & kQuoted)) break;
      texts_ += ch(syms_[k]);
    }
    if (k < syms_.size() && (syms_[k].flags & kClose)) ++k;
    emit_text(begin);
    return k;
  }

  size_t bare_word(size_t i) {
    const size_t begin = texts_.size();
    size_t k = i;
    for (; k < syms_.size() && (syms_[k].flags & kBare) && (k == i || !(syms_[k].flags & kBareStart)); ++k) {
      if (texts_.size() - begin <= kFormulaTextMax) texts_.append(text_.substr(syms_[k].pos, syms_[k].len));
    }
    emit_text(begin);
    return k;
  }

  size_t number_literal(size_t i) {
    char digits[kNumberLiteralMax];
    size_t count = 0;
    size_t k = i;
    for (; k < syms_.size(); ++k) {
      const Sym& s = syms_[k];
      if (s.code != 0 || (s.flags & (kQuoted | kBare))) break;
      const char c = ch(s);
      if (!is_digit(c) && c != '.') break;
      if (count < kNumberLiteralMax) digits[count++] = c;
    }
    emit({Entry::kNumber, 0, 0, 0, formula::parse_decimal(std::string_view(digits, count))});
    return k;
  }

  // The text from begin to the end of the text buffer.
  void emit_text(size_t begin) {
    const size_t size = texts_.size() - begin;
    if (size > kFormulaTextMax) {
      error_ = kParameterTooBig;
      stopped_ = true;
      return;
    }
    emit({Entry::kText, 0, uint32_t(begin), uint32_t(size), 0});
  }

  void emit(const Entry& e) {
    if (!append(e)) return;
    operand_before_ = true;
  }

  bool append(const Entry& e) {
    if (queue_size_ >= kQueueMax) {
      stopped_ = true;
      return false;
    }
    queue_[queue_size_++] = e;
    return true;
  }

  uint8_t precedence(const Pending& p) const { return p.function ? kFunctionPrecedence : kOps[p.op].precedence; }

  bool pop_to_queue() {
    const Pending p = stack_[--stack_size_];
    if (p.paren) return true;
    return append({p.function ? Entry::kFunction : Entry::kOperator, p.op, 0, 0, 0});
  }

  // Prefix operators (functions, "!", negation, "++" and "--" before their operand) take
  // nothing from the stack: no operand stands before them to bind.
  void push_operator(bool paren, bool function, uint8_t op) {
    const bool postfix_step = !paren && !function && (op == kIncrement || op == kDecrement) && operand_before_;
    const bool infix = !paren && !function && kOps[op].args == 2;
    if (infix || postfix_step) {
      const uint8_t mine = kOps[op].precedence;
      while (stack_size_ > 0 && !top().paren && !stopped_) {
        const uint8_t theirs = precedence(top());
        if (!(theirs > mine || (!kOps[op].right && theirs == mine))) break;
        pop_to_queue();
      }
    }
    if (stopped_) return;
    if (stack_size_ >= kPendingMax) {
      stopped_ = true;
      return;
    }
    stack_[stack_size_++] = {paren, function, op};
    operand_before_ = postfix_step;
  }

  const Pending& top() const { return stack_[stack_size_ - 1]; }

  void pop_to_paren() {
    while (stack_size_ > 0 && !top().paren && !stopped_) pop_to_queue();
  }

  void close_paren() {
    pop_to_paren();
    if (stack_size_ > 0 && top().paren) --stack_size_;
    operand_before_ = true;
  }

  void flush() {
    while (stack_size_ > 0) {
      if (!top().paren && queue_size_ >= kQueueMax) break;
      pop_to_queue();
    }
  }

  std::string_view text_;
  const Symbols& syms_;
  std::array<Entry, kQueueMax> queue_;
  size_t queue_size_ = 0;
  std::array<Pending, kPendingMax> stack_;
  size_t stack_size_ = 0;
  std::string texts_;
  std::string error_;
  bool stopped_ = false;
  bool operand_before_ = false;
};

// ---- Evaluation ---------------------------------------------------------------------------

std::string requires_text(std::string_view name, int count) {
  return "Formula Error: \"" + std::string(name) + "\" requires " + std::to_string(count) + " parameters";
}

bool both_numbers(const Value& a, const Value& b) { return !a.has_text() && !b.has_text(); }

// The value becomes the number x, as if number_value(x) were assigned, keeping its buffers.
void set_number(Value& v, double x) {
  v.number = x;
  v.text.clear();
  v.is_text = false;
  v.deferred = Deferred::kNone;
  v.argument.clear();
}

void set_text(Value& v, std::string_view s) {
  v.number = 0;
  v.text.assign(s.substr(0, kFormulaTextMax));
  v.is_text = true;
  v.deferred = Deferred::kNone;
  v.argument.clear();
}

bool is_comparison(Op op) { return op >= kLess && op <= kBangEqual; }

// order: -1, 0, 1, or 2 for unordered (a NaN), where only "<>" holds.
bool comparison_holds(Op op, int order) {
  switch (op) {
    case kLess: return order < 0;
    case kGreater: return order > 0 && order != 2;
    case kLessEqual: return order <= 0;
    case kGreaterEqual: return order >= 0 && order != 2;
    case kEqual:
    case kEqualEqual: return order == 0;
    default: return order != 0;
  }
}

int numeric_order(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return 2;
  return a < b ? -1 : (a > b ? 1 : 0);
}

int text_order(const Value& a, const Value& b) {
  const int c = platform::collate::compare(a.text, b.text);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// An operator on numbers; texts count as their numbers here.
double arithmetic(Op op, double a, double b) {
  using formula::to_int32;
  switch (op) {
    case kNot: return a == 0 ? 1 : 0;
    case kIncrement: return a + 1;
    case kDecrement: return a - 1;
    case kNegate: return -a;
    case kPower: return std::pow(a, b);
    case kMultiply: return a * b;
    case kDivide: return b == 0 ? 0 : a / b;
    case kModulo: return b == 0 ? 0 : std::fmod(a, b);
    case kAdd: return a + b;
    case kSubtract: return a - b;
    case kBitAnd: return to_int32(a) & to_int32(b);
    case kBitOr: return to_int32(a) | to_int32(b);
    case kBitXor: return to_int32(a) ^ to_int32(b);
    case kAnd: return a != 0 && b != 0 ? 1 : 0;
    case kOr: return a != 0 || b != 0 ? 1 : 0;
    default: return comparison_holds(op, numeric_order(a, b)) ? 1 : 0;
  }
}

Value concatenate(const Call& call, const Value& a, const Value& b) {
  auto piece = [&](const Value& v) -> std::string {
    if (v.has_text()) return v.text;
    if (v.number != 0 && call.formula_has_quote) return FormatNumber(v.number, 15);
    return {};
  };
  return formula::text_value(piece(a) + piece(b));
}

// Applies the operator to its operands from v[0] on and leaves the result in v[0]. With a
// text among them, "&" joins texts and comparisons compare texts.
void apply_operator(const Call& call, Op op, Value* v) {
  const bool binary = kOps[op].args == 2;
  if (binary && !both_numbers(v[0], v[1])) {
    if (op == kBitAnd) {
      v[0] = concatenate(call, v[0], v[1]);
      return;
    }
    if (is_comparison(op)) {
      set_number(v[0], comparison_holds(op, text_order(v[0], v[1])) ? 1 : 0);
      return;
    }
  }
  set_number(v[0], arithmetic(op, v[0].number, binary ? v[1].number : 0));
}

struct Outcome {
  Value value;
  std::string error;
};

Outcome evaluate(const Converter& converter, bool has_quote) {
  const Entry* queue = converter.queue();
  const size_t count = converter.queue_size();
  std::array<Value, kValueStackMax> stack;
  size_t depth = 0;
  size_t last_if = 0;
  bool any_if = false;
  const int if_index = formula::if_function_index();
  for (size_t i = 0; i < count; ++i) {
    if (queue[i].kind == Entry::kFunction && queue[i].op == if_index) {
      last_if = i;
      any_if = true;
    }
  }
  Call call{formula_host(), has_quote, false, {}};
  for (size_t i = 0; i < count; ++i) {
    const Entry& e = queue[i];
    if (e.kind == Entry::kNumber || e.kind == Entry::kText) {
      if (depth >= kValueStackMax) return {{}, std::string(kTooManyNested)};
      Value& slot = stack[depth++];
      if (e.kind == Entry::kNumber) {
        set_number(slot, e.number);
      } else {
        set_text(slot, converter.text(e));
      }
      continue;
    }
    const bool function = e.kind == Entry::kFunction;
    const formula::Function* f = function ? &formula::functions()[e.op] : nullptr;
    const size_t args = function ? f->args : kOps[e.op].args;
    if (depth < args) return {{}, requires_text(function ? f->name : kOps[e.op].name, int(args))};
    // A function without arguments adds a value like a literal does.
    if (args == 0 && depth >= kValueStackMax) return {{}, std::string(kTooManyNested)};
    Value* first = stack.data() + depth - args;
    if (!function) {
      apply_operator(call, Op(e.op), first);
      depth -= args - 1;
      continue;
    }
    call.if_pending = any_if && i < last_if;
    Value result = f->body(call, first);
    if (!call.error.empty()) return {{}, call.error};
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

bool only_digits(std::string_view text) {
  for (char c : text)
    if (!is_digit(c)) return false;
  return !text.empty();
}

bool only_number_chars(std::string_view text, const Symbols& syms) {
  if (syms.empty()) return false;
  for (const Sym& s : syms) {
    if (s.code != 0 || (s.flags & (kQuoted | kBare))) return false;
    if (!is_digit(text[s.pos]) && text[s.pos] != '.') return false;
  }
  return true;
}

// The number of a formula of digits and points only (blanks between them gone).
double plain_number(std::string_view text, const Symbols& syms) {
  char local[64];
  std::string heap;
  char* digits = local;
  if (syms.size() > sizeof local) {
    heap.resize(syms.size());
    digits = heap.data();
  }
  for (size_t i = 0; i < syms.size(); ++i) digits[i] = text[syms[i].pos];
  return formula::parse_decimal(std::string_view(digits, syms.size()));
}

void put_result(std::string* result, size_t capacity, std::string_view text) {
  if (!result) return;
  const size_t room = capacity == 0 ? 0 : capacity - 1;
  result->assign(text.substr(0, room));
}

void put_number(std::string* result, size_t capacity, double x) {
  if (!result) return;
  formula::NumberText text;
  put_result(result, capacity, formula::format_number(x, 15, text));
}

}  // namespace

double EvaluateFormula(std::string_view formula, std::string* result, size_t capacity) {
  if (!worth_evaluating(formula)) {
    put_result(result, capacity, formula);
    return 0;
  }
  if (only_digits(formula)) {
    // The commonest formula of all, a plain whole number: read at once.
    const double x = formula::parse_decimal(formula);
    if (x == 0) {
      put_result(result, capacity, {});
    } else {
      put_number(result, capacity, x);
    }
    return x;
  }
  Symbols syms(formula.size());
  Preprocessor(formula, syms).run();
  if (only_number_chars(formula, syms)) {
    const double x = plain_number(formula, syms);
    if (x == 0) {
      put_result(result, capacity, {});
    } else {
      put_number(result, capacity, x);
    }
    return x;
  }
  Converter converter(formula, syms);
  if (!converter.run()) {
    put_result(result, capacity, converter.error());
    return 0;
  }
  bool has_quote = false;
  for (char c : formula) has_quote |= c == '"';
  Outcome outcome = evaluate(converter, has_quote);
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
  put_number(result, capacity, v.number);
  return v.number;
}

}  // namespace vars
