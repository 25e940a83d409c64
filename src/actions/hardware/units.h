// How the hardware actions print amounts and read display modes. OS-independent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace actions::hardware {

// Memory in the unit the options name, tested in this order: "K" kibibytes, "MB" mebibytes,
// "GB" gibibytes with two decimals (a text that then shows ".9" is raised by 0.01), else
// bytes.
std::string memory_amount(uint64_t bytes, std::string_view options);

// Storage in the unit the options name, tested in this order: "K" kibibytes, "SI Megabyte"
// millions of bytes, "MB" mebibytes, "SI Gigabyte" and "GB" (10^9 and 2^30 bytes, to one
// decimal, trailing zeros dropped), "SI Terabyte" and "TB" (10^12 and 2^40 bytes, to three
// decimals, trailing zeros dropped), else bytes.
std::string storage_amount(uint64_t bytes, std::string_view options);

// Video memory in megabytes as the driver's figure is usually meant: a value from 54 to 74
// is 64, else the first multiple of 128 (128 to 8,064) within 5 % of the value, else the
// value itself.
uint32_t video_megabytes(uint32_t bytes);

// The fact an option names from the processor identification's leaf 1 (its EAX value), in
// this order: "Extended Model", "Extended Family", "Stepping", "Model", "Family", as
// upper-case hexadecimal. False when the options name none of them.
bool processor_signature_fact(uint32_t leaf1_eax, std::string_view options, std::string* out);

// A display mode read from "width x height, bits, frequency" (the colour names "16 Colors",
// "256 Colors", "High Color (16 Bit)" and "True Color (32 Bit)" stand for their bits). A part
// that is missing is 0: the display keeps its current value there.
struct DisplayMode {
  uint32_t width = 0, height = 0, bits = 0, frequency = 0;
};
// False when the text names no part or a negative one.
bool parse_display_mode(std::string_view text, DisplayMode* out);
// "1024x768, 32 bits, 60 Hz" (the bits and frequency only when given).
std::string describe_display_mode(const DisplayMode& mode);

}  // namespace actions::hardware
