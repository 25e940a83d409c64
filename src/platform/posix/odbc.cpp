// ODBC through unixODBC, loaded with dlopen when first needed: the program runs without it,
// and a database step then fails saying why. Only the calls below are used; their types are
// those of the driver manager's 64-bit interface (lengths of results are 64-bit, lengths of
// texts given to it 16- or 32-bit). Text passes as bytes, as the driver gives it.
#include "platform/odbc.h"

#include <dlfcn.h>

#include <algorithm>
#include <vector>

namespace platform::odbc {

namespace {

using Ret = short;
using Ptr = void*;
using Small = short;
using USmall = unsigned short;
using Len = long;  // 64-bit lengths of results
using Text = unsigned char*;

// Numeric constants of the ODBC interface, passed to and compared with the driver manager. They
// must keep its values.
constexpr Small kNullTerminated = -3;
constexpr USmall kDriverName = 6;
constexpr Small kStatementHandle = 3;
constexpr USmall kColumnName = 1;
constexpr USmall kColumnType = 2;
constexpr USmall kColumnLength = 3;
constexpr Small kCharacters = 1;  // values as text
constexpr Small kDouble = 8;      // values as a double
// Indicator values that get_data writes instead of a length: one for a SQL NULL, and one for a
// length the driver cannot tell.
constexpr Len kNullData = -1;
constexpr Len kNoTotal = -4;
constexpr USmall kFetchFirst = 2;
constexpr USmall kFetchNext = 1;

// One pointer per driver-manager function, filled by load. The field types must match the
// library's 64-bit signatures, since the calls go through these pointers unchecked.
struct Calls {
  Ret (*alloc_env)(Ptr*);
  Ret (*alloc_connect)(Ptr, Ptr*);
  Ret (*free_connect)(Ptr);
  Ret (*free_env)(Ptr);
  Ret (*connect)(Ptr, Text, Small, Text, Small, Text, Small);
  Ret (*disconnect)(Ptr);
  Ret (*get_info)(Ptr, USmall, Ptr, Small, Small*);
  Ret (*alloc_handle)(Small, Ptr, Ptr*);
  Ret (*free_handle)(Small, Ptr);
  Ret (*exec_direct)(Ptr, Text, int);
  Ret (*tables)(Ptr, Text, Small, Text, Small, Text, Small, Text, Small);
  Ret (*num_result_cols)(Ptr, Small*);
  Ret (*col_attributes)(Ptr, USmall, USmall, Ptr, Small, Small*, Len*);
  Ret (*fetch)(Ptr);
  Ret (*get_data)(Ptr, USmall, Small, Ptr, Len, Len*);
  Ret (*data_sources)(Ptr, USmall, Text, Small, Small*, Text, Small, Small*);
  Ret (*error)(Ptr, Ptr, Ptr, Text, int*, Text, Small, Small*);
};

// ok is true only when every function was found. In that case reason stays empty; otherwise it
// names the first failure.
struct Loaded {
  Calls calls{};
  bool ok = false;
  std::string reason;
};

template <typename F>
bool bind(void* library, const char* name, F* into, std::string* reason) {
  // On failure *into is left as it was and the && chain in load stops. Later pointers in Calls
  // then stay null and ok is false.
  void* address = dlsym(library, name);
  if (!address) {
    *reason = std::string("The ODBC driver manager has no function ") + name;
    return false;
  }
  *into = reinterpret_cast<F>(address);
  return true;
}

Loaded load() {
  Loaded l;
  // The versioned name comes first and the plain name is the fallback. dlerror then reports why
  // the second attempt failed.
  void* library = dlopen("libodbc.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!library) library = dlopen("libodbc.so", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    l.reason = std::string("The ODBC driver manager (unixODBC, libodbc.so.2) cannot be loaded: ") + (why ? why : "");
    return l;
  }
  Calls& c = l.calls;
  l.ok = bind(library, "SQLAllocEnv", &c.alloc_env, &l.reason) &&
         bind(library, "SQLAllocConnect", &c.alloc_connect, &l.reason) &&
         bind(library, "SQLFreeConnect", &c.free_connect, &l.reason) &&
         bind(library, "SQLFreeEnv", &c.free_env, &l.reason) &&
         bind(library, "SQLConnect", &c.connect, &l.reason) &&
         bind(library, "SQLDisconnect", &c.disconnect, &l.reason) &&
         bind(library, "SQLGetInfo", &c.get_info, &l.reason) &&
         bind(library, "SQLAllocHandle", &c.alloc_handle, &l.reason) &&
         bind(library, "SQLFreeHandle", &c.free_handle, &l.reason) &&
         bind(library, "SQLExecDirect", &c.exec_direct, &l.reason) &&
         bind(library, "SQLTables", &c.tables, &l.reason) &&
         bind(library, "SQLNumResultCols", &c.num_result_cols, &l.reason) &&
         bind(library, "SQLColAttributes", &c.col_attributes, &l.reason) &&
         bind(library, "SQLFetch", &c.fetch, &l.reason) &&
         bind(library, "SQLGetData", &c.get_data, &l.reason) &&
         bind(library, "SQLDataSources", &c.data_sources, &l.reason) &&
         bind(library, "SQLError", &c.error, &l.reason);
  // The library stays loaded for the life of the process: drivers it loaded may hold on to it.
  return l;
}

// A function-local static, so load runs once, on the first ODBC call, with thread-safe
// initialization. A failure is kept and never retried in this process.
const Loaded& loaded() {
  static const Loaded l = load();
  return l;
}

// Null unless every function bound. Each wrapper checks it and returns kError or does nothing.
const Calls* calls() { return loaded().ok ? &loaded().calls : nullptr; }

// Handles are the driver manager's pointers carried in the Handle type. The free functions treat 0
// as no handle.
Ptr ptr(Handle h) { return reinterpret_cast<Ptr>(h); }
Handle handle(Ptr p) { return reinterpret_cast<Handle>(p); }

// A text given to the driver: up to its first NUL, NUL-terminated.
std::string terminated(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }
// Points into s, so the string must outlive the call. Callers keep theirs as locals until the
// driver returns.
Text bytes(std::string& s) { return reinterpret_cast<Text>(s.data()); }

}  // namespace

bool available(std::string* reason) {
  if (loaded().ok) return true;
  *reason = loaded().reason;
  return false;
}

// The out handle is cleared first so a failed or unavailable call leaves 0. The driver's return
// code is passed back unchanged.
int alloc_env(Handle* env) {
  *env = 0;
  const Calls* c = calls();
  if (!c) return kError;
  Ptr p = nullptr;
  int rc = c->alloc_env(&p);
  if (succeeded(rc)) *env = handle(p);
  return rc;
}

int alloc_connect(Handle env, Handle* connection) {
  *connection = 0;
  const Calls* c = calls();
  if (!c) return kError;
  Ptr p = nullptr;
  int rc = c->alloc_connect(ptr(env), &p);
  if (succeeded(rc)) *connection = handle(p);
  return rc;
}

void free_connect(Handle connection) {
  // Zero handles are skipped, as are all calls when the library is not loaded.
  if (const Calls* c = calls(); c && connection) c->free_connect(ptr(connection));
}

void free_env(Handle env) {
  if (const Calls* c = calls(); c && env) c->free_env(ptr(env));
}

int connect(Handle connection, std::string_view source, std::string_view user, std::string_view password) {
  const Calls* c = calls();
  if (!c) return kError;
  std::string s = terminated(source), u = terminated(user), p = terminated(password);
  // Each text is cut at its first NUL and passed with kNullTerminated, so the driver reads up to
  // the terminator instead of taking a length.
  return c->connect(ptr(connection), bytes(s), kNullTerminated, bytes(u), kNullTerminated, bytes(p), kNullTerminated);
}

void disconnect(Handle connection) {
  if (const Calls* c = calls(); c && connection) c->disconnect(ptr(connection));
}

int driver_name(Handle connection, std::string* name) {
  name->clear();
  const Calls* c = calls();
  if (!c) return kError;
  char buffer[512] = {};
  Small length = 0;
  int rc = c->get_info(ptr(connection), kDriverName, buffer, Small(sizeof buffer), &length);
  // length is what the full name needs and can exceed the buffer when it was cut, so it is clamped
  // to 0..511. For example, 600 yields the 511 bytes before the terminator.
  if (succeeded(rc)) name->assign(buffer, std::min<size_t>(size_t(std::max<Small>(length, 0)), sizeof buffer - 1));
  return rc;
}

int alloc_statement(Handle connection, Handle* statement) {
  *statement = 0;
  const Calls* c = calls();
  if (!c) return kError;
  Ptr p = nullptr;
  int rc = c->alloc_handle(kStatementHandle, ptr(connection), &p);
  if (succeeded(rc)) *statement = handle(p);
  return rc;
}

void free_statement(Handle statement) {
  if (const Calls* c = calls(); c && statement) c->free_handle(kStatementHandle, ptr(statement));
}

int exec_direct(Handle statement, std::string_view sql) {
  const Calls* c = calls();
  if (!c) return kError;
  std::string text = terminated(sql);
  return c->exec_direct(ptr(statement), bytes(text), kNullTerminated);
}

int tables(Handle statement) {
  const Calls* c = calls();
  if (!c) return kError;
  // Null patterns with zero lengths for catalog, schema, table and type ask for every table.
  return c->tables(ptr(statement), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
}

int column_count(Handle statement, int* count) {
  *count = 0;
  const Calls* c = calls();
  if (!c) return kError;
  Small n = 0;
  int rc = c->num_result_cols(ptr(statement), &n);
  // count stays 0 unless the driver reported success.
  if (succeeded(rc)) *count = n;
  return rc;
}

int column_name(Handle statement, int column, std::string* name) {
  name->clear();
  const Calls* c = calls();
  if (!c) return kError;
  char buffer[256] = {};
  Small length = 0;
  Len unused = 0;
  int rc = c->col_attributes(ptr(statement), USmall(column), kColumnName, buffer, Small(sizeof buffer), &length, &unused);
  // Same clamp as driver_name, here to 255 bytes.
  if (succeeded(rc)) name->assign(buffer, std::min<size_t>(size_t(std::max<Small>(length, 0)), sizeof buffer - 1));
  return rc;
}

int column_type(Handle statement, int column, int* type) {
  *type = 0;
  const Calls* c = calls();
  if (!c) return kError;
  Len value = 0;
  // Numeric attributes come back in the last argument, so no character buffer is given.
  int rc = c->col_attributes(ptr(statement), USmall(column), kColumnType, nullptr, 0, nullptr, &value);
  if (succeeded(rc)) *type = int(value);
  return rc;
}

int column_length(Handle statement, int column, long long* length) {
  *length = 0;
  const Calls* c = calls();
  if (!c) return kError;
  Len value = 0;
  int rc = c->col_attributes(ptr(statement), USmall(column), kColumnLength, nullptr, 0, nullptr, &value);
  if (succeeded(rc)) *length = value;
  return rc;
}

// Moves to the next row; the return code tells the caller whether a row came.
int fetch(Handle statement) {
  const Calls* c = calls();
  return c ? c->fetch(ptr(statement)) : kError;
}

int get_text(Handle statement, int column, size_t max_bytes, std::string* value, bool* is_null) {
  value->clear();
  *is_null = false;
  const Calls* c = calls();
  if (!c) return kError;
  // One byte more than max_bytes leaves room for the terminator the driver adds.
  std::vector<char> buffer(max_bytes + 1, '\0');
  Len indicator = 0;
  int rc = c->get_data(ptr(statement), USmall(column), kCharacters, buffer.data(), Len(buffer.size()), &indicator);
  if (!succeeded(rc)) return rc;
  if (indicator == kNullData) {
    *is_null = true;
    return rc;
  }
  // A value longer than the buffer comes cut (the driver says how long it was, or no total).
  size_t n = (indicator == kNoTotal || indicator < 0 || size_t(indicator) > max_bytes) ? max_bytes : size_t(indicator);
  // Example: max_bytes 10 and a 25-byte value give indicator 25, so n is 10. strlen then also
  // stops at an embedded NUL.
  value->assign(buffer.data(), std::min(n, std::char_traits<char>::length(buffer.data())));
  return rc;
}

int get_double(Handle statement, int column, double* value, bool* is_null) {
  *value = 0;
  *is_null = false;
  const Calls* c = calls();
  if (!c) return kError;
  Len indicator = 0;
  // The double is written straight into *value. On NULL it is reset to 0, so *value is 0 whenever
  // is_null is true.
  int rc = c->get_data(ptr(statement), USmall(column), kDouble, value, Len(sizeof(double)), &indicator);
  if (succeeded(rc) && indicator == kNullData) {
    *is_null = true;
    *value = 0;
  }
  return rc;
}

int data_source(Handle env, bool first, std::string* name, std::string* description) {
  name->clear();
  description->clear();
  const Calls* c = calls();
  if (!c) return kError;
  unsigned char n[256] = {}, d[1024] = {};
  Small nl = 0, dl = 0;
  // first restarts the list of data sources and later calls continue it. The returned lengths are
  // ignored and the names are taken up to their terminators.
  int rc = c->data_sources(ptr(env), first ? kFetchFirst : kFetchNext, n, Small(sizeof n), &nl, d, Small(sizeof d), &dl);
  if (succeeded(rc)) {
    name->assign(reinterpret_cast<char*>(n));
    description->assign(reinterpret_cast<char*>(d));
  }
  return rc;
}

bool error_message(Handle env, Handle connection, Handle statement, std::string* message) {
  message->clear();
  const Calls* c = calls();
  if (!c) return false;
  unsigned char state[6] = {};
  unsigned char text[1024] = {};
  int native = 0;
  Small length = 0;
  // The state code and native error are fetched but dropped. Only the message text is returned,
  // and true means it was not empty.
  int rc = c->error(ptr(env), ptr(connection), ptr(statement), state, &native, text, Small(sizeof text), &length);
  if (!succeeded(rc)) return false;
  message->assign(reinterpret_cast<char*>(text));
  return !message->empty();
}

}  // namespace platform::odbc
