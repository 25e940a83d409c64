// What the file and folder actions share: the preparation of the file name and the number
// parameter that every action of the family goes through, and the family's handlers by group.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/step_call.h"

namespace actions::files {

// A number parameter: blanks, tabs, line ends and commas are dropped (so 1,048,576 reads as
// 1048576). Where wide numbers are allowed, a text of more than 9 digits and nothing else is a
// 64-bit count; every other text is read by the leading-number rule.
struct Number {
  int64_t value = 0;
  bool wide = false;
};
Number read_number(std::string_view text, bool allow_wide);

// The running script's file (the search order looks in its folder).
std::string script_path(const engine::StepCall& call);

// A path made ready for the work: cleaned, resolved through the search order unless told not
// to, and refused when it is longer than files::kMaxPath. False after failing the step.
bool ready_path(const engine::StepCall& call, std::string_view text, std::string* path, bool resolve);

// The common preparation: <value1> expanded and made ready as the file name, <value2> read
// as a number. False after failing the step.
struct Prepared {
  std::string file;
  std::string number_text;  // <value2> expanded
  Number number;
};
bool prepare(const engine::StepCall& call, Prepared* p, bool allow_wide = false);

// Fails the step with the system's reason for the last failed file operation, after a lead
// text when one is given.
int fail_system(const engine::StepCall& call, std::string_view lead = {});
// "'<file>' does not exist or is 0 bytes"
int fail_missing(const engine::StepCall& call, std::string_view file);

// True when the stop key was pressed or a stop was asked for (a press becomes a stop request,
// so the run ends after the step).
bool stop_wanted();

// Status line texts of the family's long loops.
void show_status(const std::string& text);

// Content (content.cpp).
int read_file(const engine::StepCall& call);
int read_file_line(const engine::StepCall& call);
int write_file(const engine::StepCall& call);
int count_file_lines(const engine::StepCall& call);
int split_file(const engine::StepCall& call);
int change_file_size(const engine::StepCall& call);
int compare_files(const engine::StepCall& call);
int search_in_file(const engine::StepCall& call);
// Facts (info.cpp).
int get_file_info(const engine::StepCall& call);
// Copying, moving, deleting and finding (copying.cpp).
int count_files_folders(const engine::StepCall& call);
int copy_move_delete_file(const engine::StepCall& call);
int find_file(const engine::StepCall& call);
// Folders and the shell (folders.cpp).
int set_file_association(const engine::StepCall& call);
int set_current_directory(const engine::StepCall& call);
int create_folder(const engine::StepCall& call);
int copy_move_folder(const engine::StepCall& call);
int delete_folder(const engine::StepCall& call);
int create_shortcut(const engine::StepCall& call);
int map_drive_prompt(const engine::StepCall& call);
int map_drive(const engine::StepCall& call);

}  // namespace actions::files
