// The hardware family: how amounts are printed and display modes read, the processor
// signature, and steps run through the engine on whatever machine runs the tests (what a
// machine without a desktop cannot do fails saying so).
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "actions/hardware/units.h"
#include "engine/dispatch.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/fs.h"
#include "platform/sysinfo.h"
#include "run/run.h"
#include "vars_fixture.h"

namespace {

using actions::hardware::DisplayMode;

TEST(HardwareUnits, MemoryAmounts) {
  const struct {
    uint64_t bytes;
    const char* options;
    const char* text;
  } cases[] = {
      {2147000000ull, "Total,GB", "2.00"},
      {1073741824ull * 3 / 2, "Total,GB", "1.50"},
      {uint64_t(1.95 * 1073741824.0), "Free,GB", "1.96"},   // ".9" is raised by 0.01
      {uint64_t(0.994 * 1073741824.0), "Free,GB", "1.00"},  // 0.99 raised
      {uint64_t(2.996 * 1073741824.0), "Free,GB", "3.00"},
      {5ull << 30, "Total,MB", "5120"},
      {5ull << 30, "Total,K", "5242880"},
      {5ull << 40, "Total,K", "5368709120"},  // beyond 32 bits, in full
      {123456789ull, "Total", "123456789"},
      {123456789ull, "Total Memory", "123456789"},
  };
  // Each failure is labelled with its options, so a broken unit names itself.
  for (const auto& c : cases) EXPECT_EQ(actions::hardware::memory_amount(c.bytes, c.options), c.text) << c.options;
}

// The expected texts show SI and binary gigabytes cut to one decimal rather than rounded. For
// example, 123456789012 / 1073741824 is about 114.978 and shows as "114.9". Terabytes keep three
// decimals, trailing zeros are dropped ("120", "2", "1.5"), and MB and K amounts are whole
// numbers.
TEST(HardwareUnits, StorageAmounts) {
  const struct {
    uint64_t bytes;
    const char* options;
    const char* text;
  } cases[] = {
      {123456789012ull, "Free,SI Gigabyte", "123.4"},
      {120000000000ull, "Free,SI Gigabyte", "120"},
      {123456789012ull, "Free,GB", "114.9"},
      {123456789012ull, "Free,SI Megabyte", "123456"},
      {123456789012ull, "Free,MB", "117737"},
      {123456789012ull, "Free,K", "120563270"},
      {123456789012ull, "Free", "123456789012"},
      {1234567890123ull, "Total,SI Terabyte", "1.234"},
      {2000000000000ull, "Total,SI Terabyte", "2"},
      {1ull << 40, "Total,TB", "1"},
      {(1ull << 40) * 3 / 2, "Total,TB", "1.5"},
      {UINT64_MAX, "Total,SI Gigabyte", "18446744073.7"},  // no overflow on the way
      {UINT64_MAX, "Total,TB", "16777215.999"},
  };
  // Bytes and options are both streamed, since several cases share one amount or one option.
  for (const auto& c : cases)
    EXPECT_EQ(actions::hardware::storage_amount(c.bytes, c.options), c.text) << c.bytes << " " << c.options;
}

// Each expectation multiplies `mb` by a count, so only the counts tell the cases apart. Some
// results stay as given (75, 300), while others come out as a nearby size (64, 256, 512).
TEST(HardwareUnits, VideoMegabytes) {
  const uint32_t mb = 1038361;
  EXPECT_EQ(actions::hardware::video_megabytes(60 * mb), 64u);
  EXPECT_EQ(actions::hardware::video_megabytes(54 * mb), 64u);
  EXPECT_EQ(actions::hardware::video_megabytes(75 * mb), 75u);
  EXPECT_EQ(actions::hardware::video_megabytes(250 * mb), 256u);
  EXPECT_EQ(actions::hardware::video_megabytes(500 * mb), 512u);
  EXPECT_EQ(actions::hardware::video_megabytes(300 * mb), 300u);
  EXPECT_EQ(actions::hardware::video_megabytes(4000 * mb), 3840u);  // the first within 5 %
  // A zero amount stays zero.
  EXPECT_EQ(actions::hardware::video_megabytes(0), 0u);
}

// The cases read fields of the CPUID leaf-1 EAX value. For 0x306A9: stepping is bits 0-3 (9),
// model is bits 4-7 (A) and family is bits 8-11 (6). An extended field places its upper bits above
// the base field as one hex number: (3 << 4) | A gives "3A". For 0x00A60F12, extended family bits
// A and family F give "AF".
TEST(HardwareUnits, ProcessorSignature) {
  const struct {
    uint32_t eax;
    const char* options;
    const char* text;
  } cases[] = {
      {0x306A9, "Stepping", "9"},     {0x306A9, "Extended Model", "3A"}, {0x306A9, "Model", "A"},
      {0x306A9, "Family", "6"},       {0x306A9, "Extended Family", "6"}, {0x00A60F12, "Extended Family", "AF"},
      {0x00A60F12, "Extended Model", "61"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_TRUE(actions::hardware::processor_signature_fact(c.eax, c.options, &out)) << c.options;
    EXPECT_EQ(out, c.text) << c.options;
  }
  std::string out;
  // An option that names no field makes the call return false.
  EXPECT_FALSE(actions::hardware::processor_signature_fact(0x306A9, "Revision", &out));
}

// Colour names map to bit depths: True Color 32, High Color 16, 256 Colors 8, 16 Colors 4. The "x"
// may be upper case, a missing depth or frequency reads as 0, and a negative width or frequency
// rejects the whole text.
TEST(HardwareUnits, DisplayModes) {
  const struct {
    const char* text;
    bool ok;
    DisplayMode mode;
  } cases[] = {
      {"1024x768, True Color (32 Bit), 60", true, {1024, 768, 32, 60}},
      {"1024x768, 32, 60", true, {1024, 768, 32, 60}},
      {"800X600,High Color (16 Bit)", true, {800, 600, 16, 0}},
      {"640x480, 256 Colors, 75", true, {640, 480, 8, 75}},
      {"640x480, 16 Colors", true, {640, 480, 4, 0}},
      {"1280x1024", true, {1280, 1024, 0, 0}},
      {"", false, {}},
      {"big", false, {}},
      {"-800x600", false, {}},
      {"800x600, 32, -60", false, {}},
  };
  for (const auto& c : cases) {
    DisplayMode m;
    EXPECT_EQ(actions::hardware::parse_display_mode(c.text, &m), c.ok) << c.text;
    // On a rejected text only the result is checked, not the fields.
    if (!c.ok) continue;
    EXPECT_EQ(m.width, c.mode.width) << c.text;
    EXPECT_EQ(m.height, c.mode.height) << c.text;
    EXPECT_EQ(m.bits, c.mode.bits) << c.text;
    EXPECT_EQ(m.frequency, c.mode.frequency) << c.text;
  }
  // Zero depth and frequency are left out of the description.
  EXPECT_EQ(actions::hardware::describe_display_mode({1024, 768, 32, 60}), "1024x768, 32 bits, 60 Hz");
  EXPECT_EQ(actions::hardware::describe_display_mode({800, 600, 0, 0}), "800x600");
}

// Runs single steps through the real engine dispatch and reads their result from the variable
// "out".
class HardwareTest : public VarsFixture {
 protected:
  // A step of family 15 with its result in the variable "out".
  static int run_step(std::string_view action, std::string_view options = {}, std::string_view text = {},
                      std::string_view value1 = {}, std::string_view timeout = {}) {
    script::Step& s = add(action, 15, text);
    doc().set(s.options, options);
    doc().set(s.value[0], value1);
    doc().set(s.timeout, timeout);
    doc().set(s.output, "Variable");
    doc().set(s.output_target, "out");
    s.has_output = true;
    // The error is cleared first, so that `run::step_error()` afterwards reflects only this step.
    run::clear_step_error();
    // The step just added is the last one, so its index is the count minus one.
    const int index = doc().step_count() - 1;
    return engine::dispatch_step(kSlot, index, *script::step_at(kSlot, index));
  }
  std::string out() { return variable("out"); }
};

// Each action starts with "old" in the variable, so a success that writes an empty text is told
// apart from one that writes nothing.
TEST_F(HardwareTest, OptionsThatNameNothingStoreAnEmptyText) {
  for (const char* action : {"Processor (CPU) Details", "Memory Details", "Operating System Details"}) {
    vars::write_variable("out", "old");
    EXPECT_EQ(run_step(action, "Nothing In Particular"), run::kSuccess) << action;
    EXPECT_EQ(out(), "") << action;
  }
}

// The step-by-step checks against CPUID run only where `cpuid(1)` succeeds. The count and speed
// checks run on every machine.
TEST_F(HardwareTest, ProcessorFactsHaveTheirForms) {
  ASSERT_EQ(run_step("Processor (CPU) Details", "Number of Processors"), run::kSuccess);
  EXPECT_GE(std::stoi(out()), 1);
  platform::sysinfo::CpuidRegisters leaf1;
  if (platform::sysinfo::cpuid(1, &leaf1)) {
    ASSERT_EQ(run_step("Processor (CPU) Details", "Stepping"), run::kSuccess);
    // Four bytes hold the single uppercase hex digit of the stepping plus its terminator.
    char stepping[4];
    std::snprintf(stepping, sizeof stepping, "%X", leaf1.eax & 0xF);
    EXPECT_EQ(out(), stepping);
    ASSERT_EQ(run_step("Processor (CPU) Details", "Instructions"), run::kSuccess);
    EXPECT_EQ(out().rfind("MMX, ", 0), 0u) << out();  // every x86 processor of this century
    ASSERT_EQ(run_step("Processor (CPU) Details", "Manufacturer"), run::kSuccess);
    EXPECT_TRUE(out() == "Intel" || out() == "AMD") << out();
  }
  ASSERT_EQ(run_step("Processor (CPU) Details", "Speed"), run::kSuccess);
  EXPECT_TRUE(std::regex_match(out(), std::regex(R"(\d+\.\d\d GHz)"))) << out();
}

// Options without a unit give bytes, so used memory in MB is compared with (total - free) /
// 1048576.
TEST_F(HardwareTest, MemoryFactsAgree) {
  ASSERT_EQ(run_step("Memory Details", "Total Memory"), run::kSuccess);
  const double total = std::stod(out());
  ASSERT_EQ(run_step("Memory Details", "Free Memory"), run::kSuccess);
  const double free = std::stod(out());
  ASSERT_EQ(run_step("Memory Details", "Used Memory,MB"), run::kSuccess);
  const double used_mb = std::stod(out());
  EXPECT_GT(total, 0);
  EXPECT_LE(free, total);
  // Memory moves between the steps; a tenth of the total is room enough.
  EXPECT_NEAR(used_mb, (total - free) / 1048576, total / 1048576 / 10);
  ASSERT_EQ(run_step("Memory Details", "% Used"), run::kSuccess);
  const int used = std::stoi(out());
  ASSERT_EQ(run_step("Memory Details", "% Free"), run::kSuccess);
  // The two percentages must add up to 100, give or take 1.
  EXPECT_NEAR(std::stoi(out()) + used, 100, 1);
}

// "Total" is in bytes and "Free,K" in units of 1024 bytes, hence the factor of 1024 in the
// comparison.
TEST_F(HardwareTest, StorageOfTheTemporaryFolder) {
  const std::string folder = platform::fs::temp_folder();
  ASSERT_EQ(run_step("Storage Details", "Total", "", folder), run::kSuccess);
  const double total = std::stod(out());
  ASSERT_EQ(run_step("Storage Details", "Free,K", "", folder), run::kSuccess);
  const double free_k = std::stod(out());
  EXPECT_GT(total, 0);
  EXPECT_LE(free_k * 1024, total);
  // A place that does not exist fails with the system's reason.
  const std::string missing = folder + "no such folder" + platform::fs::separator() + "deeper";
  EXPECT_EQ(run_step("Storage Details", "Total", "", missing), run::kFailure);
  // Only the prefix is compared, because the system's reason after it differs between platforms.
  EXPECT_EQ(run::step_error().rfind("Unable to read the space of \"" + missing + "\": ", 0), 0u) << run::step_error();
}

TEST_F(HardwareTest, SystemFacts) {
  ASSERT_EQ(run_step("Operating System Details", "Computer Name"), run::kSuccess);
  EXPECT_FALSE(out().empty());
  ASSERT_EQ(run_step("Operating System Details", "Version"), run::kSuccess);
  EXPECT_TRUE(std::regex_match(out(), std::regex(R"(\d+\.\d+)"))) << out();
  ASSERT_EQ(run_step("Operating System Details", "Description"), run::kSuccess);
  EXPECT_FALSE(out().empty());
}

// The fake clock starts at 1000 ms. A 500 ms rest moves it to 1500, and the 3 ms one moves it a
// further 1000. `EXPECT` rather than `ASSERT` lets the real clock be restored at the end even when
// a check fails.
TEST_F(HardwareTest, ARestPausesForItsLengthAndPlaysNothing) {
  platform::clock::use_fake_clock(1000);
  EXPECT_EQ(run_step("Play Tone", "", "1", "", "500"), run::kSuccess);
  EXPECT_EQ(platform::clock::tick_count64(), 1500u);
  EXPECT_EQ(run_step("Play Tone", "", "0", "", "3"), run::kSuccess);  // below 5 ms: a second
  EXPECT_EQ(platform::clock::tick_count64(), 2500u);
  platform::clock::use_system_clock();
}

// Both a file that does not exist and a RIFF file that holds no sound must give the same message.
TEST_F(HardwareTest, SoundsNeedAWaveFile) {
  const std::string missing = platform::fs::temp_folder() + "zelko_no_such_sound.wav";
  EXPECT_EQ(run_step("Play Sound", "", missing), run::kFailure);
  EXPECT_EQ(run::step_error(), "Incorrect media file");
  const std::string not_a_sound = platform::fs::temp_folder() + "zelko_not_a_sound.wav";
  ASSERT_TRUE(platform::fs::write_file(not_a_sound, "RIFF1234TEXTnot a sound at all"));
  EXPECT_EQ(run_step("Play Sound", "Sync", not_a_sound), run::kFailure);
  EXPECT_EQ(run::step_error(), "Incorrect media file");
  // The scratch file is removed only after both checks have run.
  platform::fs::remove_file(not_a_sound);
}

TEST_F(HardwareTest, DisplayModesThatNameNothingFail) {
  EXPECT_EQ(run_step("Change Display Settings", "", "no mode"), run::kFailure);
  EXPECT_EQ(run::step_error(), "No display mode given (for instance 1024x768, 32, 60)");
}

// Runs only on machines where `platform::display::available()` is false, and skips elsewhere.
TEST_F(HardwareTest, WithoutADesktopTheDisplayActionsSaySo) {
  if (platform::display::available()) GTEST_SKIP() << "this machine has a display";
  EXPECT_EQ(run_step("Video Details", "Resolution"), run::kFailure);
  EXPECT_EQ(run::step_error(), "Video details are not available on this platform");
  EXPECT_EQ(run_step("Change Display Settings", "", "1024x768, 32, 60"), run::kFailure);
  EXPECT_EQ(run::step_error(), "Display settings cannot be changed on this platform");
  EXPECT_EQ(run_step("Disable Screen Saver"), run::kFailure);
  EXPECT_EQ(run::step_error(), "The screen saver cannot be changed on this platform");
  // A tone never fails: without sound it is a rest of its length.
  platform::clock::use_fake_clock(1000);
  EXPECT_EQ(run_step("Play Tone", "", "440", "", "100"), run::kSuccess);
  EXPECT_EQ(platform::clock::tick_count64(), 1100u);
  platform::clock::use_system_clock();
  // The fallback to a rest is also written to the log, with indentation.
  EXPECT_NE(log_text().find("    Tones cannot be played on this platform: resting 100 ms instead"), std::string::npos);
  EXPECT_EQ(run_step("Storage Details", "List"), run::kFailure);
  // Listing drives fails where the system has no drive letters.
  EXPECT_EQ(run::step_error(), "This system has no drive letters");
}

}  // namespace
