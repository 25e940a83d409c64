// OS-independent: works on the bytes of files, never on loaded modules.
#include "script/packed.h"

#include <set>

#include "platform/fs.h"
#include "script/compress.h"
#include "script/resources.h"

namespace packed {

namespace {

// Reads four bytes at `at` as a little-endian number, so the bytes 10 01 00 00 give 0x110 (272).
// The caller must make sure that at + 4 does not pass the end of `bytes`.
uint32_t le32(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
  return v;
}

// Reads two bytes as a little-endian number. As with le32, the caller must keep at + 2 within
// `bytes`.
uint16_t le16(std::string_view bytes, size_t at) {
  return uint16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8));
}

// Writes the low byte first, so 300 is appended as 2C 01 00 00. This is the order that le32 reads
// back.
void put_le32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// 0x3C is the DOS-header field that holds the file offset of the "PE\0\0" signature. The COFF
// header of 20 bytes follows that signature, and its characteristics word holds the
// executable-image and DLL flags. The ELF type field sits at byte 16.
constexpr size_t kDosHeader = 0x40;
constexpr size_t kPeOffsetField = 0x3C;
constexpr size_t kCoffHeader = 20;
constexpr uint16_t kExecutableImage = 0x0002;
constexpr uint16_t kDll = 0x2000;
constexpr std::string_view kElfMagic = "\x7F" "ELF";
constexpr size_t kElfType = 16;
constexpr uint16_t kElfExecutable = 2;
constexpr uint16_t kElfPositionIndependent = 3;

}  // namespace

// The key byte is chosen by the parity of the index within `bytes`, so a block has to be scrambled
// and unscrambled from its own first byte. That is why append_block scrambles a separate copy
// rather than the whole output.
void scramble(std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(uint8_t(bytes[i]) ^ kKey[i & 1]);
}

bool starts_as_executable(std::string_view file) {
  return file.starts_with("MZ") || file.starts_with(kElfMagic);
}

// For a 100-byte file whose last four bytes say 30, the block is bytes 66 to 95. If they say 98,
// the length passes the file-size check and is then cut to the 96 bytes before the length, so the
// block is bytes 0 to 95.
bool appended_block(std::string_view file, std::string* block) {
  block->clear();
  if (file.size() < 4) return false;
  uint64_t n = le32(file, file.size() - 4);
  if (n > file.size()) return false;
  const size_t before = file.size() - 4;
  if (n > before) n = before;
  if (n == 0) return false;
  block->assign(file.substr(before - size_t(n), size_t(n)));
  scramble(*block);
  return true;
}

// The trailing length is the block's size, which is the same before and after scrambling.
std::string append_block(std::string_view runner, std::string_view block) {
  std::string out;
  out.reserve(runner.size() + block.size() + 4);
  out.append(runner);
  std::string scrambled(block);
  scramble(scrambled);
  out.append(scrambled);
  put_le32(out, uint32_t(block.size()));
  return out;
}

// The first four bytes declare the decompressed size. A block therefore needs those four bytes
// plus at least one more.
bool unpack_block(std::string_view block, std::string* text) {
  text->clear();
  if (block.size() < 5) return false;
  const uint32_t declared = le32(block, 0);
  if (declared > kMaxScriptBytes) return false;
  if (!compress::decompress(block, text, kMaxScriptBytes)) return false;
  if (text->size() == declared) return true;
  text->clear();  // a cut-off block would load a silently shortened script
  return false;
}

// A resource is used only when it is non-empty and no larger than the image itself. Otherwise the
// appended block is tried.
bool embedded_script(std::string_view image, std::string* text) {
  text->clear();
  if (!starts_as_executable(image)) return false;
  std::string block;
  bool resource = resources::find_pe_resource(image, resources::kScript, &block) && !block.empty() &&
                  block.size() <= image.size();
  if (!resource && !appended_block(image, &block)) return false;
  return unpack_block(block, text);
}

// `fail` records the reason only when the caller asked for one, and always returns false, so each
// check can return in one statement.
bool is_pe_executable(std::string_view image, std::string* reason) {
  auto fail = [reason](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  if (image.size() < kDosHeader) return fail("too short to be an executable");
  if (!image.starts_with("MZ")) return fail("no MZ header");
  const uint64_t pe = le32(image, kPeOffsetField);
  // The offset is widened to 64 bits so the sum cannot wrap. Requiring pe + 24 bytes keeps the
  // characteristics word, at pe + 22, inside the image.
  if (pe + 4 + kCoffHeader > image.size()) return fail("the PE header offset lies outside the file");
  if (image.substr(size_t(pe), 4) != std::string_view("PE\0\0", 4)) return fail("no PE signature");
  const uint16_t characteristics = le16(image, size_t(pe) + 4 + 18);
  if (!(characteristics & kExecutableImage)) return fail("not marked as an executable image");
  if (characteristics & kDll) return fail("a library, not a program");
  return true;
}

// Anything not starting with the ELF magic is judged as PE, so a missing "MZ" is reported by
// is_pe_executable.
bool is_runner_executable(std::string_view image, std::string* reason) {
  if (!image.starts_with(kElfMagic)) return is_pe_executable(image, reason);
  // Only little-endian ELF is built here; position-independent programs have the shared type.
  const uint16_t type = image.size() > kElfType + 1 ? le16(image, kElfType) : 0;
  if (type == kElfExecutable || type == kElfPositionIndependent) return true;
  if (reason) *reason = "an ELF file that is not a program";
  return false;
}

std::string_view as_text(std::string_view bytes) {
  size_t end = bytes.find('\0');
  return end == std::string_view::npos ? bytes : bytes.substr(0, end);
}

// ---------------------------------------------------------------- package files

namespace {

// The trailer is the file count (4 bytes), the section length (4) and the magic (8).
constexpr size_t kTrailer = 16;   // count, section length, magic
constexpr size_t kEntry = 12;     // number, offset, size
constexpr uint64_t kMaxSection = 0xFFFFFFFFull;

struct Entry {
  uint32_t id, offset, size;
};

// The package section of a compiled file, found before its script block.
struct Section {
  uint64_t start = 0;       // file offset of the section
  uint64_t data_bytes = 0;  // bytes of file data before the directory
  std::vector<Entry> entries;
};

// The layout from the end of the file is: the 4-byte script length, then the script block, then
// the trailer. The section length counts everything from the first file's bytes through the magic.
// For one 10-byte file the length is 10 + 12 + 16 = 38, and data_bytes is 38 − 16 − 12 = 10.
bool find_section(uint64_t file_size, const ReadAt& read_at, Section* section) {
  std::string bytes;
  if (file_size < 4 || !read_at(file_size - 4, 4, &bytes) || bytes.size() != 4) return false;
  const uint64_t block = le32(bytes, 0);
  if (block == 0 || block > file_size - 4) return false;
  const uint64_t script_start = file_size - 4 - block;
  if (script_start < kTrailer || !read_at(script_start - kTrailer, kTrailer, &bytes) || bytes.size() != kTrailer)
    return false;
  if (std::string_view(bytes).substr(8) != kPackageMagic) return false;
  const uint64_t count = le32(bytes, 0), length = le32(bytes, 4);
  // Bounding the count by the space left after the trailer means count * kEntry cannot reach past
  // the section.
  if (length < kTrailer || length > script_start || count > (length - kTrailer) / kEntry) return false;
  section->start = script_start - length;
  section->data_bytes = length - kTrailer - count * kEntry;
  if (count && !read_at(section->start + section->data_bytes, size_t(count * kEntry), &bytes)) return false;
  if (bytes.size() != count * kEntry) return false;
  section->entries.clear();
  for (size_t i = 0; i < count; ++i) {
    Entry e{le32(bytes, i * kEntry), le32(bytes, i * kEntry + 4), le32(bytes, i * kEntry + 8)};
    // A number the packer cannot write (it numbers files 1 to 65535) is damage, as a file
    // reaching past the data is.
    if (e.id == 0 || e.id > 0xFFFF || uint64_t(e.offset) + e.size > section->data_bytes) return false;
    section->entries.push_back(e);
  }
  return true;
}

}  // namespace

// `reason` must be non-null. On failure, `out` is left as it was.
bool append_package_files(std::string_view runner, const std::vector<PackageFile>& files, std::string* out,
                          std::string* reason) {
  std::string section, directory;
  std::set<int> seen;
  for (const PackageFile& f : files) {
    if (f.id < 1 || f.id > 0xFFFF) return *reason = "embedded file numbers run from 1 to 65535", false;
    if (!seen.insert(f.id).second) return *reason = "embedded file " + std::to_string(f.id) + " is given twice", false;
    // The limit includes every directory entry and the trailer, so each offset and length written
    // below fits in four bytes.
    if (section.size() + f.data.size() + kTrailer + kEntry * files.size() > kMaxSection)
      return *reason = "the embedded files are too large (4 GB at most together)", false;
    put_le32(directory, uint32_t(f.id));
    put_le32(directory, uint32_t(section.size()));
    put_le32(directory, uint32_t(f.data.size()));
    section.append(f.data);
  }
  section.append(directory);
  put_le32(section, uint32_t(files.size()));
  // The length already holds the data, the directory and the count. It adds 4 for this field and 8
  // for the magic: for one 10-byte file, 26 + 4 + 8 = 38, the value find_section expects.
  put_le32(section, uint32_t(section.size() + 4 + kPackageMagic.size()));
  section.append(kPackageMagic);
  out->assign(runner);
  out->append(section);
  return true;
}

// Returns an empty list when no valid section is found.
std::vector<int> package_file_ids(uint64_t file_size, const ReadAt& read_at) {
  Section section;
  std::vector<int> ids;
  if (!find_section(file_size, read_at, &section)) return ids;
  for (const Entry& e : section.entries) ids.push_back(int(e.id));
  return ids;
}

// Entry offsets are relative to the section's start. The first entry with the number wins; the
// packer refuses duplicate numbers.
bool find_package_file(uint64_t file_size, const ReadAt& read_at, int id, std::string* data) {
  data->clear();
  Section section;
  if (id <= 0 || !find_section(file_size, read_at, &section)) return false;
  for (const Entry& e : section.entries) {
    if (e.id != uint32_t(id)) continue;
    // A short read counts as not found, and `data` may then hold zero bytes.
    return read_at(section.start + e.offset, e.size, data) && data->size() == e.size;
  }
  return false;
}

bool read_package_file(const std::string& path, int id, std::string* data) {
  namespace fs = platform::fs;
  fs::File file = fs::open(path, fs::OpenMode::kRead);
  if (file == fs::kNoFile) return false;
  const int64_t size = fs::size_of(file);
  // Captures the open handle, so the reader must not be used after the close below. The loop
  // repeats partial reads, and a read of zero bytes before `size` is reached fails.
  ReadAt read_at = [file](uint64_t offset, size_t size, std::string* out) {
    out->assign(size, '\0');
    size_t got = 0;
    if (!fs::seek(file, int64_t(offset), fs::From::kBegin)) return false;
    while (got < size) {
      size_t n = 0;
      if (!fs::read(file, out->data() + got, size - got, &n) || n == 0) return false;
      got += n;
    }
    return true;
  };
  // A reported size of zero or less finds nothing, and find_package_file is not called.
  const bool found = size > 0 && find_package_file(uint64_t(size), read_at, id, data);
  fs::close(file);
  return found;
}

}  // namespace packed
