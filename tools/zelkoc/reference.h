// The action reference in the terminal: "zelkoc list" and "zelkoc describe". The pages are
// docs/actions/*.md, built into zelkoc by tools/refgen.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace reference {

struct Page {
  const char* file;  // "files.md"
  const char* text;
};
extern const Page kPages[];
extern const size_t kPageCount;

// Every action of every family (or of one family, given by number, by name or by the name of
// its page), one per line, marked where no page describes it yet. Empty when no family fits.
std::string list(std::string_view family);

// The entry of an action (its old names are known too); empty when the action has none.
std::string describe(std::string_view action);

}  // namespace reference
