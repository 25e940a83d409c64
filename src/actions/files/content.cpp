// Reading and writing files and what is inside them: Read File, Read File Line,
// Write/Create File, Count File Lines, Split File, Change File Size, Compare Files and
// Search in File.
#include <algorithm>
#include <cstring>
#include <new>

#include "actions/files/common.h"
#include "base/str.h"
#include "files/content.h"
#include "files/files.h"
#include "files/paths.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/leftovers.h"
#include "run/log.h"
#include "run/run.h"
#include "vars/expand.h"

namespace actions::files {

namespace fs = platform::fs;
using engine::StepCall;

namespace {

// ByteStream asks the reader for blocks of this size, and skip_past scans each block in one memchr
// call.
constexpr size_t kLineBlock = size_t(1) << 20;      // Read File Line reads this much at a time
// Read File Line stops collecting at 1,048,560 characters and drops the rest of a longer line.
constexpr size_t kLongestLine = 1048560;            // a line is cut here
// Split File's buffer is min(piece, 64 MiB) plus 64 KiB of slack. For a 1,000-byte piece that is
// 66,536 bytes, and each read asks for at most 1,000.
constexpr int64_t kSplitTransfer = int64_t(64) << 20;
constexpr int64_t kSplitSlack = int64_t(64) << 10;
// A status line is shown only after a single read that brought more than 10 MiB.
constexpr uint64_t kSplitStatusAbove = uint64_t(10) << 20;
// The pieces are numbered with three zero-padded digits, .001 to .999, so no more can be named.
constexpr int kMaxPieces = 999;
// Change File Size writes its fill in blocks of at most this size, then pauses kPauseAfterFill ms.
constexpr int64_t kFillBlock = int64_t(32) << 20;
constexpr uint32_t kPauseAfterFill = 250;
constexpr uint64_t kMiB = uint64_t(1) << 20;

// Makes room in a text; false when memory cannot be had.
bool reserve(std::string& text, size_t bytes) {
  // An allocation failure becomes false here, so a huge file fails the step with a memory message
  // and does not throw out of the action.
  try {
    text.reserve(bytes);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The extracted copy of the step's embedded file, removed when the step is done with it.
class EmbeddedCopy {
 public:
  // Extraction may rewrite *path_ to a copy's name. The destructor cleans up only when extract()
  // changed it, so each return after extract() removes the copy.
  EmbeddedCopy(const StepCall& call, std::string* path) : call_(call), path_(path) {}
  ~EmbeddedCopy() {
    if (extracted_) ::files::embedded_file(call_.slot, call_.index, path_, ::files::Embedded::kCleanUp, 0);
  }
  EmbeddedCopy(const EmbeddedCopy&) = delete;
  EmbeddedCopy& operator=(const EmbeddedCopy&) = delete;
  // False after failing the step.
  bool extract() {
    std::string before = *path_;
    if (!::files::embedded_file(call_.slot, call_.index, path_, ::files::Embedded::kExtract, 0)) {
      call_.fail(::files::embedded_error());
      return false;
    }
    // An unchanged path leaves nothing for the destructor to clean up.
    extracted_ = *path_ != before;
    return true;
  }

 private:
  // This is held by reference, so the object must not outlive the StepCall it was built from.
  const StepCall& call_;
  std::string* path_;
  bool extracted_ = false;
};

// Bytes read front to back, a block at a time.
class ByteStream {
 public:
  explicit ByteStream(const std::string& path) : reader_(path) {}
  bool is_open() const { return reader_.is_open(); }
  bool failed() const { return failed_; }
  // Returns a byte 0–255, or -1 at the end or after a failed read. The unsigned char cast keeps
  // bytes above 127 from reading as -1.
  int get() { return fill() ? static_cast<unsigned char>(block_[at_++]) : -1; }
  int peek() { return fill() ? static_cast<unsigned char>(block_[at_]) : -1; }
  // Moves past the next byte c; false at the end of the file.
  bool skip_past(char c) {
    while (fill()) {
      // On a miss the whole block is used up, and the loop refills until the byte is found or the
      // data ends.
      const void* hit = std::memchr(block_.data() + at_, c, block_.size() - at_);
      if (hit) {
        at_ = size_t(static_cast<const char*>(hit) - block_.data()) + 1;
        return true;
      }
      at_ = block_.size();
    }
    return false;
  }

 private:
  // Reads only when the block is used up. Once a read failed or brought nothing, no further read
  // is made, so a failed read still hands out any bytes it returned first.
  bool fill() {
    if (at_ < block_.size()) return true;
    if (failed_ || ended_) return false;
    at_ = 0;
    if (!reader_.next(kLineBlock, &block_)) failed_ = true;
    if (block_.empty()) ended_ = true;
    return !block_.empty();
  }
  ::files::FileReader reader_;
  std::string_view block_;
  size_t at_ = 0;
  bool failed_ = false, ended_ = false;
};

// The line separator of a file: its first line end (LF, CR LF or CR); LF when it has none.
std::string line_separator(const std::string& path) {
  // The file is scanned from its start in its own stream, so Read File Line reads the head of the
  // file twice.
  ByteStream in(path);
  for (int c = in.get(); c >= 0; c = in.get()) {
    if (c == '\n') return "\n";
    // A CR followed by LF is CR LF. A CR at the very end peeks -1 and counts as a lone CR.
    if (c == '\r') return in.peek() == '\n' ? "\r\n" : "\r";
  }
  return "\n";
}

// Moves past one separator; false at the end of the file.
bool skip_line(ByteStream& in, const std::string& separator) {
  if (separator.size() == 1) return in.skip_past(separator[0]);
  for (;;) {
    if (!in.skip_past('\r')) return false;
    if (in.peek() == '\n') {
      in.get();
      return true;
    }
  }
}

// For file "data.bin" and n 7 this gives "data.bin.007".
std::string piece_name(const std::string& file, int n) { return file + "." + str::zero_padded(n, 3); }

}  // namespace

// ---------------------------------------------------------------- Read File

int read_file(const StepCall& call) {
  // <value2> is the start offset and <value3> the end offset. The end offset is read under the
  // same wide rule as the start.
  Prepared p;
  if (!prepare(call, &p, true)) return run::kFailure;
  // The copy is declared before extraction so that every return below removes an extracted copy.
  EmbeddedCopy embedded(call, &p.file);
  if (!embedded.extract()) return run::kFailure;
  const int64_t size = fs::file_size(p.file);
  if (size <= 0) return fail_missing(call, p.file);
  // A negative start reads as 0.
  int64_t start = std::max<int64_t>(p.number.value, 0);
  int64_t end = read_number(call.value(3), p.number.wide).value;
  if (end < 0) return call.fail(str::cat({"The end offset ", str::num(end), " is negative"}));
  // The end is exclusive, and 0 or past the size means the end of the file. For a 100-byte file
  // with start 10 and end 0: end 100, so 90 bytes are read from offset 10.
  if (end == 0 || end > size) end = size;
  if (start >= size)
    return call.fail(str::cat({"The start offset ", str::num(start), " is at or past the end of '", p.file, "' (",
                               str::num(size), " bytes)"}));
  if (start > end)
    return call.fail(str::cat({"The start offset ", str::num(start), " is beyond the end offset ", str::num(end)}));
  const uint64_t count = uint64_t(end - start);
  std::string content;
  // A count above half of SIZE_MAX is treated as memory that cannot be had, before any reservation
  // is tried.
  if (count > SIZE_MAX / 2 || !reserve(content, size_t(count))) return call.fail("Insufficient memory available");
  fs::File file = fs::open(p.file, fs::OpenMode::kRead);
  if (file == fs::kNoFile) return call.fail(str::cat({"Unable to read '", p.file, "'"}));
  bool read_ok = fs::seek(file, start, fs::From::kBegin);
  content.resize(size_t(count));
  size_t got = 0;
  // Reads continue until the text is full, a read fails, or a read returns nothing. The resize
  // below keeps only the bytes actually got.
  while (read_ok && got < content.size()) {
    size_t n = 0;
    read_ok = fs::read(file, content.data() + got, content.size() - got, &n);
    if (n == 0) break;
    got += n;
  }
  fs::close(file);
  if (!read_ok) return fail_system(call, str::cat({"Unable to read '", p.file, "': "}));
  content.resize(got);
  // Unless the output names a file, each NUL is shown as "{\00}", five characters for one. That is
  // why 4 extra bytes are reserved per NUL: "a\0b" becomes 7 characters, 3 + 4.
  if (!str::icontains(call.step.output, "File") && content.find('\0') != std::string::npos) {
    std::string shown;
    if (!reserve(shown, content.size() + 4 * size_t(std::count(content.begin(), content.end(), '\0'))))
      return call.fail("Insufficient memory available");
    for (char c : content) {
      if (c == '\0')
        shown += "{\\00}";
      else
        shown.push_back(c);
    }
    content.swap(shown);
  }
  return call.save(content);
}

// ---------------------------------------------------------------- Read File Line

int read_file_line(const StepCall& call) {
  // <value2> is the line number, counted from 1.
  Prepared p;
  if (!prepare(call, &p)) return run::kFailure;
  if (fs::file_size(p.file) <= 0) return fail_missing(call, p.file);
  const int64_t wanted = p.number.value;
  // The variable is emptied before the failure. If saving already stops the run, the stop is
  // returned instead of the failure.
  auto no_line = [&]() {
    if (call.save("") == run::kStop) return run::kStop;
    return call.fail(str::cat({"'", p.file, "' has no line ", str::num(wanted)}));
  };
  if (wanted < 1) return no_line();
  const std::string separator = line_separator(p.file);
  ByteStream in(p.file);
  if (!in.is_open()) return call.fail(str::cat({"Unable to read '", p.file, "'"}));
  // Skips wanted − 1 separators. in.failed() tells a read error apart from the file simply running
  // out of lines.
  for (int64_t n = 1; n < wanted; ++n) {
    if (skip_line(in, separator)) continue;
    if (in.failed()) return fail_system(call, str::cat({"Unable to read '", p.file, "': "}));
    return no_line();
  }
  std::string line;
  // The line ends at any CR or LF, whatever the file's separator.
  for (int c = in.peek(); c >= 0 && c != '\r' && c != '\n' && line.size() < kLongestLine; c = in.peek())
    line.push_back(char(in.get()));
  if (in.failed()) return fail_system(call, str::cat({"Unable to read '", p.file, "': "}));
  return call.save(line);
}

// ---------------------------------------------------------------- Write/Create File

namespace {

// Writes content at the position into an open file; the log line tells what was written.
bool write_at(fs::File file, const Number& position, const std::string& content) {
  // Position -1, when not read as wide, appends at the end. Any other value seeks from the start
  // and overwrites in place without shortening the file.
  bool ok = position.value == -1 && !position.wide ? fs::seek(file, 0, fs::From::kEnd)
                                                    : fs::seek(file, position.value, fs::From::kBegin);
  size_t written = 0;
  ok = ok && fs::write(file, content, &written);
  // The attempted and actual byte counts are logged only at log level 2 or above.
  if (run::log_level() >= 2)
    run::log_line(str::cat({"    Write File:  Attempted=", str::unum(content.size()), ", Actual=", str::unum(written),
                            ", Return=", ok ? "1" : "0"}));
  return ok;
}

// An open file, closed however the step ends (memory running out included).
struct Closer {
  // The destructor closes the file on every exit from the scope, a bad_alloc included.
  explicit Closer(fs::File opened) : file(opened) {}
  Closer(const Closer&) = delete;
  Closer& operator=(const Closer&) = delete;
  ~Closer() { fs::close(file); }
  fs::File file;
};

// The name a new content is written under before it takes the place of the old file (noted
// as this program's temporary until it is in place or removed).
std::string beside(const std::string& file) { return platform::leftovers::temporary_beside(file); }

}  // namespace

// <value2> is the position: -1 appends, and 0 or more is an offset.
int write_file(const StepCall& call) {
  Prepared p;
  if (!prepare(call, &p, true)) return run::kFailure;
  if (p.file.empty()) return call.fail("No file name given");
  if (p.number.value < -1)
    return call.fail(str::cat({"The position ", str::num(p.number.value), " is not a place in a file"}));
  uint32_t flags = 0;
  // "No Variable Expansion" wins over "Single" when both are given.
  if (call.has("No Variable Expansion"))
    flags = vars::kNoExpansion;
  else if (call.has("Single"))
    flags = vars::kSkipBuiltins;
  const std::string content = call.expand(call.step.text, flags);
  std::string_view folder = ::files::folder_part(p.file);
  // Missing folders are made first. A folder that cannot be made shows up as the open below
  // failing.
  if (!folder.empty() && !fs::is_directory(std::string(folder))) fs::create_folders(std::string(folder));
  const std::string cannot = str::cat({"Unable to write/create '", p.file, "'"});
  // Without "Erase" the existing file, or a new one, is opened read-write and only the bytes at
  // the position change.
  if (!call.has("Erase")) {
    bool ok = false;
    {
      // The inner scope closes the file before the result is reported.
      Closer out{fs::open(p.file, fs::OpenMode::kReadWrite)};
      if (out.file == fs::kNoFile) return call.fail(cannot);
      ok = write_at(out.file, p.number, content);
    }
    return ok ? run::kSuccess : fail_system(call, cannot + ": ");
  }
  // The new file is written whole beside the old one and then takes its place, so a write
  // that fails part way leaves the old file as it was.
  const std::string fresh = beside(p.file);
  bool ok = false;
  std::string why;
  try {
    {
      // The position applies to the new, empty file here.
      Closer out{fs::open(fresh, fs::OpenMode::kCreate)};
      if (out.file == fs::kNoFile) {
        platform::leftovers::forget_temporary(fresh);
        return call.fail(cannot);
      }
      ok = write_at(out.file, p.number, content);
    }
    // The replacement happens only after the new file is closed. Success drops the name from the
    // temporaries.
    if (ok && fs::replace_file(fresh, p.file, &why)) {
      platform::leftovers::forget_temporary(fresh);
      return run::kSuccess;
    }
  } catch (const std::bad_alloc&) {
    fs::remove_file(fresh);  // memory ran out with the new file begun
    platform::leftovers::forget_temporary(fresh);
    // Rethrown once the partial new file is gone.
    throw;
  }
  // When the write worked, replacing failed, and replace_file's reason is shown after the lead.
  // Otherwise the system's last reason is used.
  if (ok) why = cannot + ": " + why;
  fs::remove_file(fresh);
  platform::leftovers::forget_temporary(fresh);
  return ok ? call.fail(why) : fail_system(call, cannot + ": ");
}

// ---------------------------------------------------------------- Count File Lines

int count_file_lines(const StepCall& call) {
  // The count comes back as unsigned text, and no missing-file check is made first.
  Prepared p;
  if (!prepare(call, &p)) return run::kFailure;
  return call.save(str::unum(::files::count_file_lines(p.file)));
}

// ---------------------------------------------------------------- Split File

int split_file(const StepCall& call) {
  Prepared p;
  if (!prepare(call, &p)) return run::kFailure;
  const int64_t size = fs::file_size(p.file);
  // A missing or empty file fails with no reason text.
  if (size <= 0) return run::kFailure;
  const int64_t piece = p.number.value;
  if (piece <= 0) return call.fail(str::cat({"The piece size ", str::num(piece), " is not a size: give 1 byte or more"}));
  // Counted whole: a last piece of the remainder needs a number too.
  const int64_t pieces = size / piece + (size % piece ? 1 : 0);
  if (pieces > kMaxPieces)
    return call.fail(str::cat({"A max of 999 files can be created (", str::num(pieces),
                               " files would be created for this operation).  Plese increase the max output file size."}));
  const size_t transfer = size_t(std::min(piece, kSplitTransfer) + kSplitSlack);
  std::string buffer;
  if (!reserve(buffer, transfer)) return call.fail("Out of Memory error");
  buffer.resize(transfer);
  fs::File in = fs::open(p.file, fs::OpenMode::kRead);
  if (in == fs::kNoFile) return fail_system(call, str::cat({"Unable to read '", p.file, "': "}));
  uint64_t total = 0;
  int made = 0;
  int result = run::kSuccess;
  // The loop ends at the first failure, and pieces already written stay on disk.
  for (int n = 1; n <= pieces && result == run::kSuccess; ++n) {
    const std::string name = piece_name(p.file, n);
    // An old piece of the same name is removed before it is created again.
    fs::remove_file(name);
    fs::File out = fs::open(name, fs::OpenMode::kCreate);
    if (out == fs::kNoFile) {
      result = fail_system(call, str::cat({"Unable to write/create '", name, "': "}));
      break;
    }
    ++made;
    uint64_t in_piece = 0;
    while (in_piece < uint64_t(piece)) {
      if (stop_wanted()) {
        result = call.fail("Stopped");
        break;
      }
      size_t got = 0;
      // A read never asks for more than min(piece, 64 MiB) or what the piece still lacks, so the
      // slack is never filled.
      size_t ask = size_t(std::min<uint64_t>(transfer - kSplitSlack, uint64_t(piece) - in_piece));
      if (!fs::read(in, buffer.data(), ask, &got)) {
        result = fail_system(call);
        break;
      }
      // A read that brings nothing means the file ended early and closes the piece.
      if (got == 0) break;
      if (!fs::write(out, std::string_view(buffer.data(), got))) {
        result = fail_system(call, str::cat({"Unable to write/create '", name, "': "}));
        break;
      }
      in_piece += got;
      total += got;
      if (got > kSplitStatusAbove)
        show_status(str::cat({" Writing \"", name, "\" (", str::unum(in_piece / kMiB), " MB, ", str::unum(total / kMiB),
                              " MB Total)"}));
    }
    fs::close(out);
  }
  fs::close(in);
  if (result != run::kSuccess) return result;
  // made counts every piece that was opened.
  run::log_line(str::cat({"    Successfully divided \"", p.file, "\" into ", str::num(made), " file", made == 1 ? "" : "s"}));
  return run::kSuccess;
}

// ---------------------------------------------------------------- Change File Size

int change_file_size(const StepCall& call) {
  // <value2> is the new size, and the first character of <value3> is the fill.
  Prepared p;
  if (!prepare(call, &p, true)) return run::kFailure;
  // An empty size would empty the file: a size must be given.
  if (p.number_text.find_first_of("0123456789") == std::string::npos) return call.fail("No size given");
  const int64_t size = p.number.value;
  if (size < 0) return call.fail(str::cat({"The size ", str::num(size), " is negative"}));
  const std::string fill = call.value(3);
  fs::File file = fs::open(p.file, fs::OpenMode::kReadWrite);
  if (file == fs::kNoFile) return fail_system(call, str::cat({"Unable to write/create '", p.file, "': "}));
  const int64_t old_size = fs::size_of(file);
  // A size of -1 from size_of means the file's size could not be had, and nothing is changed.
  bool ok = old_size >= 0 && fs::set_size(file, size);
  if (ok && !fill.empty() && size > old_size) {
    ok = fs::seek(file, old_size, fs::From::kBegin);
    // Growing 100 → 150 with fill "xyz" writes one block of 50 'x' at offset 100. Without a fill,
    // the new bytes are left as set_size makes them.
    std::string block(size_t(std::min(kFillBlock, size - old_size)), fill[0]);
    for (int64_t left = size - old_size; ok && left > 0; left -= int64_t(block.size())) {
      // The last block is trimmed to the bytes still missing.
      if (int64_t(block.size()) > left) block.resize(size_t(left));
      ok = fs::write(file, block);
    }
    if (ok) platform::clock::sleep_ms(kPauseAfterFill);
  }
  fs::close(file);
  return ok ? run::kSuccess : fail_system(call);
}

// ---------------------------------------------------------------- Compare Files

int compare_files(const StepCall& call) {
  Prepared p;
  if (!prepare(call, &p)) return run::kFailure;
  std::string other;
  // <value2> is used again, here as the second path, cleaned but not resolved through the search
  // order.
  if (!ready_path(call, call.value(2), &other, false)) return run::kFailure;
  // The number from ::files::compare_files is saved as text, and the step succeeds whatever it is.
  int same = ::files::compare_files(p.file, other);
  return call.save(str::num(same));
}

// ---------------------------------------------------------------- Search in File

int search_in_file(const StepCall& call) {
  Prepared p;
  if (!prepare(call, &p)) return run::kFailure;
  if (fs::file_size(p.file) <= 0) return fail_missing(call, p.file);
  const std::string needle = call.value(2);
  if (needle.empty()) return call.fail("No search data given");
  // <value3> picks the occurrence, and anything below 1 reads as 1.
  const int32_t occurrence = std::max<int32_t>(str::leading_number(call.value(3)), 1);
  uint64_t offset = 0;
  ::files::Search found = ::files::find_in_file(p.file, needle, uint64_t(occurrence), &offset, [](uint64_t read) {
    show_status(str::cat({" Scanning: ", str::unum(read / kMiB), " MB"}));
    return !stop_wanted();
  });
  // The scanning status is cleared before any result is reported.
  show_status("");
  switch (found) {
    // The offset of the match is saved. Not found saves an empty text and the step still succeeds.
    case ::files::Search::kFound: return call.save(str::unum(offset));
    case ::files::Search::kNotFound: return call.save("");
    case ::files::Search::kStopped: return call.fail("Stopped");
    case ::files::Search::kCannotRead: break;
  }
  // Only kCannotRead reaches here, through the break.
  return fail_system(call, str::cat({"Unable to read '", p.file, "': "}));
}

}  // namespace actions::files
