// One picture source to a picture: an inline colour pattern, a bitmap file, or any other
// picture file the system can decode.
#pragma once

#include <string>
#include <string_view>

#include "lib/picture/picture.h"

namespace picture {

// A source is read as a colour pattern when is_colour_pattern says so; a source containing
// ".BMP" (in any case) as a bitmap file; anything else through the system's picture reader.
// False (with the reason when error is given) when it cannot be read or has no pixels.
bool load_picture(std::string_view source, Picture* out, std::string* error = nullptr);

}  // namespace picture
