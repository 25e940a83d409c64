// Without a desktop there is no one to ask: every box, prompt and dialog answers as cancelled
// (the family reports the action as not available before it gets here). A test's answerer
// still takes every call.
#include "platform/prompt.h"

#include <atomic>

namespace platform::prompt {

namespace {
std::atomic<const Answerer*> g_answerer{nullptr};
std::atomic<bool> g_resources{false};
}  // namespace

bool available() { return false; }

void create_interface_resources() { g_resources = true; }
void free_interface_resources() { g_resources = false; }
bool interface_resources_exist() { return g_resources; }

int show_box(const Box& box) {
  if (const Answerer* a = answerer()) return a->box ? a->box(box) : 0;
  return 0;
}

bool show_prompt(Prompt& prompt) {
  if (const Answerer* a = answerer()) return a->prompt && a->prompt(prompt);
  return false;
}

int show_custom_form(CustomForm& form) {
  if (const Answerer* a = answerer()) return a->custom_form ? a->custom_form(form) : 2;
  return 2;
}

bool choose_file(const FileChoice& choice, std::string* path) {
  if (const Answerer* a = answerer()) return a->file && a->file(choice, path);
  return false;
}

bool choose_folder(std::string_view title, std::string_view start, uint32_t, std::string* folder) {
  if (const Answerer* a = answerer()) return a->folder && a->folder(title, start, folder);
  return false;
}

std::vector<std::string> drive_list(bool) { return {}; }

void close_message_window(uint32_t, uint32_t) {}

const Answerer* set_answerer(const Answerer* answerer) { return g_answerer.exchange(answerer); }
const Answerer* answerer() { return g_answerer.load(); }

}  // namespace platform::prompt
