// Embedded package files: the bytes come from a raw-data resource of the running program with
// the step's number, or from the package section that "zelkoc pack" appends to a compiled
// script; they are written to a temporary file for the step's work and deleted after it.
#include "files/files.h"

#include <atomic>
#include <map>
#include <mutex>

#include "base/str.h"
#include "files/paths.h"
#include "platform/fs.h"
#include "platform/leftovers.h"
#include "platform/process.h"
#include "run/log.h"
#include "script/documents.h"
#include "script/packed.h"
#include "script/resources.h"

namespace files {

namespace {

constexpr int kEmbeddedSlots = 8;

std::mutex g_mutex;
std::map<std::string, std::string> g_extracted;  // temporary copy -> the name it stood for
thread_local std::string t_error;

// In the temporary folder: "_ZK" + four hexadecimal digits + ".TMP_" + the original name and
// extension. The digits come from this program's id and a count, passing over names in use;
// the name is noted as this program's temporary before the file is made, so that a start
// after a kill removes it (platform/leftovers.h).
std::string temporary_name(std::string_view original) {
  static std::atomic<uint32_t> count{0};
  const std::string folder = platform::fs::temp_folder();
  const std::string tail = ".TMP_" + path_parts(original, kBase | kExtension);
  const uint32_t id = platform::process::current_process_id();
  for (int attempt = 0; attempt < 0x10000; ++attempt) {
    const uint32_t unique = (id * 40503u + ++count) & 0xFFFF;
    if (unique == 0) continue;
    std::string name = folder + "_ZK";
    for (int shift = 12; shift >= 0; shift -= 4) name.push_back("0123456789abcdef"[(unique >> shift) & 15]);
    name += tail;
    if (platform::fs::exists(name)) continue;
    platform::leftovers::note_temporary(name);
    return name;
  }
  return {};
}

bool embedded_bytes(int id, std::string* data) {
  if (resources::read_resource("", id, data)) return true;
  return packed::read_package_file(platform::fs::executable_path(), id, data);
}

}  // namespace

std::string embedded_error() { return t_error; }

bool embedded_file(int document, int index, std::string* path, Embedded mode, int embedded_slot) {
  if (embedded_slot < 0 || embedded_slot >= kEmbeddedSlots) return true;
  const script::Step* step = script::step_at(document, index);
  if (!step || step->embedded[embedded_slot] == 0) return true;
  if (mode == Embedded::kCleanUp) {
    platform::fs::remove_file(*path);
    platform::leftovers::forget_temporary(*path);
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_extracted.find(*path);
    if (it != g_extracted.end()) {
      *path = it->second;
      g_extracted.erase(it);
    }
    return true;
  }
  const int id = step->embedded[embedded_slot];
  const std::string program = platform::fs::executable_path();
  std::string temporary = temporary_name(*path), data, why;
  bool ok = !temporary.empty();
  if (!ok) {
    why = "no temporary file could be made: " + platform::fs::last_error_text();
  } else if (!embedded_bytes(id, &data)) {
    ok = false;
    why = "the program carries no embedded file " + str::num(id);
  } else if (!platform::fs::write_file(temporary, data, &why)) {
    ok = false;
    platform::fs::remove_file(temporary);
  }
  if (run::log_level() >= 2)
    run::log_line(str::cat({"    ", ok ? "Extracted" : "FAILURE extracting", " embedded package file from '", program,
                            "' [", str::num(id), "] --> '", temporary, "'"}));
  if (!ok) {
    if (!temporary.empty()) platform::leftovers::forget_temporary(temporary);
    t_error = str::cat({"Unable to extract embedded package file [", str::num(id), "]: ", why});
    return false;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  g_extracted[temporary] = *path;
  *path = std::move(temporary);
  return true;
}

}  // namespace files
