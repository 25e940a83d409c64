// The log lines of steps and the lines that open and close a run.
#include <atomic>

#include "run/shell.h"
#include "base/str.h"
#include "run/blocks.h"
#include "run/hooks.h"
#include "run/log.h"
#include "run/run.h"
#include "platform/clock.h"
#include "script/documents.h"
#include "base/duration.h"

namespace run {

namespace {

// Character limits for a step's log line and the run-tracking text; append_within keeps a line
// within them by cutting only the quoted body.
constexpr size_t kStepLineWidth = 229;
constexpr size_t kTrackingWidth = 260;
// rule pads a heading with its fill character up to this width, so "---- START OF RUN " (18
// characters) gets 42 dashes; a longer heading stays whole.
constexpr size_t kRuleWidth = 60;
constexpr uint32_t kDisplayInterval = 100;  // ms between status and tracking updates

// Set by log_step and read through step_start_tick; relaxed ordering guarantees the tick value
// alone, not its order against other data.
std::atomic<uint32_t> g_step_start{0};
// One last-shown tick and shown flag for the status text and one pair for the tracking text; due
// reads and updates each pair.
uint32_t g_last_status = 0;
uint32_t g_last_tracking = 0;
bool g_status_shown = false;
bool g_tracking_shown = false;

const char* const kWeekdays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};
const char* const kMonths[12] = {"January", "February", "March", "April", "May", "June", "July",
                                 "August", "September", "October", "November", "December"};

std::string two(int v) { return str::zero_padded(v, 2); }

// Keeps what follows the last backslash or slash, e.g. "dir\run.txt" gives "run.txt"; a path with
// neither is returned whole.
std::string_view file_name(std::string_view path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string rule(std::string_view start, char fill) {
  std::string line(start);
  if (line.size() < kRuleWidth) line.append(kRuleWidth - line.size(), fill);
  return line;
}

// Appends prefix, body and suffix, the body cut so that the line stays within width.
void append_within(std::string& line, std::string_view prefix, std::string_view body,
                   std::string_view suffix, size_t width) {
  // When line, prefix and suffix already fill the width, nothing is added, not even the prefix.
  // With a 220-character line, prefix 2, suffix 1 and width 229, room is 6, so only 6 body
  // characters are kept.
  size_t used = line.size() + prefix.size() + suffix.size();
  if (used >= width) return;
  size_t room = width - used;
  line += prefix;
  line += body.substr(0, room);
  line += suffix;
}

// The first non-empty of text, value[0], value[1] and comment; when all are empty, step_line adds
// no quoted part.
std::string_view subject(const script::Step& s) {
  if (!s.text.empty()) return s.text;
  if (!s.value[0].empty()) return s.value[0];
  if (!s.value[1].empty()) return s.value[1];
  return s.comment;
}

// One line of text: CR removed, LF and tab made blanks.
void flatten(std::string& line) {
  // Compacts in place because the write index never passes the read position, so "a\r\nb" becomes
  // "a b" in the same string.
  size_t out = 0;
  for (char c : line) {
    if (c == '\r') continue;
    line[out++] = (c == '\n' || c == '\t') ? ' ' : c;
  }
  line.resize(out);
}

// Level 2 and up adds a clock stamp, with milliseconds padded to four digits, and the options.
// Lower levels instead mark IF-family steps (family 14) from their options, e.g. options holding
// both "ELSE IF" and "IF NOT" give " ELSE NOT".
std::string step_line(const script::Step& s, int number, int level) {
  std::string line;
  if (level >= 2) {
    auto t = platform::clock::local_time();
    line = str::cat({"[STEP ", str::num(number), "] (", two(t.hour), ":", two(t.minute), ":",
                     two(t.second), ".", str::zero_padded(t.millisecond, 4), "):  ", s.action, " "});
  } else {
    line = str::cat({"[STEP ", str::num(number), "]: ", s.action});
    if (s.family == 14) {
      if (str::icontains(s.options, "ELSE IF")) line += " ELSE";
      if (str::icontains(s.options, "IF NOT")) line += " NOT";
      if (str::icontains(s.options, "QUICK")) line += " (checkpoint)";
    }
  }
  std::string_view what = subject(s);
  if (!what.empty()) append_within(line, " \"", what, "\"", kStepLineWidth);
  if (level >= 2 && !s.options.empty()) append_within(line, ", Options: ", s.options, "", kStepLineWidth);
  flatten(line);
  return line;
}

// The first call always passes because shown starts false; later calls pass once 100 ms have gone
// by. The unsigned subtraction still measures correctly when the tick count wraps.
bool due(uint32_t now, uint32_t* last, bool* shown) {
  if (*shown && now - *last < kDisplayInterval) return false;
  *last = now;
  *shown = true;
  return true;
}

void show_tracking(int document, int index, const script::Step& s, uint32_t now) {
  const RunTrackingDisplay* display = run_tracking_display();
  if (!display || !display->is_open()) return;
  int pass = 0, last = 0;
  bool in_loop = run::innermost_loop_pass(document, &pass, &last);
  // Comment steps (family 16, starting "Co") and waits (family 7) outside a loop refresh the
  // display on every step; due throttles all other steps.
  bool always = (s.family == 16 && str::istarts_with(s.action, "Co")) || (s.family == 7 && !in_loop);
  if (!always && !due(now, &g_last_tracking, &g_tracking_shown)) return;
  const auto& doc = script::document(document);
  std::string text = str::cat({"Step ", str::num(index + 1), " : "});
  if (in_loop) text += str::cat({"Loop ", str::num(pass), "/", str::num(last), " : "});
  text += str::cat({"\"", file_name(doc.path), "\"\r\n\x95 ", s.action});
  std::string_view shown = s.text.empty() ? s.comment : s.text;
  std::string body(shown.substr(0, kTrackingWidth));
  flatten(body);
  append_within(text, " \"", body, "\"", kTrackingWidth);
  display->show(text);
}

}  // namespace

uint32_t step_start_tick() { return g_step_start.load(std::memory_order_relaxed); }

// An unknown step returns before any state changes. The start tick is stored before the tracking,
// log and status output, so step_start_tick already reports this step. The index is zero-based and
// is shown plus one.
void log_step(int document, int index) {
  script::Step* s = script::step_at(document, index);
  if (!s) return;
  uint32_t now = platform::clock::tick_count();
  s->run_count = 0;
  g_step_start.store(now, std::memory_order_relaxed);
  clear_step_error();
  show_tracking(document, index, *s, now);
  int level = log_level();
  if (level > 0) log_line(step_line(*s, index + 1, level));
  if (due(now, &g_last_status, &g_status_shown))
    shell::set_status(0, str::cat({" [STEP ", str::num(index + 1), "]:  ", s->action}));
}

void write_run_header(int document) {
  const auto& doc = script::document(document);
  auto t = platform::clock::local_time();
  // The hour is unpadded, while the minute and second are padded. (weekday % 7 + 7) % 7 keeps any
  // weekday in 0-6, so -1 gives Saturday, and (month + 11) % 12 maps months 1-12 to 0-11, so 1
  // gives January.
  std::string time = str::cat({"TIME:   ", str::num(t.hour), ":", two(t.minute), ":", two(t.second),
                               " on ", kWeekdays[(t.weekday % 7 + 7) % 7], ", ", str::num(t.day), " ",
                               kMonths[(t.month + 11) % 12], " ", str::num(t.year)});
  log_line(" ");
  log_line(rule("---- START OF RUN ", '-'));
  log_line(str::cat({"SCRIPT: \"", doc.path, "\""}));
  log_line(time);
  if (log_level() >= 2) log_line("LOG LEVEL HIGH");
  shell::set_status(1, time, true);
}

void write_run_summary(int document, int step_number, uint32_t elapsed_ms, int steps_run) {
  const auto& doc = script::document(document);
  auto t = platform::clock::local_time();
  // A steps_run of 1 gives "1 step" and any other count gives "steps"; the same summary, with a
  // leading blank, is forced into status part 1.
  std::string summary = str::cat({"Run Completed on [STEP ", str::num(step_number), "] at ",
                                  str::num(t.hour), ":", two(t.minute), ":", two(t.second),
                                  "   ELAPSED TIME: ", duration::ticks_to_text(elapsed_ms), "   STEPS RUN: ",
                                  str::num(steps_run), " step", steps_run == 1 ? "" : "s"});
  log_line(str::cat({"Run Completed: \"", doc.path, "\""}));
  log_line(summary);
  log_line(rule("==== END OF RUN ", '='));
  log_line(" ");
  shell::set_status(1, str::cat({" ", summary}), true);
}


}  // namespace run
