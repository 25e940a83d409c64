// System family: variables, run settings, the log, the clipboard, logoff and library calls.
// So far "Comment" and "Write to Log" are built; the other actions succeed without effect.
#include <string>

#include "base/str.h"
#include "engine/families.h"
#include "engine/log.h"
#include "engine/run.h"
#include "script/documents.h"
#include "vars/expand.h"

namespace family {

namespace {

int comment(int slot, int index);
int write_to_log(int slot, int index);

// Tested in this order as words in the action name; "Comment" comes first.
struct SystemAction {
  const char* word;
  int (*run)(int slot, int index);
};
constexpr SystemAction kSystemActions[] = {
    {"Comment", comment},
    {"Write to Log", write_to_log},
};

// A comment does nothing, and does not even expand its text.
int comment(int, int) { return engine::kSuccess; }

// The text goes to the log file as it is, whatever the log level.
int write_to_log(int slot, int index) {
  std::string text = vars::ExpandText(script::step_at(slot, index)->text, slot, index);
  text += "\r\n";
  engine::append_log_raw(text);
  return engine::kSuccess;
}

}  // namespace

int run_system(int slot, int index, int) {
  const script::Step* s = script::step_at(slot, index);
  if (!s) return engine::kFailure;
  for (const SystemAction& a : kSystemActions)
    if (str::icontains(s->action, a.word)) return a.run(slot, index);
  return engine::kSuccess;
}

}  // namespace family
