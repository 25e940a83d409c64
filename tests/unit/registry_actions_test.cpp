// Read, Write, Copy and Delete Registry and the INI actions, run as steps of the data family,
// on a key and a file of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dispatch.h"
#include "platform/fs.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "store/registry.h"
#include "vars_fixture.h"

namespace {

namespace preg = platform::registry;

constexpr const char* kBase = "HKEY_CURRENT_USER\\Software\\ZelkoActionsTest";

// Joins kBase and rest with one backslash, so at("A\\B") names value B of key kBase\A, and
// at("A\\B\\") names the default value of key kBase\A\B.
std::string at(std::string_view rest) { return std::string(kBase) + "\\" + std::string(rest); }

class RegistryActionsTest : public VarsFixture {
 protected:
  // The key and the INI file are removed before the test as well as after it, so that leftovers of
  // an earlier, interrupted run cannot change what a step reads or writes.
  void SetUp() override {
    VarsFixture::SetUp();
    registry::remove_key(kBase);
    ini_ = platform::fs::temp_folder() + "zelko-actions-test.ini";
    platform::fs::remove_file(ini_);
  }
  // The pending fault is cleared first, so that an injected fault no test used up cannot make the
  // cleanup's remove_key fail.
  void TearDown() override {
    preg::inject_fault(preg::Fault::kNone);
    registry::remove_key(kBase);
    platform::fs::remove_file(ini_);
    VarsFixture::TearDown();
  }

  // One field of a step: "text", "options", or a digit "1" to "9" naming a numbered value slot.
  struct F {
    const char* field;
    std::string value;
  };
  // Adds a step of the given action whose output goes to the variable out, fills the named fields
  // and dispatches the last step of the document, returning the dispatcher's result (1 on success,
  // 0 on failure in these tests). Digit fields go to s.value by their digit minus one: field "3"
  // sets s.value[2].
  static int run_step(std::string_view action, std::initializer_list<F> fields) {
    script::Step& s = add(action, 12);
    doc().set(s.output, "Variable");
    doc().set(s.output_target, "%out");
    for (const F& f : fields) {
      std::string_view name = f.field;
      if (name == "text") doc().set(s.text, f.value);
      else if (name == "options") doc().set(s.options, f.value);
      else doc().set(s.value[size_t(name[0] - '1')], f.value);
    }
    // Without this, an error left by an earlier step would still show in run::step_error() after a
    // step that sets none.
    run::clear_step_error();
    int index = doc().step_count() - 1;
    return engine::dispatch_step(kSlot, index, step(index));
  }
  // The variable the step wrote, since run_step sets its output target to %out.
  static std::string out() { return variable("out"); }
  // registry::test is called only for its effect on registry::last_type; its return value is not
  // used.
  static uint32_t type_of(std::string_view path) {
    registry::test(path);
    return registry::last_type();
  }

  std::string ini_;
};

// With no options, "-12" becomes a DWORD and "12a" a string, and empty text a DWORD that reads
// back as "0". "4294967295" is stored as a DWORD and reads back as the signed "-1". "%%" reads
// back as "%", and a line feed in a multi-string reads back as CR LF.
TEST_F(RegistryActionsTest, WriteChoosesTheTypeAndReadGivesItBack) {
  struct Case {
    const char* options;
    std::string data;
    uint32_t type;
    std::string read_back;
  } cases[] = {
      {"", "-12", registry::kDword, "-12"},
      {"", "12a", registry::kSz, "12a"},
      {"", "", registry::kDword, "0"},
      {"Task", "4294967295", registry::kDword, "-1"},
      {"REG_DWORD", "x7", registry::kDword, "7"},
      {"REG_EXPAND_SZ", "%%PATH%%;x", registry::kExpandSz, "%PATH%;x"},
      {"REG_BINARY", "a{\\01}b", registry::kBinary, "a\x01" "b"},
      {"REG_MULTI_SZ", "one\ntwo", registry::kMultiSz, "one\r\ntwo"},
      {"REG_SZ", "42", registry::kSz, "42"},
  };
  // Each case writes its own value V0, V1, ..., so no case reads what another one wrote.
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = at("V" + std::to_string(n++));
    EXPECT_EQ(run_step("Write Registry", {{"1", path}, {"text", c.data}, {"options", c.options}}), 1) << c.options;
    EXPECT_EQ(type_of(path), c.type) << c.options;
    EXPECT_EQ(run_step("Read Registry", {{"1", path}}), 1);
    EXPECT_EQ(out(), c.read_back) << c.options;
  }
  // Escapes give the bytes of binary data.
  EXPECT_EQ(run_step("Write Registry", {{"1", at("Bin")}, {"text", "a{\\00}b"}, {"options", "BINARY"}}), 1);
  // registry::read gives the raw three bytes, so {\00} in the text became a zero byte inside the
  // data.
  std::string data;
  EXPECT_TRUE(registry::read(at("Bin"), &data));
  EXPECT_EQ(data, std::string("a\0b", 3));
}

TEST_F(RegistryActionsTest, ReadOfWhatIsNotThereFails) {
  EXPECT_EQ(run_step("Read Registry", {{"1", at("Missing\\Value")}}), 0);
  // rfind with position 0 only matches at the start, so this checks that the error text begins
  // with that message.
  EXPECT_EQ(run::step_error().rfind("Registry Key does not exist, or is inaccessible", 0), 0u) << run::step_error();
  // A key that exists, read for its default value that does not, gives an empty text.
  registry::write(at("Key\\x"), registry::kSz, "1");
  // The trailing backslash asks for the default value of Key, which was never written; Key exists
  // only because of its value x.
  EXPECT_EQ(run_step("Read Registry", {{"1", at("Key\\")}}), 1);
  EXPECT_EQ(out(), "");
}

TEST_F(RegistryActionsTest, DeleteRefusesRootsAndDeletesKeysOrValues) {
  // Every text here names a root or nothing below one, in long, short-prefix or lower-case
  // spelling, and each must be refused with the same error before anything is deleted.
  for (const char* root : {"", "\\Software", "HKEY_CURRENT_USER\\", "HKEY_CURRENT_USER", "HKCU", "hklm\\",
                           "HKEY_LOCAL_MACHINE\\\\", "KEY_CLASSES_ROOT\\", "HKEY_USERS\\"}) {
    EXPECT_EQ(run_step("Delete Registry", {{"1", root}}), 0) << root;
    EXPECT_EQ(run::step_error(), "Unable to delete registry root key!") << root;
  }
  // This makes keys A, B and C, and then a value named B in key A, next to key B.
  registry::write(at("A\\B\\C\\v"), registry::kSz, "1");
  registry::write(at("A\\B"), registry::kSz, "value named B");
  // The key A\B loses its subkeys, then the value B of key A goes and key B stays.
  EXPECT_EQ(run_step("Delete Registry", {{"1", at("A\\B")}}), 1);
  EXPECT_EQ(registry::test(at("A\\B")), 0u);
  EXPECT_EQ(registry::test(at("A\\B\\C\\v")), 0u);
  EXPECT_NE(registry::test(at("A\\B\\")), 0u);
  // The second delete finds no value B in A, so this time key B itself goes.
  EXPECT_EQ(run_step("Delete Registry", {{"1", at("A\\B")}}), 1);
  EXPECT_EQ(registry::test(at("A\\B\\")), 0u);
}

TEST_F(RegistryActionsTest, CopyCopiesTheTreeAndLeavesNothingHalfDoneItMade) {
  registry::write(at("Src\\name"), registry::kSz, "text");
  // A DWORD given as its four raw bytes, least significant first, so it reads back as 5.
  registry::write(at("Src\\num"), registry::kDword, std::string("\x05\0\0\0", 4));
  registry::write(at("Src\\Sub\\Deeper\\multi"), registry::kMultiSz, "a\r\nb");
  registry::write(at("Src\\big"), registry::kBinary, std::string(3000, 'x'));
  EXPECT_EQ(run_step("Copy Registry", {{"1", at("Src")}, {"text", at("Dst")}}), 1) << run::step_error();
  std::string data;
  EXPECT_TRUE(registry::read(at("Dst\\name"), &data));
  EXPECT_EQ(data, "text");
  EXPECT_EQ(registry::read_number(at("Dst\\num")), 5);
  EXPECT_TRUE(registry::read(at("Dst\\Sub\\Deeper\\multi"), &data));
  EXPECT_EQ(data, "a\r\nb");
  EXPECT_EQ(type_of(at("Dst\\Sub\\Deeper\\multi")), registry::kMultiSz);
  EXPECT_TRUE(registry::read(at("Dst\\big"), &data));
  EXPECT_EQ(data, std::string(3000, 'x'));

  // Copying a key into its own subtree fails and creates nothing at the target.
  EXPECT_EQ(run_step("Copy Registry", {{"1", at("Src")}, {"text", at("Src\\Sub\\Inside")}}), 0);
  EXPECT_EQ(registry::test(at("Src\\Sub\\Inside\\")), 0u);
  EXPECT_EQ(run_step("Copy Registry", {{"1", "Src"}, {"text", at("X")}}), 0);

  // A failed copy takes away the key it made...
  preg::inject_fault(preg::Fault::kSet);
  EXPECT_EQ(run_step("Copy Registry", {{"1", at("Src")}, {"text", at("Fresh")}}), 0);
  EXPECT_EQ(registry::test(at("Fresh\\")), 0u);
  // ... and leaves a key that was there before with what it had.
  registry::write(at("Had\\mine"), registry::kSz, "kept");
  preg::inject_fault(preg::Fault::kSet);
  EXPECT_EQ(run_step("Copy Registry", {{"1", at("Src")}, {"text", at("Had")}}), 0);
  EXPECT_TRUE(registry::read(at("Had\\mine"), &data));
  EXPECT_EQ(data, "kept");
}

TEST_F(RegistryActionsTest, IniDataSectionsAndKeys) {
  EXPECT_EQ(run_step("Write INI Data", {{"1", ini_}, {"2", "[Main]"}, {"3", "Color"}, {"text", "blue"}}), 1);
  EXPECT_EQ(run_step("Write INI Data", {{"1", ini_}, {"2", "Main"}, {"3", "Size"}, {"text", "10"}}), 1);
  EXPECT_EQ(run_step("Write INI Data", {{"1", ini_}, {"2", "Other"}, {"3", "k"}, {"text", "v"}}), 1);
  EXPECT_EQ(run_step("Read INI Data", {{"1", ini_}, {"2", "main"}, {"3", "COLOR"}}), 1);
  EXPECT_EQ(out(), "blue");
  EXPECT_EQ(run_step("Delete INI Data", {{"1", ini_}, {"2", "Main"}, {"3", "Color"}, {"options", "Key"}}), 1);
  EXPECT_EQ(run_step("Read INI Data", {{"1", ini_}, {"2", "Main"}, {"3", "Color"}}), 0);
  EXPECT_EQ(out(), "");
  EXPECT_EQ(run_step("Read INI Data", {{"1", ini_}, {"2", "Main"}, {"3", "Size"}}), 1);
  EXPECT_EQ(run_step("Delete INI Data", {{"1", ini_}, {"2", "Main"}, {"options", "Section"}}), 1);
  EXPECT_EQ(run_step("Read INI Data", {{"1", ini_}, {"2", "Main"}, {"3", "Size"}}), 0);
  EXPECT_EQ(run_step("Read INI Data", {{"1", ini_}, {"2", "Other"}, {"3", "k"}}), 1);
  EXPECT_EQ(out(), "v");
  // Without a word saying what to delete, nothing is deleted.
  EXPECT_EQ(run_step("Delete INI Data", {{"1", ini_}, {"2", "Other"}, {"3", "k"}}), 0);
  EXPECT_EQ(run_step("Read INI Data", {{"1", ini_}, {"2", "Other"}, {"3", "k"}}), 1);
}

TEST_F(RegistryActionsTest, IniFilesWithLongLinesAndBinaryBytes) {
  std::string long_value(1 << 20, 'v');
  std::string text = "[S]\r\nlong=" + long_value + "\r\nbin=a\x01\x7f\xff" "b\r\nafter=ok\r\n";
  // Twelve bytes of NULs and other text come before the first section header; the reads below must
  // still find section S.
  text.insert(0, std::string("\0\0garbage\0\r\n", 12));
  ASSERT_TRUE(platform::fs::write_file(ini_, text));
  EXPECT_EQ(run_step("Read INI Data", {{"1", ini_}, {"2", "S"}, {"3", "long"}}), 1);
  // The value in the file has 1,048,576 characters, and the step gives back one fewer.
  EXPECT_EQ(out().size(), 1048575u);  // at most 1,048,575 characters
  EXPECT_EQ(run_step("Read INI Data", {{"1", ini_}, {"2", "S"}, {"3", "after"}}), 1);
  EXPECT_EQ(out(), "ok");
  EXPECT_EQ(run_step("Read INI Data", {{"1", ini_}, {"2", "S"}, {"3", "bin"}}), 1);
  EXPECT_EQ(out(), "a\x01\x7f\xff" "b");
  // A file path of 300 characters makes the write step fail.
  EXPECT_EQ(run_step("Write INI Data", {{"1", std::string(300, 'x')}, {"2", "S"}, {"3", "k"}, {"text", "v"}}), 0);
}

}  // namespace
