// OS-independent: works on the bytes of files, never on loaded modules.
#include "script/packed.h"

#include "script/compress.h"
#include "script/resources.h"

namespace packed {

namespace {

uint32_t le32(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
  return v;
}

uint16_t le16(std::string_view bytes, size_t at) {
  return uint16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8));
}

void put_le32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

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

void scramble(std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(uint8_t(bytes[i]) ^ kKey[i & 1]);
}

bool starts_as_executable(std::string_view file) {
  return file.starts_with("MZ") || file.starts_with(kElfMagic);
}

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

bool embedded_script(std::string_view image, std::string* text) {
  text->clear();
  if (!starts_as_executable(image)) return false;
  std::string block;
  bool resource = resources::find_pe_resource(image, resources::kScript, &block) && !block.empty() &&
                  block.size() <= image.size();
  if (!resource && !appended_block(image, &block)) return false;
  return unpack_block(block, text);
}

bool is_pe_executable(std::string_view image, std::string* reason) {
  auto fail = [reason](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  if (image.size() < kDosHeader) return fail("too short to be an executable");
  if (!image.starts_with("MZ")) return fail("no MZ header");
  const uint64_t pe = le32(image, kPeOffsetField);
  if (pe + 4 + kCoffHeader > image.size()) return fail("the PE header offset lies outside the file");
  if (image.substr(size_t(pe), 4) != std::string_view("PE\0\0", 4)) return fail("no PE signature");
  const uint16_t characteristics = le16(image, size_t(pe) + 4 + 18);
  if (!(characteristics & kExecutableImage)) return fail("not marked as an executable image");
  if (characteristics & kDll) return fail("a library, not a program");
  return true;
}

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

}  // namespace packed
