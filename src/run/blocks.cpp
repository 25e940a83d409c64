// Block partners and jump targets, found by scanning the step table at run time.
#include "base/str.h"
#include "run/blocks.h"
#include "run/log.h"
#include "script/documents.h"

namespace run {

namespace {

// An "IF " action opens a block only when its options mark it as neither ELSE IF nor Quick; only
// such steps raise the nesting count below.
bool opens_if_block(const script::Step& s) {
  return str::istarts_with(s.action, "IF ") && !str::icontains(s.options, "ELSE IF") &&
         !str::icontains(s.options, "Quick");
}

// A partner at the outer level: END IF always, ELSE and ELSE IF unless only END IF is wanted.
bool is_partner(const script::Step& s, bool end_if_only) {
  if (str::iequals(s.action, "END IF")) return true;
  if (end_if_only) return false;
  if (str::iequals(s.action, "ELSE")) return true;
  return str::istarts_with(s.action, "IF ") && str::icontains(s.options, "ELSE IF");
}

// Loop scans do not see disabled steps or breakpoints.
bool hidden_from_loops(const script::Step& s) {
  return (s.status & (script::kDisabled | script::kBreakpoint)) != 0;
}

bool is_loop_start(const script::Step& s) {
  return str::icontains(s.action, "START") && str::icontains(s.action, "LOOP");
}

bool is_next_loop(const script::Step& s) { return str::iequals(s.action, "NEXT LOOP"); }

}  // namespace

int find_else_or_end_if(int document, int index, bool end_if_only) {
  const auto& steps = script::document(document).steps;
  // level counts the IF blocks opened after index that are still open; a partner is accepted only
  // at level 0, so an ELSE inside a nested block is passed over.
  int level = 0;
  for (int k = index + 1; k < int(steps.size()); ++k) {
    const script::Step& s = steps[size_t(k)];
    if (s.status & script::kDisabled) continue;
    if (opens_if_block(s)) {
      ++level;
      continue;
    }
    if (level > 0) {
      // Inside a nested block only END IF lowers the level; the ELSE and ELSE IF steps of that
      // block are skipped.
      if (str::iequals(s.action, "END IF")) --level;
      continue;
    }
    if (!is_partner(s, end_if_only)) continue;
    run::log_line(str::cat({"    Jumping to next ELSE/END IF statement: [Step ", str::num(k + 1), "]"}));
    return k;
  }
  run::log_line("    WARNING: Matching ELSE/END IF statement not found!");
  // With no partner the result is one past the last step, after the warning line.
  return int(steps.size());
}

int find_jump_target(int document, std::string_view target) {
  const auto& steps = script::document(document).steps;
  bool by_number = str::istarts_with(target, "{STEP");
  // The number is read from the text after the five characters of "{STEP" and compared with k + 1,
  // so a target naming step 12 matches index 11.
  int number = by_number ? str::leading_number(target.substr(5)) : 0;
  for (int k = 0; k < int(steps.size()); ++k) {
    const script::Step& s = steps[size_t(k)];
    if (s.status & script::kDisabled) continue;
    if (by_number ? k + 1 == number : str::iequals(s.action, "Label") && str::iequals(s.text, target))
      return k;
  }
  return -1;
}

int find_next_loop(int document, int index) {
  const auto& steps = script::document(document).steps;
  if (index < 0 || index >= int(steps.size())) return -1;
  // level 1 stands for the loop the step belongs to; each nested loop start raises it, and a NEXT
  // LOOP returns only when it brings the level down from 1.
  int level = 1;
  // A loop start at index is skipped so it is not counted twice. Example: a start at 3, a nested
  // start at 5 and NEXT LOOP steps at 7 and 9 give level 2 at 5, 1 at 7, and 9 is returned.
  int k = is_loop_start(steps[size_t(index)]) ? index + 1 : index;
  for (; k < int(steps.size()); ++k) {
    const script::Step& s = steps[size_t(k)];
    if (hidden_from_loops(s)) continue;
    if (is_loop_start(s)) ++level;
    else if (is_next_loop(s) && level-- == 1) return k;
  }
  return -1;
}

int find_loop_start(int document, int index) {
  const auto& steps = script::document(document).steps;
  if (index < 0 || index >= int(steps.size())) return -1;
  int level = 1;
  // Mirrors find_next_loop: a NEXT LOOP at index is skipped, deeper NEXT LOOP steps raise the
  // level, and a loop start returns when it brings the level down from 1.
  int k = is_next_loop(steps[size_t(index)]) ? index - 1 : index;
  for (; k >= 0; --k) {
    const script::Step& s = steps[size_t(k)];
    if (hidden_from_loops(s)) continue;
    if (is_next_loop(s)) ++level;
    else if (is_loop_start(s) && level-- == 1) return k;
  }
  return -1;
}

}  // namespace run
