// The eight document slots: opening a script file or a compiled executable into a slot, and
// the step tables that the run engine walks. Every load failure shows one warning box and
// leaves the slot as it was.
#include "script/documents.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "store/settings.h"
#include "base/str.h"
#include "base/widths.h"
#include "platform/dialog.h"
#include "platform/fs.h"
#include "script/packed.h"
#include "script/reader.h"
#include "script/resources.h"

namespace script {

namespace {

Document g_docs[kSlots];
int g_current = 0;

constexpr std::string_view kErrorTitle = "Zelko Error";
constexpr std::string_view kWarningTitle = "Zelko Warning";
constexpr std::string_view kStatsActive = "SOFTWARE\\Zelko\\Report\\stats_active";
constexpr std::string_view kStatsLongest = "SOFTWARE\\Zelko\\Report\\stats_longest_script";
// A file this large could not be held in memory beside its decompressed script.
constexpr int64_t kMaxFileBytes = int64_t(packed::kMaxScriptBytes);

int fail(std::string_view text, std::string_view title) {
  platform::dialog::message_box(text, title, platform::dialog::kWarning);
  return 0;
}

std::string cannot_open(std::string_view path) {
  return "Unable to open file '" + std::string(path) +
         "'!\n\nPlease verify that the file is not open in another program.";
}

std::string quoted(std::string_view path) { return str::cat({"\"", path, "\""}); }

std::string clean_path(std::string_view path) {
  std::string unquoted;
  for (char c : path)
    if (c != '"') unquoted.push_back(c);
  return std::string(str::trim(unquoted));
}

bool is_free(const Document& doc) {
  return doc.steps.empty() && (doc.path.empty() || doc.path == "Untitled");
}

int first_free_slot() {
  for (int slot = 0; slot < kSlots; ++slot)
    if (is_free(g_docs[slot])) return slot;
  return kSlots;
}

bool read_whole_file(const std::string& path, int64_t size, std::string* bytes) {
  if (size > kMaxFileBytes) return fail("Out of memory", path);
  if (platform::fs::read_file(path, bytes)) return true;
  if (bytes->empty()) return fail(cannot_open(path), kErrorTitle);
  return fail("Unable to read file", path);
}

// The compressed script a compiled executable carries: its raw-data resource, else the block
// appended to the file.
bool embedded_block(const std::string& path, std::string_view file, std::string* block) {
  if (resources::read_resource(path, resources::kScript, block) && !block->empty() &&
      block->size() <= file.size())
    return true;
  return packed::appended_block(file, block);
}

// The script text of the file's bytes: the bytes themselves, or the decompressed script of a
// compiled executable.
bool script_bytes(const std::string& path, std::string&& file, std::string* text) {
  if (!packed::starts_as_executable(file)) {
    *text = std::move(file);
    return true;
  }
  std::string block;
  if (!embedded_block(path, file, &block) || !packed::unpack_block(block, text))
    return fail("Unable to read " + quoted(path), path);
  return true;
}

// Text before the root element, which the document keeps as its prolog.
std::string_view prolog_of(std::string_view text) {
  size_t root = std::min(str::ifind(text, "<Zelko"), str::ifind(text, "<OrlenDesk"));
  if (root == std::string_view::npos) return {};
  return str::cut(text.substr(0, root), width::kProlog);
}

void note_longest_script(int32_t steps_plus_one) {
  if (settings::read_setting_number(kStatsActive) == 0) return;
  if (settings::read_setting_number(kStatsLongest) >= steps_plus_one) return;
  settings::write_setting_number(kStatsLongest, steps_plus_one);
}

std::string too_many_files() {
  return "A maximum of " + str::num(kSlots) +
         " files may be opened in Zelko.\n\nPlease close a file before opening another one.";
}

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

int open_document(const std::string& raw_path, int slot) {
  if (slot < 0) slot = first_free_slot();
  if (slot >= kSlots) return fail(too_many_files(), kWarningTitle);
  if (raw_path.empty()) return fail("Invalid File", "");

  const std::string path = clean_path(raw_path);
  if (!platform::fs::exists(path))
    return fail("Unable to open file '" + path + "'\n\nFile does not exist", kErrorTitle);
  // A folder cannot be opened as a file; some systems report its size as 0.
  if (platform::fs::is_directory(path)) return fail(cannot_open(path), kErrorTitle);
  Document& doc = g_docs[slot];
  const int64_t size = platform::fs::file_size(path);
  if (size == 0) {
    str::assign_cut(doc.path, path, width::kPath);
    return 1;
  }

  std::string file, bytes;
  if (!read_whole_file(path, size, &file)) return 0;
  if (!script_bytes(path, std::move(file), &bytes)) return 0;
  // The script is text: like the reader, stop at the first zero byte.
  const std::string_view text = packed::as_text(bytes);
  if (!looks_like_script(text))
    return fail(quoted(path) + " does not appear to contain Zelko actions", path);

  str::assign_cut(doc.prolog, prolog_of(text), width::kProlog);
  str::assign_cut(doc.path, path, width::kPath);
  const int steps = read_script(text, slot, 0);
  note_longest_script(steps + 1);
  return steps + 1;
}

void free_document(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  g_docs[slot].steps = {};
  g_docs[slot].arena.clear();
}

void free_all_documents() {
  for (int slot = 0; slot < kSlots; ++slot) free_document(slot);
}

}  // namespace script
