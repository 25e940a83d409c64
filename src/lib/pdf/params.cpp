// From a request's fields to a layout: defaults, the font mapping, limits and derived sizes.
#include <cmath>
#include <cstdio>

#include "base/str.h"
#include "lib/pdf/pdf.h"

namespace pdf {

namespace {

constexpr double kPointsPerInch = 72;
constexpr double kMaxPageInches = 720;
constexpr std::string_view kProgram = "Zelko Studio";

// Standard fonts for the names people type; any other name goes into the file as it stands.
std::string map_font(std::string_view typed) {
  std::string_view name = str::trim_blanks(typed);
  if (name.empty()) return "Helvetica";
  if (str::icontains(name, "Times")) return "Times-Roman";
  if (str::icontains(name, "Courier")) return "Courier";
  if (str::icontains(name, "Arial")) return "Helvetica";
  return std::string(name);
}

// A value that is not above 0 (or not a number) takes the default.
double positive_or(double v, double fallback) { return v > 0 ? v : fallback; }

// Page sides: 1 inch or less (or not a number) takes the default; at most 720 inches.
double page_side(double v, double fallback) {
  if (!(v > 1)) return fallback;
  return v > kMaxPageInches ? kMaxPageInches : v;
}

std::string inches(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The file name without its folder and extension.
std::string base_name(std::string_view path) {
  size_t slash = path.find_last_of("\\/");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  size_t dot = path.rfind('.');
  if (dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
  return std::string(path);
}

// The baseline of printed line k (1-based) of a page, in points from the bottom.
double baseline(const Layout& l, long long k) { return double(l.top_pt) - double(k) * l.size; }

}  // namespace

std::string producer_name(std::string_view short_version) {
  if (short_version.empty()) return std::string(kProgram);
  return str::cat({kProgram, "\xAE ", short_version});
}

bool resolve(const Request& r, Layout* out, std::string* error) {
  Layout l;
  l.base_font = map_font(r.font);
  l.symbolic = l.base_font == "Symbol" || l.base_font == "ZapfDingbats";
  int32_t size = str::leading_number(r.size);
  l.size = size < 1 ? 12 : size;
  l.char_width = l.size * (str::icontains(r.font, "Courier") ? 0.65 : 0.47);

  l.side_margin = positive_or(r.side_margin, 1);
  l.top_margin = positive_or(r.top_margin, 0.75);
  l.page_width = page_side(r.page_width, 8.5);
  l.page_height = page_side(r.page_height, 11);
  l.width_pt = int(l.page_width * kPointsPerInch);
  l.height_pt = int(l.page_height * kPointsPerInch);

  const double text_width = l.width_pt - 2 * l.side_margin * kPointsPerInch;
  if (!(text_width > 0)) {
    *error = str::cat({"The side margins of ", inches(l.side_margin),
                       " inches leave no room for text on a page ", inches(l.page_width), " inches wide"});
    return false;
  }
  const double text_height = (l.page_height - 2 * l.top_margin) * kPointsPerInch;
  if (!(text_height > 0)) {
    *error = str::cat({"The top and bottom margins of ", inches(l.top_margin),
                       " inches leave no room for text on a page ", inches(l.page_height), " inches high"});
    return false;
  }
  l.left_pt = int(l.side_margin * kPointsPerInch);
  l.top_pt = int(l.height_pt - l.top_margin * kPointsPerInch);

  // A share that is whole but for rounding (468 / 7.8) counts as whole.
  const double per_page = std::floor(text_height / l.size + 1e-9);
  l.lines_per_page = per_page < 1 ? 1 : int(per_page);
  const double per_line = std::floor(text_width / l.char_width + 1e-9);
  l.chars_per_line = per_line > kMaxLineChars ? kMaxLineChars : int(per_line);

  l.bookmarks = str::icontains(r.options, "Content");
  l.page_numbers = str::icontains(r.options, "PageNum");
  l.line_numbers = str::icontains(r.options, "LineNum");
  l.wrap = str::icontains(r.options, "Wrap");

  // The page number stands two lines below the last line of text; a page that would put it
  // below the paper's edge holds fewer lines.
  const int below = l.page_numbers ? 2 : 0;
  while (l.lines_per_page > 1 && baseline(l, l.lines_per_page + below) < 0) --l.lines_per_page;
  if (l.chars_per_line < 1 || baseline(l, l.lines_per_page + below) < 0) {
    *error = str::cat({"A font size of ", str::num(l.size), " points does not fit a PDF page of ",
                       inches(l.page_width), " x ", inches(l.page_height), " inches"});
    return false;
  }

  l.producer = r.producer.empty() ? std::string(kProgram) : r.producer;
  l.creator = l.producer;
  l.title = r.title.empty() ? base_name(r.path) : r.title;
  l.subject = r.title;
  l.author = r.author;
  *out = std::move(l);
  return true;
}

}  // namespace pdf
