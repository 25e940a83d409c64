// The window inspector's texts, made from plain facts: the colour in the notation the pixel
// steps take, the "Use Window" criteria that find a window, the step ready to paste into a
// script, and the report that the inspector shows and its dump mode prints.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "actions/windows/window_match.h"
#include "platform/spy.h"

namespace app::spy {

// "#RRGGBB", as "IF Pixel Equals" and the pixel searches take it.
std::string colour_text(uint32_t colour);

// A criteria field written so that the step's expansion gives back exactly this text: "%"
// doubled, "{" and a leading "=" as byte escapes, "_" inside words that look like Windows
// constant names as a byte escape.
std::string expansion_safe(std::string_view text);
// "&", "<" and ">" as the script file's entities.
std::string markup_safe(std::string_view text);

// The fields of a "Use Window" step that find a window.
struct Criteria {
  std::string options;  // e.g. "Partial Title,Class"
  std::string text;     // as it appears in the step's <text> (expansion-safe, not markup-safe)
  enum class Fit {
    kOnly,      // exactly this window matches
    kLast,      // others match too, but the search's last match is this window
    kHandle,    // only its handle finds it: good while the window lives
  } fit = Fit::kHandle;
};

// The first criteria that find the window through the desktop's search: title and class for
// a top-level window, class and control identifier (with the caption of a button or label)
// for a control; stricter ones when those find another window too; the handle at last.
// excluded: the inspector's own window, whose controls are left out as the runner leaves out
// its own.
Criteria choose_criteria(const platform::spy::Facts& facts, const actions::windows::WindowTree& tree,
                         uintptr_t excluded);

// <step><action>Use Window</action><text>…</text><options>…,Activate</options></step>
std::string step_element(const Criteria& criteria);

// The inspector's lines ("Title: …", "Class: …" …, with_step: the step last), CR LF between
// them when crlf is set, LF otherwise.
std::string report(const platform::spy::Facts& facts, const Criteria& criteria, bool crlf, bool with_step = true);

}  // namespace app::spy
