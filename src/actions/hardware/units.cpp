// Amounts and display modes of the hardware actions.
#include "actions/hardware/units.h"

#include <cstdio>
#include <cstdlib>

#include "base/str.h"
#include "vars/formula.h"

namespace actions::hardware {

namespace {

// Binary units (powers of 1024) serve the kibi/mebi/gibi/tebi options, and decimal units serve the
// "SI" storage options.
constexpr uint64_t kKibi = 1024, kMebi = kKibi * 1024, kGibi = kMebi * 1024, kTebi = kGibi * 1024;
constexpr uint64_t kMega = 1000000, kGiga = kMega * 1000, kTera = kGiga * 1000;
constexpr uint32_t kVideoMegabyte = 1038361;  // what drivers report for a megabyte of memory

// bytes x scale / unit without overflow for any 64-bit byte count.
uint64_t scaled(uint64_t bytes, uint64_t scale, uint64_t unit) {
  // Whole units are scaled apart from the remainder, so bytes times scale never has to fit in 64
  // bits, and the result is truncated. For example, 1,500,000,000 bytes at scale 10 and unit 10^9
  // gives 1*10 + 500,000,000*10/10^9 = 15, read as 1.5.
  return bytes / unit * scale + bytes % unit * scale / unit;
}

std::string two_decimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string without_trailing_zeros(std::string text) {
  // Only a text with a decimal point is trimmed: "12.50" becomes "12.5" and "12.00" becomes "12",
  // while "1200" stays as it is.
  if (text.find('.') == std::string::npos) return text;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// One decimal kept (tenths counted whole), shown with up to two.
std::string tenths(uint64_t bytes, uint64_t unit) {
  // Truncated tenths are printed with two decimals and then trimmed. For example, 1.5 GiB over
  // kGibi scales to 15, prints as "1.50" and ends as "1.5".
  return without_trailing_zeros(two_decimals(double(scaled(bytes, 10, unit)) / 10));
}

std::string thousandths(uint64_t bytes, uint64_t unit) {
  // The figure is truncated to whole thousandths before formatting, so 1.2345 units give 1.234.
  return vars::FormatNumber(double(scaled(bytes, 1000, unit)) / 1000, 15);
}

}  // namespace

std::string memory_amount(uint64_t bytes, std::string_view options) {
  if (str::icontains(options, "K")) return str::unum(bytes / kKibi);
  if (str::icontains(options, "MB")) return str::unum(bytes / kMebi);
  if (!str::icontains(options, "GB")) return str::unum(bytes);
  // When the two-decimal text contains ".9", it is raised once by 0.01. So "15.93" becomes
  // "15.94", while "3.87" stays.
  std::string text = two_decimals(double(bytes) / double(kGibi));
  if (str::contains(text, ".9")) text = two_decimals(std::strtod(text.c_str(), nullptr) + 0.01);
  return text;
}

std::string storage_amount(uint64_t bytes, std::string_view options) {
  if (str::icontains(options, "K")) return str::unum(bytes / kKibi);
  if (str::icontains(options, "SI Megabyte")) return str::unum(bytes / kMega);
  if (str::icontains(options, "MB")) return str::unum(bytes / kMebi);
  if (str::icontains(options, "SI Gigabyte")) return tenths(bytes, kGiga);
  if (str::icontains(options, "GB")) return tenths(bytes, kGibi);
  if (str::icontains(options, "SI Terabyte")) return thousandths(bytes, kTera);
  if (str::icontains(options, "TB")) return thousandths(bytes, kTebi);
  return str::unum(bytes);
}

uint32_t video_megabytes(uint32_t bytes) {
  // Division by kVideoMegabyte truncates. For example, 134,217,728 bytes give 129, which is
  // outside 54..74 and within 5 % of 128 (gap 1, 100 <= 645), so 128 is returned. A figure of 100
  // matches no multiple and stays 100, and anything under one kVideoMegabyte gives 0.
  const uint32_t mb = bytes / kVideoMegabyte;
  if (mb >= 54 && mb <= 74) return 64;
  for (uint32_t m = 128; m <= 8064; m += 128) {
    const uint32_t gap = m > mb ? m - mb : mb - m;
    // The test gap/mb <= 5 % is done without division, in 64 bits so that neither product can
    // overflow.
    if (uint64_t(gap) * 100 <= uint64_t(mb) * 5) return m;
  }
  return mb;
}

bool processor_signature_fact(uint32_t a, std::string_view options, std::string* out) {
  // These are the CPUID leaf 1 EAX fields. For example, 0x000906EA gives stepping A, model E,
  // family 6, extended model 9 and extended family 0, so "Extended Model" yields 9*16+14 = 158,
  // printed "9E".
  const uint32_t stepping = a & 0xF, model = a >> 4 & 0xF, family = a >> 8 & 0xF;
  const uint32_t extended_model = a >> 16 & 0xF, extended_family = a >> 20 & 0xFF;
  uint32_t value = 0;
  // The extended names are tested first because each contains the plain name, which icontains
  // would otherwise match.
  if (str::icontains(options, "Extended Model")) value = extended_model * 16 + model;
  else if (str::icontains(options, "Extended Family")) value = extended_family * 16 + family;
  else if (str::icontains(options, "Stepping")) value = stepping;
  else if (str::icontains(options, "Model")) value = model;
  else if (str::icontains(options, "Family")) value = family;
  else return false;
  char text[12];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  *out = text;
  return true;
}

bool parse_display_mode(std::string_view text, DisplayMode* out) {
  *out = {};
  // The colour names are rewritten before splitting. The width comes before the first "x", the
  // height between the "x" and the first comma, and the bits and frequency from the next two comma
  // parts. So "800x600,True Color (32 Bit),75" gives 800, 600, 32, 75.
  std::string t(text);
  str::ireplace_all(t, "16 Colors", "4 Bit");
  str::ireplace_all(t, "256 Colors", "8 Bit");
  str::ireplace_all(t, "High Color (16 Bit)", "16 Bit");
  str::ireplace_all(t, "True Color (32 Bit)", "32 Bit");
  const std::string_view all(t);
  const size_t x = str::ifind(all, "x");
  const size_t comma = all.find(',');
  const size_t second = comma == std::string_view::npos ? comma : all.find(',', comma + 1);
  const int32_t width = str::leading_number(all.substr(0, x));
  int32_t height = 0, bits = 0, frequency = 0;
  if (x != std::string_view::npos)
    height = str::leading_number(all.substr(x + 1, comma == std::string_view::npos || comma < x ? std::string_view::npos : comma - x - 1));
  if (comma != std::string_view::npos)
    bits = str::leading_number(all.substr(comma + 1, second == std::string_view::npos ? second : second - comma - 1));
  if (second != std::string_view::npos) {
    const size_t third = all.find(',', second + 1);
    frequency = str::leading_number(all.substr(second + 1, third == std::string_view::npos ? third : third - second - 1));
  }
  // A negative part fails with out left zeroed. An all-zero result is written to out but still
  // reported false.
  if (width < 0 || height < 0 || bits < 0 || frequency < 0) return false;
  *out = {uint32_t(width), uint32_t(height), uint32_t(bits), uint32_t(frequency)};
  return width || height || bits || frequency;
}

std::string describe_display_mode(const DisplayMode& mode) {
  // Width and height always appear, even when 0. The bits and frequency parts are added only when
  // nonzero.
  std::string text = str::cat({str::unum(mode.width), "x", str::unum(mode.height)});
  if (mode.bits) text += str::cat({", ", str::unum(mode.bits), " bits"});
  if (mode.frequency) text += str::cat({", ", str::unum(mode.frequency), " Hz"});
  return text;
}

}  // namespace actions::hardware
