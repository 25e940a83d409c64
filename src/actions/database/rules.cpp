/*
 * Rules the database actions share, with no state of their own: how passwords are stored, how a
 * driver name picks a kind, how failure texts are built and bounded, how wide a column's values
 * may be and how each value is trimmed to it, how many rows a step reads, and how a column is
 * named in a list.
 */
#include "actions/database/rules.h"

#include <algorithm>
#include <cstdio>

#include "base/str.h"

namespace actions::database {

namespace {

// Column type codes as drivers report them.
constexpr int kChar = 1, kNumeric = 2, kDecimal = 3, kInteger = 4, kSmallInt = 5, kFloat = 6,
              kReal = 7, kDouble = 8, kDate = 9, kTime = 10, kTimestamp = 11, kVarChar = 12,
              kLongVarChar = -1, kBinary = -2, kVarBinary = -3, kLongVarBinary = -4, kTinyInt = -6,
              kBit = -7, kWideLongVarChar = -10, kGuid = -11, kTypeDate = 91, kTypeTime = 92,
              kTypeTimestamp = 93;

// Integer types are not counted here, so tidy_value still cuts their values to their width.
bool is_number_type(int type) {
  return type == kNumeric || type == kDecimal || type == kFloat || type == kReal || type == kDouble;
}

// Types whose values lose their meaning when cut short: numbers and GUIDs keep their whole
// text (up to what one read gives), whatever their width.
bool keeps_whole_value(int type) { return is_number_type(type) || type == kGuid; }

// Each byte except '\n' moves by `by` modulo 256; decode_password shifts back by 3, so 'a' stored
// as 'd' reads back as 'a'.
std::string shifted(std::string_view text, int by) {
  std::string out(text);
  for (char& c : out)
    if (c != '\n') c = char(static_cast<unsigned char>(c) + by);
  return out;
}

}  // namespace

std::string encode_password(std::string_view typed) { return shifted(typed, 3); }
std::string decode_password(std::string_view stored) { return shifted(stored, -3); }

// Compares characters 2–3, then 5–6, without regard to case: "xql" gives 1 and "abcdJT" gives 2.
// Kind 1 reads float columns as doubles; kind 2 gets a ";" added to its statements.
int driver_kind(std::string_view name) {
  if (name.size() >= 3 && str::iequals(name.substr(1, 2), "QL")) return 1;
  if (name.size() >= 6 && str::iequals(name.substr(4, 2), "JT")) return 2;
  return 0;
}

// Example: "[a][b] Bad column" keeps only "Bad column", the text after the last bracket with its
// leading spaces dropped.
std::string driver_message(std::string_view raw) {
  std::string_view text = str::cut(raw, kDriverMessageWidth);
  size_t bracket = text.rfind(']');
  if (bracket != std::string_view::npos) {
    text.remove_prefix(bracket + 1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return std::string(text);
}

std::string fixed_text(Failure failure, int code) {
  switch (failure) {
    case Failure::kBadParameter: return "An error occurred because of a bad programming parameter. ";
    case Failure::kEnvironment: return "An error occurred during environment allocation. ";
    case Failure::kConnectionAllocation: return "An error occurred while allocating a connection. ";
    case Failure::kConnection: return "The program is unable to connect to the database. ";
    case Failure::kStatementAllocation: return "An error occurred during handle allocation. ";
    case Failure::kQuery: return "An error occurred while running the query. ";
    case Failure::kMemory: return "The system is out of memory. ";
    case Failure::kFetch: return "An error occurred while fetching the data results. ";
    case Failure::kValue: return "An error occurred while getting the data from the driver. ";
    case Failure::kFile: return "An error ocurred with the file. ";
    // kOther and any unlisted value give the unknown text with the code, e.g. "(-1)".
    case Failure::kOther: break;
  }
  return "An unknown error occurred. (" + str::num(code) + ")";
}

// Text up to 2042 characters is returned as it is; longer text keeps its first 2044 characters and
// gains "...", so 3000 characters become 2047.
std::string step_error_text(std::string_view text) {
  constexpr size_t kLongest = 2042, kKept = 2044;
  if (text.size() <= kLongest) return std::string(text);
  return std::string(text.substr(0, kKept)) + "...";
}

// Numbers, GUIDs, integers and dates get fixed widths. Long text types, and any length that is 0,
// negative or over kLongTextWidth, get kLongTextWidth; a varchar of length 40 gives 40.
int column_width(int type, long long length) {
  switch (type) {
    case kNumeric: case kDecimal: case kFloat: case kReal: case kDouble: case kGuid: return 20;
    case kInteger: return 12;
    case kDate: case kTime: case kTimestamp: case kTypeDate: case kTypeTime: case kTypeTimestamp: return 27;
    case kLongVarBinary: return 1;
    case kLongVarChar: case kWideLongVarChar: return kLongTextWidth;
    default: break;
  }
  if (length <= 0 || length > kLongTextWidth) return kLongTextWidth;
  return int(length);
}

std::string tidy_value(std::string value, int type, int width) {
  while (!value.empty() && value.back() == ' ') value.pop_back();
  // Trailing zeros after the point are dropped, but one digit always stays: "12.500" becomes
  // "12.5" and "12.000" becomes "12.0". "1.5e3" has a non-digit after the point and is left alone.
  // kNumeric is not in this list.
  if (type == kDecimal || type == kFloat || type == kReal || type == kDouble) {
    size_t point = value.find('.');
    if (point != std::string::npos && point + 1 < value.size() &&
        value.find_first_not_of("0123456789", point + 1) == std::string::npos) {
      size_t last = value.find_last_not_of('0');
      value.resize(std::max(last + 1, point + 2));
    }
  }
  // Numbers and GUIDs skip the cut, and a negative width cuts nothing.
  if (!keeps_whole_value(type) && width >= 0 && value.size() > size_t(width)) value.resize(size_t(width));
  return value;
}

// %.15g writes 0.1 as "0.1" and 1e20 as "1e+20"; a failed snprintf gives "".
std::string float_text(double value) {
  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return std::string(buffer, size_t(n > 0 ? n : 0));
}

// 0 means 1000 rows and -1 means 1000000; any other number, negative ones included, passes through
// unchanged.
int64_t max_rows(std::string_view value) {
  int32_t n = str::leading_number(value);
  if (n == 0) return 1000;
  if (n == -1) return 1000000;
  return n;
}

// Codes 9 and 10 are named "char"; 91–93, GUIDs and unlisted codes give "unknown".
std::string_view type_name(int type) {
  switch (type) {
    case kChar: case kDate: case kTime: return "char";
    case kNumeric: return "numeric";
    case kDecimal: return "decimal";
    case kInteger: return "integer";
    case kSmallInt: return "smallint";
    case kFloat: return "float";
    case kReal: return "real";
    case kDouble: return "double";
    case kTimestamp: return "datetime";
    case kVarChar: return "varchar";
    case kBit: return "bit";
    case kTinyInt: return "tinyint";
    case kVarBinary: return "varbinary";
    case kBinary: return "binary";
    case kLongVarChar: return "text";
    default: return "unknown";
  }
}

// Example: with attributes, an integer "id" gives "id integer" and a varchar "name" of width 40
// gives "name varchar(40)".
std::string column_entry(std::string_view name, int type, int width, bool attributes) {
  std::string entry(name);
  if (!attributes) return entry;
  entry += ' ';
  entry += type_name(type);
  if (type == kChar || type == kVarChar || type == kVarBinary) entry += str::cat({"(", str::num(width), ")"});
  return entry;
}

}  // namespace actions::database
