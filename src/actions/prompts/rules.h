// The family's text rules, apart from any window: how long a message may be, how a list text
// splits into a prompt and its items, how a file filter is read, how prompts are laid out,
// and the custom dialog's control language (row kinds, row texts and defaults, the answer).
// OS-independent.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/prompt.h"

namespace actions::prompts {

// ---- Messages

inline constexpr size_t kMessageLimit = 4095;  // longer messages are cut ...
inline constexpr size_t kMessageCut = 3840;    // ... to this, and marked
inline constexpr std::string_view kTruncated = "<<MESSAGE TRUNCATED>>";
std::string message_text(std::string text);

// The name of a button or command by its number (1 "OK" ... 9 "Help"); empty for others.
std::string_view command_name(int id);

// ---- Prompts

inline constexpr size_t kTitleWidth = 259;
inline constexpr size_t kPromptWidth = 259;
inline constexpr size_t kShortPrompt = 55;  // shorter one-line prompts start on the second line
// The prompt of a prompt dialog: cut to its width; a short one-line prompt gets a line break
// in front (not for the login).
std::string prompt_text(std::string_view text, bool login);

// The separator of a list text (CR LF already made LF): ";" when it occurs twice or more,
// else LF, else CR, else ",", tested the same way; ";" when none does.
char list_separator(std::string_view text);
struct ListText {
  std::string prompt;               // the first item
  std::vector<std::string> items;   // the others: tabs, CR and LF made blanks, empty ones left out
};
// A list text split at its separator, CR LF pairs counted as LF.
ListText split_list(std::string_view text);

// The answer space of a prompt: its default plus 1 MB (16 MB for several answers), at least
// 4096 bytes.
size_t answer_size(size_t default_length, bool many);

// File filters from a step text: "Text (*.txt)" gives that description with the pattern
// "*.txt", then "All Files (*.*)" unless the text names "*.*"; a text without "(" gives only
// "All Files (*.*)".
std::vector<platform::prompt::FileFilter> file_filters(std::string_view text);

// A drive-list choice cut at its label ("C:  [System]" gives "C:").
std::string drive_of(std::string_view entry);

// ---- Popups

// Where a progress bar stands: the number written before the first "%" of the text (from
// the "%" back over digits, blanks and tabs, then the digits read forward); 0 without one.
int progress_percent(std::string_view text);

// ---- The custom dialog

// The kind of a row from its kind word (a word contained in it, any case, tested in the
// order EDIT, PASSWORD, LABEL, FILE, FOLDER, CHECK, BUTTON, LIST, LINK).
platform::prompt::RowKind row_kind(std::string_view word);

inline constexpr size_t kFieldAnswerWidth = 254;  // an edit field gives at most this much

struct FormSource {
  std::string_view kinds[platform::prompt::kRows];  // the kind words of rows 0-4
  std::string_view text;                             // the rows' texts, split at "|"
  // The default values, split at ";" (a row without kind takes none); used only when
  // has_defaults.
  std::string_view defaults;
  bool has_defaults = false;
};
// Expands one part of the text (identity for tests and the fuzzer).
using Expander = std::function<std::string(std::string_view)>;
// The rows of the dialog: kinds, texts (each part expanded), defaults, list items and links.
void build_rows(const FormSource& source, const Expander& expand, platform::prompt::CustomForm* form);

// The answer of a closed dialog: for each row with a kind, in order, the value its first
// control gives (a check box "checked" or "false", a field its text, a list its choice, a
// button its caption, a label its text), joined by ";".
std::string form_answer(const platform::prompt::CustomForm& form);

// The label that the button of row k names: part k of the expanded text split at "|",
// blanks trimmed.
std::string button_target(std::string_view expanded_text, int row);

}  // namespace actions::prompts
