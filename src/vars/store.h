// The user-variable store and the nine text registers.
//
// Every user variable is one text value under "SOFTWARE\Zelko\UserVariables" of the current
// user's registry (our own store where there is no registry), so all running instances share
// them at once and they outlive the process; the last writer wins. Names are matched without
// regard to case; a leading "%" is not part of a name. Values are stored as REG_SZ with the
// length their producer gives (so bytes 0x01-0x08 survive) and end at their first NUL when
// read. Values too large for the registry live in ".dat" side files (store/registry.h); reads
// and size queries follow them, deleting a variable deletes its file.
//
// The process keeps the names and values it has seen in memory and trusts them while the store
// shows no change it has not made itself: the writes of every instance are noted in a change log
// they share (store/changes.h), and the variables key's version is compared now and then to
// catch writers from outside the program (natively at every access, on Windows at most every
// few milliseconds). Writes go through to the store at once, so a value written by a step is
// in the store when the step ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/registry.h"

namespace vars {

// Longest variable name; longer output names are cut.
inline constexpr size_t kMaxVariableName = 62;

// The key that holds the variables, and the registry path of one variable:
// "SOFTWARE\Zelko\UserVariables\" + name (the user registry key applies).
inline constexpr std::string_view kVariablesKey = "SOFTWARE\\Zelko\\UserVariables";
std::string variable_path(std::string_view name);

// Size in bytes including the terminating NUL (a large value: its file's size); 0 when absent.
uint32_t variable_size(std::string_view name);
// The value (up to its first NUL); false and an empty text when absent, when its side file is
// missing, or when it is larger than capacity bytes.
bool read_variable(std::string_view name, std::string* value, size_t capacity = SIZE_MAX);
// Stores the value (creating the key when needed); returns the stored length including the
// terminating NUL, or 0 on failure (also for an empty name or a name with a backslash).
uint32_t write_variable(std::string_view name, std::string_view value);
// Deletes the variable and its side file; false when there was none.
bool delete_variable(std::string_view name);
// Deletes every user variable (and their side files).
void delete_all_variables();
// The number of stored variables.
int variable_count();

// The longest stored variable name that text begins with (names compared as the store compares
// them): its length, 0 when text begins with none; *value receives its value. The search costs
// the same however many variables are stored.
size_t longest_stored_prefix(std::string_view text, std::string* value);

// Text registers {1}..{9}, process-local. text_register's pointer stays valid until that
// register is set or freed again (registers are used by the run thread);
// read_text_register copies under the registers' lock.
const std::string* text_register(int n);
bool read_text_register(int n, std::string* value);
void set_text_register(int n, std::string_view value);
void free_text_register(int n);
void free_all_text_registers();

}  // namespace vars
