// Library calls: the interpreter that turns a one-line call text such as
//   MessageBox( 0, "message", "title", MB_OK | MB_ICONINFORMATION )
// into a call of a function exported by a system library, and the table of named Windows
// constants that call texts and expanded parameters may use.
//
// This folder is OS-independent: the loading and the call itself go through
// platform/module.h. What the interpreter needs from the layers above it (evaluating an
// arithmetic argument, storing variables, logging) it takes through CallServices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace calls {

// What every failure of the interpreter itself returns; callers treat it as a failed step.
inline constexpr int32_t kCallFailed = 111111990;

// The most arguments a call text may give.
inline constexpr int kMaxArguments = 12;
// Each argument lives in a buffer of this many bytes (its text and a closing NUL), so that a
// function that writes into a text argument has room. Longer argument texts are cut.
inline constexpr size_t kArgumentBuffer = size_t(1) << 20;
// The function name is read from this many characters at the start of the call text.
inline constexpr size_t kFunctionNameText = 127;
// An output variable's name ("%name") holds at most this many characters.
inline constexpr size_t kOutputNameMax = 31;

struct CallServices {
  // Evaluates an arithmetic argument ("2*250", "(3+4)*100") and leaves its result as text
  // ("500"); null leaves such arguments as written.
  void (*evaluate)(std::string_view formula, std::string* result) = nullptr;
  // Stores a user variable: the call's output variables ("%name" arguments) and the values
  // "parameter1" to "parameter12" after every call made for a script action.
  void (*store_variable)(std::string_view name, std::string_view value) = nullptr;
  // A diagnostic line about a call ("Function Error: ..."); written at log level 1 and above.
  void (*log)(std::string_view line) = nullptr;
};
void set_call_services(const CallServices& services);

// Calls the function that text names. library: a library file to search first, or empty for
// the system libraries only. caller_cleans: the function takes its arguments the cdecl way
// (the call is safe with either convention; this only records what the caller asked for).
// from_action: the call comes from a script action, so the arguments are stored afterwards.
// Returns the function's 32-bit result, or kCallFailed with the reason in error (empty when
// the call text is empty or memory ran out).
int32_t invoke_library_function(std::string_view library, std::string_view text,
                                 bool caller_cleans, bool from_action, std::string* error);

// Where the "%" of each output variable ("%name" as a whole argument) stands in a call text
// when the argument is one that the function only writes into: the point GetCursorPos fills,
// the text GetWindowTextA copies, the rectangle GetWindowRect fills ... (known functions
// only). A caller that expands the call text's variables first keeps these arguments output
// variables even when a variable of that name already exists.
std::vector<size_t> output_only_variables(std::string_view text);

// Replaces the named Windows constants in text by their values and resolves "|" between
// numbers as a bitwise or; does nothing to a text without "_" or "ID".
void substitute_named_constants(std::string& text);

}  // namespace calls
