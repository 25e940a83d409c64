// Raw-data resources: the system's loader where there is one, and a bounds-checked reader of
// PE files for everything else (the native build, the packer, tests).
#include "script/resources.h"

#include <vector>

#include "platform/fs.h"
#include "platform/module.h"

namespace resources {

namespace {

// Resources are looked up under this type id only, so only raw-data resources can be found.
constexpr uint32_t kRawDataType = 10;
constexpr uint32_t kHighBit = 0x80000000u;
// In the PE format, index 2 of the data directories is the resource table.
constexpr int kResourceDirectory = 2;  // index among the optional header's data directories

struct Section {
  uint32_t address, virtual_size, raw_size, raw_offset;
};

// A PE image as bytes: every read is checked, and a failed read ends the search.
class PeImage {
 public:
  explicit PeImage(std::string_view bytes) : b_(bytes) {}

  // Walks the PE headers. It checks the "MZ" magic, follows the offset at 0x3C to the "PE\0\0"
  // signature, then reads the 20-byte COFF header and the optional header behind it. Magic 0x10B
  // (32-bit) and 0x20B (64-bit) put the directory count and the directories at different offsets.
  // For 32-bit, the resource entry sits at 96 + 16 = 112, so the optional header must be at least
  // 120 bytes long.
  bool parse_headers() {
    uint32_t pe = 0, magic = 0, sections = 0, optional_size = 0;
    if (!u16(0, &magic) || magic != 0x5A4D || !u32(0x3C, &pe)) return false;
    uint32_t signature = 0;
    if (!u32(pe, &signature) || signature != 0x00004550) return false;
    uint64_t coff = uint64_t(pe) + 4, optional = coff + 20;
    if (!u16(coff + 2, &sections) || !u16(coff + 16, &optional_size) || !u16(optional, &magic)) return false;
    uint64_t count_at, dirs_at;
    if (magic == 0x10B) {
      count_at = 92, dirs_at = 96;
    } else if (magic == 0x20B) {
      count_at = 108, dirs_at = 112;
    } else {
      return false;
    }
    uint32_t dir_count = 0;
    uint64_t entry = dirs_at + 8 * kResourceDirectory;
    // The directory count must exceed 2 for the resource entry to exist, and a resource address of
    // 0 means the image has no resources.
    if (!u32(optional + count_at, &dir_count) || dir_count <= uint32_t(kResourceDirectory) ||
        entry + 8 > optional_size || !u32(optional + entry, &resource_root_) || resource_root_ == 0)
      return false;
    // The section table starts right after the optional header, at the size the COFF header gives.
    return read_sections(optional + optional_size, sections);
  }

  // The data of resource type 10, name id, first language.
  bool find(uint32_t id, std::string* data) {
    uint32_t types = 0, names = 0, languages = 0;
    if (!child(resource_root_, kRawDataType, &types) || !(types & kHighBit)) return false;
    if (!child(resource_root_ + uint64_t(types & ~kHighBit), id, &names) || !(names & kHighBit)) return false;
    if (!child(resource_root_ + uint64_t(names & ~kHighBit), kAny, &languages) || (languages & kHighBit))
      return false;
    uint64_t entry = 0;
    uint32_t address = 0, size = 0;
    // The data entry holds an RVA and a size. The RVA is mapped to a file offset again, so the
    // data must fit inside one section.
    if (!at(resource_root_ + uint64_t(languages), 16, &entry) || !u32(entry, &address) || !u32(entry + 4, &size))
      return false;
    uint64_t offset = 0;
    if (!at(address, size, &offset)) return false;
    data->assign(b_.data() + offset, size);
    return true;
  }

 private:
  static constexpr uint32_t kAny = 0xFFFFFFFFu;

  // Values are little-endian, read byte by byte.
  bool u16(uint64_t off, uint32_t* v) const {
    if (off + 2 > b_.size()) return false;
    *v = uint32_t(uint8_t(b_[off])) | uint32_t(uint8_t(b_[off + 1])) << 8;
    return true;
  }
  bool u32(uint64_t off, uint32_t* v) const {
    uint32_t lo = 0, hi = 0;
    if (!u16(off, &lo) || !u16(off + 2, &hi)) return false;
    *v = lo | hi << 16;
    return true;
  }

  bool read_sections(uint64_t table, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      // Section headers are 40 bytes each, with virtual size at 8, address at 12, raw size at 16
      // and raw offset at 20.
      uint64_t s = table + 40ull * i;
      Section sec{};
      if (!u32(s + 8, &sec.virtual_size) || !u32(s + 12, &sec.address) || !u32(s + 16, &sec.raw_size) ||
          !u32(s + 20, &sec.raw_offset))
        return false;
      sections_.push_back(sec);
    }
    return true;
  }

  // File offset of `len` bytes at a relative virtual address, all inside one section's file data.
  bool at(uint64_t rva, uint64_t len, uint64_t* offset) const {
    for (const Section& s : sections_) {
      // Example: a section at 0x1000 with raw size 0x200 and raw offset 0x400 maps RVA 0x1010 (16
      // bytes) to file offset 0x410.
      if (rva < s.address || rva + len > uint64_t(s.address) + s.raw_size) continue;
      uint64_t off = uint64_t(s.raw_offset) + (rva - s.address);
      if (off + len > b_.size()) return false;
      *offset = off;
      return true;
    }
    return false;
  }

  // The entry of a resource directory with the given numeric id (kAny: the first entry).
  bool child(uint64_t dir_rva, uint32_t id, uint32_t* value) const {
    uint64_t dir = 0;
    uint32_t named = 0, numbered = 0;
    // A directory has a 16-byte header whose counts of named and numbered entries sit at 12 and
    // 14. Its 8-byte entries follow it.
    if (!at(dir_rva, 16, &dir) || !u16(dir + 12, &named) || !u16(dir + 14, &numbered)) return false;
    for (uint32_t i = 0; i < named + numbered; ++i) {
      uint64_t entry = 0;
      uint32_t name = 0;
      if (!at(dir_rva + 16 + 8ull * i, 8, &entry) || !u32(entry, &name) || !u32(entry + 4, value)) return false;
      // Named entries carry the high bit and never match a numeric id. kAny takes the first entry
      // of either kind.
      if (id == kAny || (!(name & kHighBit) && name == id)) return true;
    }
    return false;
  }

  std::string_view b_;
  uint32_t resource_root_ = 0;
  std::vector<Section> sections_;
};

}  // namespace

bool find_pe_resource(std::string_view image, int id, std::string* data) {
  data->clear();
  // Resource ids are 16-bit, so ids outside 1..0xFFFF fail at once, leaving data empty.
  if (id <= 0 || id > 0xFFFF) return false;
  PeImage pe(image);
  return pe.parse_headers() && pe.find(uint32_t(id), data);
}

bool read_resource(const std::string& module_path, int id, std::string* data, std::string* error) {
  using platform::module::Lookup;
  data->clear();
  if (error) error->clear();
  if (module_path.empty()) return platform::module::own_resource(id, data) == Lookup::kFound;
  Lookup found = platform::module::file_resource(module_path, id, data, error);
  // The platform's answer is final unless it reports kUnsupported. Only then is the file read and
  // parsed here.
  if (found != Lookup::kUnsupported) return found == Lookup::kFound;
  std::string image;
  if (!platform::fs::read_file(module_path, &image, error)) return false;
  // A failed resource search below leaves *error empty. Only unopenable or non-program files get a
  // reason.
  if (image.size() < 2 || image[0] != 'M' || image[1] != 'Z') {
    if (error) *error = "The file is not a program or library.";
    return false;
  }
  return find_pe_resource(image, id, data);
}

bool save_resource(const std::string& module_path, int id, const std::string& file_path, std::string* error) {
  std::string data, reason;
  if (!read_resource(module_path, id, &data, &reason)) {
    // An empty reason means the module opened but lacks the resource, so a message naming the id
    // is built.
    if (error) *error = reason.empty() ? "Resource " + std::to_string(id) + " not found" : reason;
    return false;
  }
  return platform::fs::write_file(file_path, data, error);
}

}  // namespace resources
