// The action catalogue: names, families and flags of every action, the catalogue text that
// travels in the executable, and the lookup by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace catalogue {

struct Action {
  const char* name;
  uint8_t family;        // 1 to 16
  int16_t icon;          // only a script editor shows it
  int16_t kind;          // parameter kind; unused by the runner
  bool has_output;       // "@"
  bool has_failure_mode; // "#"
  const char* defaults;  // default step elements of a new step, or nullptr
};

inline constexpr size_t kExpectedActions = 217;
inline constexpr size_t kExpectedWithOutput = 86;
inline constexpr size_t kExpectedWithoutFailureMode = 54;

extern const Action* const kActions;
extern const size_t kActionCount;
extern const char* const kFamilyNames[17];

// The catalogue text built from the table: one "name~family~icon~kind~@~#~defaults" line per
// action, CR LF line ends, an empty line between families. It starts with a line break, so
// every name, the first included, follows one.
std::string catalogue_text();

struct Entry {
  int32_t family = 0;
  int32_t icon = 0;
  int32_t kind = 0;
  bool has_output = false;
  bool has_failure_mode = false;
};

// Looks a name up case-insensitively as a whole first field of the loaded catalogue (the
// resource of the running program, or the built-in text). Unknown names give family 0 and
// clear flags; the result tells whether the name was found. With default_step, the action's
// default parameters are completed to a whole step element.
bool lookup_action(std::string_view name, Entry* entry, std::string* default_step = nullptr);

// Loads the catalogue from the given text (plain or a compressed block) instead of the
// program's resource; used by tests and by the loader below.
void load_catalogue(std::string_view resource_bytes);
// Drops the loaded catalogue (the next lookup loads it again).
void unload_catalogue();

}  // namespace catalogue
