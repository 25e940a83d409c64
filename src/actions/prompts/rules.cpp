/*
 * Turns step texts into what the prompt windows show, and the closed windows back into answers,
 * without touching any window. split_at is the shared splitter: it keeps empty parts and always
 * returns at least one part, so split_list and button_target can index its result without a check.
 * build_rows fills a custom form from a FormSource and shapes each row by its kind through
 * fill_row. After the dialog closes, form_answer joins the rows' values again in row order. Texts
 * are indexed by row number, while defaults and answer fields count only the rows that have a
 * kind.
 */
#include "actions/prompts/rules.h"

#include <algorithm>

#include "base/str.h"
#include "vars/textutil.h"

namespace actions::prompts {

namespace pp = platform::prompt;

// A 4095-character text comes back whole; a 5000-character text comes back as its first 3840
// characters followed by the marker.
std::string message_text(std::string text) {
  if (text.size() <= kMessageLimit) return text;
  text.resize(kMessageCut);
  text += kTruncated;
  return text;
}

// Looks the name up at id - 1, so 6 gives "Yes" and 7 gives "No"; 0, negative numbers and anything
// above 9 give an empty name.
std::string_view command_name(int id) {
  constexpr std::string_view kNames[] = {"OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No", "Close", "Help"};
  if (id < 1 || id > 9) return {};
  return kNames[id - 1];
}

// "Name?" is five characters on one line and becomes "\r\nName?". A prompt of 55 characters or
// more, or one that already holds a CR or LF, keeps its first line.
std::string prompt_text(std::string_view text, bool login) {
  std::string prompt(str::cut(text, kPromptWidth));
  bool one_line = prompt.find_first_of("\r\n") == std::string::npos;
  if (!login && one_line && prompt.size() < kShortPrompt) prompt.insert(0, "\r\n");
  return prompt;
}

namespace {

size_t count_of(std::string_view text, char c) { return size_t(std::count(text.begin(), text.end(), c)); }

// Only CR LF pairs become LF; a lone CR is kept and can still act as a separator in
// list_separator.
std::string without_crlf(std::string_view text) {
  std::string out(text);
  str::replace_all(out, "\r\n", "\n");
  return out;
}

// Tabs, CR and LF inside an item would break the list's lines.
std::string as_item(std::string_view part) {
  std::string item(part);
  std::replace_if(item.begin(), item.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
  return item;
}

// Empty parts are kept: "a||b" gives "a", "", "b"; a trailing separator gives a trailing empty
// part; an empty text gives one empty part.
std::vector<std::string_view> split_at(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (;;) {
    size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

}  // namespace

// The first of ';', LF, CR and ',' that occurs at least twice wins, so "Pick:,a,b" splits at ','.
// "Pick;a" has no character twice and falls back to ';', which still splits it into "Pick" and
// "a".
char list_separator(std::string_view text) {
  for (char c : {';', '\n', '\r', ','})
    if (count_of(text, c) >= 2) return c;
  return ';';
}

// "Pick;a;;b" gives the prompt "Pick" and the items "a" and "b", because the empty part is
// dropped. parts.front() always exists because split_at never returns an empty vector.
ListText split_list(std::string_view text) {
  std::string flat = without_crlf(text);
  std::vector<std::string_view> parts = split_at(flat, list_separator(flat));
  ListText list;
  list.prompt = std::string(parts.front());
  for (size_t i = 1; i < parts.size(); ++i) {
    std::string item = as_item(parts[i]);
    if (!item.empty()) list.items.push_back(std::move(item));
  }
  return list;
}

// A 10-byte default for a single answer gives 10 + 1048576 bytes; the 4096 floor only matters if
// the extra were ever smaller.
size_t answer_size(size_t default_length, bool many) {
  size_t extra = many ? size_t(16) << 20 : size_t(1) << 20;
  return std::max<size_t>(default_length + extra, 4096);
}

// The description is the whole text, and the pattern is everything from the first '(' on with the
// parentheses removed: "Text (*.txt)" gives "*.txt". The "*.*" test looks at the whole text.
std::vector<pp::FileFilter> file_filters(std::string_view text) {
  std::vector<pp::FileFilter> filters;
  size_t open = text.find('(');
  if (open != std::string_view::npos) {
    std::string pattern(text.substr(open));
    std::erase_if(pattern, [](char c) { return c == '(' || c == ')'; });
    filters.push_back({std::string(text), pattern});
    if (str::contains(text, "*.*")) return filters;
  }
  filters.push_back({"All Files (*.*)", "*.*"});
  return filters;
}

// Without a '[' the whole entry is trimmed and kept.
std::string drive_of(std::string_view entry) {
  return std::string(str::trim(entry.substr(0, entry.find('['))));
}

// Walking back crosses blanks as well as digits, then the forward read stops at the first blank.
// "Copying 42 %" gives 42, but "a 1 2%" gives 1. The running value is held at 1000000 so that a
// long run of digits cannot overflow.
int progress_percent(std::string_view text) {
  size_t mark = text.find('%');
  if (mark == std::string_view::npos) return 0;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t from = mark;
  while (from > 0 && (digit(text[from - 1]) || text[from - 1] == ' ' || text[from - 1] == '\t')) --from;
  while (from < mark && (text[from] == ' ' || text[from] == '\t')) ++from;
  int value = 0;
  for (; from < mark && digit(text[from]); ++from) value = std::min(value * 10 + (text[from] - '0'), 1000000);
  return value;
}

// Because containment is tested in list order, a word such as "LISTEDIT" yields an edit row, since
// EDIT is tested before LIST.
pp::RowKind row_kind(std::string_view word) {
  struct Kind {
    std::string_view word;
    pp::RowKind kind;
  };
  constexpr Kind kKinds[] = {
      {"EDIT", pp::RowKind::kEdit},     {"PASSWORD", pp::RowKind::kPassword}, {"LABEL", pp::RowKind::kLabel},
      {"FILE", pp::RowKind::kFile},     {"FOLDER", pp::RowKind::kFolder},     {"CHECK", pp::RowKind::kCheck},
      {"BUTTON", pp::RowKind::kButton}, {"LIST", pp::RowKind::kList},         {"LINK", pp::RowKind::kLink},
  };
  for (const Kind& k : kKinds)
    if (str::icontains(word, k.word)) return k.kind;
  return pp::RowKind::kNone;
}

namespace {

// A check box starts ticked when its default says "checked" and does not say "not".
bool ticked(std::string_view value) { return str::icontains(value, "CHECKED") && !str::icontains(value, "NOT"); }

// A list row's text splits into its prompt and items, and the default becomes the list's value. A
// link row takes the text and target of the first "<a" link when FirstLink finds one, and
// otherwise uses the plain text as both. A check row uses its default only to tick the box.
void fill_row(pp::Row& row, std::string text, std::string value) {
  switch (row.kind) {
    case pp::RowKind::kList: {
      ListText list = split_list(text);
      row.text = std::move(list.prompt);
      row.items = std::move(list.items);
      row.value = std::move(value);
      return;
    }
    case pp::RowKind::kLink: {
      std::string target, shown;
      if (str::contains(text, "<a") && vars::FirstLink(text, &target, &shown)) {
        row.text = std::move(shown);
        row.link_target = std::move(target);
        return;
      }
      row.link_target = text;
      row.text = std::move(text);
      return;
    }
    case pp::RowKind::kCheck:
      row.checked = ticked(value);
      row.text = std::move(text);
      return;
    default:
      row.text = std::move(text);
      row.value = std::move(value);
      return;
  }
}

}  // namespace

// Every row is reset first, so rows left from an earlier form never carry over. A row without a
// kind still uses up its text part but no default. With kinds EDIT, none, CHECK, text "a|b|c" and
// defaults "x;checked", row 0 gets "a" with the default "x", and row 2 gets "c" ticked by the
// default at index 1.
void build_rows(const FormSource& source, const Expander& expand, pp::CustomForm* form) {
  std::vector<std::string_view> parts = split_at(source.text, '|');
  std::vector<std::string_view> defaults;
  if (source.has_defaults) defaults = split_at(source.defaults, ';');
  int without_kind = 0;
  for (int r = 0; r < pp::kRows; ++r) {
    pp::Row& row = form->rows[size_t(r)];
    row = pp::Row{};
    row.kind = row_kind(source.kinds[r]);
    if (row.kind == pp::RowKind::kNone) {
      ++without_kind;
      continue;
    }
    std::string text = size_t(r) < parts.size() ? expand(parts[size_t(r)]) : std::string();
    size_t d = size_t(r - without_kind);
    std::string value = d < defaults.size() ? std::string(defaults[d]) : std::string();
    fill_row(row, std::move(text), std::move(value));
  }
}

// Rows without a kind add neither a value nor a ';'. An edit row holding "abc" followed by an
// unticked check row gives "abc;false".
std::string form_answer(const pp::CustomForm& form) {
  std::string answer;
  bool first = true;
  for (const pp::Row& row : form.rows) {
    std::string value;
    switch (row.kind) {
      case pp::RowKind::kNone: continue;
      case pp::RowKind::kCheck: value = row.checked ? "checked" : "false"; break;
      case pp::RowKind::kEdit:
      case pp::RowKind::kPassword:
      case pp::RowKind::kFile:
      case pp::RowKind::kFolder: value = str::cut(row.value, kFieldAnswerWidth); break;
      case pp::RowKind::kList: value = row.value; break;
      default: value = row.text; break;  // a button's caption, a label's or link's text
    }
    if (!first) answer += ';';
    answer += value;
    first = false;
  }
  return answer;
}

// Row is the row number, counted over all rows, which matches build_rows' indexing of texts; a row
// past the last part gives an empty label.
std::string button_target(std::string_view expanded_text, int row) {
  std::vector<std::string_view> parts = split_at(expanded_text, '|');
  if (row < 0 || size_t(row) >= parts.size()) return {};
  return std::string(str::trim_blanks(parts[size_t(row)]));
}

}  // namespace actions::prompts
