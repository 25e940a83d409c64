// The ODBC driver manager: data sources, connections and the statements run on them.
//
// A thin layer over the driver manager's own calls, with handles as integers and text as
// bytes in the program's code page. On Windows it is odbc32 (through its wide-character
// calls, so that text reaches the program in the code page whatever the driver answers);
// elsewhere unixODBC, loaded when first needed, whose text passes as the driver gives it.
// Every call answers the driver manager's return code (kSuccess ... kInvalidHandle); the
// reason of a failure is then read with error_message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::odbc {

using Handle = uintptr_t;  // 0: none

inline constexpr int kSuccess = 0;
inline constexpr int kSuccessWithInfo = 1;
inline constexpr int kNoData = 100;
inline constexpr int kError = -1;
inline constexpr int kInvalidHandle = -2;
inline constexpr bool succeeded(int code) { return code == kSuccess || code == kSuccessWithInfo; }

// Whether the driver manager can be used here; false with the reason when it cannot be
// loaded. Every other call fails with kError while it cannot.
bool available(std::string* reason);

// An environment in the behaviour of ODBC 2 (date and time columns report the types 9 to 11),
// a connection on it, and their release.
int alloc_env(Handle* env);
int alloc_connect(Handle env, Handle* connection);
void free_connect(Handle connection);
void free_env(Handle env);

// Connects to a data source with a user name and password (each up to its first NUL).
int connect(Handle connection, std::string_view source, std::string_view user, std::string_view password);
void disconnect(Handle connection);
// The file name of the connection's driver.
int driver_name(Handle connection, std::string* name);

// A statement on the connection, and its release (which also closes any result it holds).
int alloc_statement(Handle connection, Handle* statement);
void free_statement(Handle statement);

// Runs a statement text (up to its first NUL).
int exec_direct(Handle statement, std::string_view sql);
// The tables, views and other objects of the connection's catalogue as a result: column 3 is
// the name, column 4 the kind ("TABLE", "VIEW", "SYSTEM TABLE" ...).
int tables(Handle statement);

// The result's columns (0 for a statement without a result) and what the driver says of a
// 1-based column: its name, its SQL type code and its length.
int column_count(Handle statement, int* count);
int column_name(Handle statement, int column, std::string* name);
int column_type(Handle statement, int column, int* type);
int column_length(Handle statement, int column, long long* length);

// The next row of the result: kNoData after the last.
int fetch(Handle statement);
// A value of the current row as text of at most max_bytes bytes (a longer value is cut), or
// as a number. *is_null is true for an SQL NULL (the text is then empty, the number 0).
int get_text(Handle statement, int column, size_t max_bytes, std::string* value, bool* is_null);
int get_double(Handle statement, int column, double* value, bool* is_null);

// The data sources one by one: the first, then each next (user and system sources), until
// kNoData.
int data_source(Handle env, bool first, std::string* name, std::string* description);

// The driver's message of the most recent failure on the statement, else the connection,
// else the environment (any of them may be 0); false when there is none.
bool error_message(Handle env, Handle connection, Handle statement, std::string* message);

}  // namespace platform::odbc
