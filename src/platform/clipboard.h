// The clipboard as text. Where there is no desktop clipboard the program keeps one of its own
// for the life of the process.
#pragma once

#include <string>
#include <string_view>

namespace platform::clipboard {

// False when the clipboard cannot be opened.
bool get_text(std::string* text);
bool set_text(std::string_view text);  // an empty text empties the clipboard
bool clear();

// Puts the picture of a bitmap file (.bmp) on the clipboard as a bitmap. False with the reason
// when the file cannot be loaded or the clipboard cannot be opened, and where the clipboard
// holds text only.
bool set_bitmap_file(const std::string& path, std::string* error);

// Test seam: makes the next call of one kind fail as when another program holds the clipboard.
// kOpen: the next get_text, set_text or clear; kGet: the next get_text; kSet: the next set_text
// or clear. One fault is pending at a time; kNone withdraws it.
enum class Fault { kNone, kOpen, kGet, kSet };
void inject_fault(Fault fault);

}  // namespace platform::clipboard
