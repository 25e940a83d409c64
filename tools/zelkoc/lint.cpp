/*
 * Checks a script's XML-like text without running it and reports errors and warnings with line,
 * column and the source line. A Checker copies the text, blanks out comments so that byte offsets
 * still match the original, scans the top level for step elements and their fields, and then walks
 * the steps in order. That walk checks action names against the catalogue with suggestions,
 * constant formulas, the pairing of IF/END IF and loops, label definitions and jump targets, and
 * exit codes. check_script swaps in a formula host without desktop effects for the run and then
 * puts the saved one back. format_finding and findings_json render the sorted findings as
 * compiler-style text or as JSON.
 */
#include "tools/zelkoc/lint.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>

#include "base/str.h"
#include "script/catalogue.h"
#include "script/reader.h"
#include "vars/formula.h"

namespace lint {

namespace {

// The field names a step may hold, matched case-insensitively. An element with any other name
// inside a step is reported as unknown and not stored.
constexpr std::string_view kStepFields[] = {
    "action",  "status",  "indents", "text",    "recording", "comment", "options", "timeout",
    "data",    "value1",  "value2",  "value3",  "value4",    "value5",  "value6",  "value7",
    "value8",  "custom",  "output",  "onfail",  "embedded_ID_1", "embedded_ID_2", "embedded_ID_3",
    "embedded_ID_4", "embedded_ID_5", "embedded_ID_6", "embedded_ID_7", "embedded_ID_8",
};

bool is_step_field(std::string_view name) {
  return std::any_of(std::begin(kStepFields), std::end(kStepFields),
                     [&](std::string_view f) { return str::iequals(f, name); });
}

// The attributes each field may carry; the others carry none.
bool known_attribute(std::string_view field, std::string_view attribute) {
  if (str::iequals(field, "output")) return str::iequals(attribute, "value");
  if (str::iequals(field, "onfail"))
    return str::iequals(attribute, "value") || str::iequals(attribute, "image") || str::iequals(attribute, "log");
  // Every other field, and any other attribute of output or onfail, draws an "unknown attribute"
  // warning in read_attributes; the value is stored all the same.
  return false;
}

// The bytes that continue an element or attribute name; scanning stops at the first other byte, so
// "<value1 x='1'>" reads the name "value1".
bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == ':' || c == '.';
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Entity references decoded as the reader decodes them, in the same order.
std::string decode_entities(std::string_view text) {
  std::string s(text);
  if (s.find('&') == std::string::npos) return s;
  static const std::pair<const char*, const char*> kEntities[] = {
      {"&amp;", "&"},  {"&#038;", "&"}, {"&lt;", "<"},    {"&#060;", "<"}, {"&#60;", "<"},   {"&gt;", ">"},
      {"&#062;", ">"}, {"&#62;", ">"},  {"&apos;", "'"},  {"&#039;", "'"}, {"&#39;", "'"},   {"&quot;", "\""},
      {"&#034;", "\""}, {"&#34;", "\""},
  };
  // Each entity is replaced across the whole string before the next one, so the order matters:
  // "&amp;lt;" first becomes "&lt;" and then "<".
  for (const auto& [from, to] : kEntities) str::replace_all(s, from, to);
  return s;
}

// Case-insensitive edit distance, capped: anything above cap counts as cap + 1.
int distance(std::string_view a, std::string_view b, int cap) {
  // A length gap larger than cap already needs more than cap insertions, so the table is skipped.
  if (std::abs(int(a.size()) - int(b.size())) > cap) return cap + 1;
  // A single row of the Levenshtein table: row holds the previous row, and diagonal keeps the
  // value overwritten at j-1 for the substitution case. Example: "Clik" against "Click" gives 1.
  std::vector<int> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = int(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = int(i);
    int best = row[0];
    for (size_t j = 1; j <= b.size(); ++j) {
      int above = row[j];
      int cost = str::lower(a[i - 1]) == str::lower(b[j - 1]) ? 0 : 1;
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
      best = std::min(best, row[j]);
    }
    // Values along a row never fall in later rows, so once a whole row exceeds cap the final
    // distance must exceed it too.
    if (best > cap) return cap + 1;
  }
  return row[b.size()];
}

// One element inside a step: its name, attributes and content, with positions in the text.
struct Field {
  std::string name;
  size_t at = 0;  // the "<" of its opening tag
  std::map<std::string, std::string> attributes;  // names lower-cased
  std::string content;                            // entities decoded
  // Offset just past the ">" of the opening tag; formula and exit-code findings point here. It is
  // set for self-closing fields too.
  size_t content_at = 0;
};

struct Step {
  // Steps are numbered from 1 in the order read_step stores them, which is the order check_steps
  // walks.
  int number = 0;
  size_t at = 0;
  std::vector<Field> fields;  // first occurrence of each name only
  const Field* get(std::string_view name) const {
    for (const Field& f : fields)
      if (str::iequals(f.name, name)) return &f;
    return nullptr;
  }
  // A missing field and an empty one both give an empty string.
  std::string value(std::string_view name) const {
    const Field* f = get(name);
    return f ? f->content : std::string();
  }
};

class Checker {
 public:
  // original_ is only a view, so the caller's text must outlive the Checker. line_starts_ holds
  // the offset of each line's first byte, starting with 0.
  explicit Checker(std::string_view text) : original_(text), text_(text) {
    line_starts_.push_back(0);
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') line_starts_.push_back(i + 1);
  }

  // The order is required: comments are blanked before any tag is read, so tags inside them are
  // never seen, and meaning is checked only after every step is collected. The stable sort keeps
  // findings at the same position in the order they were added. run moves report_ out, so it is
  // meant to be called once.
  Report run() {
    mask_comments();
    read_steps();
    check_steps();
    std::stable_sort(report_.findings.begin(), report_.findings.end(), [](const Finding& a, const Finding& b) {
      return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return std::move(report_);
  }

 private:
  void add(Severity severity, size_t at, std::string message) {
    Finding f;
    f.severity = severity;
    size_t line = size_t(std::upper_bound(line_starts_.begin(), line_starts_.end(), at) - line_starts_.begin()) - 1;
    f.line = int(line) + 1;
    f.column = int(at - line_starts_[line]) + 1;
    size_t end = line + 1 < line_starts_.size() ? line_starts_[line + 1] : original_.size();
    // The line is cut from the original text, so comments show as written; trailing LF and CR are
    // removed.
    std::string_view whole = original_.substr(line_starts_[line], end - line_starts_[line]);
    while (!whole.empty() && (whole.back() == '\n' || whole.back() == '\r')) whole.remove_suffix(1);
    f.line_text = std::string(whole);
    f.message = std::move(message);
    report_.findings.push_back(std::move(f));
  }
  void error(size_t at, std::string message) { add(Severity::kError, at, std::move(message)); }
  void warning(size_t at, std::string message) { add(Severity::kWarning, at, std::move(message)); }

  // Comments go first, as in the runner; their bytes become blanks so positions stay.
  void mask_comments() {
    // The next search starts after each comment's "-->", so a "<!--" inside a comment is not taken
    // for another opening.
    for (size_t at = text_.find("<!--"); at != std::string::npos; at = text_.find("<!--", at)) {
      size_t end = text_.find("-->", at + 4);
      if (end == std::string::npos) {
        warning(at, "comment without \"-->\": the runner ignores everything after it");
        // Newlines are kept while every other byte becomes a blank, so offsets and the line table
        // built from the original still agree.
        for (size_t i = at; i < text_.size(); ++i)
          if (text_[i] != '\n') text_[i] = ' ';
        return;
      }
      for (size_t i = at; i < end + 3; ++i)
        if (text_[i] != '\n') text_[i] = ' ';
      at = end + 3;
    }
  }

  // Searches from from, but only within the first until bytes of the masked text, so a match
  // cannot run past until; callers compare the result with npos.
  size_t ifind(std::string_view needle, size_t from, size_t until) const {
    size_t at = str::ifind(std::string_view(text_).substr(0, until), needle, from);
    return at;
  }

  // The top level: an optional declaration and root element around the steps.
  void read_steps() {
    size_t at = 0;
    bool root_open = false;
    size_t root_at = 0;
    while ((at = text_.find('<', at)) != std::string::npos) {
      std::string_view rest = std::string_view(text_).substr(at);
      // "<?...>" declarations and "<!...>" markup are skipped up to the next ">".
      if (rest.size() > 1 && (rest[1] == '?' || rest[1] == '!')) {
        size_t end = text_.find('>', at);
        at = end == std::string::npos ? text_.size() : end + 1;
        continue;
      }
      bool closing = rest.size() > 1 && rest[1] == '/';
      size_t name_at = at + (closing ? 2 : 1);
      size_t name_end = name_at;
      while (name_end < text_.size() && name_char(text_[name_end])) ++name_end;
      std::string name = text_.substr(name_at, name_end - name_at);
      size_t close = text_.find('>', name_end);
      // A "<" followed by no name character, such as "< " or "<=", is reported and the scan moves
      // on by one byte.
      if (name.empty()) {
        error(at, "a \"<\" that starts no element (write it as &lt; inside a field)");
        ++at;
        continue;
      }
      if (close == std::string::npos) {
        error(at, "<" + name + " is not closed with \">\"");
        // Without any later ">" nothing more can be read, so the scan stops here.
        return;
      }
      if (str::iequals(name, "step") && !closing) {
        at = read_step(at, close);
        continue;
      }
      // These two root names are accepted; the root itself is optional, and only a second open or
      // an unmatched close is reported.
      if (str::iequals(name, "Zelko") || str::iequals(name, "OrlenDesk")) {
        if (!closing) {
          if (root_open) error(at, "a second <" + name + "> root element");
          root_open = true;
          root_at = at;
        } else if (!root_open) {
          error(at, "</" + name + "> without its opening tag");
        } else {
          root_open = false;
        }
        at = close + 1;
        continue;
      }
      if (closing)
        error(at, "</" + name + "> outside any step, without its opening tag");
      else if (is_step_field(name))
        error(at, "<" + name + "> outside any step: the runner ignores it");
      else
        error(at, "unknown element <" + name + ">");
      at = close + 1;
    }
    if (root_open) error(root_at, "the root element is not closed");
  }

  // One "<step>" element; returns where the scan goes on.
  size_t read_step(size_t at, size_t open_end) {
    Step step;
    step.number = int(steps_.size()) + 1;
    step.at = at;
    // The step's body ends at the first "</step" after its opening tag; every field is read only
    // up to that point.
    size_t end = ifind("</step", open_end + 1, text_.size());
    if (end == std::string::npos) {
      error(at, "<step> is not closed with </step>: the runner does not read it");
      return text_.size();
    }
    // Only the first nested "<step" is reported; its tags are then read as fields of the outer
    // step.
    size_t nested = ifind("<step", open_end + 1, end);
    if (nested != std::string::npos) warning(nested, "a <step> inside a step: the runner blanks it out");
    size_t pos = open_end + 1;
    while (pos < end) {
      while (pos < end && blank(text_[pos])) ++pos;
      if (pos >= end) break;
      if (text_[pos] != '<') {
        size_t next = text_.find('<', pos);
        warning(pos, "text outside any field of the step: the runner ignores it");
        // Stray text is skipped up to the next "<", never past the end of the step.
        pos = std::min(next == std::string::npos ? end : next, end);
        continue;
      }
      pos = read_field(step, pos, end);
    }
    size_t close = text_.find('>', end);
    steps_.push_back(std::move(step));
    return close == std::string::npos ? text_.size() : close + 1;
  }

  size_t read_field(Step& step, size_t at, size_t step_end) {
    // Reads one element inside a step and returns where the step's scan goes on. Unknown and
    // repeated fields are reported and not stored, so Step::fields keeps the first occurrence of
    // each known name.
    bool closing = at + 1 < step_end && text_[at + 1] == '/';
    size_t name_at = at + (closing ? 2 : 1);
    size_t name_end = name_at;
    while (name_end < step_end && name_char(text_[name_end])) ++name_end;
    std::string name = text_.substr(name_at, name_end - name_at);
    if (name.empty()) {
      error(at, "a \"<\" that starts no element (write it as &lt; inside a field)");
      return at + 1;
    }
    size_t tag_end = text_.find('>', name_end);
    if (tag_end == std::string::npos || tag_end >= step_end) {
      error(at, "<" + name + " is not closed with \">\"");
      return step_end;
    }
    if (closing) {
      error(at, "</" + name + "> without its opening tag");
      return tag_end + 1;
    }
    Field field;
    field.name = name;
    field.at = at;
    // A "/" just before ">" marks "<name/>"; it is left out of the attribute text.
    bool self_closing = tag_end > name_end && text_[tag_end - 1] == '/';
    read_attributes(field, name_end, self_closing ? tag_end - 1 : tag_end);
    size_t next = tag_end + 1;
    if (!self_closing) {
      // The closing tag is found by the prefix "</" + name. Example: in "<value1>a</value10>" the
      // prefix matches "</value1", and the byte after it, '0', triggers the error below.
      size_t close = ifind("</" + name, tag_end + 1, step_end);
      if (close == std::string::npos) {
        error(at, "<" + name + "> is not closed: the runner takes the rest of the step as its content");
        // With no closing tag the rest of the step is taken as the content.
        field.content = decode_entities(std::string_view(text_).substr(tag_end + 1, step_end - tag_end - 1));
        next = step_end;
      } else {
        size_t after = close + 2 + name.size();
        if (after < step_end && name_char(text_[after])) {
          error(close, "</" + name + "> is followed by more name characters");
        }
        field.content = decode_entities(std::string_view(text_).substr(tag_end + 1, close - tag_end - 1));
        size_t gt = text_.find('>', close);
        next = gt == std::string::npos ? step_end : gt + 1;
      }
    }
    field.content_at = tag_end + 1;
    if (!is_step_field(name)) {
      error(at, "unknown field <" + name + ">: the runner ignores it");
      return next;
    }
    if (step.get(name)) {
      warning(at, "a second <" + name + "> in the step: the runner reads only the first");
      return next;
    }
    step.fields.push_back(std::move(field));
    return next;
  }

  // Reads name="value" pairs between from and to. A byte that can start no name ends the parse, a
  // missing "=" moves on to what follows, and an unquoted value is skipped up to the next blank.
  void read_attributes(Field& field, size_t from, size_t to) {
    size_t pos = from;
    while (pos < to) {
      while (pos < to && blank(text_[pos])) ++pos;
      if (pos >= to) break;
      size_t name_at = pos;
      while (pos < to && name_char(text_[pos])) ++pos;
      std::string name = str::cat({std::string_view(text_).substr(name_at, pos - name_at)});
      if (name.empty()) {
        error(pos, "unexpected \"" + std::string(1, text_[pos]) + "\" in the tag of <" + field.name + ">");
        return;
      }
      while (pos < to && blank(text_[pos])) ++pos;
      if (pos >= to || text_[pos] != '=') {
        error(name_at, "attribute " + name + " of <" + field.name + "> has no value");
        continue;
      }
      ++pos;
      while (pos < to && blank(text_[pos])) ++pos;
      if (pos >= to || (text_[pos] != '"' && text_[pos] != '\'')) {
        error(name_at, "the value of attribute " + name + " must be in quotes");
        while (pos < to && !blank(text_[pos])) ++pos;
        continue;
      }
      char quote = text_[pos];
      size_t end = text_.find(quote, pos + 1);
      // The closing quote must lie within the tag; otherwise parsing of this tag stops.
      if (end == std::string::npos || end > to) {
        error(name_at, "the value of attribute " + name + " has no closing quote");
        return;
      }
      if (!known_attribute(field.name, name))
        warning(name_at, "unknown attribute " + name + " of <" + field.name + ">: the runner ignores it");
      std::string lower = name;
      for (char& c : lower) c = str::lower(c);
      // Stored under the lower-case name, so a repeated attribute overwrites the earlier value.
      field.attributes[lower] = decode_entities(std::string_view(text_).substr(pos + 1, end - pos - 1));
      pos = end + 1;
    }
  }

  // ---- what the steps mean

  static bool is_disabled(const Step& s) {
    // status is read as hex, with an optional 0x prefix, up to the first byte str::hex_value
    // rejects; bit 0 set means the step is disabled. Example: "0x3" gives 3, so disabled; "2" or
    // an empty status is not.
    std::string status = s.value("status");
    std::string_view digits = str::trim(status);
    if (str::istarts_with(digits, "0x")) digits.remove_prefix(2);
    int value = 0;
    for (char c : digits) {
      int d = str::hex_value(c);
      if (d < 0) break;
      value = value * 16 + d;
    }
    return (value & 1) != 0;
  }

  static bool names_variable(std::string_view text) {
    // "%" or "{" marks text whose value is known only at run time, so formula, jump and exit-code
    // checks skip it.
    return text.find('%') != std::string_view::npos || text.find('{') != std::string_view::npos;
  }

  void check_formula(const Step& s, const Field& f) {
    std::string_view content = str::trim(f.content);
    // Only constant formulas are checked: content starting with "=" plus at least one more byte. A
    // failure is recognised only by a result that starts with "Formula Error".
    if (content.size() < 2 || content[0] != '=' || names_variable(content)) return;
    std::string result;
    vars::EvaluateFormula(content.substr(1), &result);
    if (str::istarts_with(result, "Formula Error"))
      error(f.content_at, "the formula in <" + f.name + "> of step " + str::num(s.number) + " cannot be read: " + result);
  }

  // Walks the steps once, keeping stacks of open IF blocks and loops, the first position of each
  // label, and the jumps seen. Jump targets are resolved after the walk because a label may be
  // defined after the step that jumps to it.
  void check_steps() {
    struct Open {
      size_t at;
      int step;
    };
    std::vector<Open> ifs, loops;
    std::map<std::string, size_t> labels;  // lower-cased label text -> position
    struct Jump {
      size_t at;
      std::string target;
      std::string what;
    };
    std::vector<Jump> jumps;

    for (const Step& s : steps_) {
      const Field* action = s.get("action");
      std::string name = action ? std::string(str::trim(action->content)) : std::string();
      CheckedStep checked;
      checked.number = s.number;
      checked.line = line_of(s.at);
      if (name.empty()) {
        error(action ? action->at : s.at,
              "step " + str::num(s.number) + " has an empty <action>: the runner stops loading the script here");
        report_.steps.push_back(checked);
        // This return ends the whole check, so later steps, unclosed blocks and jump targets are
        // not examined.
        return;
      }
      script::ActionName resolved = script::resolve_action_name(name);
      checked.action = resolved.name;
      checked.family = resolved.family;
      report_.steps.push_back(checked);
      // Family 0 is treated as an unknown action; the step still counts, and its formulas are
      // still checked.
      if (resolved.family == 0) {
        std::string message = "unknown action '" + name + "'";
        std::vector<std::string> near = nearest_actions(name);
        for (size_t i = 0; i < near.size(); ++i)
          message += (i == 0 ? "; did you mean '" : i + 1 == near.size() ? "' or '" : "', '") + near[i];
        if (!near.empty()) message += "'?";
        error(action->content_at, message);
      }
      for (const Field& f : s.fields) check_formula(s, f);
      // Disabled steps still have their formulas checked but take no part in block, label, jump or
      // exit-code checks.
      if (is_disabled(s)) continue;
      const std::string& a = resolved.name;
      std::string options = s.value("options");
      // An IF whose options contain "ELSE IF" or "Quick" is not pushed, so it needs no END IF of
      // its own.
      if (str::istarts_with(a, "IF ") && !str::icontains(options, "ELSE IF") && !str::icontains(options, "Quick")) {
        ifs.push_back({s.at, s.number});
      } else if (str::iequals(a, "ELSE")) {
        if (ifs.empty()) error(s.at, "ELSE without an open IF block");
      } else if (str::iequals(a, "END IF")) {
        if (ifs.empty())
          error(s.at, "END IF without an open IF block");
        else
          ifs.pop_back();
      } else if (str::icontains(a, "Start") && str::icontains(a, "Loop")) {
        loops.push_back({s.at, s.number});
      } else if (str::iequals(a, "NEXT LOOP")) {
        if (loops.empty())
          error(s.at, "NEXT LOOP without an open loop");
        else
          loops.pop_back();
      } else if (str::iequals(a, "Label")) {
        std::string label(str::trim_blanks(s.value("text")));
        // Labels are compared lower-cased, and the first definition keeps its position.
        std::string key = lower(label);
        if (label.empty()) {
          warning(s.at, "a Label step without a name");
        } else if (labels.count(key)) {
          warning(s.at, "label '" + label + "' is defined twice; jumps go to the first, at line " +
                            str::num(line_of(labels[key])));
        } else {
          labels[key] = s.at;
        }
      } else if (str::iequals(a, "GOTO Label") || str::istarts_with(a, "GOSUB") || str::icontains(a, "to Label")) {
        // The target is the trimmed <text>; the finding points at that content when the field
        // exists, otherwise at the step.
        jumps.push_back({s.get("text") ? s.get("text")->content_at : s.at, std::string(str::trim(s.value("text"))), a});
      } else if (str::iequals(a, "Exit Run") || str::icontains(a, "Exit Zelko")) {
        check_exit_code(s);
      }
      const Field* onfail = s.get("onfail");
      // This runs for every enabled step whatever its action: an onfail whose content holds "Jump"
      // adds a jump to the label in its value attribute.
      if (onfail && str::icontains(onfail->content, "Jump")) {
        auto it = onfail->attributes.find("value");
        jumps.push_back({onfail->at, it == onfail->attributes.end() ? std::string() : it->second,
                         "the failure mode of step " + str::num(s.number)});
      }
    }
    for (const Open& o : ifs)
      error(o.at, "the IF block of step " + str::num(o.step) + " is not closed: END IF is missing");
    for (const Open& o : loops)
      error(o.at, "the loop of step " + str::num(o.step) + " is not closed: NEXT LOOP is missing");
    for (const Jump& j : jumps) {
      if (j.target.empty()) {
        error(j.at, j.what + " names no label");
        continue;
      }
      // Targets with "%" or "{" are skipped because their label is known only at run time.
      if (names_variable(j.target)) continue;  // known only when the script runs
      if (labels.count(lower(j.target))) continue;
      std::string_view t = j.target;
      if (str::istarts_with(t, "{STEP ")) continue;
      error(j.at, j.what + " jumps to label '" + j.target + "', which no Label step defines");
    }
  }

  void check_exit_code(const Step& s) {
    const Field* text = s.get("text");
    std::string code(str::trim(text ? text->content : std::string()));
    // Empty text, text naming a variable and formulas are not checked. Otherwise an optional "-"
    // and then only digits are accepted, so "-" alone or "12a" draws the error.
    if (code.empty() || names_variable(code) || code[0] == '=') return;
    size_t i = code[0] == '-' ? 1 : 0;
    bool digits = i < code.size() && std::all_of(code.begin() + long(i), code.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits)
      error(text->content_at, "the exit code '" + code + "' is not a number; the runner reads " +
                                  str::num(str::leading_number(code)));
  }

  static std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = str::lower(c);
    return out;
  }

  int line_of(size_t at) const {
    // Returns the 1-based line: the number of line starts at or before at. Example: at = 3 in
    // "a\nbc" gives 2.
    return int(std::upper_bound(line_starts_.begin(), line_starts_.end(), at) - line_starts_.begin());
  }

  std::string_view original_;
  std::string text_;  // comments blanked out
  std::vector<size_t> line_starts_;
  std::vector<Step> steps_;
  Report report_;
};

}  // namespace

int Report::errors() const {
  return int(std::count_if(findings.begin(), findings.end(), [](const Finding& f) { return f.severity == Severity::kError; }));
}

// Every finding that is not an error counts as a warning.
int Report::warnings() const { return int(findings.size()) - errors(); }

Report check_script(std::string_view text) {
  // Formulas are read, not acted on: the services with effects on the desktop answer without
  // doing anything while the checker evaluates.
  const vars::FormulaHost saved = vars::formula_host();
  vars::FormulaHost inert = saved;
  inert.message_box = [](std::string_view, uint32_t) { return 1; };
  inert.run = [](std::string_view) { return true; };
  inert.bring_to_front = [](uintptr_t) { return false; };
  inert.close_window = [](uintptr_t) { return false; };
  vars::SetFormulaHost(inert);
  Report report = Checker(text).run();
  vars::SetFormulaHost(saved);
  return report;
}

std::vector<std::string> nearest_actions(std::string_view name) {
  name = str::trim(name);
  // The distance allowed grows with the name's length. Example: "Clik" (4 bytes) allows 2; a
  // 13-byte name allows 4.
  const int cap = std::max(2, int(name.size()) / 3);
  std::vector<std::pair<int, std::string>> scored;
  for (size_t i = 0; i < catalogue::kActionCount; ++i) {
    std::string_view candidate = catalogue::kActions[i].name;
    int d = distance(name, candidate, cap);
    // A name that holds the other whole is near too ("Write Log" and "Write to Log" aside).
    if (d > cap && name.size() >= 4 && (str::icontains(candidate, name) || str::icontains(name, candidate)))
      d = cap;
    if (d <= cap) scored.emplace_back(d, std::string(candidate));
  }
  // The stable sort keeps catalogue order among equal distances; at most three names are returned.
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (size_t i = 0; i < scored.size() && i < 3; ++i) out.push_back(scored[i].second);
  return out;
}

std::string format_finding(std::string_view file, const Finding& f) {
  std::string out = str::cat({file, ":", str::num(f.line), ":", str::num(f.column), ": ",
                              f.severity == Severity::kError ? "error: " : "warning: ", f.message, "\n"});
  out += "  " + f.line_text + "\n  ";
  // Tabs in the line are copied into the padding, so the caret lines up under column. Example: for
  // "\t<x>" and column 2, the padding is one tab and "^" sits under "<".
  for (int i = 1; i < f.column && size_t(i) <= f.line_text.size(); ++i) out += f.line_text[size_t(i - 1)] == '\t' ? '\t' : ' ';
  out += "^\n";
  return out;
}

namespace {

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += "0123456789abcdef"[c >> 4];
          out += "0123456789abcdef"[c & 15];
        } else if (c >= 0x80) {
          // Script text is in the ANSI code page; JSON wants UTF-8: Latin-1 bytes map directly.
          out += char(0xC0 | (c >> 6));
          out += char(0x80 | (c & 0x3F));
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

// Builds a JSON array with one object per finding, each on its own line; an empty report gives
// "[]" and a newline.
std::string findings_json(std::string_view file, const Report& report) {
  std::string out = "[";
  for (size_t i = 0; i < report.findings.size(); ++i) {
    const Finding& f = report.findings[i];
    out += str::cat({i ? ",\n " : "\n ", "{\"file\": ", json_string(file), ", \"line\": ", str::num(f.line),
                     ", \"column\": ", str::num(f.column), ", \"severity\": ",
                     f.severity == Severity::kError ? "\"error\"" : "\"warning\"", ", \"message\": ",
                     json_string(f.message), ", \"text\": ", json_string(f.line_text), "}"});
  }
  return out + (report.findings.empty() ? "]\n" : "\n]\n");
}

}  // namespace lint
