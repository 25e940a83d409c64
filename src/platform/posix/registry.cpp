// The native registry store: one SQLite database per user, shared by every running instance.
// Location: $ZELKO_REGISTRY, else $XDG_CONFIG_HOME/zelko/registry.db (~/.config/zelko/).
// WAL mode and a busy timeout let several processes write at once; every change is one
// transaction. Key and value names compare without regard to ASCII case (NOCASE) and keep
// the spelling they were created with. Layout: docs/registry.md.
#include "platform/registry.h"

#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace platform::registry {

namespace {

// The store refuses values above this size, as the registry's standard format does (1 MB), so
// the large-value rule of the callers applies on this platform too.
constexpr size_t kLargestValue = 1024 * 1024;
constexpr int kBusyTimeoutMs = 10000;

constexpr const char kSchema[] = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY,
  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  UNIQUE(parent, name COLLATE NOCASE));
CREATE TABLE IF NOT EXISTS vals(
  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, name COLLATE NOCASE));
INSERT OR IGNORE INTO keys(id, parent, name) VALUES
  (1, NULL, 'HKEY_CLASSES_ROOT'), (2, NULL, 'HKEY_CURRENT_USER'),
  (3, NULL, 'HKEY_LOCAL_MACHINE'), (4, NULL, 'HKEY_USERS'), (5, NULL, 'HKEY_CURRENT_CONFIG');
DROP VIEW IF EXISTS registry;
CREATE VIEW registry AS
  WITH RECURSIVE k(id, path) AS (
    SELECT id, name FROM keys WHERE parent IS NULL
    UNION ALL SELECT keys.id, k.path || '\' || keys.name FROM keys JOIN k ON keys.parent = k.id)
  SELECT k.path AS key, vals.name AS name, vals.type AS type,
         CASE WHEN vals.type IN (1, 2) THEN CAST(vals.data AS TEXT) ELSE hex(vals.data) END AS data
  FROM vals JOIN k ON vals.key = k.id ORDER BY k.path, vals.name;
PRAGMA user_version = 2;
)sql";
constexpr int kSchemaVersion = 2;

thread_local std::string t_error;

// A cached prepared statement in use; reset when it goes out of scope, so that no statement
// keeps a read transaction open (a later write would then fail on a stale snapshot).
class Statement {
 public:
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() {
    if (stmt_) sqlite3_reset(stmt_);
  }
  operator sqlite3_stmt*() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }

 private:
  sqlite3_stmt* stmt_;
};
std::atomic<int> g_fault{int(Fault::kNone)};

// Changes made through this process's connection (and each new connection), for the change
// watch: SQLite's data_version tells only of commits by other connections.
std::atomic<uint64_t> g_local_changes{0};
void note_change() { g_local_changes.fetch_add(1, std::memory_order_relaxed); }

bool take_fault(Fault fault) {
  int expected = int(fault);
  if (!g_fault.compare_exchange_strong(expected, int(Fault::kNone))) return false;
  t_error = "Injected failure";
  return true;
}

std::string store_path() {
  if (const char* p = std::getenv("ZELKO_REGISTRY"); p && *p) return p;
  std::string dir;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
    dir = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    dir = std::string(h) + "/.config";
  } else {
    dir = ".";
  }
  ::mkdir(dir.c_str(), 0700);
  dir += "/zelko";
  ::mkdir(dir.c_str(), 0700);
  return dir + "/registry.db";
}

// One connection per process, used under a mutex by the program's threads. A child process
// after fork() opens its own (a connection must not cross a fork).
class Store {
 public:
  std::mutex mutex;

  sqlite3* db() {
    if (db_ && pid_ == ::getpid()) return db_;
    if (db_ && pid_ != ::getpid()) forget();
    open();
    return db_;
  }

  void close() {
    if (!db_) return;
    if (pid_ == ::getpid()) {
      for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
      sqlite3_close(db_);
    }
    forget();
  }

  // A prepared statement for sql (a literal), ready to bind.
  sqlite3_stmt* prepared(const char* sql) {
    sqlite3* d = db();
    if (!d) return nullptr;
    auto it = statements_.find(sql);
    if (it != statements_.end()) {
      sqlite3_clear_bindings(it->second);
      return it->second;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(d, sql, -1, &stmt, nullptr) != SQLITE_OK) {
      t_error = sqlite3_errmsg(d);
      return nullptr;
    }
    statements_[sql] = stmt;
    return stmt;
  }

  bool exec(const char* sql) {
    sqlite3* d = db();
    if (!d) return false;
    if (sqlite3_exec(d, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    t_error = sqlite3_errmsg(d);
    return false;
  }

 private:
  void forget() {
    note_change();  // a watch set on this connection cannot be checked on the next one
    db_ = nullptr;  // a connection inherited through fork() is dropped, never closed
    statements_.clear();
  }

  void open() {
    sqlite3* d = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(store_path().c_str(), &d, flags, nullptr) != SQLITE_OK) {
      t_error = d ? sqlite3_errmsg(d) : "Cannot open the registry store";
      sqlite3_close(d);
      return;
    }
    sqlite3_busy_timeout(d, kBusyTimeoutMs);
    sqlite3_exec(d, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;",
                 nullptr, nullptr, nullptr);
    if (!ensure_schema(d)) {
      t_error = sqlite3_errmsg(d);
      sqlite3_close(d);
      return;
    }
    db_ = d;
    pid_ = ::getpid();
    note_change();
  }

  static bool ensure_schema(sqlite3* d) {
    sqlite3_stmt* stmt = nullptr;
    int version = 0;
    if (sqlite3_prepare_v2(d, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    if (version >= kSchemaVersion) return true;
    if (sqlite3_exec(d, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    if (sqlite3_exec(d, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite3_exec(d, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    }
    return sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  sqlite3* db_ = nullptr;
  pid_t pid_ = 0;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

Store& store() {
  static Store* s = new Store;  // lives to the end of the process
  return *s;
}

Statement statement(const char* sql) { return Statement(store().prepared(sql)); }

using Lock = std::lock_guard<std::mutex>;

void bind_text(sqlite3_stmt* stmt, int index, std::string_view text) {
  sqlite3_bind_text(stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

// Steps a statement that returns no rows; false with the error text on failure.
bool run(const Statement& stmt) {
  if (!stmt) return false;
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  t_error = sqlite3_errmsg(sqlite3_db_handle(stmt));
  return false;
}

bool key_exists(Key key) {
  Statement stmt = statement("SELECT 1 FROM keys WHERE id = ?");
  if (!stmt) return false;
  sqlite3_bind_int64(stmt, 1, sqlite3_int64(key));
  return sqlite3_step(stmt) == SQLITE_ROW;
}

Key child(Key parent, std::string_view name) {
  Statement stmt =
      statement("SELECT id FROM keys WHERE parent = ? AND name = ? COLLATE NOCASE");
  if (!stmt) return 0;
  sqlite3_bind_int64(stmt, 1, sqlite3_int64(parent));
  bind_text(stmt, 2, name);
  if (sqlite3_step(stmt) != SQLITE_ROW) return 0;
  return Key(sqlite3_column_int64(stmt, 0));
}

Key make_child(Key parent, std::string_view name) {
  Statement stmt = statement("INSERT OR IGNORE INTO keys(parent, name) VALUES(?, ?)");
  if (!stmt) return 0;
  sqlite3_bind_int64(stmt, 1, sqlite3_int64(parent));
  bind_text(stmt, 2, name);
  if (!run(stmt)) return 0;
  return child(parent, name);
}

// Splits a key path into its components; empty components (a doubled or trailing backslash)
// are skipped as the registry does, while a leading backslash is a bad path.
template <typename Fn>
bool for_each_component(std::string_view path, Fn fn) {
  if (!path.empty() && path.front() == '\\') {
    t_error = "The specified path is invalid.";
    return false;
  }
  while (!path.empty()) {
    size_t cut = path.find('\\');
    std::string_view part = path.substr(0, cut);
    path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
    if (!part.empty() && !fn(part)) return false;
  }
  return true;
}

Key walk(Key base, std::string_view path, bool create) {
  if (base == 0 || !key_exists(base)) {
    t_error = "The registry key is not open.";
    return 0;
  }
  Key key = base;
  bool ok = for_each_component(path, [&](std::string_view part) {
    key = create ? make_child(key, part) : child(key, part);
    return key != 0;
  });
  if (ok && key) return key;
  if (t_error.empty()) t_error = "The system cannot find the file specified.";
  return 0;
}

bool in_transaction(bool (*body)(void*), void* arg) {
  Store& s = store();
  if (!s.exec("BEGIN IMMEDIATE")) return false;
  if (!body(arg)) {
    s.exec("ROLLBACK");
    return false;
  }
  return s.exec("COMMIT");
}

bool icase_prefix(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && ::strncasecmp(s.data(), prefix.data(), prefix.size()) == 0;
}

bool icase_suffix(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         ::strncasecmp(s.data() + s.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

}  // namespace

Key root_key(Root root) {
  int index = int(root);
  if (index < 1 || index > 5) return 0;
  return Key(index);
}

Key open_key(Key base, std::string_view path, Access) {
  t_error.clear();
  if (take_fault(Fault::kOpen)) return 0;
  Lock lock(store().mutex);
  return walk(base, path, false);
}

Key create_key(Key base, std::string_view path) {
  t_error.clear();
  if (take_fault(Fault::kOpen)) return 0;
  Lock lock(store().mutex);
  if (Key existing = walk(base, path, false)) return existing;  // the usual case, no write
  t_error.clear();
  struct Args { Key base; std::string_view path; Key result; } args{base, path, 0};
  bool ok = in_transaction(
      [](void* p) {
        auto* a = static_cast<Args*>(p);
        a->result = walk(a->base, a->path, true);
        return a->result != 0;
      },
      &args);
  if (!ok) return 0;
  note_change();
  return args.result;
}

void close_key(Key) {}

bool query_value(Key key, std::string_view name, uint32_t* type, std::string* data) {
  data->clear();
  t_error.clear();
  if (take_fault(Fault::kQuery)) return false;
  Lock lock(store().mutex);
  Statement stmt =
      statement("SELECT type, data FROM vals WHERE key = ? AND name = ? COLLATE NOCASE");
  if (!stmt) return false;
  sqlite3_bind_int64(stmt, 1, sqlite3_int64(key));
  bind_text(stmt, 2, name);
  if (sqlite3_step(stmt) != SQLITE_ROW) {
    t_error = "The system cannot find the file specified.";
    return false;
  }
  *type = uint32_t(sqlite3_column_int64(stmt, 0));
  const void* bytes = sqlite3_column_blob(stmt, 1);
  int size = sqlite3_column_bytes(stmt, 1);
  if (bytes && size > 0) data->assign(static_cast<const char*>(bytes), size_t(size));
  return true;
}

bool set_value(Key key, std::string_view name, uint32_t type, std::string_view data) {
  t_error.clear();
  if (take_fault(Fault::kSet)) return false;
  if (data.size() > kLargestValue) {
    t_error = "Insufficient system resources exist to complete the requested service.";
    return false;
  }
  Lock lock(store().mutex);
  if (!key_exists(key)) {
    t_error = "Illegal operation attempted on a registry key that has been marked for deletion.";
    return false;
  }
  Statement stmt = statement(
      "INSERT INTO vals(key, name, type, data) VALUES(?, ?, ?, ?) "
      "ON CONFLICT(key, name COLLATE NOCASE) DO UPDATE SET type = excluded.type, data = excluded.data");
  if (!stmt) return false;
  sqlite3_bind_int64(stmt, 1, sqlite3_int64(key));
  bind_text(stmt, 2, name);
  sqlite3_bind_int64(stmt, 3, type);
  if (data.empty())
    sqlite3_bind_zeroblob(stmt, 4, 0);
  else
    sqlite3_bind_blob(stmt, 4, data.data(), int(data.size()), SQLITE_TRANSIENT);
  if (!run(stmt)) return false;
  note_change();
  return true;
}

bool delete_value(Key key, std::string_view name) {
  t_error.clear();
  Lock lock(store().mutex);
  Statement stmt = statement("DELETE FROM vals WHERE key = ? AND name = ? COLLATE NOCASE");
  if (!stmt) return false;
  sqlite3_bind_int64(stmt, 1, sqlite3_int64(key));
  bind_text(stmt, 2, name);
  if (!run(stmt)) return false;
  if (sqlite3_changes(store().db()) > 0) {
    note_change();
    return true;
  }
  t_error = "The system cannot find the file specified.";
  return false;
}

bool delete_key(Key base, std::string_view path) {
  t_error.clear();
  Lock lock(store().mutex);
  Key key = walk(base, path, false);
  if (!key) return false;
  if (key <= 5) {
    t_error = "Access is denied.";
    return false;
  }
  Statement stmt = statement(
      "DELETE FROM keys WHERE id = ?1 AND NOT EXISTS (SELECT 1 FROM keys WHERE parent = ?1)");
  if (!stmt) return false;
  sqlite3_bind_int64(stmt, 1, sqlite3_int64(key));
  if (!run(stmt)) return false;
  if (sqlite3_changes(store().db()) > 0) {
    note_change();
    return true;
  }
  t_error = "Access is denied.";
  return false;
}

bool enum_subkey(Key key, uint32_t index, std::string* name) {
  name->clear();
  t_error.clear();
  Lock lock(store().mutex);
  Statement stmt = statement(
      "SELECT name FROM keys WHERE parent = ? ORDER BY name COLLATE NOCASE LIMIT 1 OFFSET ?");
  if (!stmt) return false;
  sqlite3_bind_int64(stmt, 1, sqlite3_int64(key));
  sqlite3_bind_int64(stmt, 2, index);
  if (sqlite3_step(stmt) != SQLITE_ROW) {
    t_error = "No more data is available.";
    return false;
  }
  name->assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
               size_t(sqlite3_column_bytes(stmt, 0)));
  return true;
}

bool enum_value(Key key, uint32_t index, std::string* name, uint32_t* type) {
  name->clear();
  t_error.clear();
  Lock lock(store().mutex);
  Statement stmt = statement(
      "SELECT name, type FROM vals WHERE key = ? ORDER BY name COLLATE NOCASE LIMIT 1 OFFSET ?");
  if (!stmt) return false;
  sqlite3_bind_int64(stmt, 1, sqlite3_int64(key));
  sqlite3_bind_int64(stmt, 2, index);
  if (sqlite3_step(stmt) != SQLITE_ROW) {
    t_error = "No more data is available.";
    return false;
  }
  name->assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
               size_t(sqlite3_column_bytes(stmt, 0)));
  *type = uint32_t(sqlite3_column_int64(stmt, 1));
  return true;
}

bool key_counts(Key key, uint32_t* subkeys, uint32_t* values) {
  t_error.clear();
  Lock lock(store().mutex);
  if (!key_exists(key)) {
    t_error = "The registry key is not open.";
    return false;
  }
  Statement stmt = statement(
      "SELECT (SELECT count(*) FROM keys WHERE parent = ?1), (SELECT count(*) FROM vals WHERE key = ?1)");
  if (!stmt) return false;
  sqlite3_bind_int64(stmt, 1, sqlite3_int64(key));
  if (sqlite3_step(stmt) != SQLITE_ROW) return false;
  *subkeys = uint32_t(sqlite3_column_int64(stmt, 0));
  *values = uint32_t(sqlite3_column_int64(stmt, 1));
  return true;
}

bool value_names(Key key, std::vector<std::string>* names) {
  names->clear();
  t_error.clear();
  Lock lock(store().mutex);
  if (!key_exists(key)) {
    t_error = "The registry key is not open.";
    return false;
  }
  Statement stmt = statement("SELECT name FROM vals WHERE key = ? ORDER BY name COLLATE NOCASE");
  if (!stmt) return false;
  sqlite3_bind_int64(stmt, 1, sqlite3_int64(key));
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    names->emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                        size_t(sqlite3_column_bytes(stmt, 0)));
  }
  if (rc == SQLITE_DONE) return true;
  t_error = sqlite3_errmsg(sqlite3_db_handle(stmt));
  names->clear();
  return false;
}

// ---------------------------------------------------------------------------------------------
// Change watch. One watch covers the whole store: another connection's commit changes
// SQLite's data_version of ours, our own changes bump the local counter. Either one moving
// means "may have changed".

namespace {

struct StoreWatch {
  uint64_t local;
  int64_t version;
};

// The store's state as a watch compares it; false when the store cannot tell.
bool store_state(StoreWatch* state) {
  Statement stmt = statement("PRAGMA data_version");
  if (!stmt || sqlite3_step(stmt) != SQLITE_ROW) return false;
  state->version = sqlite3_column_int64(stmt, 0);
  state->local = g_local_changes.load(std::memory_order_relaxed);
  return true;
}

}  // namespace

Watch watch_key(Key, std::string_view) {
  Lock lock(store().mutex);
  StoreWatch state{};
  if (!store_state(&state)) return 0;
  return reinterpret_cast<Watch>(new StoreWatch(state));
}

bool key_changed(Watch watch) {
  if (watch == 0) return true;
  const StoreWatch* set = reinterpret_cast<const StoreWatch*>(watch);
  Lock lock(store().mutex);
  StoreWatch now{};
  if (!store_state(&now)) return true;
  return now.local != set->local || now.version != set->version;
}

void end_watch(Watch watch) { delete reinterpret_cast<StoreWatch*>(watch); }

std::string last_error_text() {
  return t_error.empty() ? "The operation completed successfully." : t_error;
}

std::vector<std::string> find_files(const std::string& folder, std::string_view prefix,
                                    std::string_view suffix) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.size() >= prefix.size() + suffix.size() && icase_prefix(name, prefix) &&
        icase_suffix(name, suffix))
      names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

void inject_fault(Fault fault) { g_fault = int(fault); }

void close_store() {
  Lock lock(store().mutex);
  store().close();
}

}  // namespace platform::registry
