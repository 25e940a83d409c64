// The window inspector's texts (spy_text.h).
#include "app/spy/spy_text.h"

#include <vector>

#include "base/str.h"
#include "vars/textutil.h"

namespace app::spy {

namespace aw = actions::windows;

namespace {

bool is_word_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// A word of capitals, digits and "_" that holds "_" or begins with "ID": it could be taken for
// a Windows constant name ("WS_VISIBLE", "IDOK") and replaced by its number.
bool looks_like_constant(std::string_view word) {
  bool letter = false;
  for (char c : word) {
    if (c >= 'a' && c <= 'z') return false;
    if (c >= 'A' && c <= 'Z') letter = true;
  }
  return letter && word.size() >= 2 &&
         (word.find('_') != std::string_view::npos || word.substr(0, 2) == "ID");
}

std::string byte_escape(char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const unsigned char b = static_cast<unsigned char>(c);
  return std::string("{\\") + kHex[b >> 4] + kHex[b & 15] + "}";
}

// The window text as the search compares it: without "&".
std::string searched_text(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '&') out += c;
  return out;
}

// One line of the report: control characters shown as blanks.
std::string one_line(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return out;
}

std::string hex_handle(uintptr_t handle) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(handle >> shift) & 15];
  return out;
}

std::string box_text(const platform::spy::Box& b) {
  return str::cat({str::num(b.left), ",", str::num(b.top), " ", str::num(b.width), "x", str::num(b.height)});
}

struct Candidate {
  std::string options;
  std::vector<std::string> fields;
};

std::string joined(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += '|';
    out += fields[i];
  }
  return out;
}

// The criteria to try, most natural first. Every one names the window's class; a control is
// named by its identifier as well, and by its caption when that is a button's or a label's
// (whose text does not change as an edit's does).
std::vector<Candidate> candidates(const platform::spy::Facts& f) {
  const std::string title = searched_text(f.title);
  const std::string partial = title.substr(0, title.find_first_of("|\r\n"));
  const bool exact = !title.empty() && title.find_first_of("|\r\n") == std::string::npos;
  const bool caption = f.child && !partial.empty() &&
                       (str::icontains(f.class_name, "Button") || str::icontains(f.class_name, "Static"));
  const std::string cls = f.class_name;
  std::vector<Candidate> list;
  if (f.child && f.id != 0) {
    const std::string id = str::num(f.id);
    if (caption) list.push_back({"Partial Title,Class,ID", {partial, cls, id}});
    else list.push_back({"Class,ID", {cls, id}});
    if (!caption && !partial.empty()) list.push_back({"Partial Title,Class,ID", {partial, cls, id}});
    if (exact) list.push_back({"Exact Title,Class,ID", {title, cls, id}});
  } else {
    if (!partial.empty()) list.push_back({"Partial Title,Class", {partial, cls}});
    else list.push_back({"Class", {cls}});
    if (exact) list.push_back({"Exact Title,Class", {title, cls}});
  }
  if (f.user_data != 0) {
    const size_t plain = list.size();
    for (size_t i = 0; i < plain; ++i) {
      Candidate with = list[i];
      with.options += ",Userdata";
      with.fields.push_back(str::num(f.user_data));
      list.push_back(std::move(with));
    }
  }
  return list;
}

}  // namespace

std::string colour_text(uint32_t colour) { return vars::ColorToText(colour, false); }

std::string expansion_safe(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  size_t word_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!is_word_char(c)) word_start = i + 1;
    if (c == '%') {
      out += "%%";
    } else if (c == '{' || (c == '=' && i == 0)) {
      out += byte_escape(c);
    } else if (is_word_char(c) && i == word_start) {
      // The first character of a word that looks like a constant name breaks the name.
      size_t end = i;
      while (end < text.size() && is_word_char(text[end])) ++end;
      if (looks_like_constant(text.substr(i, end - i))) out += byte_escape(c);
      else out += c;
    } else {
      out += c;
    }
  }
  return out;
}

std::string markup_safe(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

Criteria choose_criteria(const platform::spy::Facts& facts, const aw::WindowTree& tree, uintptr_t excluded) {
  Criteria fallback;
  bool have_fallback = false;
  for (const Candidate& c : candidates(facts)) {
    const std::string raw = joined(c.fields);
    const uintptr_t found = aw::find_window(aw::build_match_flags(c.options), raw, excluded, 0, tree);
    const aw::MatchCounts counts = aw::match_counts();
    if (found != facts.handle) continue;
    Criteria here{c.options, expansion_safe(raw), Criteria::Fit::kOnly};
    if (counts.top_level + counts.children == 1) return here;
    // Others match too; the step still takes this one, and the check for several matches
    // (when it is on) lets it pass.
    const bool passes = counts.top_level == 1 || (counts.top_level == 0 && counts.children <= 1);
    if (!have_fallback && passes) {
      fallback = here;
      fallback.fit = Criteria::Fit::kLast;
      have_fallback = true;
    }
  }
  if (have_fallback) return fallback;
  return {"Handle", str::unum(facts.handle), Criteria::Fit::kHandle};
}

std::string step_element(const Criteria& criteria) {
  return str::cat({"<step><action>Use Window</action><text>", markup_safe(criteria.text), "</text><options>",
                   markup_safe(criteria.options), ",Activate</options></step>"});
}

std::string report(const platform::spy::Facts& f, const Criteria& criteria, bool crlf, bool with_step) {
  const std::string_view end = crlf ? "\r\n" : "\n";
  std::string out;
  auto line = [&](std::string_view name, std::string_view value) { out += str::cat({name, ": ", value, end}); };
  line("Handle", str::cat({str::unum(f.handle), " (", hex_handle(f.handle), ")"}));
  line("Title", one_line(f.title));
  line("Class", one_line(f.class_name));
  line("Control ID", str::num(f.id));
  line("User data", str::num(f.user_data));
  if (f.child) {
    line("Parent", str::unum(f.parent));
    line("Top-level", str::cat({str::unum(f.top_level), " \"", one_line(f.top_title), "\" (", one_line(f.top_class), ")"}));
  } else {
    line("Parent", "none (a top-level window)");
  }
  line("Window", box_text(f.window));
  line("Client", box_text(f.client));
  line("Point", str::cat({str::num(f.x), ",", str::num(f.y)}));
  line("Colour", f.colour_read ? colour_text(f.colour) : std::string("(cannot be read)"));
  line("Options", criteria.options);
  line("Text", criteria.text);
  switch (criteria.fit) {
    case Criteria::Fit::kOnly: line("Finds", "this window only"); break;
    case Criteria::Fit::kLast: line("Finds", "this window, the last of several that match"); break;
    case Criteria::Fit::kHandle: line("Finds", "this window by its handle, for as long as the window lives"); break;
  }
  if (with_step) line("Step", step_element(criteria));
  return out;
}

}  // namespace app::spy
