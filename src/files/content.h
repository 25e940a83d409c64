// What is inside files: CRC-32, line counting, comparison and the search for bytes, all read
// in bounded blocks so that files of any size take little memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/fs.h"

namespace files {

// Reads a file front to back in blocks.
class FileReader {
 public:
  explicit FileReader(const std::string& path);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  bool is_open() const { return file_ != platform::fs::kNoFile; }
  // The next block of at most max bytes (empty at the end of the file); false when reading
  // fails (platform::fs::last_error_text() says why).
  bool next(size_t max, std::string_view* block);

 private:
  platform::fs::File file_;
  std::string buffer_;
};

// The reflected CRC-32 of IEEE 802.3 (polynomial 0xEDB88320, initial value and final
// complement all ones); the CRC of nothing is 0. crc carries on from an earlier part.
uint32_t crc32(std::string_view data, uint32_t crc = 0);
// The CRC-32 of a file's content; false when the file cannot be opened or read.
bool file_crc32(const std::string& path, uint32_t* crc);

// Line breaks in text: each CR LF pair, lone CR and lone LF is one. A counter fed block by
// block gives the same count as one call on the whole text.
class LineBreakCounter {
 public:
  void add(std::string_view block);
  uint64_t breaks() const { return breaks_; }

 private:
  uint64_t breaks_ = 0;
  bool after_cr_ = false;  // the last block ended with CR
};
// Line breaks + 1 for a non-empty file; 0 for an empty, missing or unopenable file; 1 when
// reading fails part way.
uint64_t count_file_lines(const std::string& path);

// 1 when the two files hold the same bytes (or the names are equal), else 0 (also when either
// cannot be read).
int compare_files(const std::string& a, const std::string& b);

// The 0-based offset of the occurrence-th occurrence (1 = the first) of needle in a file;
// occurrences may overlap. between_blocks(bytes read so far) is called after every 32 MiB and
// may stop the search by returning false.
enum class Search { kFound, kNotFound, kStopped, kCannotRead };
Search find_in_file(const std::string& path, std::string_view needle, uint64_t occurrence, uint64_t* offset,
                    const std::function<bool(uint64_t)>& between_blocks);

// Position of the first occurrence of needle in hay at or after from; npos when none.
size_t find_bytes(std::string_view hay, std::string_view needle, size_t from = 0);

}  // namespace files
