// Builds small but loadable PE files (32- or 64-bit) with a resource section, so that tests
// can give resources to a module without shipping binaries.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pe_builder {

// One entry of the resource tree: type and id pick the first two directory levels, language picks
// the leaf, and data becomes that leaf's bytes.
struct Resource {
  uint32_t type;
  uint32_t id;
  uint32_t language;
  std::string data;
};

// Filled by image() only when a pointer is passed, with both offsets counted from the start of the
// returned file. The first data block belongs to the resource that comes first in tree order
// (lowest type, then lowest id), which need not be resources[0].
struct Layout {
  size_t resource_section;  // file offset of the resource section
  size_t first_data;        // file offset of the first resource's bytes
};

// Writes little-endian into bytes that already exist. The string never grows, so at + 1 must be
// below its size.
inline void put16(std::string& b, size_t at, uint32_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char((v >> 8) & 0xFF);
}
inline void put32(std::string& b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

// The resource tree of the section, for a section loaded at section_rva.
inline std::string resource_tree(const std::vector<Resource>& resources, uint32_t section_rva, size_t* first_data) {
  // type -> id -> languages (in the given order)
  std::map<uint32_t, std::map<uint32_t, std::vector<const Resource*>>> tree;
  // The maps keep types and ids ascending, in the order the directories list them. Languages keep
  // their input order, and repeats of one type, id and language each get their own entry.
  for (const Resource& r : resources) tree[r.type][r.id].push_back(&r);

  // Each directory is a 16-byte header plus 8 bytes per entry: one root, one per type, and one per
  // type and id pair. One resource gives 3 × 24 = 72 bytes. With no resources only an empty
  // 16-byte root remains.
  size_t dirs = 16 + 8 * tree.size();
  for (auto& [type, ids] : tree) {
    dirs += 16 + 8 * ids.size();
    for (auto& [id, langs] : ids) dirs += 16 + 8 * langs.size();
  }
  size_t entries_at = dirs;
  // The 16-byte data entries, one per resource, follow the directories, and the data follows them.
  // For one 5-byte resource, the entries start at 72 and the data at 88, and the total is 88 + 8 =
  // 96, because each block is padded to a multiple of 4.
  size_t data_at = entries_at + 16 * resources.size();
  *first_data = data_at;
  size_t total = data_at;
  for (const Resource& r : resources) total += (r.data.size() + 3) & ~size_t(3);
  std::string b(total, '\0');

  size_t next_dir = 0, next_entry = entries_at, next_data = data_at;
  // Hands out directory space in call order: the root, then each type directory followed by its id
  // directories. It writes only the count at offset 14, which counts id entries, so the
  // named-entry count stays zero.
  auto directory = [&](size_t count) {
    size_t at = next_dir;
    put16(b, at + 14, uint32_t(count));
    next_dir += 16 + 8 * count;
    return at;
  };
  size_t root = directory(tree.size());
  size_t ti = 0;
  for (auto& [type, ids] : tree) {
    size_t type_dir = directory(ids.size());
    put32(b, root + 16 + 8 * ti, type);
    // The high bit marks an entry that points to a further directory. Offsets count from the start
    // of the section, which is where this string is placed.
    put32(b, root + 20 + 8 * ti, uint32_t(type_dir) | 0x80000000u);
    ++ti;
    size_t ii = 0;
    for (auto& [id, langs] : ids) {
      size_t name_dir = directory(langs.size());
      put32(b, type_dir + 16 + 8 * ii, id);
      put32(b, type_dir + 20 + 8 * ii, uint32_t(name_dir) | 0x80000000u);
      ++ii;
      for (size_t li = 0; li < langs.size(); ++li) {
        put32(b, name_dir + 16 + 8 * li, langs[li]->language);
        // Without the high bit, a leaf points to a data entry. That entry's first field is an
        // address in the loaded image, so section_rva is added to the data's offset.
        put32(b, name_dir + 20 + 8 * li, uint32_t(next_entry));
        put32(b, next_entry, section_rva + uint32_t(next_data));
        put32(b, next_entry + 4, uint32_t(langs[li]->data.size()));
        b.replace(next_data, langs[li]->data.size(), langs[li]->data);
        next_entry += 16;
        next_data += (langs[li]->data.size() + 3) & ~size_t(3);
      }
    }
  }
  return b;
}

// A DLL image whose only section holds the resources.
inline std::string image(const std::vector<Resource>& resources, bool pe64 = false, Layout* layout = nullptr) {
  // Raw data starts at 0x200 in the file and the section at 0x1000 in memory, so all headers must
  // fit in the first 0x200 bytes. They end at 0x1A0 for 32-bit and 0x1B0 for 64-bit.
  const uint32_t kFileAlign = 0x200, kSectionAlign = 0x1000, kSectionRva = 0x1000;
  const size_t optional_size = pe64 ? 240 : 224;
  // The signature sits at 0x80, the 20-byte file header follows it, and the optional header starts
  // at 0x98. The optional header's size includes its sixteen 8-byte data directories, and the
  // section table comes directly after.
  const size_t pe = 0x80, optional = pe + 24, section_table = optional + optional_size;
  size_t first_data = 0;
  std::string tree = resource_tree(resources, kSectionRva, &first_data);
  // Both sizes round the tree up. A 96-byte tree takes 0x200 bytes in the file and 0x1000 in
  // memory, which makes the image size 0x2000.
  uint32_t raw_size = uint32_t((tree.size() + kFileAlign - 1) / kFileAlign * kFileAlign);
  uint32_t virtual_pages = uint32_t((tree.size() + kSectionAlign - 1) / kSectionAlign * kSectionAlign);

  std::string b(kFileAlign, '\0');
  b[0] = 'M', b[1] = 'Z';
  put32(b, 0x3C, uint32_t(pe));
  b.replace(pe, 4, std::string("PE\0\0", 4));
  put16(b, pe + 4, pe64 ? 0x8664 : 0x14C);          // machine
  put16(b, pe + 6, 1);                              // sections
  put16(b, pe + 20, uint32_t(optional_size));
  put16(b, pe + 22, pe64 ? 0x2022 : 0x2102);        // executable DLL (large address aware / 32-bit)
  put16(b, optional, pe64 ? 0x20B : 0x10B);
  // These are offsets within the optional header. The 32-bit form has a 4-byte image base at 28,
  // and the 64-bit form has an 8-byte one at 24 whose high half is written as zero.
  size_t base_at = pe64 ? 24 : 28, ver_at = 40, image_size_at = 56, headers_at = 60, subsystem_at = 68;
  if (pe64) {
    put32(b, optional + base_at, 0x10000000);
    put32(b, optional + base_at + 4, 0);
  } else {
    put32(b, optional + base_at, 0x10000000);
  }
  put32(b, optional + 32, kSectionAlign);
  put32(b, optional + 36, kFileAlign);
  put16(b, optional + ver_at, 4);       // operating system version
  put16(b, optional + ver_at + 8, 4);   // subsystem version
  put32(b, optional + image_size_at, kSectionRva + virtual_pages);
  put32(b, optional + headers_at, kFileAlign);
  put16(b, optional + subsystem_at, 2);
  // The count of data directories comes just before them. Index 2, the resource directory in the
  // PE format, gets the section's address and the tree's size.
  size_t count_at = pe64 ? 108 : 92;
  put32(b, optional + count_at, 16);
  put32(b, optional + count_at + 4 + 8 * 2, kSectionRva);
  put32(b, optional + count_at + 8 + 8 * 2, uint32_t(tree.size()));

  // The section header holds the name, virtual size, address, raw size and raw offset, the last
  // set to 0x200 right after the headers, then flags at 36.
  b.replace(section_table, 5, ".rsrc");
  put32(b, section_table + 8, uint32_t(tree.size()));
  put32(b, section_table + 12, kSectionRva);
  put32(b, section_table + 16, raw_size);
  put32(b, section_table + 20, kFileAlign);
  put32(b, section_table + 36, 0x40000040u);  // initialised data, readable
  // Padding the tree with zeros to raw_size makes the file exactly 0x200 + raw_size bytes long.
  tree.resize(raw_size, '\0');
  if (layout) *layout = {kFileAlign, kFileAlign + first_data};
  return b + tree;
}

}  // namespace pe_builder
