// The state that control flow keeps between steps: the IF records and the GOSUB stack of the
// run, and each document's loop stack. Written by the flow and condition actions; read by the
// step log, the failure modes and the expansion (loop counters).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace run {

// ---------------------------------------------------------------- IF blocks

inline constexpr int kMaxIfDepth = 15;

struct IfState {
  int depth = 0;
  // Per depth, the 1-based number of the IF or ELSE IF step that came out true in the
  // current block, 0 while none has.
  int true_step[kMaxIfDepth + 1] = {};
};
IfState& if_state();

// A block-opening IF: one level deeper (the 16th and further share the 15th record, with a
// warning), and the new block has no true condition yet.
void open_if_block();
// END IF: logs the closing line, clears the record and goes one level up (not below 0).
void close_if_block();

// Closes the IF blocks that a jump from step `from` to step `to` leaves (either direction):
// walking the steps between, an END IF that is not part of a complete nested block (forward)
// or a block-opening IF of that kind (backward) closes the innermost open block, with its
// line, until none is open. Disabled and breakpoint steps are not counted.
void leave_if_blocks(int document, int from, int to);

// ---------------------------------------------------------------- GOSUB

inline constexpr int kMaxCallDepth = 63;

struct CallStack {
  int depth = 0;
  int index[kMaxCallDepth + 1] = {};  // 1..depth: 0-based index of the GOSUB step
};
CallStack& call_stack();

// ---------------------------------------------------------------- loops

inline constexpr int kMaxLoops = 16;

// A file-line loop's file, kept open between passes.
class LineFile {
 public:
  LineFile() = default;
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;
  ~LineFile() { close(); }
  // Line `number` (1 for the first) of the file at path, without its line end; false past the
  // last line or when the file cannot be opened.
  bool line(const std::string& path, long number, std::string* text);
  void close();

 private:
  bool reopen(const std::string& path);
  std::FILE* file_ = nullptr;
  std::string path_;
  long next_ = 1;  // the number of the line the read position stands at
};

struct LoopEntry {
  int start = 0;  // 1-based number of the loop-start step
  int passes = 0;
  float limit = 1, increment = 1, current = 1;
  bool listed = false;  // the item list (files, folders, processes, rows) has been built
  std::vector<std::string> items;
  std::unique_ptr<LineFile> file;
  uintptr_t window = 0;  // the windows loop's window
};

class LoopStack {
 public:
  bool empty() const { return entries_.empty(); }
  LoopEntry& top() { return entries_.back(); }
  // A new innermost loop; a 17th drops the outermost.
  LoopEntry& push(int start_step);
  void pop();
  // The entry of the loop that starts at the step number, searched from the innermost;
  // loops above it (left by a jump) are dropped. nullptr when it has none.
  LoopEntry* unwind_to(int start_step);
  void clear() { entries_.clear(); }

 private:
  std::vector<LoopEntry> entries_;
};
LoopStack& loops(int document);

}  // namespace run
