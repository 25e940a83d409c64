// The shared file services (search order, path texts, listers, CRC-32, line counting, byte
// search, the package section of compiled scripts) and the file and folder actions run as
// steps, on a scratch tree made per test.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/dispatch.h"
#include "files/content.h"
#include "files/files.h"
#include "files/listing.h"
#include "files/paths.h"
#include "platform/fs.h"
#include "platform/sysinfo.h"
#include "script/packed.h"
#include "store/registry.h"
#include "vars_fixture.h"

namespace {

namespace fs = platform::fs;

// Reads a whole file into a string. The result of read_file is not checked, so tests that need to
// know a file exists use fs::exists.
std::string slurp(const std::string& path) {
  std::string data;
  fs::read_file(path, &data);
  return data;
}

std::string random_bytes(size_t n, uint32_t seed, int alphabet = 256) {
  // A fixed seed makes each call give the same bytes on every run.
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  // Each byte is below alphabet. For example, alphabet 3 gives only bytes 0, 1 and 2, so short
  // needles occur often in the hay.
  for (char& c : s) c = char(rng() % unsigned(alphabet));
  return s;
}

// ---------------------------------------------------------------- pure services

TEST(FileServices, Crc32OfKnownTexts) {
  // The empty input gives 0, the same value passed as the starting CRC when data is fed in parts.
  EXPECT_EQ(files::crc32(""), 0u);
  EXPECT_EQ(files::crc32("abc"), 891568578u);
  // The widely used check value of CRC-32 for the text "123456789".
  EXPECT_EQ(files::crc32("123456789"), 0xCBF43926u);
  // Fed in parts, the same as whole.
  std::string data = random_bytes(10007, 7);
  uint32_t parts = 0;
  // The second argument carries the CRC so far. 10,007 bytes in 333-byte pieces is 30 full pieces
  // and one of 17 bytes, because substr stops at the end.
  for (size_t at = 0; at < data.size(); at += 333) parts = files::crc32(std::string_view(data).substr(at, 333), parts);
  EXPECT_EQ(parts, files::crc32(data));
}

TEST(FileServices, LineBreaksCountTheSameWhateverTheBlocks) {
  struct Case {
    std::string text;
    uint64_t breaks;
  } cases[] = {
      {"a\n\nb", 2}, {"a\r\nb", 1}, {"a\rb", 1}, {"\r\r\n\n\r", 4}, {"no break", 0}, {"\n", 1}, {"\r\n\r\n", 2},
  };
  for (const Case& c : cases) {
    // Every split point from 0 to the full length, so a "\r\n" cut between two add calls must
    // still count once. The counter has to remember a trailing '\r' from one call to the next.
    for (size_t split = 0; split <= c.text.size(); ++split) {
      files::LineBreakCounter counter;
      counter.add(std::string_view(c.text).substr(0, split));
      counter.add(std::string_view(c.text).substr(split));
      EXPECT_EQ(counter.breaks(), c.breaks) << c.text << " split at " << split;
    }
  }
  // Long texts go through the 16-byte loops: compare with a plain count.
  std::string text = random_bytes(100000, 3, 4);
  // Maps bytes 0 to 3 to 'a', 'b', '\r' and '\n', so breaks of every kind are dense.
  for (char& ch : text) ch = "ab\r\n"[uint8_t(ch)];
  uint64_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i)
    plain += text[i] == '\n' || (text[i] == '\r' && !(i + 1 < text.size() && text[i + 1] == '\n'));
  files::LineBreakCounter counter;
  // 4099 is an odd size, so each piece starts at a different alignment against the 16-byte loops.
  for (size_t at = 0; at < text.size(); at += 4099) counter.add(std::string_view(text).substr(at, 4099));
  EXPECT_EQ(counter.breaks(), plain);
  files::LineBreakCounter whole;  // past the point where the byte counters are summed
  whole.add(text);
  EXPECT_EQ(whole.breaks(), plain);
}

TEST(FileServices, FindBytesAgreesWithAPlainSearch) {
  const std::string hay = random_bytes(5000, 11, 3);
  for (size_t n : {1u, 2u, 3u, 5u, 17u, 40u}) {
    for (uint32_t seed = 0; seed < 20; ++seed) {
      // Odd seeds take the needle from the hay at seed*200, so it is surely found there or
      // earlier. Even seeds make a random needle that may be absent.
      std::string needle = seed % 2 ? hay.substr(seed * 200, n) : random_bytes(n, seed, 3);
      // Starting at 4990 leaves 10 bytes, too few for the 17- and 40-byte needles, which must then
      // give npos as std::string::find does.
      for (size_t from : {size_t(0), size_t(1), size_t(4990)})
        EXPECT_EQ(files::find_bytes(hay, needle, from), hay.find(needle, from)) << n << " " << seed << " " << from;
    }
  }
  // Matches may overlap: from offset 1 in "aaa", "aa" is found at 1.
  EXPECT_EQ(files::find_bytes("aaa", "aa", 1), 1u);
  // A needle longer than the hay is not found.
  EXPECT_EQ(files::find_bytes("ab", "abc"), std::string_view::npos);
}

TEST(FileServices, CleanPath) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\t\r\n  C:\\\\dir\\\\file.txt  ", "C:\\dir\\file.txt"},
      {"\\\\server\\share\\\\x", "\\\\server\\share\\x"},
      {"\"\\\\server\\share\"", "\\\\server\\share"},  // quotes go first: the share keeps its "\\"
      {"'C:\\a b'", "C:\\a b"},
      {"  ", ""},
      {"/home/user//x", "/home/user//x"},
  };
  // Spaces, tabs and line breaks are trimmed, surrounding quotes removed and doubled backslashes
  // reduced to one, except the leading pair of a UNC name. Doubled forward slashes stay as they
  // are.
  for (const Case& c : cases) EXPECT_EQ(files::clean_path(c.in), c.out) << c.in;
}

TEST(FileServices, PathParts) {
  using namespace files;
  struct Case {
    const char* path;
    unsigned selector;
    // A mask of the kDrive, kFolder, kBase and kExtension parts. The parts asked for are joined in
    // path order.
    const char* out;
  } cases[] = {
      {"C:\\dir\\sub\\name.tar.gz", kDrive, "C:"},
      {"C:\\dir\\sub\\name.tar.gz", kFolder, "\\dir\\sub\\"},
      {"C:\\dir\\sub\\name.tar.gz", kBase, "name.tar"},
      {"C:\\dir\\sub\\name.tar.gz", kExtension, ".gz"},
      {"C:\\dir\\sub\\name.tar.gz", kDrive | kFolder | kBase, "C:\\dir\\sub\\name.tar"},
      {"C:\\dir\\sub\\name.tar.gz", kBase | kExtension, "name.tar.gz"},
      {"\\\\server\\share\\a.txt", kDrive | kFolder, "\\\\server\\share\\"},
      {"/home/u/notes", kFolder | kBase | kExtension, "/home/u/notes"},
  };
  // The folder part keeps its leading and trailing separators, the base ends at the last dot
  // ("name.tar") and the extension keeps its dot. A UNC path's drive is the whole
  // "\\server\share".
  for (const Case& c : cases) EXPECT_EQ(path_parts(c.path, c.selector), c.out) << c.path << " " << c.selector;
  // Without a drive, the current directory's drive (none natively).
  std::string here = platform::sysinfo::current_directory();
  // A drive letter only when the current directory starts with one, as on Windows. Elsewhere it is
  // empty.
  std::string drive = here.size() >= 2 && here[1] == ':' ? here.substr(0, 2) : "";
  EXPECT_EQ(path_parts("dir\\x.txt", kDrive), drive);
  // An existing folder counts as ending with a separator.
  std::string temp = fs::temp_folder();
  // Drops the separator that temp_folder ends with, so the name looks like a file's.
  temp.pop_back();
  // Because the path is an existing folder, it has no base or extension.
  EXPECT_EQ(path_parts(temp, kBase | kExtension), "");
}

TEST(FileServices, RootsThatNoStepMayDelete) {
  // Roots written with either slash, UNC server and share names with or without the trailing
  // separator, "/tmp/.." which climbs to the root, and a root padded with spaces.
  for (const char* root : {"C:", "C:\\", "c:/", "\\", "/", "//", "\\\\server", "\\\\server\\share", "\\\\server\\share\\",
                           "/tmp/..", " C:\\ "})
    EXPECT_TRUE(files::is_root(root)) << root;
  // A folder below a root, a relative name and the empty string are not roots.
  for (const char* folder : {"C:\\Windows", "\\\\server\\share\\dir", "/tmp", "relative", ""})
    EXPECT_FALSE(files::is_root(folder)) << folder;
}

TEST(FileServices, PackageSectionRoundTripAndDamage) {
  // Ids in a chosen order, with a file that holds NUL bytes and an empty file.
  std::vector<packed::PackageFile> given = {{101, "first file"}, {7, std::string("\0bin\0", 5)}, {9, ""}};
  std::string image, why;
  ASSERT_TRUE(packed::append_package_files("RUNNER", given, &image, &why)) << why;
  image = packed::append_block(image, "script block");
  // Refuses any range past the image. Comparing size with image.size() - offset avoids the
  // overflow that offset + size could give.
  auto reader = [&image](uint64_t offset, size_t size, std::string* out) {
    if (offset > image.size() || size > image.size() - offset) return false;
    out->assign(image, size_t(offset), size);
    return true;
  };
  // Ids come back in the order they were given.
  EXPECT_EQ(packed::package_file_ids(image.size(), reader), (std::vector<int>{101, 7, 9}));
  for (const packed::PackageFile& f : given) {
    std::string data;
    EXPECT_TRUE(packed::find_package_file(image.size(), reader, f.id, &data)) << f.id;
    EXPECT_EQ(data, f.data);
  }
  std::string data;
  // Id 8 was never stored.
  EXPECT_FALSE(packed::find_package_file(image.size(), reader, 8, &data));
  // The script still reads as before.
  std::string block;
  // The block appended after the package section is still read as before.
  ASSERT_TRUE(packed::appended_block(image, &block));
  EXPECT_EQ(block, "script block");
  // Any cut or flipped length leaves no file readable beyond the bytes.
  for (size_t cut = 1; cut < 40; ++cut) {
    std::string damaged = image;
    // Flips one bit in each of 39 bytes, counted back from 16 bytes before the end of the image,
    // one byte per copy.
    damaged[image.size() - 4 - 12 - cut] ^= 0x40;
    auto damaged_reader = [&damaged](uint64_t offset, size_t size, std::string* out) {
      if (offset > damaged.size() || size > damaged.size() - offset) return false;
      out->assign(damaged, size_t(offset), size);
      return true;
    };
    // The result is not checked. The call only has to finish while the bounds-checked reader
    // refuses every range beyond the damaged image.
    packed::find_package_file(damaged.size(), damaged_reader, 101, &data);
  }
  // Two files with the same id are refused.
  EXPECT_FALSE(packed::append_package_files("R", {{1, "a"}, {1, "b"}}, &image, &why));
  // Id 0 is refused.
  EXPECT_FALSE(packed::append_package_files("R", {{0, "a"}}, &image, &why));
}

// ---------------------------------------------------------------- on a scratch tree

class FilesTest : public VarsFixture {
 protected:
  void SetUp() override {
    VarsFixture::SetUp();
    // A folder per test, named after it, so tests do not share files.
    root_ = fs::temp_folder() + "zelko-files-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string why;
    // Removes what an earlier run that stopped part way left behind.
    if (fs::is_directory(root_)) files::delete_folder_tree(root_, &why);
    ASSERT_TRUE(fs::create_folders(root_));
  }
  void TearDown() override {
    // Withdraws any injected fault first, so the tree delete that follows is not refused by it.
    fs::inject_fault(fs::Fault::kNone);
    std::string why;
    files::delete_folder_tree(root_, &why);
    VarsFixture::TearDown();
  }

  std::string put(std::string_view rest, std::string_view data) const {
    std::string path = where(rest);
    // Parent folders are made first, so a path such as "sub/deeper/d.txt" can be written in one
    // call.
    std::string_view folder = files::folder_part(path);
    fs::create_folders(std::string(folder));
    EXPECT_TRUE(fs::write_file(path, data));
    return path;
  }
  std::string where(std::string_view rest) const {
    std::string path = root_ + fs::separator();
    // '/' in a test's path becomes the platform's separator.
    for (char c : rest) path.push_back(c == '/' ? fs::separator() : c);
    return path;
  }

  struct F {
    // "1" to "8", "text", "options", "output" or "embedded".
    const char* field;
    std::string value;
  };
  // Adds a step of the file family; its result goes to %out.
  static int run_step(std::string_view action, std::initializer_list<F> fields, int family = 9) {
    // Steps pile up in the document over a test. Each call adds one and runs only that step;
    // dispatch_step returns 1 on success and 0 on failure.
    script::Step& s = add(action, family);
    doc().set(s.output, "Variable");
    doc().set(s.output_target, "%out");
    for (const F& f : fields) {
      std::string_view name = f.field;
      if (name == "text") doc().set(s.text, f.value);
      else if (name == "options") doc().set(s.options, f.value);
      else if (name == "output") doc().set(s.output, f.value);
      else if (name == "embedded") s.embedded[0] = std::stoi(f.value);
      else doc().set(s.value[size_t(name[0] - '1')], f.value);
    }
    // Cleared so the error read afterwards belongs to this step alone. An unknown action must
    // leave it empty.
    run::clear_step_error();
    int index = doc().step_count() - 1;
    return engine::dispatch_step(kSlot, index, step(index));
  }
  static std::string out() { return variable("out"); }

  std::string root_;
};

TEST_F(FilesTest, SearchOrderFindsNamesBesideTheScriptAndThroughAppPaths) {
  doc().path = where("scripts/task.zks");
  put("scripts/beside.txt", "x");
  std::string found;
  // The folder of the script comes first in the search.
  EXPECT_TRUE(files::find_file("beside.txt", doc().path, &found));
  EXPECT_EQ(found, where("scripts/beside.txt"));
  EXPECT_TRUE(files::find_file("bes*.txt", doc().path, &found)) << "a pattern that matches exists";
  EXPECT_FALSE(files::find_file("nowhere-at-all.txt", doc().path, &found));
  // When nothing is found, the name is handed back as given.
  EXPECT_EQ(found, "nowhere-at-all.txt");

  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\zelkotool.exe";
  // The "Path" value lists folders separated by ';'. The first one, made below, is where the tool
  // is found.
  registry::write(key + "\\Path", registry::kSz, where("tools") + ";C:\\elsewhere");
  fs::create_folders(where("tools"));
  EXPECT_TRUE(files::find_file("zelkotool.exe", doc().path, &found));
  // The name is joined to the registered folder, even though the tool file itself is never
  // created.
  EXPECT_EQ(found, files::join(where("tools"), "zelkotool.exe"));  // the registered folder, not tested further
  // Removed so the key does not outlive the test.
  registry::remove_key(key);

  // A full path that exists is taken as it stands.
  EXPECT_TRUE(files::find_file(where("scripts/beside.txt"), "", &found));
}

TEST_F(FilesTest, ListersAndCounters) {
  put("a.txt", "1");
  put("b.log", "2");
  put("sub/c.txt", "3");
  put("sub/deeper/d.txt", "4");
  fs::create_folders(where("empty"));
  // Not recursive: a.txt and b.log are the files; sub and empty are the folders.
  files::Counts flat = files::count_entries(root_, false);
  EXPECT_EQ(flat.files, 2u);
  EXPECT_EQ(flat.folders, 2u);
  // With recursion a pattern finds a.txt, sub/c.txt and sub/deeper/d.txt.
  files::Counts deep = files::count_entries(where("*.txt"), true);
  EXPECT_EQ(deep.files, 3u);
  std::string list;
  EXPECT_EQ(files::list_entries(where("*.txt"), files::EntryKind::kFiles, true, ';', 1 << 20, &list), 3u);
  // Each listed path is followed by the separator passed in, here ';'.
  EXPECT_NE(list.find(where("sub/deeper/d.txt") + ";"), std::string::npos) << list;
  // Entries beyond the room are counted, not listed.
  list.clear();
  // When the list does not fit in 10 characters, the entries are still counted, but nothing is
  // listed, not even a part.
  EXPECT_EQ(files::list_entries(where("*.txt"), files::EntryKind::kFiles, true, ';', 10, &list), 3u);
  EXPECT_TRUE(list.empty());
}

// Scripts written for Windows name folders with backslashes; the Linux build takes them as
// folder separators too, so the same steps reach the same files on both systems.
TEST_F(FilesTest, BackslashesSeparateFoldersOnEverySystem) {
  // Every separator a backslash, even where the system's is '/'.
  const std::string dos = root_ + "\\sub\\dir\\";
  EXPECT_EQ(run_step("Write/Create File", {{"1", dos + "note.txt"}, {"text", "one\r\ntwo"}}), 1) << run::step_error();
  EXPECT_TRUE(fs::exists(where("sub/dir/note.txt")));
  // "one\r\ntwo" has one break and so two lines.
  EXPECT_EQ(run_step("Count File Lines", {{"1", dos + "note.txt"}}), 1);
  EXPECT_EQ(out(), "2");
  files::Counts counts = files::count_entries(dos + "*.txt", false);
  EXPECT_EQ(counts.files, 1u);
  EXPECT_EQ(run_step("Copy File", {{"1", dos + "note.txt"}, {"text", root_ + "\\copy.txt"}}), 1) << run::step_error();
  EXPECT_TRUE(fs::exists(where("copy.txt")));
  // A pattern written with backslashes deletes through them too.
  EXPECT_EQ(run_step("Delete File", {{"1", dos + "*.txt"}}), 1) << run::step_error();
  EXPECT_FALSE(fs::exists(where("sub/dir/note.txt")));
}

TEST_F(FilesTest, ReadFileOffsetsAndNulBytes) {
  std::string file = put("data.bin", std::string("ab\0cd\0ef", 8));
  EXPECT_EQ(run_step("Read File", {{"1", file}}), 1);
  // NUL bytes are shown as {\00} in the variable.
  EXPECT_EQ(out(), "ab{\\00}cd{\\00}ef");
  // Start 3 and end 5 give bytes 3 and 4, "cd": the end offset is not included.
  EXPECT_EQ(run_step("Read File", {{"1", file}, {"2", "3"}, {"3", "5"}}), 1);
  EXPECT_EQ(out(), "cd");
  struct Fail {
    std::vector<F> fields;
    std::string error;
  };
  const Fail fails[] = {
      {{{"1", where("missing.bin")}}, "'" + where("missing.bin") + "' does not exist or is 0 bytes"},
      {{{"1", file}, {"2", "8"}}, "The start offset 8 is at or past the end of '" + file + "' (8 bytes)"},
      {{{"1", file}, {"2", "5"}, {"3", "3"}}, "The start offset 5 is beyond the end offset 3"},
  };
  for (const Fail& f : fails) {
    // These steps are run without run_step, so they have no output settings and are checked only
    // for their errors.
    script::Step& s = add("Read File", 9);
    for (const F& field : f.fields) doc().set(s.value[size_t(field.field[0] - '1')], field.value);
    run::clear_step_error();
    EXPECT_EQ(engine::dispatch_step(kSlot, doc().step_count() - 1, s), 0);
    EXPECT_EQ(run::step_error(), f.error);
  }
  // An end past the end of the file reads what there is.
  EXPECT_EQ(run_step("Read File", {{"1", file}, {"2", "6"}, {"3", "1,000"}}), 1);
  EXPECT_EQ(out(), "ef");
}

TEST_F(FilesTest, ReadFileLineBySeparator) {
  std::string crlf = put("crlf.txt", "one\r\ntwo\nstill two\r\nthree");
  std::string cr = put("cr.txt", "a\rb\rc");
  // Lines are counted from one.
  EXPECT_EQ(run_step("Read File Line", {{"1", crlf}, {"2", "2"}}), 1);
  EXPECT_EQ(out(), "two");
  EXPECT_EQ(run_step("Read File Line", {{"1", crlf}, {"2", "3"}}), 1);
  EXPECT_EQ(out(), "three");
  // A lone '\r' separates lines.
  EXPECT_EQ(run_step("Read File Line", {{"1", cr}, {"2", "3"}}), 1);
  EXPECT_EQ(out(), "c");
  for (const char* n : {"0", "4", "-1"}) {
    vars::write_variable("out", "before");
    EXPECT_EQ(run_step("Read File Line", {{"1", crlf}, {"2", n}}), 0) << n;
    EXPECT_EQ(out(), "") << n;
  }
}

TEST_F(FilesTest, WriteFileModes) {
  std::string file = put("w.txt", "0123456789");
  // Without options the text is written from offset 0 over the old bytes, and the file keeps its
  // length.
  EXPECT_EQ(run_step("Write/Create File", {{"1", file}, {"text", "ab"}}), 1);
  EXPECT_EQ(slurp(file), "ab23456789");  // no truncation
  // An offset of -1 appends.
  EXPECT_EQ(run_step("Write/Create File", {{"1", file}, {"2", "-1"}, {"text", "!"}}), 1);
  EXPECT_EQ(slurp(file), "ab23456789!");
  // At offset 4, {\00} becomes one NUL byte, replacing the '4'.
  EXPECT_EQ(run_step("Write/Create File", {{"1", file}, {"2", "4"}, {"text", "{\\00}"}}), 1);
  EXPECT_EQ(slurp(file), std::string("ab23\0" "56789!", 11));
  // Erase replaces the whole file.
  EXPECT_EQ(run_step("Write/Create File", {{"1", file}, {"options", "Erase"}, {"text", "new"}}), 1);
  EXPECT_EQ(slurp(file), "new");
  // With "No Variable Expansion" the text is written as it stands, {\00} included.
  EXPECT_EQ(run_step("Write/Create File", {{"1", file}, {"options", "Erase,No Variable Expansion"}, {"text", "%x{\\00}"}}), 1);
  EXPECT_EQ(slurp(file), "%x{\\00}");
  // Missing folders are made.
  EXPECT_EQ(run_step("Write/Create File", {{"1", where("new/deeper/f.txt")}, {"text", "x"}}), 1);
  EXPECT_EQ(slurp(where("new/deeper/f.txt")), "x");
  // A negative offset other than -1 is refused, and the file is left as it was.
  EXPECT_EQ(run_step("Write/Create File", {{"1", file}, {"2", "-5"}, {"text", "x"}}), 0);
  EXPECT_EQ(slurp(file), "%x{\\00}");
}

TEST_F(FilesTest, AWriteThatFailsHalfWayIsAFailureAndEraseKeepsTheOldFile) {
  std::string file = put("keep.txt", "old contents");
  // The next write call fails.
  fs::inject_fault(fs::Fault::kWrite);
  EXPECT_EQ(run_step("Write/Create File", {{"1", file}, {"options", "Erase"}, {"text", "brand new contents"}}), 0);
  EXPECT_FALSE(run::step_error().empty());
  EXPECT_EQ(slurp(file), "old contents");
  std::vector<fs::FolderEntry> left;
  fs::find_entries(root_, "*", &left);
  // After a failed erase-write, only keep.txt remains in the folder, with no second file left
  // beside it.
  EXPECT_EQ(left.size(), 1u) << "no half-written file is left beside it";
  fs::inject_fault(fs::Fault::kWrite);
  EXPECT_EQ(run_step("Write/Create File", {{"1", file}, {"2", "-1"}, {"text", "more"}}), 0);
  // An append that fails is a failure too, and its error says so.
  EXPECT_NE(run::step_error().find("Unable to write/create"), std::string::npos) << run::step_error();
}

TEST_F(FilesTest, GetFileInfo) {
  std::string small = put("s.bin", std::string(5000, 'x'));
  // 1,572,864 bytes is exactly 1.5 of 1,048,576.
  std::string mid = put("m.bin", std::string(1572864, 'x'));
  std::string two = put("t.bin", std::string(50000, 'x'));
  struct Case {
    std::string file, options, result;
  } cases[] = {
      {small, "Size", "5000"},
      {small, "Size,MB", "0.01"},
      {mid, "Size MB", "1.5"},
      {two, "Size,MB", "0.04"},
      {where("none"), "Size", "0"},
      {small, "Is File", "1"},
      {where("none"), "Is File", "0"},
      {root_, "Is File", "0"},
      {root_, "Is Folder", "1"},
      {small, "Is Dir", "0"},
      {small, "CRC", std::to_string(files::crc32(std::string(5000, 'x')))},
      {small, "Name: Base+Ext", "s.bin"},
      {small, "Name: Ext", ".bin"},
      {small, "Name: Drive+Path+Base", files::path_parts(small, files::kDrive | files::kFolder | files::kBase)},
      {small, "Attrib String", "Archive"},
  };
  for (const Case& c : cases) {
    // Both "Size MB" and "Size,MB" ask for megabytes. A missing file has size "0" and is not a
    // file, and the scratch folder counts as a folder but not as a file.
    EXPECT_EQ(run_step("Get File Info", {{"1", c.file}, {"options", c.options}}), 1) << c.options << run::step_error();
    EXPECT_EQ(out(), c.result) << c.file << " " << c.options;
  }
  EXPECT_EQ(run_step("Get File Info", {{"1", small}, {"options", "Modified Date"}}), 1);
  // The date holds a space, which is all that is checked, since the time varies.
  EXPECT_NE(out().find(' '), std::string::npos) << out();
  // Attributes of a missing file are a failure, unlike its size.
  EXPECT_EQ(run_step("Get File Info", {{"1", where("none")}, {"options", "Attrib"}}), 0);
}

TEST_F(FilesTest, CountLinesCompareAndSearch) {
  std::string lines = put("l.txt", "a\n\nb");
  EXPECT_EQ(run_step("Count File Lines", {{"1", lines}}), 1);
  // Two breaks make three lines.
  EXPECT_EQ(out(), "3");
  // A missing file is not a failure; it has 0 lines.
  EXPECT_EQ(run_step("Count File Lines", {{"1", where("none")}}), 1);
  EXPECT_EQ(out(), "0");

  std::string a = put("a.bin", "same"), b = put("b.bin", "same"), c = put("c.bin", "sane");
  // The result is "1" only when both files hold the same bytes. A file compared with itself is
  // "1", and a missing file gives "0" without failing.
  for (auto [x, y, same] : {std::tuple{a, b, "1"}, {a, c, "0"}, {a, a, "1"}, {a, where("none"), "0"}}) {
    EXPECT_EQ(run_step("Compare Files", {{"1", x}, {"2", y}}), 1);
    EXPECT_EQ(out(), same);
  }

  std::string aaa = put("aaa.txt", "aaa");
  // The third value picks the occurrence. Overlapping matches count, so the second "aa" in "aaa"
  // is at offset 1.
  EXPECT_EQ(run_step("Search in File", {{"1", aaa}, {"2", "aa"}, {"3", "2"}}), 1);
  EXPECT_EQ(out(), "1");
  // There is no third occurrence, which gives an empty result, not a failure.
  EXPECT_EQ(run_step("Search in File", {{"1", aaa}, {"2", "aa"}, {"3", "3"}}), 1);
  EXPECT_EQ(out(), "");
  // Across the blocks the file is read in.
  std::string big(600000, '.');
  // 262,143 and 524,287 sit one byte before 262,144 and 524,288, so each match straddles that
  // offset.
  big.replace(262143, 3, "XYZ");
  big.replace(524287, 4, "XYZ!");
  std::string bigfile = put("big.txt", big);
  EXPECT_EQ(run_step("Search in File", {{"1", bigfile}, {"2", "XYZ"}, {"3", "2"}}), 1);
  // The second occurrence, as a zero-based offset.
  EXPECT_EQ(out(), "524287");
  // A missing file fails this step.
  EXPECT_EQ(run_step("Search in File", {{"1", where("none")}, {"2", "x"}}), 0);
}

TEST_F(FilesTest, SplitAndChangeSize) {
  std::string data = random_bytes(2500, 5);
  std::string file = put("data.bin", data);
  // 2,500 bytes in pieces of 1,000 give .001, .002 and a 500-byte .003.
  EXPECT_EQ(run_step("Split File", {{"1", file}, {"2", "1,000"}}), 1);
  EXPECT_EQ(slurp(file + ".001") + slurp(file + ".002") + slurp(file + ".003"), data);
  EXPECT_EQ(slurp(file + ".003").size(), 500u);
  EXPECT_FALSE(fs::exists(file + ".004"));
  EXPECT_EQ(log_lines().back(), "    Successfully divided \"" + file + "\" into 3 files");
  // A piece size of 0 is refused.
  EXPECT_EQ(run_step("Split File", {{"1", file}, {"2", "0"}}), 0);
  // 2,500 bytes in pieces of 2 would need 1,250 files; 2,499 bytes of the same need 1,250 too.
  EXPECT_EQ(run_step("Split File", {{"1", file}, {"2", "2"}}), 0);
  EXPECT_EQ(run::step_error(),
            "A max of 999 files can be created (1250 files would be created for this operation).  Plese increase the max "
            "output file size.");

  // Grows the file to 2,600 bytes, padding the 100 new bytes with 'z'.
  EXPECT_EQ(run_step("Change File Size", {{"1", file}, {"2", "2,600"}, {"3", "z"}}), 1);
  EXPECT_EQ(slurp(file), data + std::string(100, 'z'));
  // A smaller size cuts the file.
  EXPECT_EQ(run_step("Change File Size", {{"1", file}, {"2", "10"}}), 1);
  EXPECT_EQ(slurp(file), data.substr(0, 10));
  for (const char* bad : {"-5", ""}) {
    // A negative or empty size fails, and the file stays as it was.
    EXPECT_EQ(run_step("Change File Size", {{"1", file}, {"2", bad}}), 0) << bad;
    EXPECT_EQ(slurp(file), data.substr(0, 10));
  }
}

TEST_F(FilesTest, CopyMoveAndDeleteFiles) {
  put("src/a.txt", "a");
  put("src/b.log", "b");
  put("src/sub/c.txt", "c");
  // A pattern with Recursive rebuilds the tree below the destination.
  EXPECT_EQ(run_step("Copy File", {{"1", where("src/*.txt")}, {"options", "Recursive"}, {"text", where("dst")}}), 1)
      << run::step_error();
  // The layout below src is rebuilt below dst, and the .log file is left out by the pattern.
  EXPECT_EQ(slurp(where("dst/a.txt")), "a");
  EXPECT_EQ(slurp(where("dst/sub/c.txt")), "c");
  EXPECT_FALSE(fs::exists(where("dst/b.log")));
  // Into an existing folder a file keeps its name; onto itself a copy is refused.
  EXPECT_EQ(run_step("Copy File", {{"1", where("src/b.log")}, {"text", where("dst")}}), 1);
  EXPECT_EQ(slurp(where("dst/b.log")), "b");
  // Copying a file onto itself fails, and its bytes stay.
  EXPECT_EQ(run_step("Copy File", {{"1", where("src/b.log")}, {"text", where("src/b.log")}}), 0);
  EXPECT_EQ(slurp(where("src/b.log")), "b");

  // A rename in place, then a move onto an existing file (copied, checked, then removed).
  EXPECT_EQ(run_step("Move/Rename File", {{"1", where("dst/a.txt")}, {"text", "renamed.txt"}}), 1);
  EXPECT_EQ(slurp(where("dst/renamed.txt")), "a");
  EXPECT_EQ(run_step("Move/Rename File", {{"1", where("dst/renamed.txt")}, {"text", where("dst/b.log")}}), 1);
  EXPECT_EQ(slurp(where("dst/b.log")), "a");
  EXPECT_FALSE(fs::exists(where("dst/renamed.txt")));
  // A copy that fails keeps the source.
  put("dst/x.txt", "x");
  fs::inject_fault(fs::Fault::kWrite);
  // With the write fault, the copy the move falls back on fails, so the source and the file it
  // would replace both keep their bytes.
  EXPECT_EQ(run_step("Move/Rename File", {{"1", where("dst/x.txt")}, {"text", where("dst/b.log")}}), 0);
  EXPECT_EQ(slurp(where("dst/x.txt")), "x");
  EXPECT_EQ(slurp(where("dst/b.log")), "a");

  // A list: a missing name does not stop the others, nor fail the step.
  put("d1.txt", "1");
  put("d2.txt", "2");
  // Names are separated by ';'. The missing first name is passed over and the step succeeds.
  EXPECT_EQ(run_step("Delete File", {{"1", where("missing.txt") + ";" + where("d2.txt")}}), 1);
  EXPECT_FALSE(fs::exists(where("d2.txt")));
  EXPECT_EQ(run_step("Delete File", {{"1", where("d1.txt")}}), 1);
  // Deleting the same file a second time fails.
  EXPECT_EQ(run_step("Delete File", {{"1", where("d1.txt")}}), 0);
  // A pattern that matches nothing fails.
  EXPECT_EQ(run_step("Delete File", {{"1", where("src/*.nothing")}}), 0);
  // A folder named without a trailing separator is not deleted.
  EXPECT_EQ(run_step("Delete File", {{"1", where("src/sub")}}), 0);
  EXPECT_TRUE(fs::exists(where("src/sub/c.txt")));
}

TEST_F(FilesTest, FoldersAndTheRootsThatAreRefused) {
  put("tree/a.txt", "a");
  put("tree/sub/b.txt", "b");
  EXPECT_EQ(run_step("Copy Folder", {{"1", where("tree")}, {"text", where("copy")}}), 1) << run::step_error();
  EXPECT_EQ(slurp(where("copy/sub/b.txt")), "b");
  // Copying a folder into itself is refused before anything is made.
  EXPECT_EQ(run_step("Copy Folder", {{"1", where("tree")}, {"text", where("tree/sub/inside")}}), 0);
  EXPECT_FALSE(fs::exists(where("tree/sub/inside")));
  // The source is gone after the move.
  EXPECT_EQ(run_step("Move/Rename Folder", {{"1", where("copy")}, {"text", where("moved")}}), 1);
  EXPECT_FALSE(fs::exists(where("copy")));
  EXPECT_EQ(slurp(where("moved/a.txt")), "a");
  EXPECT_EQ(run_step("Delete Folder", {{"1", where("moved")}}), 1);
  EXPECT_FALSE(fs::exists(where("moved")));
  EXPECT_EQ(run_step("Create Folder", {{"1", where("made/one/two")}}), 1);
  EXPECT_TRUE(fs::is_directory(where("made/one/two")));

  for (const char* root : {"C:\\", "C:", "\\\\server\\share", "\\\\server\\share\\", "/", "\\"}) {
    // Every spelling of a root is refused with the same message, which quotes the name as given.
    EXPECT_EQ(run_step("Delete Folder", {{"1", root}}), 0) << root;
    EXPECT_EQ(run::step_error(), std::string("Unable to delete the root folder '") + root + "'!") << root;
  }
  // A name that climbs to a root with ".." is refused as the root itself.
  const std::string climbs = fs::separator() == '\\' ? "C:\\Windows\\.." : "/tmp/..";
  // The name in the message is the one given, not the root it climbs to.
  EXPECT_EQ(run_step("Delete Folder", {{"1", climbs}}), 0);
  EXPECT_EQ(run::step_error(), "Unable to delete the root folder '" + climbs + "'!");
}

TEST_F(FilesTest, LongPathsAreRefusedNotCut) {
  for (size_t n : {300u, 5000u}) {
    // 300 and 5,000 characters, both above the limit the error names.
    std::string path = where(std::string(n, 'a'));
    for (const char* action : {"Write/Create File", "Delete Folder", "Create Folder", "Read File"}) {
      // Each step gets a text even when it does not use one.
      EXPECT_EQ(run_step(action, {{"1", path}, {"text", "x"}}), 0) << action;
      EXPECT_EQ(run::step_error().rfind("The path is too long (", 0), 0u) << run::step_error();
    }
  }
  std::vector<fs::FolderEntry> left;
  fs::find_entries(root_, "*", &left);
  // The check comes before anything is written or made, so the scratch folder stays empty.
  EXPECT_TRUE(left.empty());
}

TEST_F(FilesTest, CountAndFindFiles) {
  put("a.txt", "1");
  put("sub/b.txt", "2");
  put("sub/c.log", "3");
  // Without options only files are counted, and only at the top: a.txt.
  EXPECT_EQ(run_step("Count Files/Folders", {{"text", root_}}), 1);
  EXPECT_EQ(out(), "1");
  EXPECT_EQ(run_step("Count Files/Folders", {{"text", root_}, {"options", "Folders"}}), 1);
  EXPECT_EQ(out(), "1");
  EXPECT_EQ(run_step("Count Files/Folders", {{"text", where("*.txt")}, {"options", "Recursive"}}), 1);
  EXPECT_EQ(out(), "2");
  // The search goes below the folder in the second value. "Count" gives the number of matches
  // instead of a path.
  EXPECT_EQ(run_step("Find File", {{"1", "*.txt"}, {"2", root_}, {"options", "Count"}}), 1);
  EXPECT_EQ(out(), "2");
  // The match's full path.
  EXPECT_EQ(run_step("Find File", {{"1", "b.txt"}, {"2", root_}}), 1);
  EXPECT_EQ(out(), where("sub/b.txt"));
  // "All" with no match gives an empty result and still succeeds.
  EXPECT_EQ(run_step("Find File", {{"1", "none.txt"}, {"2", root_}, {"options", "All"}}), 1);
  EXPECT_EQ(out(), "");
}

TEST_F(FilesTest, DispatchOrderAndWhatOnlyWindowsHas) {
  // "Divide" is Split File; an unknown name of the family fails without a reason.
  std::string file = put("d.bin", "0123456789");
  // 10 bytes in pieces of 5 give .001 and .002.
  EXPECT_EQ(run_step("Divide File", {{"1", file}, {"2", "5"}}), 1);
  EXPECT_TRUE(fs::exists(file + ".002"));
  // An unknown action fails and sets no error.
  EXPECT_EQ(run_step("Frobnicate", {}), 0);
  EXPECT_EQ(run::step_error(), "");
  // On Windows these actions exist, so the checks below apply only elsewhere.
  if (fs::separator() == '\\') return;
  for (const char* action : {"Create Shortcut", "Map Drive", "Map Drive Prompt", "Set File Association"}) {
    // Each fails with an error that says it is not available on this platform.
    EXPECT_EQ(run_step(action, {{"1", file}}), 0) << action;
    EXPECT_NE(run::step_error().find("not available on this platform"), std::string::npos) << run::step_error();
  }
}

}  // namespace
