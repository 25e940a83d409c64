// The user-variable store and the nine text registers.
//
// Every user variable is one text value under "SOFTWARE\Zelko\UserVariables" of the current
// user's registry (our own store where there is no registry), so all running instances share
// them at once and they outlive the process; the last writer wins. Names are matched without
// regard to case; a leading "%" is not part of a name. Values are stored as REG_SZ with the
// length their producer gives (so bytes 0x01-0x08 survive) and end at their first NUL when
// read. Values too large for the registry live in ".dat" side files (app/registry.h); reads
// and size queries follow them, deleting a variable deletes its file.
#pragma once

#include <cstdint>
#include <memory>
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
// Reads variables one after another through one opening of the store's key (an expansion
// reads several); each read as read_variable.
class VariableReader {
 public:
  VariableReader();
  bool read(std::string_view name, std::string* value, size_t capacity = SIZE_MAX);

 private:
  registry::KeyReader key_;
};
// Stores the value (creating the key when needed); returns the stored length including the
// terminating NUL, or 0 on failure (also for an empty name or a name with a backslash).
uint32_t write_variable(std::string_view name, std::string_view value);
// Deletes the variable and its side file; false when there was none.
bool delete_variable(std::string_view name);
// Deletes every user variable (and their side files).
void delete_all_variables();
// The number of stored variables.
int variable_count();

// The stored variable names as an expansion sees them, for its longest-prefix search: listed
// once and kept in the process while the store shows no change (made by this process or any
// other, under the user registry key in force), so the search runs in memory and reads only
// the name it finds. A copy stays as it was taken.
class StoredNames {
 public:
  // The names now, listed again when the store may have changed since the last listing.
  static StoredNames current();
  // The number of stored variables.
  int count() const { return count_; }
  // The greatest length n below `below` for which the store may hold a variable named by the
  // first n characters of text; 0 when it holds none of them. A search for the longest stored
  // prefix calls it with text.size() + 1, then with each length a read did not confirm.
  size_t longest_held(std::string_view text, size_t below) const;

  struct List;

 private:
  std::shared_ptr<const List> list_;  // null: the names are not known, any name may be held
  int count_ = 0;
};

// Text registers {1}..{9}, process-local. text_register's pointer stays valid until that
// register is set or freed again (registers are used by the run thread);
// read_text_register copies under the registers' lock.
const std::string* text_register(int n);
bool read_text_register(int n, std::string* value);
void set_text_register(int n, std::string_view value);
void free_text_register(int n);
void free_all_text_registers();

}  // namespace vars
