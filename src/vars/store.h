// The user-variable store and the nine text registers.
//
// Every user variable is one text value under "SOFTWARE\Zelko\UserVariables" of the current
// user's registry (our own store where there is no registry), so all running instances share
// them and they outlive the process. Names are matched without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vars {

// The registry path of a variable: "SOFTWARE\Zelko\UserVariables\" + name.
std::string variable_path(std::string_view name);

// Size in bytes including the terminating NUL (a large value: its file's size); 0 when absent.
uint32_t variable_size(std::string_view name);
// The value (up to its first NUL); false and an empty text when absent.
bool read_variable(std::string_view name, std::string* value);
// Stores the value; returns the stored length, or 0 on failure.
uint32_t write_variable(std::string_view name, std::string_view value);
bool delete_variable(std::string_view name);
// Deletes every user variable.
void delete_all_variables();
// The number of stored variables.
int variable_count();

// Text registers {1}..{9}: nullptr when empty.
const std::string* text_register(int n);
void set_text_register(int n, std::string_view value);
void free_text_register(int n);
void free_all_text_registers();

}  // namespace vars
