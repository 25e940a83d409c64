// Compiled scripts: a copy of the runner with the compressed script appended as a scrambled
// block followed by its 4-byte little-endian length. The runner reads such blocks and the
// packer writes them, so both take the key and the layout from here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace packed
