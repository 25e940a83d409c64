// The text, date and number functions of the data family, apart from reading the step and
// saving its result: what one step computes from its expanded inputs.
#pragma once

#include <string>
#include <string_view>

#include "engine/step_call.h"
#include "vars/dates.h"

namespace actions::text {

inline constexpr size_t kThirdArgumentWidth = 254;

struct TextInputs {
  std::string_view action;      // the action name
  std::string_view options;     // <options> as stored
  std::string subject;          // <text>, expanded (may hold NUL bytes)
  std::string arg1, arg2, arg3; // <value1>..<value3>, expanded; arg3 cut at kThirdArgumentWidth
  std::string_view raw_text;    // <text> as stored ("%name" for an XOR decipher)
  std::string_view raw_value1;  // the format of Format Number, taken without expansion
  std::string_view raw_value2;  // the unit of the date and time functions
  vars::Moment now;                   // the current local moment
  // The stored bytes of a user variable (NUL bytes included); false when there is none.
  bool (*read_variable_bytes)(std::string_view name, std::string* bytes) = nullptr;
};

struct TextOutcome {
  bool ok = true;
  std::string result;
  bool binary = false;  // saved as its bytes: NUL bytes are not written as "{\00}"
  std::string error;    // the reason when not ok
};

TextOutcome RunTextFunction(const TextInputs& in);

// Each NUL byte as the five characters "{\00}".
std::string EscapeNulBytes(std::string_view text);

// Format Number's printing of a value through a format text (see text.cpp).
std::string FormatWithText(std::string_view subject, std::string_view format);

// The family's handler for the text, date and number actions: expands the step's fields,
// computes, and saves the result.
int handle(const engine::StepCall& call);

}  // namespace actions::text
