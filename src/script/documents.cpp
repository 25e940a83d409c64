// Placeholder until documents land.
#include "script/documents.h"

namespace script {

namespace {
Document g_docs[kSlots];
int g_current = 0;
}  // namespace

Document& document(int slot) { return g_docs[slot]; }

Step* step_at(int slot, int index) {
  if (slot < 0 || slot >= kSlots) return nullptr;
  auto& steps = g_docs[slot].steps;
  if (index < 0 || index >= int(steps.size())) return nullptr;
  return &steps[size_t(index)];
}

int current_document() { return g_current; }
void set_current_document(int slot) { g_current = slot; }

int open_document(const std::string&, int) { return 0; }

void free_document(int slot) {
  g_docs[slot].steps.clear();
  g_docs[slot].arena.clear();
}

void free_all_documents() {
  for (int i = 0; i < kSlots; ++i) free_document(i);
}

}  // namespace script
