// The machine (family 15): processor, memory, video, storage and system details; display
// settings, sounds and tones, the screen saver. The family's table also sends recordings to
// the player (actions/playback) and serial-port steps to actions/serial.
#include "actions/hardware/hardware.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "actions/hardware/units.h"
#include "actions/playback/playback.h"
#include "actions/serial/serial.h"
#include "base/str.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/fs.h"
#include "platform/sound.h"
#include "platform/sysinfo.h"
#include "run/log.h"
#include "run/run.h"
#include "store/registry.h"
#include "vars/formula.h"

namespace actions::hardware {

namespace {

using Call = engine::StepCall;
namespace sys = platform::sysinfo;

// The handlers are declared here so that the kActions table, which names them, can come before
// their bodies.
int processor_details(const Call& call);
int memory_details(const Call& call);
int video_details(const Call& call);
int storage_details(const Call& call);
int system_details(const Call& call);
int change_display_settings(const Call& call);
int play_sound(const Call& call);
int play_tone(const Call& call);
int screen_saver(const Call& call);

// Words of the action name, tested in this order. ("Video Display Mode", an old name of the
// display change, meets "Video" first and so reports video details, as it always has.)
constexpr engine::ActionRow kActions[] = {
    {"Record", playback::play_recording},
    {"CPU", processor_details},
    {"Memory", memory_details},
    {"Video", video_details},
    {"Storage", storage_details},
    {"Operating System", system_details},
    {"Change Display Settings", change_display_settings},
    {"Sound", play_sound},
    {"Tone", play_tone},
    {"Screen Saver", screen_saver},
    {"Serial", serial::handle},
};

// This is the fallback given to dispatch_by_name when no word of kActions appears in the action
// name. The failure message quotes the action as the step wrote it.
int unknown_action(const Call& call) { return call.fail(str::cat({"Unknown hardware action \"", call.step.action, "\""})); }

// ---------------------------------------------------------------- processor

constexpr uint32_t kSpeedSpan = 1000;  // ms of one clock measurement
constexpr uint32_t kShortSpan = 10;    // ms of each retry when the first reads too low
constexpr int kShortTries = 10;
constexpr double kLowestMhz = 100;

// One 1000 ms measurement is taken first. Only when it reads under kLowestMhz are ten more taken
// at 10 ms each, and the highest of all the readings is kept, so one low reading does not stand as
// the result.
std::string measured_speed() {
  double mhz = sys::measure_processor_mhz(kSpeedSpan);
  if (mhz < kLowestMhz) {
    for (int i = 0; i < kShortTries; ++i) mhz = std::max(mhz, sys::measure_processor_mhz(kShortSpan));
  }
  // MHz becomes GHz rounded to seven decimals before formatting. For example, 2893.456789 MHz
  // gives 2.893456789, which times 1e7 rounds to 28934568 and comes back as 2.8934568.
  const double ghz = std::round(mhz / 1000 * 1e7) / 1e7;
  return vars::FormatNumber(ghz, 15) + " GHz";
}

std::string rated_speed(int32_t mhz) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2f GHz", double(mhz) / 1000);
  return text;
}

// The result is a comma-separated list of the sets whose feature bits are set in leaf 1's EDX and
// ECX, in table order. For example, MMX, SSE and SSE2 alone give "MMX, SSE, SSE2", and no bits set
// gives an empty text.
std::string instruction_sets(const sys::CpuidRegisters& leaf1) {
  sys::CpuidRegisters extended_top, extended;
  // The conditions short-circuit: leaf 0x80000001 is queried only after leaf 0x80000000 succeeds
  // and its EAX, the highest extended leaf, reaches 0x80000001. Without that leaf, the one bit
  // read from it counts as absent.
  const bool has_extended = sys::cpuid(0x80000000u, &extended_top) && extended_top.eax >= 0x80000001u &&
                            sys::cpuid(0x80000001u, &extended);
  const struct {
    bool present;
    const char* name;
  } sets[] = {
      {(leaf1.edx >> 23 & 1) != 0, "MMX"},
      {has_extended && (extended.edx >> 31 & 1) != 0, "3DNow"},
      {(leaf1.edx >> 25 & 1) != 0, "SSE"},
      {(leaf1.edx >> 26 & 1) != 0, "SSE2"},
      {(leaf1.ecx & 1) != 0, "SSE3"},
      {(leaf1.ecx >> 9 & 1) != 0, "SSSE3"},
      {(leaf1.ecx >> 19 & 1) != 0, "SSSE4.1"},
      {(leaf1.ecx >> 20 & 1) != 0, "SSSE4.2"},
      {(leaf1.edx >> 29 & 1) != 0, "Thermal Monitoring"},
  };
  std::string out;
  for (const auto& set : sets) {
    if (!set.present) continue;
    // The separator goes before every name but the first, so the text neither starts nor ends with
    // ", ".
    if (!out.empty()) out += ", ";
    out += set.name;
  }
  return out;
}

// The third register of the vendor text ("AuthenticAMD" ends in "cAMD").
bool amd_processor() {
  sys::CpuidRegisters leaf0;
  // When leaf 0 cannot be read this is false, and processor_details then reports "Intel".
  return sys::cpuid(0, &leaf0) && leaf0.ecx == 0x444D4163u;
}

// Options are tested in a fixed order and the first match answers: Architecture, Description, the
// signature facts from leaf 1, Revision, Number of Processors, Speed, Instructions, Manufacturer.
// With none of them the step saves an empty text rather than failing.
int processor_details(const Call& call) {
  const sys::ProcessorFacts facts = sys::processor_facts();
  if (call.has("Architecture")) return call.save(facts.architecture);
  // The name and the identifier go on two lines, or only the identifier when the name is empty.
  if (call.has("Description"))
    return call.save(facts.name.empty() ? facts.identifier : facts.name + "\n" + facts.identifier);
  sys::CpuidRegisters leaf1;
  const bool identified = sys::cpuid(1, &leaf1);
  std::string fact;
  // The signature fact is decoded even when leaf 1 could not be read. In that case the decoded
  // text is thrown away and the step fails instead.
  if (processor_signature_fact(leaf1.eax, call.step.options, &fact)) {
    if (!identified) return call.fail("This processor does not identify itself");
    return call.save(fact);
  }
  if (call.has("Revision")) return call.save(facts.revision);
  if (call.has("Number of Processors")) return call.save(str::num(facts.count));
  // Speed with Test must be tested before plain Speed, which would otherwise answer every Speed
  // request with the rated figure.
  if (call.has("Speed") && call.has("Test")) return call.save(measured_speed());
  if (call.has("Speed")) return call.save(rated_speed(facts.mhz));
  // When leaf 1 cannot be read, the instruction list is saved empty instead of failing the step.
  if (call.has("Instructions")) return call.save(identified ? instruction_sets(leaf1) : std::string());
  if (call.has("Manufacturer")) return call.save(amd_processor() ? "AMD" : "Intel");
  return call.save("");
}

// ---------------------------------------------------------------- memory

int memory_details(const Call& call) {
  sys::MemoryStatus m;
  if (!sys::memory_status(&m)) return call.fail("The system does not report its memory");
  // load_percent is the share of memory in use. Used saves it as given and any other "%" request
  // saves its complement, so a load of 37 gives 37 with Used and 63 otherwise.
  if (call.has("%")) return call.save(str::unum(call.has("Used") ? m.load_percent : 100 - m.load_percent));
  uint64_t bytes = 0;
  // Total, Free and Used are tested in that order, and Used is total less available. memory_amount
  // then applies the unit words of the same options.
  if (call.has("Total")) bytes = m.total;
  else if (call.has("Free")) bytes = m.available;
  else if (call.has("Used")) bytes = m.total - m.available;
  else return call.save("");
  return call.save(memory_amount(bytes, call.step.options));
}

// ---------------------------------------------------------------- video

int video_memory(const Call& call) {
  uint32_t bytes = 0;
  std::string error;
  if (!platform::display::video_memory(&bytes, &error)) return call.fail(error);
  // With MB, the driver's byte count goes through video_megabytes to a rounded figure; otherwise
  // the raw bytes are saved. A failure carries the display layer's own error text.
  return call.save(str::unum(call.has("MB") ? video_megabytes(bytes) : bytes));
}

int video_details(const Call& call) {
  // Every video detail needs the display layer, even those read through sysinfo further down.
  if (!platform::display::available()) return call.fail("Video details are not available on this platform");
  if (call.has("Memory")) return video_memory(call);
  if (call.has("Frequency")) {
    uint32_t hertz = 0;
    std::string error;
    if (!platform::display::refresh_rate(&hertz, &error)) return call.fail(error);
    return call.save(str::unum(hertz));
  }
  const int bits = sys::color_depth();
  if (call.has("Color Depth")) return call.save(str::num(bits));
  // The result is 2 raised to the colour depth, with the exponent held to 0..24 and the result at
  // least 2. So 32 bits gives 16777216, while 1 bit and 0 bits both give 2.
  if (call.has("Maximum Colors")) return call.save(str::unum(std::max(1u << std::clamp(bits, 0, 24), 2u)));
  if (call.has("Monitors")) return call.save(str::num(sys::monitor_count()));
  if (call.has("Resolution")) {
    int width = 0, height = 0;
    // Width and height start at 0, so a size the call leaves unfilled prints as "0 x 0".
    if (call.has("2")) sys::second_monitor_size(&width, &height);
    else sys::screen_size(&width, &height);
    return call.save(str::cat({str::num(width), " x ", str::num(height)}));
  }
  return call.save("");
}

// ---------------------------------------------------------------- storage

int list_drives(const Call& call) {
  std::vector<sys::Drive> drives;
  std::string error;
  if (!sys::list_drives(&drives, &error)) return call.fail(error);
  std::string out;
  for (const sys::Drive& d : drives) {
    out += d.letter;
    out += ":\\";
    if (!d.label.empty()) out += "  " + d.label;
    out += "\r\n";
  }
  return call.save(out);
}

int storage_details(const Call& call) {
  std::string where = call.value(1);
  // The first value is the drive or path. When it is empty, or the List option is given, the step
  // lists the drives instead of measuring space.
  if (call.has("List") || where.empty()) return list_drives(call);
  sys::DiskSpace space;
  std::string error;
  if (!sys::disk_space(where, &space, &error)) return call.fail(str::cat({"Unable to read the space of \"", where, "\": ", error}));
  uint64_t bytes = 0;
  if (call.has("Total")) bytes = space.total;
  else if (call.has("Free")) bytes = space.free_to_caller;
  else if (call.has("Used")) bytes = space.total - std::min(space.free_to_caller, space.total);
  else return call.save("");
  return call.save(storage_amount(bytes, call.step.options));
}

// ---------------------------------------------------------------- operating system

int not_reported(const Call& call, std::string_view what) {
  return call.fail(str::cat({"This system does not report its ", what}));
}

template <typename T>
int save_number(const Call& call, const std::optional<T>& value, std::string_view what) {
  // An empty optional fails with "This system does not report its <what>". A present value of any
  // integer type is widened to long long before printing.
  if (!value) return not_reported(call, what);
  return call.save(str::num(static_cast<long long>(*value)));
}

// Options are tested in the order shown and the first match answers. Anything unmatched saves an
// empty text.
int system_details(const Call& call) {
  const sys::OsDetails d = sys::os_details();
  if (call.has("Computer Name")) return call.save(d.computer_name);
  if (call.has("Description")) {
    if (!d.release_name.empty()) return call.save(d.release_name);
    // Without a release name, the description is built from the version numbers, with missing ones
    // read as 0. A product type of 1 is passed as true.
    return call.save(vars::OsName(d.major.value_or(0), d.minor.value_or(0), d.product_type.value_or(0) == 1));
  }
  if (call.has("Major Version")) return save_number(call, d.major, "version");
  if (call.has("Minor Version")) return save_number(call, d.minor, "version");
  if (call.has("Version")) {
    // Both numbers are needed: major 10 and minor 0 give "10.0", and a missing one fails the whole
    // request.
    if (!d.major || !d.minor) return not_reported(call, "version");
    return call.save(str::cat({str::num(*d.major), ".", str::num(*d.minor)}));
  }
  if (call.has("Product Type")) return save_number(call, d.product_type, "product type");
  if (call.has("Platform ID")) return save_number(call, d.platform_id, "platform ID");
  if (call.has("Suite Mask")) return save_number(call, d.suite_mask, "suite mask");
  if (call.has("Build Number")) return save_number(call, d.build, "build number");
  if (call.has("Service Pack")) {
    if (!d.service_pack) return not_reported(call, "service pack");
    return call.save(*d.service_pack);
  }
  if (call.has("Install")) {
    if (!d.install_folder) return not_reported(call, "installation folder");
    return call.save(*d.install_folder);
  }
  return call.save("");
}

// ---------------------------------------------------------------- display settings

int change_display_settings(const Call& call) {
  DisplayMode wanted;
  // The text is parsed before the platform is checked, so a step without a mode fails with the
  // parsing message on every platform.
  if (!parse_display_mode(call.text(), &wanted)) return call.fail("No display mode given (for instance 1024x768, 32, 60)");
  if (!platform::display::available()) return call.fail("Display settings cannot be changed on this platform");
  const platform::display::Mode mode = {wanted.width, wanted.height, wanted.bits, wanted.frequency};
  std::string error;
  // A kDone result succeeds quietly. kRestartNeeded shows an information box and still succeeds.
  // kRefused leaves the switch and fails with a message such as "Unable to set the display mode
  // 1024x768, 32 bits: " followed by the platform's error.
  switch (platform::display::change_mode(mode, &error)) {
    case platform::display::ModeChange::kDone: return run::kSuccess;
    case platform::display::ModeChange::kRestartNeeded:
      platform::dialog::message_box("The computer must be restarted to activate the change in the video display mode.",
                                    "System Message", platform::dialog::kInformation);
      return run::kSuccess;
    case platform::display::ModeChange::kRefused: break;
  }
  return call.fail(str::cat({"Unable to set the display mode ", describe_display_mode(wanted), ": ", error}));
}

// ---------------------------------------------------------------- sound

constexpr uint32_t kShortestTone = 5;  // ms; shorter durations mean the default
// kDefaultTone is the duration, in ms, used when the asked one is under kShortestTone.
constexpr uint32_t kDefaultTone = 1000;
constexpr int32_t kLowestTone = 37, kHighestTone = 32767;
// Frequencies outside kLowestTone..kHighestTone are replaced by this fixed tone, whatever duration
// was asked.
constexpr uint32_t kOutOfRangeHertz = 370, kOutOfRangeMs = 100;
constexpr uint32_t kRestSlice = 100;  // ms between looks at the stop flag during a rest

int play_sound(const Call& call) {
  const std::string file = call.text();
  // The checks short-circuit: an empty name, a missing file and a file not recognised as wave
  // audio all fail with the same message before playback is tried.
  if (file.empty() || !platform::fs::exists(file) || !platform::sound::is_wave_file(file))
    return call.fail("Incorrect media file");
  std::string error;
  if (!platform::sound::play_file(file, call.has("Sync"), &error)) return call.fail(error);
  return run::kSuccess;
}

// A rest keeps the run waiting for its length, unless the run is asked to stop.
void rest(uint32_t ms) {
  // The rest sleeps in slices of at most 100 ms and checks for a stop before each slice. So 250 ms
  // sleeps 100, 100, then 50, and a stop is noticed within one slice; a length of 0 returns at
  // once.
  for (uint32_t done = 0; done < ms && !run::stop_requested(); done += kRestSlice)
    platform::clock::sleep_ms(std::min(kRestSlice, ms - done));
}

int play_tone(const Call& call) {
  // The frequency is the leading number of the text, and the duration is the leading number of the
  // expanded timeout field. A duration under 5 ms, including 0 and negatives, becomes 1000 ms, so
  // "440" with a timeout of "3" plays 440 Hz for 1000 ms.
  int32_t hertz = str::leading_number(call.text());
  const int32_t asked = str::leading_number(call.expand(call.step.timeout));
  uint32_t ms = asked < int32_t(kShortestTone) ? kDefaultTone : uint32_t(asked);
  // Any frequency below 2, including 0 and negatives, is a rest for the duration rather than a
  // tone.
  if (hertz < 2) {
    rest(ms);
    return run::kSuccess;
  }
  // Frequencies from 2 to 36, or above 32767, are not played as asked: they become 370 Hz for 100
  // ms.
  if (hertz < kLowestTone || hertz > kHighestTone) {
    hertz = int32_t(kOutOfRangeHertz);
    ms = kOutOfRangeMs;
  }
  // The step never fails (a failing step with a <timeout> would be tried again for that many
  // seconds): where there is no sound the tone is kept as a rest of its length.
  std::string error;
  if (platform::sound::beep(uint32_t(hertz), ms, &error)) return run::kSuccess;
  // When beep fails on a platform that does have sound, the step succeeds without resting. Only
  // where sound is unavailable is the error logged and the duration spent as a rest.
  if (!platform::sound::available()) {
    run::log_line(str::cat({"    ", error, ": resting ", str::unum(ms), " ms instead"}));
    rest(ms);
  }
  return run::kSuccess;
}

// ---------------------------------------------------------------- screen saver

constexpr std::string_view kSaverActive = "HKEY_CURRENT_USER\\Control Panel\\Desktop\\ScreenSaveActive";
constexpr std::string_view kSaver = "HKEY_CURRENT_USER\\Control Panel\\Desktop\\SCRNSAVE.EXE";
constexpr std::string_view kSaverBackup = "HKEY_CURRENT_USER\\Control Panel\\Desktop\\SCRNSAVE.EXE.BAK";

std::string text_value(std::string_view path) {
  std::string value;
  // The read's result is not checked; callers only test whether the text is empty.
  registry::read(path, &value);
  return std::string(value.c_str());  // up to the first NUL
}

// The value is written as a string value (kSz), and a nonzero return from registry::write counts
// as success.
bool write_text(std::string_view path, std::string_view text) { return registry::write(path, registry::kSz, text) != 0; }

int registry_failure(const Call& call) {
  return call.fail(str::cat({"Unable to change the screen saver settings: ", registry::last_error_text()}));
}

// The Enable name turns the saver on; anything else turns it off. The active flag is written
// first, then the saver value is restored from or moved to its backup, and the live setting
// changes last. Any failed registry write ends the step before the live setting is touched.
int screen_saver(const Call& call) {
  if (!platform::display::available()) return call.fail("The screen saver cannot be changed on this platform");
  const bool enable = call.named("Enable");
  if (!write_text(kSaverActive, enable ? "1" : "0")) return registry_failure(call);
  if (enable) {
    const std::string backup = text_value(kSaverBackup);
    if (!backup.empty()) {
      // On enable, a backup wins over the current saver. With no backup and no saver set,
      // logon.scr in the system folder is written instead.
      if (!write_text(kSaver, backup)) return registry_failure(call);
    } else if (text_value(kSaver).empty()) {
      if (!write_text(kSaver, sys::system_folder() + "\\logon.scr")) return registry_failure(call);
    }
    // The backup is removed after enabling, so a second enable without a disable between keeps the
    // current saver instead of an older copy.
    registry::remove(kSaverBackup);
  } else {
    const std::string saver = text_value(kSaver);
    if (!saver.empty()) {
      if (!write_text(kSaverBackup, saver)) return registry_failure(call);
      // The saver value is removed only after its backup was written. A failed backup write
      // therefore leaves the saver in place for a later enable.
      registry::remove(kSaver);
    }
  }
  std::string error;
  if (!platform::display::set_screen_saver_active(enable, &error)) return call.fail(error);
  return run::kSuccess;
}

}  // namespace

// The first word of kActions found in the action name picks the handler, and unknown_action
// answers when none is found.
int handle(const engine::StepCall& call) { return engine::dispatch_by_name(call, kActions, unknown_action); }

}  // namespace actions::hardware
