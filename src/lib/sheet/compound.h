// The compound document container that later workbook files keep their record stream in: a
// small file system of fixed-size sectors, a sector allocation table and a directory.
#pragma once

#include <string>
#include <string_view>

namespace sheet::compound {

// True when the file begins with the container's signature.
bool is_compound(std::string_view file);

// The bytes of the workbook stream: "Workbook" (later files), else "Book" (the edition
// before). False with a reason when the container is damaged or holds neither stream.
bool workbook_stream(std::string_view file, std::string* stream, std::string* error);

}  // namespace sheet::compound
