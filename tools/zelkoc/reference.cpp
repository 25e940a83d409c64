/*
 * Answers "list" and "describe" from the Markdown pages built into kPages. section cuts out one
 * "## name" entry while ignoring headings inside ``` fences. list walks catalogue::kActions in
 * order and prints a family heading each time the family changes, so a family's actions are
 * expected to sit together. It shows only the families that family_fits accepts and marks each
 * action that no page describes. describe first resolves old names to the current one and returns
 * the first page's matching entry.
 */
#include "tools/zelkoc/reference.h"

#include "base/str.h"
#include "script/catalogue.h"
#include "script/reader.h"

namespace reference {

namespace {

// The entry that a "## name" heading opens, up to the next "## " heading outside code.
std::string section(std::string_view text, std::string_view name) {
  // For example, in "## a\nx\n## b\n", the entry for "a" is "## a\nx\n". A "### " line does not
  // start with "## ", so subsections stay inside the entry.
  size_t at = 0;
  bool fenced = false;
  size_t start = std::string_view::npos;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // Pages with CRLF line ends would otherwise leave '\r' on the heading name and defeat the
    // match.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (str::istarts_with(line, "```")) fenced = !fenced;
    if (!fenced && str::istarts_with(line, "## ")) {
      // The test for the end of an entry comes before the name match, so the entry's own heading
      // line opens it and the next heading closes it.
      if (start != std::string_view::npos) return std::string(text.substr(start, at - start));
      if (str::iequals(str::trim(line.substr(3)), name)) start = at;
    }
    at = end + 1;
  }
  // The last entry of a page runs to the end of the text.
  return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

bool described(std::string_view name) {
  for (size_t i = 0; i < kPageCount; ++i)
    if (!section(kPages[i].text, name).empty()) return true;
  return false;
}

bool family_fits(int family, std::string_view wanted) {
  if (wanted.empty()) return true;
  if (str::iequals(wanted, catalogue::kFamilyNames[family])) return true;
  // The family number is compared as decimal text, so "3" matches family 3.
  if (str::num(family) == wanted) return true;
  // The name of a family's page: any action of the family described there.
  std::string page = std::string(wanted) + ".md";
  for (size_t p = 0; p < kPageCount; ++p) {
    if (!str::iequals(kPages[p].file, page)) continue;
    for (size_t i = 0; i < catalogue::kActionCount; ++i)
      if (catalogue::kActions[i].family == family && !section(kPages[p].text, catalogue::kActions[i].name).empty())
        return true;
  }
  return false;
}

}  // namespace

std::string list(std::string_view wanted) {
  std::string out;
  // Starting at -1 forces a heading and a fit test for the first action.
  int family = -1;
  bool shown = false;
  for (size_t i = 0; i < catalogue::kActionCount; ++i) {
    const catalogue::Action& a = catalogue::kActions[i];
    if (a.family != family) {
      family = a.family;
      shown = family_fits(family, str::trim(wanted));
      if (shown) out += str::cat({out.empty() ? "" : "\n", "Family ", str::num(family), ": ", catalogue::kFamilyNames[family], "\n"});
    }
    if (!shown) continue;
    out += str::cat({"  ", a.name, described(a.name) ? "" : "  (not available yet)", "\n"});
  }
  return out;
}

std::string describe(std::string_view action) {
  std::string name = script::resolve_action_name(action).name;
  for (size_t i = 0; i < kPageCount; ++i) {
    std::string s = section(kPages[i].text, name);
    if (!s.empty()) return s;
  }
  return {};
}

}  // namespace reference
