// The named Windows constants that call texts and expanded parameters may use in place of
// numbers (MB_OK, WS_VISIBLE, WM_COMMAND ...), with the values the Windows headers give them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace calls {

struct NamedConstant {
  const char* name;
  uint32_t value;  // negative values as their 32-bit two's complement
};

// The table in the order substitution walks it: a name always comes before every shorter
// name that it contains, so the longer name is replaced first.
std::span<const NamedConstant> named_constants();

// Hexadecimal literals ("0x1F") in a numeric argument become decimal ("31"), each as its
// value modulo 2^32.
void hex_literals_to_decimal(std::string& text);

}  // namespace calls
