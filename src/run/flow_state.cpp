// The IF records, the GOSUB stack and the loop stacks, with the lines that closing blocks
// writes. OS-independent.
#include "run/flow_state.h"

#include <algorithm>

#include "base/str.h"
#include "run/blocks.h"
#include "run/hooks.h"
#include "run/log.h"
#include "script/documents.h"

namespace run {

namespace {

// The IF records and the GOSUB stack are shared by the whole run, whatever the document; the loop
// stacks are kept one per document slot.
IfState g_if;
CallStack g_calls;
LoopStack g_loops[script::kSlots];

bool valid_slot(int document) { return document >= 0 && document < script::kSlots; }

bool counts_for_blocks(const script::Step& s) {
  return (s.status & (script::kDisabled | script::kBreakpoint)) == 0;
}

bool opens_block(const script::Step& s) {
  return str::istarts_with(s.action, "IF ") && !str::icontains(s.options, "ELSE IF") &&
         !str::icontains(s.options, "Quick");
}

bool is_end_if(const script::Step& s) { return str::iequals(s.action, "END IF"); }

// Requires depth above 0; leave_if_blocks only calls it while a block is open.
void leave_innermost_block() {
  IfState& st = g_if;
  run::log_line("    Leaving (and closing) IF block which was entered at [Step " +
                   str::num(st.true_step[st.depth]) + "]");
  st.true_step[st.depth] = 0;
  --st.depth;
}

// The run thread clears the run-wide state each time it starts.
struct Registrar {
  Registrar() {
    run::add_hook(run::Hook::kThreadStart, [](int) { reset_run_flow_state(); });
  }
} g_registrar;

}  // namespace

IfState& if_state() { return g_if; }
CallStack& call_stack() { return g_calls; }
// A slot outside the array falls back to slot 0's stack.
LoopStack& loops(int document) { return g_loops[valid_slot(document) ? document : 0]; }

void open_if_block() {
  // At the cap the depth stays at kMaxIfDepth, so a 16th block reuses and clears the 15th record,
  // and its END IF then closes that shared level.
  if (g_if.depth >= kMaxIfDepth) {
    run::log_line("    WARNING: Too many embedded IF statements");
    g_if.depth = kMaxIfDepth;
  } else {
    ++g_if.depth;
  }
  g_if.true_step[g_if.depth] = 0;
}

void close_if_block() {
  int& record = g_if.true_step[g_if.depth];
  if (record) run::log_line("    Closing IF block which evaluated to TRUE at [Step " + str::num(record) + "]");
  else run::log_line("    Closing IF block which evaluated to false");
  record = 0;
  // At depth 0 an END IF logs and clears record 0 but does not go below 0.
  if (g_if.depth > 0) --g_if.depth;
}

// A complete block between the two steps (its IF and its END IF both passed) is balanced by
// the nesting count and leaves the open blocks alone.
void leave_if_blocks(int document, int from, int to) {
  if (from == to) return;
  const auto& steps = script::document(document).steps;
  // step is the walking direction; from and to themselves are never examined.
  int step = from < to ? 1 : -1;
  int nested = 0;
  // The walk stops at to, at either end of the table, or as soon as no block is open.
  for (int k = from + step; k != to && k >= 0 && k < int(steps.size()) && g_if.depth > 0; k += step) {
    const script::Step& s = steps[size_t(k)];
    if (!counts_for_blocks(s)) continue;
    // Walking backward, an END IF enters a nested block whose IF lies further back. Example:
    // forward from 2 to 10 over an IF at 4, END IF at 6 and END IF at 8 gives nested 1 at 4 and 0
    // at 6, and the END IF at 8 closes the innermost open block.
    bool entering = step > 0 ? opens_block(s) : is_end_if(s);
    bool leaving = step > 0 ? is_end_if(s) : opens_block(s);
    if (entering) ++nested;
    else if (leaving && nested > 0) --nested;
    else if (leaving) leave_innermost_block();
  }
}

// ---------------------------------------------------------------- loops

LoopEntry& LoopStack::push(int start_step) {
  // At kMaxLoops (16) entries the oldest, outermost one is dropped to make room.
  if (int(entries_.size()) >= kMaxLoops) entries_.erase(entries_.begin());
  entries_.emplace_back();
  entries_.back().start = start_step;
  return entries_.back();
}

void LoopStack::pop() {
  if (!entries_.empty()) entries_.pop_back();
}

LoopEntry* LoopStack::unwind_to(int start_step) {
  auto found = std::find_if(entries_.rbegin(), entries_.rend(),
                            [start_step](const LoopEntry& e) { return e.start == start_step; });
  if (found == entries_.rend()) return nullptr;
  // found.base() points just past the found entry, so the erase keeps it and drops only the loops
  // above it, and it becomes the back.
  entries_.erase(found.base(), entries_.end());
  return &entries_.back();
}

bool LineFile::reopen(const std::string& path) {
  close();
  file_ = std::fopen(path.c_str(), "rb");
  path_ = path;
  next_ = 1;
  return file_ != nullptr;
}

void LineFile::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool LineFile::line(const std::string& path, long number, std::string* text) {
  text->clear();
  if (number < 1) return false;
  if ((!file_ || path != path_ || number < next_) && !reopen(path)) return false;
  for (;;) {
    int c = std::fgetc(file_);
    if (c == EOF) {
      // A last line without a line end still counts.
      bool got = !text->empty() && next_ == number;
      if (!got) return false;
      ++next_;
      if (text->back() == '\r') text->pop_back();
      return true;
    }
    if (c != '\n') {
      if (next_ == number) text->push_back(char(c));
      continue;
    }
    // next_ advances at every line end; only the end of the wanted line returns.
    if (next_++ != number) continue;
    // A CR before the LF is dropped, so CR LF files give the same text as LF files.
    if (!text->empty() && text->back() == '\r') text->pop_back();
    return true;
  }
}

bool innermost_loop_counter(int document, float* counter) {
  *counter = 0;
  // The counter is zeroed first, so a false result always comes with 0.
  if (!valid_slot(document) || g_loops[document].empty()) return false;
  *counter = g_loops[document].top().current;
  return true;
}

bool innermost_loop_pass(int document, int* pass, int* last) {
  *pass = *last = 0;
  if (!valid_slot(document) || g_loops[document].empty()) return false;
  const LoopEntry& e = g_loops[document].top();
  *pass = int(e.current);
  *last = int(e.limit);
  return true;
}

void reset_run_flow_state() {
  // Only the run-wide state is reset here; the loop stacks are cleared only by reset_flow_state
  // for its document.
  g_if = IfState{};
  g_calls = CallStack{};
}

void reset_flow_state(int document) {
  reset_run_flow_state();
  if (valid_slot(document)) g_loops[document].clear();
}

}  // namespace run
