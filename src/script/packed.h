// Compiled scripts: a copy of the runner with the compressed script appended as a scrambled
// block followed by its 4-byte little-endian length. The runner reads such blocks and the
// packer writes them, so both take the key and the layout from here.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace packed {

// The two key bytes: the first scrambles the block's even offsets, the second its odd ones.
inline constexpr uint8_t kKey[2] = {0x5A, 0xA7};

// A decompressed script may not exceed this, so a hostile header cannot exhaust memory.
inline constexpr uint64_t kMaxScriptBytes = 256ull << 20;

// XOR with the key; its own inverse.
void scramble(std::string& bytes);

// True when the bytes begin as a program does: "MZ" on Windows, the ELF magic for the native
// build's runner (which carries its script the same way, as an appended block).
bool starts_as_executable(std::string_view file);

// The appended block of a compiled file, unscrambled. The length in the last 4 bytes is ignored
// when it exceeds the file size and cut to the bytes before the length when it exceeds those.
// False when the file carries no such block (or a block of length 0).
bool appended_block(std::string_view file, std::string* block);

// The runner followed by the scrambled block and its length.
std::string append_block(std::string_view runner, std::string_view block);

// Decompresses a block completely. False when the block is shorter than its header, declares
// more than kMaxScriptBytes, or ends before producing the length it declares.
bool unpack_block(std::string_view block, std::string* text);

// The script text a compiled executable's bytes carry: raw-data resource 9002 when present,
// else the appended block. False when it carries none or its block cannot be decompressed.
bool embedded_script(std::string_view image, std::string* text);

// Checks the DOS and PE headers of an executable image; on failure *reason says what is wrong.
bool is_pe_executable(std::string_view image, std::string* reason);

// A runner the packer accepts: a PE program, or an ELF program of the native build.
bool is_runner_executable(std::string_view image, std::string* reason);

// The text as the script reader sees it: everything before the first zero byte.
std::string_view as_text(std::string_view bytes);

// Files a compiled script carries for its steps (embedded package files), numbered as the
// steps' <embedded_ID_n> fields name them. They lie between the runner and the script block:
// the files' bytes one after another, then one directory entry per file (number, offset from
// the start of the section, size), then the number of files, the section's whole length and
// the 8 bytes of kPackageMagic; all numbers 4-byte little-endian.
inline constexpr std::string_view kPackageMagic = "ZKFILES1";
struct PackageFile {
  int id = 0;
  std::string data;
};
// The runner followed by the package section of the files (append_block adds the script
// after it). False (with the reason) when a number is not 1 to 65535, is given twice, or the
// files are too large to carry.
bool append_package_files(std::string_view runner, const std::vector<PackageFile>& files, std::string* out,
                          std::string* reason);

// Reads bytes of a compiled file: size bytes at offset into *out; false when it cannot.
using ReadAt = std::function<bool(uint64_t offset, size_t size, std::string* out)>;
// The numbers of the package files a compiled file of file_size bytes carries (empty when it
// carries none), and the bytes of one of them. Every offset and length is checked against the
// file.
std::vector<int> package_file_ids(uint64_t file_size, const ReadAt& read_at);
bool find_package_file(uint64_t file_size, const ReadAt& read_at, int id, std::string* data);
// The same on a file on disk, read in place.
bool read_package_file(const std::string& path, int id, std::string* data);

}  // namespace packed
