/*
 * Tests the registry layer: splitting paths, converting multi-strings, writing and reading each
 * value type, counting, enumerating and deleting, and moving values the store refuses into side
 * files in the temporary folder. The global ScratchStore environment sets ZELKO_REGISTRY and
 * TMPDIR to a fresh scratch folder before any test runs, and closes the store, so that every test
 * works in that folder. Around each test, the RegistryTest fixture clears the user_registry_key
 * setting and any pending injected fault, and removes the test key. inject_fault arms a failure of
 * one store call, which is how tests reach the failure paths. Off Windows, more tests cover
 * watches, several processes writing at once, the store file growing, and taking over a SQLite
 * store of an earlier layout.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "store/registry.h"
#include "store/settings.h"
#include "platform/fs.h"
#include "platform/registry.h"

#ifndef _WIN32
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace preg = platform::registry;
using preg::Root;

// Points the native store and the temporary folder of the whole test program at a scratch
// folder, so that no test touches the user's own store. (Windows tests use the prefix's
// registry under a test-only key.)
class ScratchStore : public ::testing::Environment {
 public:
  // The folder name comes from a clock-seeded random number, so that two runs at once do not share
  // a store. putenv keeps a pointer to the given string rather than a copy, which is why both
  // strings are members that live as long as the environment object.
  void SetUp() override {
    std::mt19937_64 rng(uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    dir_ = std::filesystem::temp_directory_path() / ("zelko-unit-" + std::to_string(rng()));
    std::filesystem::create_directories(dir_);
    store_env_ = "ZELKO_REGISTRY=" + (dir_ / "registry.db").string();
    tmp_env_ = "TMPDIR=" + dir_.string();
    putenv(store_env_.data());
    putenv(tmp_env_.data());
    preg::close_store();
  }
  // The store is closed before its folder is removed. The error_code overload lets a failed
  // removal pass without throwing.
  void TearDown() override {
    preg::close_store();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::filesystem::path dir_;
  std::string store_env_, tmp_env_;
};
// Registration happens during static initialisation; Google Test owns the environment object, and
// the variable only exists so that the call runs.
const auto* const g_scratch = ::testing::AddGlobalTestEnvironment(new ScratchStore);

constexpr const char* kBase = "HKEY_CURRENT_USER\\Software\\ZelkoTest";

std::string at(std::string_view rest) { return std::string(kBase) + "\\" + std::string(rest); }

class RegistryTest : public ::testing::Test {
 protected:
  // An empty user_registry_key keeps the SOFTWARE\Zelko part of paths as written;
  // UserRegistryKeyReplacesTheFirstProductComponent shows what a non-empty one does.
  void SetUp() override {
    settings::config().user_registry_key.clear();
    registry::remove_key(kBase);
  }
  void TearDown() override {
    preg::inject_fault(preg::Fault::kNone);
    registry::remove_key(kBase);
    // The key that UnreferencedSideFilesAreDeleted writes into through SOFTWARE\Zelko while
    // user_registry_key is ZelkoTestSide.
    registry::remove_key("HKEY_CURRENT_USER\\SOFTWARE\\ZelkoTestSide");
    settings::config().user_registry_key.clear();
  }
  // Raw data of a value as the store holds it.
  static std::string stored(std::string_view path) {
    // Opens the key and queries it through the platform layer directly, so the result is the
    // stored bytes, such as a "FILE::" reference, and not what registry::read makes of them. A key
    // that does not open gives empty data.
    registry::Path p;
    EXPECT_TRUE(registry::parse_path(path, &p));
    preg::Key key = preg::open_key(preg::root_key(p.root), p.key, preg::Access::kQuery);
    std::string data;
    uint32_t type = 0;
    if (key) preg::query_value(key, p.value, &type, &data);
    preg::close_key(key);
    return data;
  }
};

// A trailing backslash leaves the value empty, and otherwise the last component is the value.
// whole is key plus value. A root may be spelled with or without the H, in any case. A path with
// no known root is a current-user path, and "*" stands for SOFTWARE\Zelko. A doubled backslash is
// a backslash inside a name: "Key\\a\\\\b" gives value a\b, while whole keeps the doubled form.
TEST(RegistryPath, Splits) {
  // This is a plain TEST with no fixture, so it clears the setting itself.
  settings::config().user_registry_key.clear();
  struct Case {
    const char* path;
    Root root;
    const char* key;
    const char* value;
    const char* whole;
  } cases[] = {
      {"HKEY_CURRENT_USER\\Software\\A\\B\\", Root::kCurrentUser, "Software\\A\\B", "", "Software\\A\\B"},
      {"HKEY_CURRENT_USER\\Software\\A\\B", Root::kCurrentUser, "Software\\A", "B", "Software\\A\\B"},
      {"KEY_CURRENT_USER\\Software\\A", Root::kCurrentUser, "Software", "A", "Software\\A"},
      {"hkey_local_machine\\Software\\X", Root::kLocalMachine, "Software", "X", "Software\\X"},
      {"KEY_LOCAL_MACHINE\\Software\\X", Root::kLocalMachine, "Software", "X", "Software\\X"},
      {"HKEY_CLASSES_ROOT\\.txt\\", Root::kClassesRoot, ".txt", "", ".txt"},
      {"Key_Classes_Root\\.txt\\Content Type", Root::kClassesRoot, ".txt", "Content Type", ".txt\\Content Type"},
      {"HKEY_CURRENT_CONFIG\\System\\V", Root::kCurrentConfig, "System", "V", "System\\V"},
      {"KEY_CURRENT_CONFIG\\System\\V", Root::kCurrentConfig, "System", "V", "System\\V"},
      {"HKEY_USERS\\.DEFAULT\\Environment\\Path", Root::kUsers, ".DEFAULT\\Environment", "Path", ".DEFAULT\\Environment\\Path"},
      // No short spelling of HKEY_USERS, and no abbreviations: the text is a current-user key.
      {"KEY_USERS\\X\\Y", Root::kCurrentUser, "KEY_USERS\\X", "Y", "KEY_USERS\\X\\Y"},
      {"HKCU\\Software\\V", Root::kCurrentUser, "HKCU\\Software", "V", "HKCU\\Software\\V"},
      {"Software\\A\\B", Root::kCurrentUser, "Software\\A", "B", "Software\\A\\B"},
      {"Key\\a\\\\b", Root::kCurrentUser, "Key", "a\\b", "Key\\a\\\\b"},
      {"*\\Palettes\\X", Root::kCurrentUser, "SOFTWARE\\Zelko\\Palettes", "X", "SOFTWARE\\Zelko\\Palettes\\X"},
      {"Software\\100%s\\%d", Root::kCurrentUser, "Software\\100%s", "%d", "Software\\100%s\\%d"},
      {"Solo", Root::kCurrentUser, "", "Solo", "Solo"},
      {"HKEY_CURRENT_USER\\", Root::kCurrentUser, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    registry::Path p;
    ASSERT_TRUE(registry::parse_path(c.path, &p));
    EXPECT_EQ(p.root, c.root);
    EXPECT_EQ(p.key, c.key);
    EXPECT_EQ(p.value, c.value);
    EXPECT_EQ(p.whole, c.whole);
  }
}

// "Software\\" is 9 characters, so the key and value text is 259 characters, and the root prefix
// does not count toward the limit. One character more fails both the parse and the write, which
// returns 0 bytes.
TEST(RegistryPath, LengthLimitCountsKeyAndValueOnly) {
  std::string longest = "Software\\" + std::string(250, 'k');  // 259 characters
  registry::Path p;
  EXPECT_TRUE(registry::parse_path(longest, &p));
  EXPECT_TRUE(registry::parse_path("HKEY_LOCAL_MACHINE\\" + longest, &p));
  EXPECT_FALSE(registry::parse_path(longest + "x", &p));
  EXPECT_FALSE(registry::parse_path("HKEY_LOCAL_MACHINE\\" + longest + "x", &p));
  EXPECT_EQ(registry::write(longest + "x", registry::kSz, "v"), 0u);
}

// Only the component right after SOFTWARE is replaced, and only when it is "Zelko" in any case.
// "ZelkoX" stays as written, and so does the second "Zelko" in the third case.
TEST(RegistryPath, UserRegistryKeyReplacesTheFirstProductComponent) {
  settings::config().user_registry_key = "Acme";
  struct Case {
    const char* path;
    const char* key;
  } cases[] = {
      {"*\\LogLevel", "SOFTWARE\\Acme"},
      {"SOFTWARE\\Zelko\\UserVariables\\v", "SOFTWARE\\Acme\\UserVariables"},
      {"HKEY_CURRENT_USER\\software\\zelko\\Zelko\\x", "software\\Acme\\Zelko"},
      {"SOFTWARE\\ZelkoX\\v", "SOFTWARE\\ZelkoX"},
  };
  for (const Case& c : cases) {
    registry::Path p;
    ASSERT_TRUE(registry::parse_path(c.path, &p));
    EXPECT_EQ(p.key, c.key) << c.path;
  }
  // Cleared by hand, because this TEST has no TearDown to do it.
  settings::config().user_registry_key.clear();
}

// Each of CR LF, LF and CR ends a line, and each item gets a NUL with one more NUL after the last.
// An empty line in the middle becomes an empty item, so "a\r\n\r\nb" gives a double NUL after "a".
// Empty text gives just "\0\0".
TEST(RegistryMultiSz, ConvertsBothWays) {
  using namespace std::string_literals;
  struct Case {
    std::string lines, data;
  } to_data[] = {
      {"a\r\nb", "a\0b\0\0"s},
      {"a\nb\rc", "a\0b\0c\0\0"s},
      {"a\r\n\r\nb", "a\0\0b\0\0"s},
      {"", "\0\0"s},
  };
  for (const Case& c : to_data) EXPECT_EQ(registry::lines_to_multi_sz(c.lines), c.data) << c.lines;
  // Reading tolerates missing terminators, so "a\0b" still gives two lines, and it stops at the
  // first double NUL.
  Case to_lines[] = {
      {"a\r\nb", "a\0b\0\0"s},
      {"a\r\nb", "a\0b\0"s},
      {"a\r\nb", "a\0b"s},
      {"a", "a\0\0b\0\0"s},  // the list ends at the double NUL
      {"", "\0\0"s},
  };
  for (const Case& c : to_lines) EXPECT_EQ(registry::multi_sz_to_lines(c.data), c.lines);
}

// Sizes count the terminating NUL of text types: "hello" is 6 bytes, "%TEMP%\\x" is 8+1, and
// "one\r\ntwo" stored as one\0two\0\0 is 9. Binary data has no terminator. Both test and read set
// last_type.
TEST_F(RegistryTest, ValueTypesRoundTrip) {
  using namespace std::string_literals;
  struct Case {
    registry::ValueType type;
    std::string data;
    uint32_t stored_size;
    std::string read_back;
  } cases[] = {
      {registry::kSz, "hello", 6, "hello"},
      {registry::kSz, "", 1, ""},
      {registry::kExpandSz, "%TEMP%\\x", 9, "%TEMP%\\x"},
      {registry::kBinary, "a\0b\xff"s, 4, "a\0b\xff"s},
      {registry::kMultiSz, "one\r\ntwo", 9, "one\r\ntwo"},
      {registry::kMultiSz, "one\ntwo\n", 10, "one\r\ntwo"},  // the list ends at the double NUL
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    EXPECT_EQ(registry::write(at("v"), c.type, c.data), c.stored_size);
    EXPECT_EQ(registry::test(at("v")), c.stored_size);
    EXPECT_EQ(registry::last_type(), c.type);
    std::string back;
    EXPECT_TRUE(registry::read(at("v"), &back));
    EXPECT_EQ(back, c.read_back);
    EXPECT_EQ(registry::last_type(), c.type);
  }
  // The value still holds the last case, whose trailing LF added one more NUL: 10 bytes.
  EXPECT_EQ(stored(at("v")), "one\0two\0\0\0"s);  // the trailing line break makes an empty item
}

TEST_F(RegistryTest, NumbersAndTexts) {
  // A number is stored as a 4-byte DWORD.
  EXPECT_EQ(registry::write_number(at("n"), -1), 4u);
  EXPECT_EQ(registry::read_number(at("n")), -1);
  EXPECT_EQ(registry::last_type(), registry::kDword);
  EXPECT_EQ(registry::read_text(at("n")), "-1");
  registry::write_text(at("t"), "15 ms");
  // read_number takes the leading number of a string value: "15 ms" gives 15.
  EXPECT_EQ(registry::read_number(at("t")), 15);
  int32_t number = 0;
  EXPECT_EQ(registry::read_text(at("t"), 2, &number), "15");
  EXPECT_EQ(number, 15);
  registry::write_text(at("t"), "-3");
  EXPECT_EQ(registry::read_number(at("t")), -3);
  EXPECT_EQ(registry::read_number(at("missing")), 0);
  EXPECT_EQ(registry::read_text(at("missing")), "");
}

// The limit counts the terminating NUL: "abcd" needs 5 bytes. With 4, the read fails and empties
// the output rather than giving cut data.
TEST_F(RegistryTest, ReadFailsRatherThanCuts) {
  registry::write_text(at("v"), "abcd");
  std::string data = "old";
  EXPECT_FALSE(registry::read(at("v"), &data, 4));
  EXPECT_EQ(data, "");
  EXPECT_TRUE(registry::read(at("v"), &data, 5));
  EXPECT_EQ(data, "abcd");
}

// test returns the size of the value: 1 for a key that opens but has no default value, and 8 for
// "default" with its NUL. A value that is missing gives 0.
TEST_F(RegistryTest, KeyAndDefaultValueTests) {
  EXPECT_EQ(registry::test(at("A\\B\\")), 0u);
  registry::write_text(at("A\\B\\value"), "x");
  EXPECT_EQ(registry::test(at("A\\B\\")), 1u);  // the key opens, no default value
  EXPECT_EQ(registry::test(at("A\\B")), 0u);    // no value B in A
  registry::write_text(at("A\\B\\"), "default");
  EXPECT_EQ(registry::test(at("A\\B\\")), 8u);
  std::string data;
  EXPECT_TRUE(registry::read(at("A\\B\\"), &data));
  EXPECT_EQ(data, "default");
  registry::write_text(at("A\\a\\\\b"), "backslash");
  EXPECT_TRUE(registry::read(at("A\\a\\\\b"), &data));
  std::string name;
  // With kind 2 (values), enumerate returns the value's type. The name comes back unescaped as
  // a\b.
  EXPECT_EQ(registry::enumerate(at("A"), 2, 0, &name), int(registry::kSz));
  EXPECT_EQ(name, "a\\b");
}

// remove on a path first deletes that key's subkeys. It then deletes the value of that name if
// there is one, and only otherwise the key.
TEST_F(RegistryTest, DeleteTakesSubkeysFirstThenTheValueElseTheKey) {
  registry::write_text(at("A\\B\\C\\D\\deep"), "1");
  registry::write_text(at("A\\B\\inB"), "2");
  registry::write_text(at("A\\B"), "value B");  // value B of key A, beside key B
  EXPECT_TRUE(registry::remove(at("A\\B")));
  EXPECT_EQ(registry::test(at("A\\B")), 0u);          // the value went
  EXPECT_EQ(registry::test(at("A\\B\\")), 1u);        // key B stayed
  EXPECT_EQ(registry::count(at("A\\B"), 1), 0);       // without subkeys
  EXPECT_EQ(registry::test(at("A\\B\\inB")), 2u);     // its own values stay
  EXPECT_TRUE(registry::remove(at("A\\B")));          // no value B now: the key goes
  EXPECT_EQ(registry::test(at("A\\B\\")), 0u);
  EXPECT_FALSE(registry::remove(at("A\\B")));
  EXPECT_FALSE(registry::remove(at("Nowhere\\At\\All")));
}

TEST_F(RegistryTest, RootKeysAreNeverDeleted) {
  // A fault still pending after the call shows that the call never reached the store.
  auto fault_still_pending = [] {
    preg::Key key = preg::open_key(preg::root_key(Root::kCurrentUser), "", preg::Access::kQuery);
    preg::close_key(key);
    return key == 0;
  };
  for (const char* path : {"HKEY_CURRENT_USER\\", "", "HKEY_LOCAL_MACHINE\\", "KEY_CLASSES_ROOT\\"}) {
    SCOPED_TRACE(path);
    preg::inject_fault(preg::Fault::kOpen);
    EXPECT_FALSE(registry::remove(path));
    EXPECT_TRUE(fault_still_pending());
    preg::inject_fault(preg::Fault::kOpen);
    EXPECT_FALSE(registry::remove_key(path));
    EXPECT_TRUE(fault_still_pending());
  }
}

// Kind 1 counts or enumerates subkeys, and kind 2 values. Subkeys come in case-insensitive order
// (sub1 before Sub2). Past the end, enumerate returns 0 and empties the name, which ends the loop
// at 483.
TEST_F(RegistryTest, CountAndEnumerate) {
  registry::write_text(at("K\\b"), "1");
  registry::write_number(at("K\\a"), 2);
  registry::write_text(at("K\\Sub2\\x"), "1");
  registry::write_text(at("K\\sub1\\x"), "1");
  EXPECT_EQ(registry::count(at("K"), 1), 2);
  EXPECT_EQ(registry::count(at("K\\"), 2), 2);
  EXPECT_EQ(registry::count(at("Missing"), 1), 0);
  std::string name;
  EXPECT_EQ(registry::enumerate(at("K"), 1, 0, &name), 1);
  EXPECT_EQ(name, "sub1");
  EXPECT_EQ(registry::enumerate(at("K"), 1, 1, &name), 1);
  EXPECT_EQ(name, "Sub2");
  EXPECT_EQ(registry::enumerate(at("K"), 1, 2, &name), 0);
  EXPECT_EQ(name, "");
  int seen = 0;
  for (int n = 0; registry::enumerate(at("K"), 2, n, &name); ++n) ++seen;
  EXPECT_EQ(seen, 2);
}

TEST_F(RegistryTest, NamesKeepTheirSpellingAndIgnoreCase) {
  registry::write_text(at("MixedKey\\MixedValue"), "1");
  // Another spelling of the same path overwrites the value, but enumeration still shows the
  // spelling the key and value were made with.
  registry::write_text(at("mixedkey\\mixedvalue"), "2");
  EXPECT_EQ(registry::read_text(at("MIXEDKEY\\MIXEDVALUE")), "2");
  std::string name;
  registry::enumerate(kBase, 1, 0, &name);
  EXPECT_EQ(name, "MixedKey");
  registry::enumerate(at("MixedKey"), 2, 0, &name);
  EXPECT_EQ(name, "MixedValue");
}

TEST_F(RegistryTest, MachineValuesReadBackWhereTheyWereWritten) {
  // On 64-bit Windows reads and writes must use the same registry view.
  const std::string path = "HKEY_LOCAL_MACHINE\\Software\\ZelkoTest\\v";
  // A write that returns 0 means there is no access, so the test is skipped rather than failed.
  if (registry::write_text(path, "machine") == 0) GTEST_SKIP() << "no write access to HKEY_LOCAL_MACHINE";
  EXPECT_EQ(registry::read_text(path), "machine");
  EXPECT_TRUE(registry::remove_key("HKEY_LOCAL_MACHINE\\Software\\ZelkoTest"));
  EXPECT_EQ(registry::test(path), 0u);
}

TEST_F(RegistryTest, RefusedLargeValueGoesToSideFile) {
  // 600 characters plus "\r\nend" make 605. The write reports 606 with the NUL, while test reports
  // the side file's 605.
  std::string big(600, 'x');
  big += "\r\nend";
  preg::inject_fault(preg::Fault::kSet);
  EXPECT_EQ(registry::write(at("Big\\v"), registry::kSz, big), big.size() + 1);
  // The side file's name is the whole path with backslashes turned into underscores, plus ".dat",
  // in the temporary folder.
  std::string file = platform::fs::temp_folder() + "HKEY_CURRENT_USER_Software_ZelkoTest_Big_v.dat";
  EXPECT_EQ(registry::side_file_path(at("Big\\v")), file);
  // The value itself holds "FILE::", the side file's path and a NUL.
  EXPECT_EQ(stored(at("Big\\v")), "FILE::" + file + std::string(1, '\0'));
  std::string content;
  ASSERT_TRUE(platform::fs::read_file(file, &content));
  EXPECT_EQ(content, big);
  EXPECT_EQ(registry::test(at("Big\\v")), big.size());
  std::string data;
  EXPECT_TRUE(registry::read(at("big\\V"), &data));  // another spelling of the same path
  EXPECT_EQ(data, big);
  EXPECT_FALSE(registry::read(at("Big\\v"), &data, big.size() - 1));
  // Removing the value deletes its side file too.
  EXPECT_TRUE(registry::remove(at("Big\\v")));
  EXPECT_FALSE(platform::fs::exists(file));
}

TEST_F(RegistryTest, RefusedSmallValueFails) {
  preg::inject_fault(preg::Fault::kSet);
  // Unlike the 605 characters of RefusedLargeValueGoesToSideFile, 511 characters that the store
  // refuses are not moved to a side file: the write fails and leaves nothing.
  EXPECT_EQ(registry::write(at("v"), registry::kSz, std::string(511, 'x')), 0u);
  EXPECT_EQ(registry::test(at("v")), 0u);
  EXPECT_FALSE(platform::fs::exists(registry::side_file_path(at("v"))));
}

TEST_F(RegistryTest, VeryLargeValueRoundTrips) {
  // Above what the native store accepts (1 MB); Windows may keep it in the registry itself.
  std::string big(1024 * 1024 + 1, 'z');
  // The line break in the middle checks that the bytes come back unchanged.
  big[12345] = '\n';
  EXPECT_GT(registry::write(at("Huge"), registry::kBinary, big), 0u);
  std::string data;
  EXPECT_TRUE(registry::read(at("Huge"), &data));
  EXPECT_EQ(data, big);
  EXPECT_EQ(registry::test(at("Huge")), big.size());
  std::string file = registry::side_file_path(at("Huge"));
  // Whether a side file is used depends on the platform's store, so the reference is only checked
  // when the file exists.
  if (platform::fs::exists(file)) {
    EXPECT_EQ(stored(at("Huge")).substr(0, 6), "FILE::");
  }
  EXPECT_TRUE(registry::remove(at("Huge")));
  EXPECT_FALSE(platform::fs::exists(file));
}

// A "FILE::" text that names any file other than this value's own side file is kept as ordinary
// text. Reading gives the text back, and removing the value deletes neither file.
TEST_F(RegistryTest, FileTextIsOrdinaryDataUnlessItNamesItsOwnSideFile) {
  std::string document = platform::fs::temp_folder() + "zelko-important.doc";
  ASSERT_TRUE(platform::fs::write_file(document, "precious"));
  std::string other_side_file = registry::side_file_path(at("other"));
  ASSERT_TRUE(platform::fs::write_file(other_side_file, "not mine"));
  for (const std::string& file : {document, other_side_file, std::string("C:\\important.doc")}) {
    SCOPED_TRACE(file);
    std::string text = "FILE::" + file;
    registry::write_text(at("v"), text);
    EXPECT_EQ(registry::test(at("v")), text.size() + 1);
    std::string data;
    EXPECT_TRUE(registry::read(at("v"), &data));
    EXPECT_EQ(data, text);
    EXPECT_TRUE(registry::remove(at("v")));
  }
  EXPECT_TRUE(platform::fs::exists(document));
  EXPECT_TRUE(platform::fs::exists(other_side_file));
  platform::fs::remove_file(document);
  platform::fs::remove_file(other_side_file);
}

// If the side file is gone, the value counts as missing for both test and read.
TEST_F(RegistryTest, MissingSideFileReadsAsMissingValue) {
  preg::inject_fault(preg::Fault::kSet);
  ASSERT_GT(registry::write(at("v"), registry::kSz, std::string(1000, 'q')), 0u);
  platform::fs::remove_file(registry::side_file_path(at("v")));
  EXPECT_EQ(registry::test(at("v")), 0u);
  std::string data;
  EXPECT_FALSE(registry::read(at("v"), &data));
}

TEST_F(RegistryTest, UnreferencedSideFilesAreDeleted) {
  // With the setting in place, the side file's name uses ZelkoTestSide where the path says Zelko.
  settings::config().user_registry_key = "ZelkoTestSide";
  std::string folder = platform::fs::temp_folder();
  preg::inject_fault(preg::Fault::kSet);
  ASSERT_GT(registry::write("SOFTWARE\\Zelko\\UserVariables\\big", registry::kSz, std::string(800, 'b')), 0u);
  std::string kept = folder + "SOFTWARE_ZelkoTestSide_UserVariables_big.dat";
  std::string orphan = folder + "SOFTWARE_ZelkoTestSide_UserVariables_gone.dat";
  std::string foreign = folder + "SOFTWARE_Other_x.dat";
  ASSERT_TRUE(platform::fs::exists(kept));
  ASSERT_TRUE(platform::fs::write_file(orphan, "old"));
  ASSERT_TRUE(platform::fs::write_file(foreign, "other program"));

  // A file with this program's side-file prefix that no value refers to (orphan) is deleted. Its
  // own file (kept) and a file with another prefix (foreign) stay.
  registry::delete_unreferenced_side_files();
  EXPECT_TRUE(platform::fs::exists(kept));
  EXPECT_FALSE(platform::fs::exists(orphan));
  EXPECT_TRUE(platform::fs::exists(foreign));

  // With its value gone, the side file kept no longer has a reference, so the second sweep deletes
  // it.
  registry::remove_key("SOFTWARE\\Zelko\\UserVariables");  // as the variable reset does
  registry::delete_unreferenced_side_files();
  EXPECT_FALSE(platform::fs::exists(kept));
  platform::fs::remove_file(foreign);
}

TEST_F(RegistryTest, StoreFailuresReadAsMissing) {
  registry::write_text(at("v"), "42");
  std::string data;
  // The fault is armed again before each call, because each one is used up by a single call.
  for (preg::Fault fault : {preg::Fault::kOpen, preg::Fault::kQuery}) {
    preg::inject_fault(fault);
    EXPECT_EQ(registry::test(at("v")), 0u);
    preg::inject_fault(fault);
    EXPECT_FALSE(registry::read(at("v"), &data));
    EXPECT_EQ(data, "");
    preg::inject_fault(fault);
    EXPECT_EQ(registry::read_number(at("v")), 0);
    preg::inject_fault(fault);
    EXPECT_EQ(registry::read_text(at("v")), "");
  }
  preg::inject_fault(preg::Fault::kOpen);
  EXPECT_EQ(registry::write_text(at("w"), "1"), 0u);
  preg::inject_fault(preg::Fault::kSet);
  EXPECT_EQ(registry::write_text(at("w"), "1"), 0u);
  EXPECT_EQ(registry::test(at("w")), 0u);
  EXPECT_EQ(registry::read_number(at("v")), 42);  // each fault hits one call only
}

#ifndef _WIN32
// A watch tells of a change made here (another program's: store_test) and of nothing else.
TEST_F(RegistryTest, AWatchTellsOfChangesAndNotOfReads) {
  ASSERT_GT(registry::write_text(at("Watched\\v"), "1"), 0u);
  // A lambda, so that each change in the loop below gets a watch of its own.
  auto watch = [] { return registry::watch_key(at("Watched")); };
  preg::Watch w = watch();
  ASSERT_NE(w, 0u);
  std::vector<std::string> names;
  EXPECT_TRUE(registry::value_names(at("Watched"), &names));
  EXPECT_EQ(names, std::vector<std::string>{"v"});
  EXPECT_EQ(registry::read_text(at("Watched\\v")), "1");
  EXPECT_EQ(registry::count(at("Watched"), 2), 1);
  // Listing names, reading and counting are not changes.
  EXPECT_FALSE(preg::key_changed(w));
  EXPECT_GT(registry::write_text(at("Watched\\w"), "2"), 0u);
  EXPECT_TRUE(preg::key_changed(w));
  EXPECT_TRUE(preg::key_changed(w));  // until the watch is set again
  preg::end_watch(w);

  // Unary plus turns each captureless lambda into a plain function pointer, so that all four have
  // one type and fit in one initializer list.
  for (auto change : {+[] { return registry::write_text(at("Watched\\v"), "changed") > 0; },
                      +[] { return registry::remove(at("Watched\\w")); },
                      +[] { return registry::write_text(at("Watched\\Sub\\x"), "") > 0; },
                      +[] { return registry::remove_key(at("Watched")); }}) {
    w = watch();
    ASSERT_NE(w, 0u);
    EXPECT_FALSE(preg::key_changed(w));
    EXPECT_TRUE(change());
    EXPECT_TRUE(preg::key_changed(w));
    preg::end_watch(w);
  }
  // Watch 0 reports a change.
  EXPECT_TRUE(preg::key_changed(0));
}

// Runs `writer` in each of `count` child processes (a connection must not cross fork(), so the
// store is closed first) once `delay_ms` has passed, and expects every child to report success.
// `meanwhile` runs in this process before the children are awaited.
template <typename Writer, typename Meanwhile>
void run_writers(int count, int delay_ms, Writer writer, Meanwhile meanwhile) {
  // The store is closed before forking so the children do not share the parent's connection; each
  // child opens its own. _exit ends a child without running the destructors and exit handlers of
  // the parent's copy. A failed fork ends the function through ASSERT_GE before any child is
  // awaited.
  preg::close_store();
  std::vector<pid_t> children;
  for (int w = 0; w < count; ++w) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      _exit(writer(w) ? 0 : 1);
    }
    children.push_back(child);
  }
  meanwhile();
  for (pid_t child : children) {
    int status = 0;
    // A child that crashes or exits with 1 fails the test.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

// Several programs write the shared native store at once; no write may get lost.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  // w % 2 puts writers 0 and 2 under W0, and 1 and 3 under W1, so two processes share each key. 4
  // writers × 150 values give 600 values. v3_149 is the last value of writer 3, under W1.
  constexpr int kWriters = 4, kValues = 150;
  run_writers(kWriters, 0, [](int w) {
    int failures = 0;
    for (int i = 0; i < kValues; ++i) {
      std::string key = at("Shared\\W" + std::to_string(w % 2));  // two writers per key
      failures += registry::write_number(key + "\\v" + std::to_string(w) + "_" + std::to_string(i), i) == 0;
    }
    return failures == 0;
  }, [] {});
  EXPECT_EQ(registry::count(at("Shared"), 1), 2);
  EXPECT_EQ(registry::count(at("Shared\\W0"), 2) + registry::count(at("Shared\\W1"), 2), kWriters * kValues);
  EXPECT_EQ(registry::read_number(at("Shared\\W1\\v3_149")), 149);
}

// The store's file starts small and grows while other programs hold it open with a smaller
// map; every program keeps reading and writing through the growth, and the file's blocks stay
// reserved, so that a write into the map never meets a full disk.
TEST_F(RegistryTest, TheStoreGrowsUnderProgramsThatHoldItOpen) {
  constexpr int kWriters = 2, kValues = 12;
  const std::string big(900 * 1024, 'x');
  // The children wait 300 ms, so that the parent's write in meanwhile opens and maps the file
  // while it is still small.
  run_writers(kWriters, 300, [&big](int w) {  // the parent opens the store first
    int failures = 0;
    for (int i = 0; i < kValues; ++i) {
      std::string value = big;
      // The first two characters mark the writer and the index, so each read below can be checked
      // against the value it should be.
      value[0] = char('a' + w);
      value[1] = char('a' + i);
      failures += registry::write_text(at("Grown\\W" + std::to_string(w) + "\\v" + std::to_string(i)), value) == 0;
    }
    return failures == 0;
  }, [] { ASSERT_GT(registry::write_text(at("Grown\\small"), "first"), 0u); });  // maps the small file
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kValues; ++i) {
      const std::string got = registry::read_text(at("Grown\\W" + std::to_string(w) + "\\v" + std::to_string(i)));
      ASSERT_EQ(got.size(), big.size()) << w << " " << i;
      EXPECT_EQ(got[0], char('a' + w));
      EXPECT_EQ(got[1], char('a' + i));
    }
  }
  EXPECT_GT(registry::write_text(at("Grown\\small"), "after"), 0u);  // written into the grown map
  EXPECT_EQ(registry::read_text(at("Grown\\small")), "after");
  struct stat st {};
  ASSERT_EQ(::stat(std::getenv("ZELKO_REGISTRY"), &st), 0);
  // The bound is 2 × 2 × 12 × 921,600 / 2 = 22,118,400 bytes, which is all the data the children
  // wrote.
  EXPECT_GE(st.st_size, 2 * kWriters * kValues * 900 * 1024 / 2);
  // st_blocks counts 512-byte blocks, so this checks that disk space is allocated for the whole
  // file size.
  EXPECT_GE(uint64_t(st.st_blocks) * 512, uint64_t(st.st_size));  // reserved, not sparse
}

// A user's store of an earlier version (SQLite, in the default place) is taken over once, when
// the new store is made; later changes of either never cross again.
TEST(RegistryEarlierStore, IsTakenOverOnceByANewStore) {
  // Both variables are saved and put back at the end. Unsetting ZELKO_REGISTRY makes the store use
  // its default place under XDG_CONFIG_HOME, where the earlier store file is made.
  const std::string saved_store = std::getenv("ZELKO_REGISTRY") ? std::getenv("ZELKO_REGISTRY") : "";
  const char* saved_config = std::getenv("XDG_CONFIG_HOME");
  const std::string saved_config_text = saved_config ? saved_config : "";
  const std::filesystem::path home = std::filesystem::temp_directory_path() / "earlier-store";
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home / "zelko");
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  unsetenv("ZELKO_REGISTRY");
  preg::close_store();

  // Each call opens and closes the earlier file, so no connection to it stays open while the
  // registry layer reads it.
  auto run_sql = [&](const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((home / "zelko" / "registry.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  };
  // The earlier layout: keys(id, parent, name), vals(key, name, type, data), roots 1 to 5.
  run_sql(R"sql(
    CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER, name TEXT NOT NULL);
    CREATE TABLE vals(key INTEGER NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL);
    INSERT INTO keys VALUES (1, NULL, 'HKEY_CLASSES_ROOT'), (2, NULL, 'HKEY_CURRENT_USER'),
      (3, NULL, 'HKEY_LOCAL_MACHINE'), (4, NULL, 'HKEY_USERS'), (5, NULL, 'HKEY_CURRENT_CONFIG'),
      (6, 2, 'Software'), (7, 6, 'Earlier'), (8, 7, 'UserVariables'), (9, 3, 'Machine');
    INSERT INTO vals VALUES (8, 'Count', 1, CAST('17' || char(0) AS BLOB)),
      (8, 'Empty', 1, x'00'), (9, 'Number', 4, x'2a000000');
  )sql");

  // Reads in other spellings find the taken-over values: "17" was stored with its NUL, the single
  // NUL of Empty gives a size of 1, and the four little-endian bytes give 42.
  EXPECT_EQ(registry::read_text("HKEY_CURRENT_USER\\SOFTWARE\\earlier\\UserVariables\\count"), "17");
  EXPECT_EQ(registry::test("HKEY_CURRENT_USER\\Software\\Earlier\\UserVariables\\Empty"), 1u);
  EXPECT_EQ(registry::read_number("HKEY_LOCAL_MACHINE\\Machine\\Number"), 42);
  std::vector<std::string> names;
  EXPECT_TRUE(registry::value_names("HKEY_CURRENT_USER\\Software\\Earlier\\UserVariables", &names));
  EXPECT_EQ(names, (std::vector<std::string>{"Count", "Empty"}));  // spelled as they were

  // Once only: a value deleted since does not come back, one added to the old file is not read.
  EXPECT_TRUE(registry::remove("HKEY_CURRENT_USER\\Software\\Earlier\\UserVariables\\Count"));
  run_sql("INSERT INTO vals VALUES (8, 'Later', 1, x'7800')");
  preg::close_store();
  EXPECT_EQ(registry::test("HKEY_CURRENT_USER\\Software\\Earlier\\UserVariables\\Count"), 0u);
  EXPECT_EQ(registry::test("HKEY_CURRENT_USER\\Software\\Earlier\\UserVariables\\Later"), 0u);
  EXPECT_TRUE(std::filesystem::exists(home / "zelko" / "registry.db"));  // left as it was

  preg::close_store();
  if (saved_config) setenv("XDG_CONFIG_HOME", saved_config_text.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  setenv("ZELKO_REGISTRY", saved_store.c_str(), 1);
  std::filesystem::remove_all(home);
}
#endif

}  // namespace
