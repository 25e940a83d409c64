/*
 * Tests how script documents are opened into a fixed table of slots: from plain script text, from
 * runner programs that carry the compressed script in an appended block or a resource, and the
 * inputs that are refused. The Documents fixture gives each test its own temporary directory,
 * clears every slot, and installs a message hook that records each box in boxes_ and answers OK,
 * so warnings are checked without being shown. TearDown restores the previous hook, the settings
 * and the slots. Here open_document returns 0 on refusal, 1 for the empty file and 3 for the
 * two-step script. The PackedBlock tests cover the appended block's scrambling, its trailing
 * length, unpacking, and how runner executables are recognised.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store/settings.h"
#include "pe_builder.h"
#include "platform/dialog.h"
#include "script/compress.h"
#include "script/documents.h"
#include "script/packed.h"

namespace {

namespace fs = std::filesystem;
using platform::dialog::Icon;

// Two steps with CRLF line ends, a Delay and a Comment whose text is "done"; expect_the_two_steps
// looks for them.
constexpr char kScript[] =
    "<Zelko>\r\n<step>\r\n\t<action>Delay</action>\r\n\t<timeout>1</timeout>\r\n</step>\r\n"
    "<step>\r\n\t<action>Comment</action>\r\n\t<text>done</text>\r\n</step>\r\n</Zelko>\r\n";

struct Box {
  std::string text, title;
  Icon icon;
};

// Little-endian, lowest byte first, so 6 gives the bytes 06 00 00 00.
std::string le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
  return s;
}

// A file that starts like an executable but is not one: enough for the loader, which only
// looks at the first two bytes before it searches for the script.
std::string fake_runner() { return "MZ" + std::string(200, '\0') + "runner code"; }

class Documents : public ::testing::Test {
 protected:
  void SetUp() override {
    // Putting the test name in the directory keeps tests apart, and remove_all clears anything an
    // earlier run left.
    dir_ = fs::temp_directory_path() /
           ("zelko_documents_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    reset_slots();
    // The old hook is kept in previous_ so TearDown can put it back.
    previous_ = platform::dialog::set_message_hook(
        [this](std::string_view text, std::string_view title, Icon icon, platform::dialog::Buttons) {
          boxes_.push_back({std::string(text), std::string(title), icon});
          return int(platform::dialog::kIdOk);
        });
  }

  void TearDown() override {
    platform::dialog::set_message_hook(std::move(previous_));
    settings::config() = settings::Config();
    reset_slots();
    fs::remove_all(dir_);
  }

  static void reset_slots() {
    script::free_all_documents();
    // free_all_documents releases the steps. Each slot is then reset to a default Document, so the
    // paths are emptied too.
    for (int slot = 0; slot < script::kSlots; ++slot) script::document(slot) = script::Document{};
  }

  std::string file(const std::string& name, const std::string& bytes) {
    fs::path p = dir_ / name;
    // Binary mode keeps the CRLF line ends exactly as written.
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return p.string();
  }

  static void expect_the_two_steps(int slot) {
    ASSERT_EQ(script::document(slot).step_count(), 2);
    EXPECT_EQ(script::step_at(slot, 0)->action, "Delay");
    EXPECT_EQ(script::step_at(slot, 0)->family, 7);
    EXPECT_EQ(script::step_at(slot, 1)->text, "done");
  }

  fs::path dir_;
  std::vector<Box> boxes_;
  platform::dialog::MessageHook previous_;
};

// The empty file is accepted: the slot takes the path, gets no steps, and no box appears.
TEST_F(Documents, EmptyFileTakesThePathWithoutSteps) {
  std::string path = file("empty.zks", "");
  EXPECT_EQ(script::open_document(path, 3), 1);
  EXPECT_EQ(script::document(3).path, path);
  EXPECT_EQ(script::document(3).step_count(), 0);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(Documents, QuotedAndPaddedPathOpensTheFile) {
  std::string path = file("two steps.zks", kScript);
  // Spaces, tabs, quotes and the CRLF around the path are all stripped.
  EXPECT_EQ(script::open_document(" \t\"" + path + "\"\r\n ", 0), 3);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(script::document(0).path, path);
  expect_the_two_steps(0);
}

TEST_F(Documents, PrologIsTheTextBeforeTheRootCutAt259) {
  std::string path = file("prolog.zks", "<?xml version=\"1.0\"?>\r\n" + std::string(kScript));
  ASSERT_GT(script::open_document(path, 0), 0);
  EXPECT_EQ(script::document(0).prolog, "<?xml version=\"1.0\"?>\r\n");

  // With 300 characters before the root, only the first 259 are kept as the prolog.
  path = file("long.zks", std::string(300, 'p') + "<orlendesk>" + kScript);
  ASSERT_GT(script::open_document(path, 1), 0);
  EXPECT_EQ(script::document(1).prolog, std::string(259, 'p'));
}

TEST_F(Documents, SlotBeyondTheTableWarnsWithTheMaximum) {
  std::string path = file("a.zks", kScript);
  // Slot 8 is outside the table, so nothing loads and one warning names the maximum.
  EXPECT_EQ(script::open_document(path, 8), 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text,
            "A maximum of 8 files may be opened in Zelko.\n\nPlease close a file before opening another one.");
  EXPECT_EQ(boxes_[0].title, "Zelko Warning");
  EXPECT_EQ(boxes_[0].icon, platform::dialog::kWarning);
}

TEST_F(Documents, AnyFreeSlotGoesToTheFirstOneAndWarnsWhenNoneIsLeft) {
  std::string path = file("empty.zks", "");
  // A slot whose path is "Untitled" counts as free, so -1 picks slot 0 ahead of the taken slot 1.
  script::document(0).path = "Untitled";  // still free
  script::document(1).path = "taken.zks";
  EXPECT_EQ(script::open_document(path, -1), 1);
  EXPECT_EQ(script::document(0).path, path);

  // Slot 0 now holds the opened file and every other slot is taken, so no free slot is left.
  for (int slot = 2; slot < script::kSlots; ++slot) script::document(slot).path = "taken.zks";
  EXPECT_EQ(script::open_document(path, -1), 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, "Zelko Warning");
}

// Each rejected file shows exactly one warning box and leaves the slot untouched.
TEST_F(Documents, RejectedFilesShowOneMessageAndLeaveTheSlot) {
  // Two bad blocks: half of a compressed block, and a block whose first four bytes declare
  // 0xFFFFFFFF, followed by filler.
  std::string script_block = compress::compress(kScript);
  std::string cut_block = script_block.substr(0, script_block.size() / 2);
  std::string huge_block = le32(0xFFFFFFFFu) + std::string("\x04", 1) + std::string(32, '\xFF');
  struct Case {
    const char* name;
    std::string bytes;  // empty: no file is written
    std::string expected;  // %s stands for the path
    std::string title;     // %s stands for the path
  };
  // A zero byte ends the text, as it ends the script reader's.
  static const char kBinary[] = "\x89PNG\r\n\x1A\n\0\0\0\r<action>Delay</action>";
  const std::string no_actions = "\"%s\" does not appear to contain Zelko actions";
  const std::string unreadable = "Unable to read \"%s\"";
  const std::vector<Case> cases = {
      {"missing.zks", "", "Unable to open file '%s'\n\nFile does not exist", "Zelko Error"},
      {"plain.txt", "just some notes, no steps here\r\n", no_actions, "%s"},
      {"binary.bin", std::string(kBinary, sizeof kBinary - 1), no_actions, "%s"},
      {"bare.exe", fake_runner(), unreadable, "%s"},
      {"length_beyond_file.exe", fake_runner() + le32(0xFFFFFFFFu), unreadable, "%s"},
      {"zero_length.exe", fake_runner() + le32(0), unreadable, "%s"},
      {"declares_4gb.exe", packed::append_block(fake_runner(), huge_block), unreadable, "%s"},
      {"cut_block.exe", packed::append_block(fake_runner(), cut_block), unreadable, "%s"},
      {"header_only.exe", packed::append_block(fake_runner(), le32(0)), unreadable, "%s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    // An empty byte string means no file is written, which gives the missing-file case.
    std::string path = c.bytes.empty() ? (dir_ / c.name).string() : file(c.name, c.bytes);
    // Replaces the first "%s" with the path.
    auto fill = [&path](std::string s) {
      size_t at = s.find("%s");
      return at == std::string::npos ? s : s.replace(at, 2, path);
    };
    EXPECT_EQ(script::open_document(path, 2), 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, fill(c.expected));
    EXPECT_EQ(boxes_[0].title, fill(c.title));
    EXPECT_EQ(boxes_[0].icon, platform::dialog::kWarning);
    // After a refusal, slot 2 still has no path and no steps.
    EXPECT_TRUE(script::document(2).path.empty());
    EXPECT_EQ(script::document(2).step_count(), 0);
  }
}

TEST_F(Documents, EmptyPathAndFolderAreRefused) {
  EXPECT_EQ(script::open_document("", 0), 0);
  // An empty path gives "Invalid File" with an empty title; a directory gives the cannot-open text
  // ending in "!".
  EXPECT_EQ(script::open_document(dir_.string(), 0), 0);
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].text, "Invalid File");
  EXPECT_EQ(boxes_[0].title, "");
  EXPECT_EQ(boxes_[1].text, "Unable to open file '" + dir_.string() +
                                "'!\n\nPlease verify that the file is not open in another program.");
  EXPECT_TRUE(script::document(0).path.empty());
}

// Windows runners start with "MZ"; the native runner is an ELF program and carries its script
// the same way.
TEST_F(Documents, CompiledScriptLoadsFromTheAppendedBlock) {
  const std::string block = compress::compress(kScript);
  // The ELF runner is its 4-byte magic followed by filler, and both runners get the same block.
  const std::string runners[] = {fake_runner(), "\x7F" "ELF" + std::string(60, '\1')};
  for (int slot = 0; slot < 2; ++slot) {
    std::string path = file("Task" + std::to_string(slot), packed::append_block(runners[slot], block));
    EXPECT_EQ(script::open_document(path, slot), 3);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(script::document(slot).path, path);
    expect_the_two_steps(slot);
  }
}

// A compiled executable's raw-data resource 9002 is its script; an appended block is only read
// when that resource is missing.
TEST_F(Documents, ScriptResourceComesBeforeTheAppendedBlock) {
  const std::string one_step = "<Zelko><step><action>Delay</action></step></Zelko>";
  // Resource type 10, id 9002, holds the two-step script and the appended block holds a one-step
  // script. Loading two steps shows the resource is read first.
  const std::string with_resource = pe_builder::image({{10, 9002, 0x409, compress::compress(kScript)}});
  const std::string bytes = packed::append_block(with_resource, compress::compress(one_step));
  EXPECT_EQ(script::open_document(file("Resource.exe", bytes), 0), 3);
  EXPECT_TRUE(boxes_.empty());
  expect_the_two_steps(0);

  std::string text;  // the packer's reading of the bytes agrees
  ASSERT_TRUE(packed::embedded_script(bytes, &text));
  EXPECT_EQ(text, kScript);
}

// With statistics on, the settings remember the longest script loaded (its steps plus one).
TEST_F(Documents, LongestScriptStatistic) {
  const std::string exe = (dir_ / "Stats.exe").string();
  file("Stats.ini", "; settings\r\n");
  // A settings file beside the executable makes configure use it, so the statistic is stored
  // there.
  ASSERT_TRUE(settings::configure(exe).use_settings_file);
  constexpr std::string_view kActive = "SOFTWARE\\Zelko\\Report\\stats_active";
  constexpr std::string_view kLongest = "*\\Report\\stats_longest_script";
  const std::string two_steps = file("two.zks", kScript);
  const std::string one_step = file("one.zks", "<Zelko><step><action>Delay</action></step></Zelko>");
  struct Case {
    int active, before;
    std::string path;
    int after;
  };
  // The stored value becomes the two steps plus one, 3, when that is larger (from 0 or 2) and
  // stays at 7 when it is already larger. One step gives 2 and leaves 2 as it is. With statistics
  // off nothing is written.
  const Case cases[] = {
      {1, 0, two_steps, 3}, {1, 2, two_steps, 3}, {1, 7, two_steps, 7},
      {1, 2, one_step, 2},  {0, 0, two_steps, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " after " + std::to_string(c.before));
    settings::write_setting_number(kActive, c.active);
    settings::write_setting_number(kLongest, c.before);
    EXPECT_GT(script::open_document(c.path, 5), 0);
    EXPECT_EQ(settings::read_setting_number(kLongest), c.after);
    // Slots are cleared on each pass, so slot 5 is free for the next open.
    reset_slots();
  }
}

TEST_F(Documents, FreeDropsTheStepsAndKeepsThePath) {
  std::string path = file("a.zks", kScript);
  ASSERT_GT(script::open_document(path, 4), 0);
  // Only the steps go: the path stays, and step_at gives nullptr for a step that no longer exists.
  script::free_document(4);
  EXPECT_EQ(script::document(4).step_count(), 0);
  EXPECT_EQ(script::step_at(4, 0), nullptr);
  EXPECT_EQ(script::document(4).path, path);
  script::free_document(8);  // outside the table: nothing happens
}

// The appended block: the key alternates over even and odd offsets, and the trailing length
// is ignored when larger than the file and cut when it reaches into the length itself.
TEST(PackedBlock, ScrambleUsesTheKeyByOffset) {
  // Scrambling zero bytes reveals the key bytes themselves: offsets 0 and 2 use kKey[0] and offset
  // 1 uses kKey[1]. A second pass restores the zeros.
  std::string bytes(4, '\0');
  packed::scramble(bytes);
  EXPECT_EQ(uint8_t(bytes[0]), packed::kKey[0]);
  EXPECT_EQ(uint8_t(bytes[1]), packed::kKey[1]);
  EXPECT_EQ(uint8_t(bytes[2]), packed::kKey[0]);
  packed::scramble(bytes);
  EXPECT_EQ(bytes, std::string(4, '\0'));
}

TEST(PackedBlock, TrailingLengthRules) {
  std::string payload = "abcdef";
  std::string scrambled = payload;
  packed::scramble(scrambled);
  struct Case {
    const char* name;
    std::string file;
    bool found;
    std::string block;
  };
  const std::vector<Case> cases = {
      {"exact", "XY" + scrambled + le32(6), true, payload},
      {"whole file before the length", scrambled + le32(6), true, payload},
      {"longer than the bytes before it is cut", scrambled + le32(9), true, payload},
      {"longer than the file is ignored", scrambled + le32(11), false, ""},
      {"zero length", scrambled + le32(0), false, ""},
      {"file shorter than a length", "abc", false, ""},
  };
  // scrambled is 6 bytes and le32 adds 4, making a 10-byte file. Length 9 is more than the 6 bytes
  // before it but fits the file, so it is cut to 6; length 11 exceeds the file and is ignored. The
  // block comes back unscrambled.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string block;
    EXPECT_EQ(packed::appended_block(c.file, &block), c.found);
    EXPECT_EQ(block, c.block);
  }
  // append_block keeps the runner bytes first, and appended_block reads the block back from the
  // end.
  std::string built = packed::append_block("MZrunner", payload);
  std::string block;
  ASSERT_TRUE(packed::appended_block(built, &block));
  EXPECT_EQ(block, payload);
  EXPECT_EQ(built.substr(0, 8), "MZrunner");
}

TEST(PackedBlock, UnpackRefusesCutAndOversizedBlocks) {
  std::string text;
  std::string block = compress::compress(kScript);
  ASSERT_TRUE(packed::unpack_block(block, &text));
  EXPECT_EQ(text, kScript);
  // Dropping the last 3 bytes fails and leaves text empty. A declared size of 0xFFFFFFFF and a
  // 3-byte input, shorter than a length, are refused as well.
  EXPECT_FALSE(packed::unpack_block(block.substr(0, block.size() - 3), &text));
  EXPECT_TRUE(text.empty());
  EXPECT_FALSE(packed::unpack_block(le32(0xFFFFFFFFu) + "\x04xxxx", &text));
  EXPECT_FALSE(packed::unpack_block("\x01\0\0", &text));
}

// Builds a minimal PE header. "MZ" plus 0x3A zeros puts the PE offset at 0x3C, the image is padded
// to that offset, and then come the signature and a 20-byte COFF header whose bytes 18 and 19 hold
// the characteristics.
std::string pe_image(uint32_t pe_offset, std::string_view signature, uint16_t characteristics) {
  std::string image = "MZ" + std::string(0x3A, '\0') + le32(pe_offset);
  image.resize(pe_offset, '\0');
  image.append(signature);
  std::string coff(20, '\0');
  coff[18] = char(characteristics & 0xFF);
  coff[19] = char(characteristics >> 8);
  return image + coff;
}

TEST(PackedBlock, RecognisesPeExecutables) {
  struct Case {
    const char* name;
    std::string image;
    bool ok;
  };
  // 0x0002 marks an executable image and 0x2000 a DLL, so only 0x0102 counts as a program.
  const std::vector<Case> cases = {
      {"program", pe_image(0x80, std::string("PE\0\0", 4), 0x0102), true},
      {"library", pe_image(0x80, std::string("PE\0\0", 4), 0x2102), false},
      {"not executable", pe_image(0x80, std::string("PE\0\0", 4), 0x0100), false},
      {"no PE signature", pe_image(0x80, std::string("NE\0\0", 4), 0x0102), false},
      {"offset beyond the file", "MZ" + std::string(0x3A, '\0') + le32(0xFFFFFFF0u), false},
      {"text", std::string(100, 'a'), false},
      {"too short", "MZ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_EQ(packed::is_pe_executable(c.image, &why), c.ok);
    // A reason is given exactly when the check fails, and is_runner_executable agrees for these
    // images.
    EXPECT_EQ(why.empty(), c.ok);
    EXPECT_EQ(packed::is_runner_executable(c.image, nullptr), c.ok);
  }
}

TEST(PackedBlock, NativeRunnersAreElfPrograms) {
  // The type sits at offset 16, right after the 16-byte identification. Types 2 (executable) and 3
  // (shared object) are accepted, and 1 (relocatable object) is not.
  auto elf = [](uint8_t type) { return "\x7F" "ELF" + std::string(12, '\0') + char(type) + '\0'; };
  EXPECT_TRUE(packed::is_runner_executable(elf(2), nullptr));
  EXPECT_TRUE(packed::is_runner_executable(elf(3), nullptr));
  EXPECT_FALSE(packed::is_runner_executable(elf(1), nullptr));  // an object file
  // The bare magic, with no type field, is refused.
  EXPECT_FALSE(packed::is_runner_executable("\x7F" "ELF", nullptr));
}

}  // namespace
