// The rules of the database actions that need no driver: the stored password code, the driver
// kinds, the texts of failures, column widths by type, how a value read from a driver is
// tidied, the row limit of a query and the names of column types.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace actions::database {

// Widths the database actions cut at.
inline constexpr size_t kLoginWidth = 30;        // user name and password
inline constexpr size_t kColumnNameWidth = 63;
inline constexpr size_t kValueBytes = 2046;      // the most of one value read from the driver
inline constexpr int kLongTextWidth = 2047;
inline constexpr size_t kMaxColumns = 511;
inline constexpr size_t kDriverMessageWidth = 255;
inline constexpr size_t kListBytes = size_t(1) << 20;  // tables and data sources
inline constexpr size_t kQueryLogWidth = 244;

// A password is kept in the script with the code of each character but LF raised by 3
// (modulo 256); decoding lowers each but LF by 3.
std::string encode_password(std::string_view typed);
std::string decode_password(std::string_view stored);

// The driver kind from the driver's file name: 1 when its second and third characters are
// "QL", 2 when its fifth and sixth are "JT" (either case), else 0. Kind 1 reads float
// columns as numbers; kind 2 wants a ";" at the end of every statement.
int driver_kind(std::string_view driver_name);

// The driver's message as a step shows it: cut at 255 characters, then everything up to the
// last "]" and the blanks after it removed.
std::string driver_message(std::string_view raw);

// What failed, for the fixed text used when the driver gives no message.
enum class Failure {
  kBadParameter,
  kEnvironment,
  kConnectionAllocation,
  kConnection,
  kStatementAllocation,
  kQuery,
  kMemory,
  kFetch,
  kValue,
  kFile,
  kOther,
};
std::string fixed_text(Failure failure, int code);

// A failure text as the step error gets it: longer than 2,042 characters, it is cut to
// 2,044 and "..." is added.
std::string step_error_text(std::string_view text);

// A column's width from the driver's length and the column's type: numeric, decimal, float,
// real, double and GUID 20; integer 12; date, time and timestamp 27; long binary 1; long
// text 2047; any other the length itself, where a length the driver does not know (0 or
// below) or one longer than a value can be reads as 2047.
int column_width(int type, long long length);

// A value read as text: trailing blanks removed; for decimal, float, real and double values
// in plain decimal notation trailing zeros after the point removed down to one digit; then
// cut to the column width.
std::string tidy_value(std::string value, int type, int width);

// A float read as a number by a driver of kind 1: up to 15 significant digits.
std::string float_text(double value);

// The row limit of a query from its <value4>: 0 or empty 1,000; -1 1,000,000; any other the
// number itself.
int64_t max_rows(std::string_view value);

// The name Get Columns gives a column type.
std::string_view type_name(int type);
// A column as Get Columns lists it: the name, and with attributes its type name and, for
// char, varchar and varbinary, the width in parentheses.
std::string column_entry(std::string_view name, int type, int width, bool attributes);

}  // namespace actions::database
