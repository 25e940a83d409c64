// Opens arbitrary bytes as a document. The first byte picks how they reach the loader: as a
// plain file, behind an executable's "MZ", as the raw appended block of a compiled file, or
// as the script text of a well-formed compiled file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/widths.h"
#include "platform/dialog.h"
#include "platform/fs.h"
#include "script/compress.h"
#include "script/documents.h"
#include "script/packed.h"
#include "script/resources.h"

namespace {

std::string g_path;

struct RemoveAtExit {
  ~RemoveAtExit() {
    if (!g_path.empty()) platform::fs::remove_file(g_path);
  }
} g_remove_at_exit;

std::string runner() { return "MZ" + std::string(62, '\0') + "runner"; }

std::string file_bytes(uint8_t mode, std::string rest) {
  switch (mode % 4) {
    case 0: return rest;
    case 1: return "MZ" + rest;
    case 2: return packed::append_block(runner(), rest);
    default: return packed::append_block(runner(), compress::compress(rest));
  }
}

// Blocks may legitimately declare up to 256 MB and reach it with a few run fills; such inputs
// only cost memory and time, so they are left out to keep the fuzzer fast.
bool declares_a_big_script(const std::string& file) {
  constexpr int64_t kBig = 1 << 20;
  std::string block;
  if (!packed::starts_as_executable(file)) return false;
  if (resources::find_pe_resource(file, resources::kScript, &block) &&
      compress::declared_length(block) > kBig)
    return true;
  return packed::appended_block(file, &block) && compress::declared_length(block) > kBig;
}

void reset_slot() {
  script::free_document(0);
  script::document(0) = script::Document{};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_path = platform::fs::temp_folder() + "zelko_document_fuzz_" + std::to_string(getpid()) + ".bin";
  platform::dialog::set_message_hook(
      [](std::string_view, std::string_view, platform::dialog::Icon, platform::dialog::Buttons) {
        return int(platform::dialog::kIdOk);
      });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string file = file_bytes(data[0], std::move(rest));
  if (declares_a_big_script(file) || !platform::fs::write_file(g_path, file)) return 0;
  const int result = script::open_document(g_path, 0);
  if (result != 0 && result != script::document(0).step_count() + 1) __builtin_trap();
  for (int i = 0; i < script::document(0).step_count(); ++i) {
    const script::Step* step = script::step_at(0, i);
    if (!step || step->action.size() > width::kAction) __builtin_trap();
  }
  reset_slot();
  return 0;
}
