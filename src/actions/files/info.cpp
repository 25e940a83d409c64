// Get File Info: one fact about a file, a folder or the volume that holds it, picked by the
// first word of the options that the table below finds.
#include <cstdio>

#include "actions/files/common.h"
#include "base/str.h"
#include "files/content.h"
#include "files/paths.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/sysinfo.h"
#include "run/run.h"
#include "store/registry.h"

namespace actions::files {

namespace fs = platform::fs;
using engine::StepCall;

namespace {

// Bytes in one mebibyte and in 4 GiB, the two bounds that size_in_mib works with.
constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t k4GiB = uint64_t(1) << 32;

// The size in mebibytes: up to 15 significant digits, then cut to 2 decimals for sizes from
// 10,486 to 104,857 bytes and to 1 above (whole mebibytes from 4 GiB on); 0.01 below.
std::string size_in_mib(uint64_t bytes) {
  if (bytes == 0) return "0";
  if (bytes <= 10485) return "0.01";
  // From 4 GiB on the integer quotient is returned, so any part of a mebibyte is dropped:
  // 4,294,967,296 bytes gives "4096".
  if (bytes >= k4GiB) return str::unum(bytes / kMiB);
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", double(bytes) / double(kMiB));
  std::string out = text;
  size_t point = out.find('.');
  if (point == std::string::npos) return out;
  size_t decimals = bytes > 104857 ? 1 : 2;
  out.resize(std::min(out.size(), point + 1 + decimals));
  return out;
}

struct NamePart {
  std::string_view word;
  unsigned selector;
};
// The loop in with_name_part takes the first row whose word the options hold, so the combined
// words are listed before the single words they contain.
constexpr NamePart kNameParts[] = {
    {"Drive+Path+Base", ::files::kDrive | ::files::kFolder | ::files::kBase},
    {"Drive+Path", ::files::kDrive | ::files::kFolder},
    {"Base+Ext", ::files::kBase | ::files::kExtension},
    {"Drive", ::files::kDrive},
    {"Path", ::files::kFolder},
    {"Base", ::files::kBase},
    {"Ext", ::files::kExtension},
};

struct Attribute {
  uint32_t bit;
  std::string_view name;
};
constexpr Attribute kAttributes[] = {
    {0x20, "Archive"}, {0x800, "Compressed"}, {0x10, "Directory"}, {0x2, "Hidden"},
    {0x1, "Read Only"}, {0x4, "System"},      {0x100, "Temporary"},
};

int with_version(const StepCall& call, const std::string& file) {
  std::string error;
  platform::shell::Version v;
  if (!platform::shell::supported(platform::shell::Feature::kVersionResources, &error)) return call.fail(error);
  if (!platform::shell::file_version(file, &v, &error)) return call.save("");
  std::string text = str::cat({str::unum(v.part[0]), ".", str::unum(v.part[1])});
  if (!call.has("Short")) text += str::cat({".", str::unum(v.part[2]), ".", str::unum(v.part[3])});
  return call.save(text);
}

int with_crc(const StepCall& call, const std::string& file) {
  // A size of zero or below saves "0" without opening the file.
  if (fs::file_size(file) <= 0) return call.save("0");
  uint32_t crc = 0;
  if (!::files::file_crc32(file, &crc)) return fail_system(call, str::cat({"Unable to read '", file, "': "}));
  return call.save(str::unum(crc));
}

int with_name_part(const StepCall& call, const std::string& file) {
  for (const NamePart& part : kNameParts)
    if (call.has(part.word)) return call.save(::files::path_parts(file, part.selector));
  return call.save("");
}

// The root of the path's drive ("C:\" when the path names none); natively the path's folder.
std::string drive_root(const std::string& file) {
  std::string drive = ::files::path_parts(file, ::files::kDrive);
  // When the path has a drive part, a backslash is added to that part to form the root.
  if (!drive.empty()) return drive + "\\";
  std::string folder = ::files::path_parts(file, ::files::kFolder);
  return folder.empty() ? fs::last_resort_folder() : folder;
}

// The volume facts; false when the options name none of them.
bool with_drive(const StepCall& call, const std::string& file, int* result) {
  const bool total = call.has("Total"), free = call.has("Free"), used = call.has("Used");
  // "Space" counts only together with Total, Free or Used. Total is checked first, then Free, and
  // otherwise the used space is size minus available: 100 and 30 give 70.
  if (call.has("Space") && (total || free || used)) {
    uint64_t size = 0, available = 0;
    if (!fs::disk_space(::files::path_parts(file, ::files::kDrive | ::files::kFolder), &size, &available)) {
      *result = fail_system(call);
      return true;
    }
    *result = call.save(str::unum(total ? size : free ? available : size - available));
    return true;
  }
  if (call.has("Name")) {
    std::string label, error;
    *result = fs::volume_label(drive_root(file), &label, &error) ? call.save(label) : call.fail(error);
    return true;
  }
  // This is the only place that returns false. It lets get_file_info go on to its remaining tests.
  if (!call.has("Type")) return false;
  static constexpr std::string_view kTypes[] = {"Unknown", "Removable", "Fixed", "Remote", "CD-ROM", "RAM"};
  *result = call.save(kTypes[int(fs::drive_type(drive_root(file)))]);
  return true;
}

int with_time(const StepCall& call, const std::string& file) {
  // Creation time is the default. "Modif" and "Write" are checked before "Acces".
  fs::FileTime which = fs::FileTime::kCreated;
  if (call.has("Modif") || call.has("Write")) which = fs::FileTime::kWritten;
  else if (call.has("Acces")) which = fs::FileTime::kAccessed;
  std::string text;
  if (!fs::file_time_text(file, which, &text)) return fail_system(call, str::cat({"'", file, "': "}));
  return call.save(text);
}

// The program a command line starts: environment names expanded, quotes removed, cut at the
// first "%" (the document's place) and without trailing blanks.
std::string program_of(const std::string& command) {
  std::string text = platform::process::expand_environment(command);
  str::replace_all(text, "\"", "");
  // When there is no "%", find returns npos and the whole text is kept. For example,
  // "\"C:\App\app.exe\" \"%1\"" becomes "C:\App\app.exe".
  text.resize(std::min(text.size(), text.find('%')));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int with_association(const StepCall& call, const std::string& file) {
  const std::string extension = ::files::path_parts(file, ::files::kExtension);
  // Any extension holding "EXE" counts as a program, so the path itself is returned.
  if (str::icontains(extension, "EXE")) return call.save(file);
  std::string command;
  if (str::iequals(extension, ".MAIL") || str::iequals(::files::name_part(file), "MAIL")) {
    std::string client = registry::read_text("HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\Mail\\");
    // The mail client's name is read first, and it then names the key that holds its open command.
    command = registry::read_text("HKEY_LOCAL_MACHINE\\SOFTWARE\\Clients\\Mail\\" + client + "\\shell\\open\\command\\");
  } else if (!extension.empty()) {
    std::string kind = registry::read_text("HKEY_CLASSES_ROOT\\" + extension + "\\");
    if (!kind.empty()) command = registry::read_text("HKEY_CLASSES_ROOT\\" + kind + "\\shell\\open\\command\\");
  }
  // The shell lookup is used only when the registry gave no command.
  if (command.empty()) {
    std::string error;
    if (!platform::shell::supported(platform::shell::Feature::kAssociations, &error)) return call.fail(error);
    platform::shell::find_executable(file, fs::last_resort_folder(), &command, &error);
  }
  return call.save(program_of(command));
}

int with_attributes(const StepCall& call, const std::string& file) {
  uint32_t bits = 0;
  if (!fs::attributes(file, &bits)) return run::kFailure;
  // Without "String" the raw bits are saved. With it, the set names are joined in table order, so
  // 0x21 gives "Archive, Read Only".
  if (!call.has("String")) return call.save(str::unum(bits));
  std::string list;
  for (const Attribute& a : kAttributes) {
    if (!(bits & a.bit)) continue;
    if (!list.empty()) list += ", ";
    list += a.name;
  }
  return call.save(list);
}

int with_version_string(const StepCall& call, const std::string& file) {
  std::string value, error;
  if (!platform::shell::supported(platform::shell::Feature::kVersionResources, &error)) return call.fail(error);
  platform::shell::version_string(file, call.step.options, &value, &error);
  return call.save(value);
}

bool is_folder(const std::string& file) {
  if (fs::is_directory(file)) return true;
  // A name that is not a folder as given is also tried below the current directory.
  return !file.empty() && fs::is_directory(::files::join(platform::sysinfo::current_directory(), file));
}

}  // namespace

// The tests run in this order and the first option found picks the fact, so an earlier word in the
// options shadows any later one.
int get_file_info(const StepCall& call) {
  Prepared p;
  if (!prepare(call, &p)) return run::kFailure;
  const std::string& file = p.file;
  if (call.has("Size")) {
    int64_t size = fs::file_size(file);
    // Folders and sizes of zero or below are reported as 0 bytes.
    uint64_t bytes = size > 0 && !fs::is_directory(file) ? uint64_t(size) : 0;
    return call.save(call.has("MB") ? size_in_mib(bytes) : str::unum(bytes));
  }
  if (call.has("Ver")) return with_version(call, file);
  if (call.has("Is Dir") || call.has("Is Folder")) return call.save(is_folder(file) ? "1" : "0");
  // A missing path is no file either.
  if (call.has("Is File")) return call.save(fs::exists(file) && !is_folder(file) ? "1" : "0");
  if (call.has("CRC")) return with_crc(call, file);
  if (call.has("Name: ")) return with_name_part(call, file);
  // "Drive " holds a trailing space. When with_drive finds none of its words, it returns false and
  // testing continues with Time and Date.
  if (int result = 0; call.has("Drive ") && with_drive(call, file, &result)) return result;
  if (call.has("Time") || call.has("Date")) return with_time(call, file);
  if (call.has("Assoc")) return with_association(call, file);
  if (call.has("Attrib")) return with_attributes(call, file);
  // Options that match none of the tests above are passed whole as the name of a version string.
  return with_version_string(call, file);
}

}  // namespace actions::files
