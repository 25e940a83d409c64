// ODBC through odbc32. Text crosses in UTF-16 through the wide-character calls and is turned
// into the program's code page here, so that a driver that answers in another encoding (under
// Wine the narrow calls hand over the driver's UTF-8 unchanged) still reads right.
#include "platform/odbc.h"

#include <windows.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <vector>

namespace platform::odbc {

namespace {

SQLHANDLE ptr(Handle h) { return reinterpret_cast<SQLHANDLE>(h); }
Handle handle(SQLHANDLE p) { return reinterpret_cast<Handle>(p); }

// Code-page text (up to its first NUL) as UTF-16, NUL-terminated.
std::vector<SQLWCHAR> wide(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<SQLWCHAR> out(1, 0);
  if (text.empty()) return out;
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
  if (n <= 0) return out;
  out.assign(size_t(n) + 1, 0);
  MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), reinterpret_cast<wchar_t*>(out.data()), n);
  return out;
}

// UTF-16 of a known length (in characters) as code-page text.
std::string narrow(const SQLWCHAR* text, size_t length) {
  if (length == 0) return {};
  const wchar_t* w = reinterpret_cast<const wchar_t*>(text);
  int n = WideCharToMultiByte(CP_ACP, 0, w, int(length), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w, int(length), out.data(), n, nullptr, nullptr);
  return out;
}

size_t wide_length(const SQLWCHAR* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n]) ++n;
  return n;
}

// UTF-16 up to its NUL (or the capacity) as code-page text.
std::string narrow_z(const SQLWCHAR* text, size_t capacity) { return narrow(text, wide_length(text, capacity)); }

}  // namespace

bool available(std::string*) { return true; }

int alloc_env(Handle* env) {
  SQLHENV h = nullptr;
  int rc = SQLAllocEnv(&h);
  *env = succeeded(rc) ? handle(h) : 0;
  return rc;
}

int alloc_connect(Handle env, Handle* connection) {
  SQLHDBC h = nullptr;
  int rc = SQLAllocConnect(ptr(env), &h);
  *connection = succeeded(rc) ? handle(h) : 0;
  return rc;
}

void free_connect(Handle connection) {
  if (connection) SQLFreeConnect(ptr(connection));
}

void free_env(Handle env) {
  if (env) SQLFreeEnv(ptr(env));
}

int connect(Handle connection, std::string_view source, std::string_view user, std::string_view password) {
  std::vector<SQLWCHAR> s = wide(source), u = wide(user), p = wide(password);
  return SQLConnectW(ptr(connection), s.data(), SQL_NTS, u.data(), SQL_NTS, p.data(), SQL_NTS);
}

void disconnect(Handle connection) {
  if (connection) SQLDisconnect(ptr(connection));
}

int driver_name(Handle connection, std::string* name) {
  SQLWCHAR buffer[512] = {};
  SQLSMALLINT bytes = 0;
  int rc = SQLGetInfoW(ptr(connection), SQL_DRIVER_NAME, buffer, SQLSMALLINT(sizeof buffer - sizeof(SQLWCHAR)), &bytes);
  *name = succeeded(rc) ? narrow_z(buffer, 511) : std::string();
  return rc;
}

int alloc_statement(Handle connection, Handle* statement) {
  SQLHSTMT h = nullptr;
  int rc = SQLAllocHandle(SQL_HANDLE_STMT, ptr(connection), &h);
  *statement = succeeded(rc) ? handle(h) : 0;
  return rc;
}

void free_statement(Handle statement) {
  if (statement) SQLFreeHandle(SQL_HANDLE_STMT, ptr(statement));
}

int exec_direct(Handle statement, std::string_view sql) {
  std::vector<SQLWCHAR> text = wide(sql);
  return SQLExecDirectW(ptr(statement), text.data(), SQL_NTS);
}

int tables(Handle statement) {
  return SQLTablesW(ptr(statement), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
}

int column_count(Handle statement, int* count) {
  SQLSMALLINT n = 0;
  int rc = SQLNumResultCols(ptr(statement), &n);
  *count = succeeded(rc) ? n : 0;
  return rc;
}

int column_name(Handle statement, int column, std::string* name) {
  SQLWCHAR buffer[256] = {};
  SQLSMALLINT bytes = 0;
  SQLLEN unused = 0;
  int rc = SQLColAttributesW(ptr(statement), SQLUSMALLINT(column), SQL_COLUMN_NAME, buffer,
                             SQLSMALLINT(sizeof buffer - sizeof(SQLWCHAR)), &bytes, &unused);
  *name = succeeded(rc) ? narrow_z(buffer, 255) : std::string();
  return rc;
}

int column_type(Handle statement, int column, int* type) {
  SQLLEN value = 0;
  int rc = SQLColAttributesW(ptr(statement), SQLUSMALLINT(column), SQL_COLUMN_TYPE, nullptr, 0, nullptr, &value);
  *type = succeeded(rc) ? int(value) : 0;
  return rc;
}

int column_length(Handle statement, int column, long long* length) {
  SQLLEN value = 0;
  int rc = SQLColAttributesW(ptr(statement), SQLUSMALLINT(column), SQL_COLUMN_LENGTH, nullptr, 0, nullptr, &value);
  *length = succeeded(rc) ? value : 0;
  return rc;
}

int fetch(Handle statement) { return SQLFetch(ptr(statement)); }

int get_text(Handle statement, int column, size_t max_bytes, std::string* value, bool* is_null) {
  value->clear();
  *is_null = false;
  // One character of the code page is at most one UTF-16 unit here, so max_bytes units hold
  // every character that can fit.
  std::vector<SQLWCHAR> buffer(max_bytes + 1, 0);
  SQLLEN indicator = 0;
  int rc = SQLGetData(ptr(statement), SQLUSMALLINT(column), SQL_C_WCHAR, buffer.data(),
                      SQLLEN(buffer.size() * sizeof(SQLWCHAR)), &indicator);
  if (!succeeded(rc)) return rc;
  if (indicator == SQL_NULL_DATA) {
    *is_null = true;
    return rc;
  }
  *value = narrow_z(buffer.data(), buffer.size() - 1);
  if (value->size() > max_bytes) value->resize(max_bytes);
  return rc;
}

int get_double(Handle statement, int column, double* value, bool* is_null) {
  *value = 0;
  *is_null = false;
  SQLLEN indicator = 0;
  int rc = SQLGetData(ptr(statement), SQLUSMALLINT(column), SQL_C_DOUBLE, value, SQLLEN(sizeof(double)), &indicator);
  if (succeeded(rc) && indicator == SQL_NULL_DATA) {
    *is_null = true;
    *value = 0;
  }
  return rc;
}

int data_source(Handle env, bool first, std::string* name, std::string* description) {
  SQLWCHAR n[256] = {}, d[1024] = {};
  SQLSMALLINT nl = 0, dl = 0;
  int rc = SQLDataSourcesW(ptr(env), first ? SQL_FETCH_FIRST : SQL_FETCH_NEXT, n, 255, &nl, d, 1023, &dl);
  *name = succeeded(rc) ? narrow_z(n, 255) : std::string();
  *description = succeeded(rc) ? narrow_z(d, 1023) : std::string();
  return rc;
}

bool error_message(Handle env, Handle connection, Handle statement, std::string* message) {
  SQLWCHAR state[6] = {};
  SQLWCHAR text[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  int rc = SQLErrorW(ptr(env), ptr(connection), ptr(statement), state, &native, text, 1023, &length);
  *message = succeeded(rc) ? narrow_z(text, 1023) : std::string();
  return !message->empty();
}

}  // namespace platform::odbc
