// zelko-spy, the window inspector: shows the facts of the window under the mouse and the
// "Use Window" step that finds it; with "--dump X Y" prints them for one screen point.
#include <string>
#include <vector>

#include "actions/windows/window_match.h"
#include "app/spy/spy_text.h"
#include "base/str.h"
#include "platform/entry.h"
#include "platform/spy.h"

namespace {

constexpr std::string_view kUsage =
    "usage: zelko-spy             shows the window under the mouse\r\n"
    "       zelko-spy --dump X Y  prints the facts of the window at screen point X,Y\r\n";

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

bool whole_number(const std::string& text, int32_t* value) {
  size_t at = (!text.empty() && text[0] == '-') ? 1 : 0;
  if (at >= text.size() || text.size() > 10) return false;
  for (size_t i = at; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  *value = int32_t(std::stol(text));
  return true;
}

// Working out the criteria searches the whole desktop; it is done again only when the window
// under the cursor (or what the search reads of it) changes.
class Describer {
 public:
  platform::spy::Shown operator()(const platform::spy::Facts& facts, uintptr_t own) {
    const bool same = facts.handle == handle_ && facts.title == title_ && facts.class_name == class_ &&
                      facts.id == id_ && facts.user_data == user_data_;
    if (!same) {
      criteria_ = app::spy::choose_criteria(facts, actions::windows::system_windows(), own);
      handle_ = facts.handle;
      title_ = facts.title;
      class_ = facts.class_name;
      id_ = facts.id;
      user_data_ = facts.user_data;
    }
    // The window shows the step in a box of its own.
    return {app::spy::report(facts, criteria_, true, false), app::spy::step_element(criteria_)};
  }

 private:
  uintptr_t handle_ = 0;
  std::string title_, class_;
  int32_t id_ = 0, user_data_ = 0;
  app::spy::Criteria criteria_;
};

int dump(int32_t x, int32_t y) {
  platform::spy::Facts facts;
  if (!platform::spy::facts_at(x, y, &facts)) {
    platform::spy::write_out(str::cat({"zelko-spy: no window at ", str::num(x), ",", str::num(y), "\r\n"}));
    return 1;
  }
  const app::spy::Criteria criteria = app::spy::choose_criteria(facts, actions::windows::system_windows(), 0);
  return platform::spy::write_out(app::spy::report(facts, criteria, true)) ? 0 : 1;
}

}  // namespace

int platform::entry::spy_main(const std::string& command_line) {
  const std::vector<std::string> words = words_of(command_line);
  if (words.empty()) return platform::spy::run_inspector(Describer());
  int32_t x = 0, y = 0;
  if (words.size() == 3 && words[0] == "--dump" && whole_number(words[1], &x) && whole_number(words[2], &y))
    return dump(x, y);
  const bool asked = words.size() == 1 && (words[0] == "--help" || words[0] == "-?" || words[0] == "/?");
  platform::spy::write_out(kUsage);
  return asked ? 0 : 2;
}
