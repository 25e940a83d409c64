// The eight document slots and their step tables.
#pragma once

#include <string>

#include "script/step.h"

namespace script {

inline constexpr int kSlots = 8;

// The document in a slot (0 to 7; no other value).
Document& document(int slot);
// The record at a 0-based index; nullptr outside the table.
Step* step_at(int slot, int index);
// The slot that runs and whose steps are shown (0 at start).
int current_document();
void set_current_document(int slot);

// Opens a script file or compiled executable into a slot (-1: the first slot without steps whose
// path is empty or "Untitled"). The path may carry quotes and surrounding blanks. Returns the
// number of steps read plus 1 (1 for an empty file), 0 on failure after showing a message.
int open_document(const std::string& path, int slot);
// Frees the slot's step records and their texts; the path stays.
void free_document(int slot);
void free_all_documents();

}  // namespace script
