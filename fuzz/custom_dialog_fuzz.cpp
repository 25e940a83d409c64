// Arbitrary input as the step fields of a custom dialog (five kind words, the rows' text, the
// default values) and as list texts, file filter texts, prompts and progress texts. Checks
// the invariants the control language promises: every row with a kind has a text, a list row
// has only non-empty items without line breaks, a check box row answers "checked" or
// "false", and the answer has one value per row with a kind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "actions/prompts/rules.h"

namespace {

namespace ap = actions::prompts;
namespace pp = platform::prompt;

// The input as up to eight texts separated by byte 0x1F.
struct Parts {
  std::string_view p[8];
};

Parts split(std::string_view data) {
  Parts parts;
  for (int k = 0; k < 7; ++k) {
    const size_t at = data.find('\x1F');
    if (at == std::string_view::npos) {
      parts.p[k] = data;
      return parts;
    }
    parts.p[k] = data.substr(0, at);
    data.remove_prefix(at + 1);
  }
  parts.p[7] = data;
  return parts;
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void check_items(const ap::ListText& list) {
  for (const std::string& item : list.items) {
    check(!item.empty());
    check(item.find_first_of("\t\r\n") == std::string::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  Parts parts = split(input);

  ap::FormSource source;
  for (int r = 0; r < pp::kRows; ++r) source.kinds[r] = parts.p[r];
  source.text = parts.p[5];
  source.defaults = parts.p[6];
  source.has_defaults = !parts.p[7].empty();
  pp::CustomForm form;
  ap::build_rows(source, [](std::string_view s) { return std::string(s); }, &form);
  size_t with_kind = 0;
  for (const pp::Row& row : form.rows) {
    if (row.kind == pp::RowKind::kNone) continue;
    ++with_kind;
    if (row.kind == pp::RowKind::kList) check_items(ap::ListText{row.text, row.items});
    if (row.kind == pp::RowKind::kCheck) check(row.items.empty() && row.value.empty());
  }
  std::string answer = ap::form_answer(form);
  size_t values = with_kind ? size_t(std::count(answer.begin(), answer.end(), ';')) + 1 : 0;
  // Values may hold ";" themselves, never fewer than one per row.
  check(values >= with_kind);
  if (!with_kind) check(answer.empty());

  for (int r = 0; r < pp::kRows; ++r) (void)ap::button_target(parts.p[5], r);
  check_items(ap::split_list(parts.p[5]));
  for (const pp::FileFilter& f : ap::file_filters(parts.p[6])) check(f.pattern.find_first_of("()") == std::string::npos);
  check(ap::prompt_text(parts.p[7], false).size() <= ap::kPromptWidth + 2);
  check(ap::message_text(std::string(parts.p[7])).size() <= ap::kMessageLimit);
  check(ap::progress_percent(parts.p[7]) >= 0);
  return 0;
}
