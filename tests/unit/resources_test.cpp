#include "script/resources.h"

#include <gtest/gtest.h>

#include <string>

#include "pe_builder.h"
#include "platform/fs.h"

namespace {

using pe_builder::Resource;

const std::vector<Resource> kResources = {
    {10, 9001, 0x409, "catalogue bytes"},
    {10, 9002, 0x407, "first language"},
    {10, 9002, 0x409, "second language"},
    {10, 7, 0x409, std::string("\0with\0zeros", 11)},
    {3, 42, 0x409, "an icon, not raw data"},
    {10, 500, 0x409, ""},
};

TEST(PeResource, FindsRawDataByNumber) {
  for (bool pe64 : {false, true}) {
    SCOPED_TRACE(pe64 ? "PE32+" : "PE32");
    std::string image = pe_builder::image(kResources, pe64);
    struct Case {
      int id;
      bool found;
      std::string data;
    } cases[] = {
        {9001, true, "catalogue bytes"},
        {9002, true, "first language"},
        {7, true, std::string("\0with\0zeros", 11)},
        {500, true, ""},
        {42, false, ""},  // another type
        {9003, false, ""},
        {0, false, ""},
        {-9001, false, ""},
        {0x10000 + 9001, false, ""},
    };
    for (const Case& c : cases) {
      std::string data = "stale";
      EXPECT_EQ(resources::find_pe_resource(image, c.id, &data), c.found) << c.id;
      EXPECT_EQ(data, c.data) << c.id;
    }
  }
}

TEST(PeResource, DamagedImagesFindNothing) {
  pe_builder::Layout layout;
  const std::string good = pe_builder::image(kResources, false, &layout);
  std::string data;
  // Every cut before the last resource's bytes end loses it; none may read past the end.
  for (size_t n = 0; n < layout.first_data + 16; ++n)
    ASSERT_FALSE(resources::find_pe_resource(good.substr(0, n), 9001, &data)) << n;

  auto damaged = [&](size_t at, uint32_t value) {
    std::string b = good;
    pe_builder::put32(b, at, value);
    return b;
  };
  const size_t rsrc = layout.resource_section;
  const std::string cases[] = {
      damaged(0x3C, 0xFFFFFFF0u),                   // header offset past the end
      damaged(0x3C, 0x7FFFFFFFu),
      damaged(0x80, 0x4550 + 0x10000),              // signature
      damaged(0x80 + 24, 0x30B),                    // optional header kind
      damaged(0x80 + 24 + 92, 2),                   // no resource directory
      damaged(0x80 + 24 + 96 + 16, 0),
      damaged(0x80 + 24 + 224 + 20, 0xFFFFFF00u),   // section data past the end
      damaged(0x80 + 24 + 224 + 12, 0x2000),        // the section is elsewhere in memory
      damaged(rsrc + 28, 0x80000000u),              // raw data's directory is the root again
      damaged(rsrc + 28, 0xFFFFFFFFu),              // ... or far outside the section
      damaged(rsrc + 28, 0x10),                     // ... or no directory at all
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_FALSE(resources::find_pe_resource(cases[i], 9001, &data)) << "case " << i;
  EXPECT_FALSE(resources::find_pe_resource("MZ", 9001, &data));
  EXPECT_FALSE(resources::find_pe_resource("", 9001, &data));
}

TEST(PeResource, ReadsAndSavesFromModuleFiles) {
  std::string dir = platform::fs::temp_folder();
  std::string module = dir + "zelko_resources_test.dll";
  std::string copy = dir + "zelko_resources_test.bin";
  ASSERT_TRUE(platform::fs::write_file(module, pe_builder::image(kResources)));

  std::string data, error;
  EXPECT_TRUE(resources::read_resource(module, 9001, &data, &error));
  EXPECT_EQ(data, "catalogue bytes");
  // Which language the system's loader prefers is its own choice.
  EXPECT_TRUE(resources::read_resource(module, 9002, &data, &error));
  EXPECT_TRUE(data == "first language" || data == "second language") << data;
  EXPECT_FALSE(resources::read_resource(module, 9003, &data, &error));
  EXPECT_EQ(error, "");

  EXPECT_TRUE(resources::save_resource(module, 7, copy, &error)) << error;
  std::string saved;
  ASSERT_TRUE(platform::fs::read_file(copy, &saved));
  EXPECT_EQ(saved, std::string("\0with\0zeros", 11));
  EXPECT_FALSE(resources::save_resource(module, 9003, copy, &error));
  EXPECT_NE(error, "");

  // A module that cannot be opened says why.
  EXPECT_FALSE(resources::read_resource(dir + "zelko_no_such_module.dll", 9001, &data, &error));
  EXPECT_NE(error, "");
  ASSERT_TRUE(platform::fs::write_file(copy, "just some text"));
  EXPECT_FALSE(resources::read_resource(copy, 9001, &data, &error));
  EXPECT_NE(error, "");

  // The test program carries no raw-data resources of its own.
  EXPECT_FALSE(resources::read_resource("", 9001, &data, &error));
  platform::fs::remove_file(module);
  platform::fs::remove_file(copy);
}

}  // namespace
