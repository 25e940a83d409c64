// The native registry store: one LMDB file per user, memory-mapped and shared by every running
// instance. Location: $ZELKO_REGISTRY, else $XDG_CONFIG_HOME/zelko/registry.mdb
// (~/.config/zelko/); LMDB keeps its lock table beside it ("-lock"), and the change log of the
// program's writers lives in a third file ("-changes"). Layout and promises: docs/registry.md.
//
// Names compare without regard to ASCII case and keep the spelling they were created with: the
// tables are keyed by the lower-cased name, the record carries the spelling.
//   keys:   parent id (8 bytes, big-endian) + lower-cased name -> id (8) + name as spelled
//   ids:    id (8)                                             -> parent id (8) + change count (8)
//   values: key id (8) + lower-cased value name                -> type (4, little-endian)
//                                                                 + name as spelled (2-byte length first) + data
//   info:   "version" -> layout version (4), "next id" -> next key id (8)
// The roots are the ids 1 to 5. Every change of a key's values or subkeys adds one to the key's
// change count in the same transaction (key_version()); a deleted key has no record.
//
// Every write is one transaction, committed into the writable map without waiting for the
// disk (the system writes the map back on its own, and the store flushes at least every
// kSyncInterval): a write survives the end of the process at once, a machine crash may lose
// the last seconds (and, mid write-back, leave the file damaged: docs/registry.md).
#include "platform/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <lmdb.h>
#include <sqlite3.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::registry {

namespace {

// The store refuses values above this size, as the registry's standard format does (1 MB), so
// the large-value rule of the callers applies on this platform too.
constexpr size_t kLargestValue = 1024 * 1024;
// The map starts at kFirstMap and doubles whenever a write could come near its end, up to
// kLargestMap. The file is always as large as the map and its blocks are reserved, so that a
// write into the map can never find the disk full.
constexpr size_t kFirstMap = size_t(8) << 20;
constexpr size_t kLargestMap = size_t(4) << 30;
// Room a write transaction may need at most: the largest value and the pages around it.
constexpr size_t kWriteRoom = size_t(4) << 20;
// A name must fit LMDB's key together with its key id.
constexpr size_t kLongestName = 500;
constexpr uint32_t kLayoutVersion = 3;
constexpr auto kSyncInterval = std::chrono::seconds(2);
constexpr uint64_t kFirstFreeId = 6;

thread_local std::string t_error;
std::atomic<int> g_fault{int(Fault::kNone)};

bool take_fault(Fault fault) {
  if (g_fault.load(std::memory_order_relaxed) != int(fault)) return false;
  int expected = int(fault);
  if (!g_fault.compare_exchange_strong(expected, int(Fault::kNone))) return false;
  t_error = "Injected failure";
  return true;
}

constexpr const char* kNotFound = "The system cannot find the file specified.";
constexpr const char* kNotOpen = "The registry key is not open.";

std::string config_dir() {
  std::string dir;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
    dir = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    dir = std::string(h) + "/.config";
  } else {
    dir.assign(1, '.');
  }
  ::mkdir(dir.c_str(), 0700);
  dir += "/zelko";
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

std::string store_path() {
  if (const char* p = std::getenv("ZELKO_REGISTRY"); p && *p) return p;
  return config_dir() + "/registry.mdb";
}

// The store of earlier versions (SQLite), taken over once by a new store in the default
// place; none when the store's place is set.
std::string earlier_store_path() {
  if (const char* p = std::getenv("ZELKO_REGISTRY"); p && *p) return {};
  return config_dir() + "/registry.db";
}

void put_be64(char* out, uint64_t v) {
  for (int i = 7; i >= 0; --i, v >>= 8) out[i] = char(v & 0xFF);
}
uint64_t get_be64(const char* in) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | uint8_t(in[i]);
  return v;
}

// Table key of a name under a parent (or of a value under its key), into *k.
void entry_key(uint64_t owner, std::string_view name, std::string* k) {
  k->resize(8);
  put_be64(k->data(), owner);
  for (char c : name) k->push_back(c >= 'A' && c <= 'Z' ? char(c + 32) : c);
}
std::string entry_key(uint64_t owner, std::string_view name) {
  std::string k;
  entry_key(owner, name, &k);
  return k;
}

MDB_val val(std::string_view s) { return MDB_val{s.size(), const_cast<char*>(s.data())}; }
std::string_view view(const MDB_val& v) { return {static_cast<const char*>(v.mv_data), v.mv_size}; }

bool set_lmdb_error(int rc) {
  switch (rc) {
    case MDB_NOTFOUND: t_error = kNotFound; break;
    case MDB_MAP_FULL: t_error = "Insufficient system resources exist to complete the requested service."; break;
    default: t_error = mdb_strerror(rc); break;
  }
  return false;
}

// One environment per process, used under a mutex by the program's threads. A child process
// after fork() opens its own (an environment must not cross a fork).
void store_in_child();

class Store {
 public:
  std::mutex mutex;

  bool ready() {
    if (env_ && !forked_) return true;
    if (env_) forget();
    return open();
  }
  // Called in the child after fork(): the environment is the parent's.
  void mark_forked() { forked_ = env_ != nullptr; }

  // The version of a key read (or written) last, kept while the store has committed nothing
  // since.
  uint64_t version_key = 0, version_txnid = 0, version = 0;
  void keep_version(uint64_t key, uint64_t txnid, uint64_t v) {
    version_key = key;
    version_txnid = txnid;
    version = v;
  }
  // Buffers of the value operations (used under the mutex).
  std::string key_buffer, record_buffer;
  MDB_env* env() const { return env_; }
  MDB_dbi keys = 0, ids = 0, values = 0, info = 0;

  // The reader transaction, renewed for each read.
  MDB_txn* reader() {
    if (!reader_) {
      int rc = mdb_txn_begin(env_, nullptr, MDB_RDONLY, &reader_);
      if (rc == MDB_MAP_RESIZED && adopt_map() == 0) rc = mdb_txn_begin(env_, nullptr, MDB_RDONLY, &reader_);
      if (rc != 0) {
        set_lmdb_error(rc);
        reader_ = nullptr;
        return nullptr;
      }
      return reader_;
    }
    if (int rc = mdb_txn_renew(reader_); rc != 0) {
      if (rc == MDB_MAP_RESIZED) {
        if (adopt_map() == 0) return reader();
      }
      set_lmdb_error(rc);
      return nullptr;
    }
    return reader_;
  }
  void end_read() {
    if (reader_) mdb_txn_reset(reader_);
  }

  // Flushes the file when the last flush is older than kSyncInterval.
  void after_write() {
    auto now = std::chrono::steady_clock::now();
    if (now - last_sync_ < kSyncInterval) return;
    last_sync_ = now;
    mdb_env_sync(env_, 1);
  }

  void close() {
    version_key = 0;
    if (!env_) return;
    if (!forked_) {
      if (reader_) mdb_txn_abort(reader_);
      mdb_env_sync(env_, 1);
      mdb_env_close(env_);
    }
    env_ = nullptr;
    reader_ = nullptr;
    unmap_shared();
  }

  // The shared area of this store (the program's change log), mapped from the "-changes" file.
  void* shared(size_t size) {
    if (shared_ && shared_size_ >= size) return shared_;
    if (!ready()) return nullptr;
    unmap_shared();
    std::string file = path_ + "-changes";
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (size_t(st.st_size) < size && ::ftruncate(fd, off_t(size)) != 0)) {
      ::close(fd);
      return nullptr;
    }
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return nullptr;
    shared_ = p;
    shared_size_ = size;
    return shared_;
  }

 private:
  void unmap_shared() {
    if (shared_) ::munmap(shared_, shared_size_);
    shared_ = nullptr;
    shared_size_ = 0;
  }

  void forget() {
    env_ = nullptr;  // an environment inherited through fork() is dropped, never closed
    reader_ = nullptr;
    forked_ = false;
    version_key = 0;
  }

  bool open() {
    path_ = store_path();
    MDB_env* e = nullptr;
    int rc = mdb_env_create(&e);
    // Never map less than the file holds: another program may have grown it and be writing
    // into the end of its larger map, and a smaller map would cut the file under it.
    struct stat st {};
    size_t map = kFirstMap;
    if (::stat(path_.c_str(), &st) == 0 && size_t(st.st_size) > map) map = size_t(st.st_size);
    if (rc == 0) rc = mdb_env_set_mapsize(e, map);
    if (rc == 0) rc = mdb_env_set_maxdbs(e, 4);
    if (rc == 0) rc = mdb_env_set_maxreaders(e, 254);
    if (rc == 0) rc = mdb_env_open(e, path_.c_str(), kOpenFlags | MDB_WRITEMAP, 0600);
    if (rc == 0 && !reserve(e)) {
      // No room on the disk for the whole map: written through the file instead, slower but
      // safe from a full disk.
      mdb_env_close(e);
      e = nullptr;
      rc = mdb_env_create(&e);
      if (rc == 0) rc = mdb_env_set_mapsize(e, kLargestMap);
      if (rc == 0) rc = mdb_env_set_maxdbs(e, 4);
      if (rc == 0) rc = mdb_env_set_maxreaders(e, 254);
      if (rc == 0) rc = mdb_env_open(e, path_.c_str(), kOpenFlags, 0600);
    }
    if (rc == 0) {
      int dead = 0;
      mdb_reader_check(e, &dead);  // slots of readers that ended without closing
      rc = open_tables(e);
    }
    if (rc != 0) {
      set_lmdb_error(rc);
      if (e) mdb_env_close(e);
      return false;
    }
    env_ = e;
    forked_ = false;
    unsigned flags = 0;
    MDB_stat map_stat{};
    page_size_ = mdb_env_get_flags(e, &flags) == 0 && (flags & MDB_WRITEMAP) && mdb_env_stat(e, &map_stat) == 0
                     ? map_stat.ms_psize
                     : 0;
    static const bool hooked = [] {
      ::pthread_atfork(nullptr, nullptr, [] { store_in_child(); });
      return true;
    }();
    (void)hooked;
    last_sync_ = std::chrono::steady_clock::now();
    return true;
  }

 public:
  // Before a write transaction: grows the map (and the file) when the room left after the
  // last used page is less than a write may need; adopts another program's larger map.
  int prepare_write() {
    if (!page_size_) return 0;  // written through the file: it grows by itself
    MDB_envinfo info{};
    mdb_env_info(env_, &info);
    const size_t used = (size_t(info.me_last_pgno) + 1) * page_size_;
    if (used + kWriteRoom <= info.me_mapsize) return 0;
    size_t map = info.me_mapsize;
    while (used + kWriteRoom > map && map < kLargestMap) map *= 2;
    if (map <= info.me_mapsize) return MDB_MAP_FULL;
    if (int fd = -1; mdb_env_get_fd(env_, &fd) != 0 || ::posix_fallocate(fd, 0, off_t(map)) != 0)
      return MDB_MAP_FULL;
    return mdb_env_set_mapsize(env_, map);
  }
  // After a transaction could not begin because another program grew the map: maps as much
  // as the file now holds (a program grows the file before its map).
  int adopt_map() {
    if (reader_) {
      mdb_txn_abort(reader_);
      reader_ = nullptr;
    }
    struct stat st {};
    int fd = -1;
    if (mdb_env_get_fd(env_, &fd) != 0 || ::fstat(fd, &st) != 0) return MDB_MAP_RESIZED;
    MDB_envinfo info{};
    mdb_env_info(env_, &info);
    if (size_t(st.st_size) <= info.me_mapsize) return MDB_MAP_RESIZED;
    return mdb_env_set_mapsize(env_, size_t(st.st_size));
  }

 private:
  static constexpr unsigned kOpenFlags = MDB_NOSUBDIR | MDB_NOSYNC | MDB_NOTLS | MDB_NORDAHEAD;

  // Reserves the blocks of the whole map in the file; false when the disk has no room.
  static bool reserve(MDB_env* e) {
    MDB_envinfo info{};
    int fd = -1;
    if (mdb_env_info(e, &info) != 0 || mdb_env_get_fd(e, &fd) != 0) return false;
    const int rc = ::posix_fallocate(fd, 0, off_t(info.me_mapsize));
    return rc == 0 || rc == EOPNOTSUPP || rc == EINVAL;
  }

  int open_tables(MDB_env* e) {
    MDB_txn* txn = nullptr;
    int rc = mdb_txn_begin(e, nullptr, 0, &txn);
    if (rc != 0) return rc;
    rc = mdb_dbi_open(txn, "keys", MDB_CREATE, &keys);
    if (rc == 0) rc = mdb_dbi_open(txn, "ids", MDB_CREATE, &ids);
    if (rc == 0) rc = mdb_dbi_open(txn, "values", MDB_CREATE, &values);
    if (rc == 0) rc = mdb_dbi_open(txn, "info", MDB_CREATE, &info);
    MDB_val k = val("version"), v{};
    if (rc == 0 && mdb_get(txn, info, &k, &v) == MDB_NOTFOUND) {
      // The roots have fixed ids and no entry under a parent.
      for (uint64_t id = 1; id <= 5 && rc == 0; ++id) {
        char key[8], record[16] = {};
        put_be64(key, id);
        MDB_val kk{8, key}, rv{16, record};
        rc = mdb_put(txn, ids, &kk, &rv, 0);
      }
      char version[4] = {char(kLayoutVersion), 0, 0, 0}, next[8];
      put_be64(next, kFirstFreeId);
      MDB_val vv{4, version}, nk = val("next id"), nv{8, next};
      if (rc == 0) rc = mdb_put(txn, info, &k, &vv, 0);
      if (rc == 0) rc = mdb_put(txn, info, &nk, &nv, 0);
      if (rc == 0) rc = take_over_earlier_store(txn);
    }
    if (rc != 0) {
      mdb_txn_abort(txn);
      return rc;
    }
    return mdb_txn_commit(txn);
  }

  int take_over_earlier_store(MDB_txn* txn);

  MDB_env* env_ = nullptr;
  MDB_txn* reader_ = nullptr;
  size_t page_size_ = 0;  // of the writable map; 0 when the file is written through
  bool forked_ = false;
  std::string path_;
  std::chrono::steady_clock::time_point last_sync_{};
  void* shared_ = nullptr;
  size_t shared_size_ = 0;
};

Store& store() {
  static Store* s = new Store;  // lives to the end of the process
  return *s;
}

// In the child of a fork(): the parent may have held the mutex; the child starts afresh.
void store_in_child() {
  Store& s = store();
  new (&s.mutex) std::mutex;
  s.mark_forked();
}

using Lock = std::lock_guard<std::mutex>;

// A read of the store: the shared reader transaction, reset at the end of the scope.
class Read {
 public:
  Read() : txn_(store().ready() ? store().reader() : nullptr) {}
  Read(const Read&) = delete;
  Read& operator=(const Read&) = delete;
  ~Read() {
    if (txn_) store().end_read();
  }
  explicit operator bool() const { return txn_ != nullptr; }
  MDB_txn* get() const { return txn_; }

 private:
  MDB_txn* txn_;
};

// A write transaction, aborted unless committed.
class Write {
 public:
  Write() {
    Store& s = store();
    if (!s.ready()) return;
    int rc = s.prepare_write();
    if (rc == 0) rc = mdb_txn_begin(s.env(), nullptr, 0, &txn_);
    if (rc == MDB_MAP_RESIZED && s.adopt_map() == 0) rc = mdb_txn_begin(s.env(), nullptr, 0, &txn_);
    if (rc != 0) {
      set_lmdb_error(rc);
      txn_ = nullptr;
    }
  }
  Write(const Write&) = delete;
  Write& operator=(const Write&) = delete;
  ~Write() {
    if (txn_) mdb_txn_abort(txn_);
  }
  explicit operator bool() const { return txn_ != nullptr; }
  MDB_txn* get() const { return txn_; }
  bool commit() {
    txnid_ = mdb_txn_id(txn_);
    int rc = mdb_txn_commit(txn_);
    txn_ = nullptr;
    if (rc != 0) return set_lmdb_error(rc);
    store().after_write();
    return true;
  }
  // The id the store gave the committed transaction.
  uint64_t committed_id() const { return txnid_; }

 private:
  MDB_txn* txn_ = nullptr;
  uint64_t txnid_ = 0;
};

// The record of a key: parent and change count; false when the key does not exist.
bool key_record(MDB_txn* txn, uint64_t id, uint64_t* parent, uint64_t* changes) {
  char k[8];
  put_be64(k, id);
  MDB_val kv{8, k}, rv{};
  if (mdb_get(txn, store().ids, &kv, &rv) != 0 || rv.mv_size < 16) return false;
  if (parent) *parent = get_be64(static_cast<const char*>(rv.mv_data));
  if (changes) *changes = get_be64(static_cast<const char*>(rv.mv_data) + 8);
  return true;
}

bool put_key_record(MDB_txn* txn, uint64_t id, uint64_t parent, uint64_t changes) {
  char k[8], r[16];
  put_be64(k, id);
  put_be64(r, parent);
  put_be64(r + 8, changes);
  MDB_val kv{8, k}, rv{16, r};
  int rc = mdb_put(txn, store().ids, &kv, &rv, 0);
  return rc == 0 || set_lmdb_error(rc);
}

// Adds one to the change count of a key; *before and *after receive it around the change.
// (The record is found once and overwritten where it lies: it keeps its size.)
bool count_change(MDB_txn* txn, uint64_t id, Versions* versions) {
  MDB_cursor* cursor = nullptr;
  if (int rc = mdb_cursor_open(txn, store().ids, &cursor); rc != 0) return set_lmdb_error(rc);
  char k[8];
  put_be64(k, id);
  MDB_val kv{8, k}, rv{};
  if (mdb_cursor_get(cursor, &kv, &rv, MDB_SET_KEY) != 0 || rv.mv_size < 16) {
    mdb_cursor_close(cursor);
    t_error = kNotOpen;
    return false;
  }
  const uint64_t changes = get_be64(static_cast<const char*>(rv.mv_data) + 8);
  char r[16];
  std::memcpy(r, rv.mv_data, 8);  // the parent
  put_be64(r + 8, changes + 1);
  MDB_val nv{16, r};
  const int rc = mdb_cursor_put(cursor, &kv, &nv, MDB_CURRENT);
  mdb_cursor_close(cursor);
  if (rc != 0) return set_lmdb_error(rc);
  if (versions) *versions = {changes + 1, changes + 2};  // a version is never 0
  return true;
}

uint64_t child(MDB_txn* txn, uint64_t parent, std::string_view name) {
  if (name.size() > kLongestName) return 0;
  std::string k = entry_key(parent, name);
  MDB_val kv = val(k), rv{};
  if (mdb_get(txn, store().keys, &kv, &rv) != 0 || rv.mv_size < 8) return 0;
  return get_be64(static_cast<const char*>(rv.mv_data));
}

uint64_t make_child(MDB_txn* txn, uint64_t parent, std::string_view name) {
  if (uint64_t id = child(txn, parent, name)) return id;
  if (name.size() > kLongestName) {
    t_error = "The parameter is incorrect.";
    return 0;
  }
  MDB_val nk = val("next id"), nv{};
  if (mdb_get(txn, store().info, &nk, &nv) != 0 || nv.mv_size != 8) {
    t_error = "The registry store is damaged.";
    return 0;
  }
  const uint64_t id = get_be64(static_cast<const char*>(nv.mv_data));
  char next[8];
  put_be64(next, id + 1);
  MDB_val next_v{8, next};
  std::string k = entry_key(parent, name), record(8, '\0');
  put_be64(record.data(), id);
  record.append(name);
  MDB_val kv = val(k), rv = val(record);
  int rc = mdb_put(txn, store().info, &nk, &next_v, 0);
  if (rc == 0) rc = mdb_put(txn, store().keys, &kv, &rv, 0);
  if (rc != 0) {
    set_lmdb_error(rc);
    return 0;
  }
  return put_key_record(txn, id, parent, 0) && count_change(txn, parent, nullptr) ? id : 0;
}

// Calls fn for each component of a key path; empty components (a doubled or trailing
// backslash) are skipped as the registry does, while a leading backslash is a bad path.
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

uint64_t walk(MDB_txn* txn, uint64_t base, std::string_view path, bool create) {
  if (base == 0 || !key_record(txn, base, nullptr, nullptr)) {
    t_error = kNotOpen;
    return 0;
  }
  uint64_t key = base;
  bool ok = for_each_component(path, [&](std::string_view part) {
    key = create ? make_child(txn, key, part) : child(txn, key, part);
    return key != 0;
  });
  if (ok && key) return key;
  if (t_error.empty()) t_error = kNotFound;
  return 0;
}

// Visits the entries of a table that belong to owner, in order; fn returns false to stop.
template <typename Fn>
bool for_each_entry(MDB_txn* txn, MDB_dbi dbi, uint64_t owner, Fn fn) {
  MDB_cursor* cursor = nullptr;
  if (int rc = mdb_cursor_open(txn, dbi, &cursor); rc != 0) return set_lmdb_error(rc);
  char prefix[8];
  put_be64(prefix, owner);
  MDB_val k{8, prefix}, v{};
  int rc = mdb_cursor_get(cursor, &k, &v, MDB_SET_RANGE);
  while (rc == 0 && k.mv_size >= 8 && std::memcmp(k.mv_data, prefix, 8) == 0) {
    if (!fn(k, v)) break;
    rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT);
  }
  mdb_cursor_close(cursor);
  return true;
}

// The parts of a value record.
struct ValueRecord {
  uint32_t type = 0;
  std::string_view name, data;
};
bool parse_value(const MDB_val& v, ValueRecord* out) {
  std::string_view r = view(v);
  if (r.size() < 6) return false;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(r.data());
  out->type = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  const size_t length = size_t(b[4]) | size_t(b[5]) << 8;
  if (r.size() < 6 + length) return false;
  out->name = r.substr(6, length);
  out->data = r.substr(6 + length);
  return true;
}

void value_record(uint32_t type, std::string_view name, std::string_view data, std::string* out) {
  std::string& r = *out;
  r.clear();
  r.reserve(6 + name.size() + data.size());
  for (int i = 0; i < 4; ++i) r.push_back(char((type >> (8 * i)) & 0xFF));
  r.push_back(char(name.size() & 0xFF));
  r.push_back(char(name.size() >> 8));
  r.append(name);
  r.append(data);
}

bool icase_prefix(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && ::strncasecmp(s.data(), prefix.data(), prefix.size()) == 0;
}

bool icase_suffix(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         ::strncasecmp(s.data() + s.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

// Copies the keys and values of the store of earlier versions into the new store being made
// (in its first transaction), so that a user keeps the variables and settings stored so far.
// The earlier file is left as it was. A file that cannot be read is passed over.
int Store::take_over_earlier_store(MDB_txn* txn) {
  const std::string file = earlier_store_path();
  struct stat st {};
  if (file.empty() || ::stat(file.c_str(), &st) != 0) return 0;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return 0;
  }
  sqlite3_busy_timeout(db, 10000);
  auto text = [](sqlite3_stmt* s, int column) {
    const void* p = sqlite3_column_blob(s, column);
    return std::string_view(static_cast<const char*>(p), p ? size_t(sqlite3_column_bytes(s, column)) : 0);
  };
  // Keys, parents before children (a key's id is larger than its parent's); the roots keep
  // their ids 1 to 5.
  std::unordered_map<int64_t, uint64_t> ids;
  for (int64_t root = 1; root <= 5; ++root) ids[root] = uint64_t(root);
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT id, parent, name FROM keys WHERE parent IS NOT NULL ORDER BY id", -1, &s,
                         nullptr) == SQLITE_OK) {
    while (sqlite3_step(s) == SQLITE_ROW) {
      auto parent = ids.find(sqlite3_column_int64(s, 1));
      if (parent == ids.end()) continue;  // below a key that could not be copied
      if (uint64_t id = make_child(txn, parent->second, text(s, 2))) ids[sqlite3_column_int64(s, 0)] = id;
    }
  }
  sqlite3_finalize(s);
  s = nullptr;
  std::string k, record;
  if (sqlite3_prepare_v2(db, "SELECT key, name, type, data FROM vals", -1, &s, nullptr) == SQLITE_OK) {
    while (sqlite3_step(s) == SQLITE_ROW) {
      auto key = ids.find(sqlite3_column_int64(s, 0));
      const std::string_view name = text(s, 1), data = text(s, 3);
      if (key == ids.end() || name.size() > kLongestName || data.size() > kLargestValue) continue;
      entry_key(key->second, name, &k);
      value_record(uint32_t(sqlite3_column_int64(s, 2)), name, data, &record);
      MDB_val kv = val(k), rv = val(record);
      if (int rc = mdb_put(txn, values, &kv, &rv, 0); rc != 0) {
        sqlite3_finalize(s);
        sqlite3_close(db);
        return rc;
      }
    }
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return 0;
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
  Read read;
  if (!read) return 0;
  return Key(walk(read.get(), base, path, false));
}

Key create_key(Key base, std::string_view path) {
  t_error.clear();
  if (take_fault(Fault::kOpen)) return 0;
  Lock lock(store().mutex);
  {
    Read read;
    if (!read) return 0;
    if (uint64_t existing = walk(read.get(), base, path, false)) return Key(existing);  // no write
  }
  t_error.clear();
  Write write;
  if (!write) return 0;
  uint64_t key = walk(write.get(), base, path, true);
  if (!key || !write.commit()) return 0;
  return Key(key);
}

void close_key(Key) {}

bool query_value(Key key, std::string_view name, uint32_t* type, std::string* data) {
  data->clear();
  t_error.clear();
  if (take_fault(Fault::kQuery)) return false;
  Lock lock(store().mutex);
  Read read;
  if (!read) return false;
  std::string& k = store().key_buffer;
  entry_key(key, name, &k);
  MDB_val kv = val(k), rv{};
  ValueRecord r;
  if (name.size() > kLongestName || mdb_get(read.get(), store().values, &kv, &rv) != 0 || !parse_value(rv, &r)) {
    t_error = kNotFound;
    return false;
  }
  *type = r.type;
  data->assign(r.data);
  return true;
}

bool set_value(Key key, std::string_view name, uint32_t type, std::string_view data, Versions* versions) {
  t_error.clear();
  if (versions) *versions = {};
  if (take_fault(Fault::kSet)) return false;
  if (data.size() > kLargestValue) {
    t_error = "Insufficient system resources exist to complete the requested service.";
    return false;
  }
  if (name.size() > kLongestName) {
    t_error = "The parameter is incorrect.";
    return false;
  }
  Lock lock(store().mutex);
  Store& s = store();
  Write write;
  if (!write) return false;
  Versions around;
  if (!count_change(write.get(), key, &around)) {
    t_error = "Illegal operation attempted on a registry key that has been marked for deletion.";
    return false;
  }
  // A value written again keeps the spelling of its name, as the registry does.
  std::string& k = s.key_buffer;
  entry_key(key, name, &k);
  MDB_val kv = val(k), old{};
  ValueRecord existing;
  MDB_cursor* cursor = nullptr;
  if (int rc = mdb_cursor_open(write.get(), s.values, &cursor); rc != 0) return set_lmdb_error(rc);
  // Found once: a value written again is replaced where it lies.
  const bool found = mdb_cursor_get(cursor, &kv, &old, MDB_SET_KEY) == 0;
  if (found && parse_value(old, &existing)) name = existing.name;
  std::string& record = s.record_buffer;
  value_record(type, name, data, &record);
  MDB_val rv = val(record);
  const int rc = mdb_cursor_put(cursor, &kv, &rv, found ? MDB_CURRENT : 0);
  mdb_cursor_close(cursor);
  if (rc != 0) return set_lmdb_error(rc);
  if (!write.commit()) return false;
  // The key's version is known without reading it back.
  s.keep_version(key, write.committed_id(), around.after);
  if (versions) *versions = around;
  return true;
}

bool delete_value(Key key, std::string_view name, Versions* versions) {
  t_error.clear();
  if (versions) *versions = {};
  if (take_fault(Fault::kDelete)) return false;
  Lock lock(store().mutex);
  Write write;
  if (!write) return false;
  std::string k = entry_key(key, name);
  MDB_val kv = val(k);
  if (name.size() > kLongestName || mdb_del(write.get(), store().values, &kv, nullptr) != 0) {
    t_error = kNotFound;
    return false;
  }
  Versions around;
  if (!count_change(write.get(), key, &around) || !write.commit()) return false;
  store().keep_version(key, write.committed_id(), around.after);
  if (versions) *versions = around;
  return true;
}

bool delete_key(Key base, std::string_view path) {
  t_error.clear();
  if (take_fault(Fault::kDelete)) return false;
  Lock lock(store().mutex);
  Write write;
  if (!write) return false;
  MDB_txn* txn = write.get();
  uint64_t key = walk(txn, base, path, false);
  if (!key) return false;
  uint64_t parent = 0;
  if (key <= 5 || !key_record(txn, key, &parent, nullptr)) {
    t_error = "Access is denied.";
    return false;
  }
  bool has_subkeys = false;
  for_each_entry(txn, store().keys, key, [&](const MDB_val&, const MDB_val&) { return !(has_subkeys = true); });
  if (has_subkeys) {
    t_error = "Access is denied.";
    return false;
  }
  // The key's values, then its entry under the parent (found by its id) and its record.
  std::vector<std::string> doomed;
  for_each_entry(txn, store().values, key, [&](const MDB_val& k, const MDB_val&) {
    doomed.emplace_back(view(k));
    return true;
  });
  std::string own;
  for_each_entry(txn, store().keys, parent, [&](const MDB_val& k, const MDB_val& v) {
    if (v.mv_size >= 8 && get_be64(static_cast<const char*>(v.mv_data)) == key) {
      own.assign(view(k));
      return false;
    }
    return true;
  });
  for (const std::string& each : doomed) {
    MDB_val kv = val(each);
    mdb_del(txn, store().values, &kv, nullptr);
  }
  char id[8];
  put_be64(id, key);
  MDB_val own_v = val(own), id_v{8, id};
  int rc = own.empty() ? 0 : mdb_del(txn, store().keys, &own_v, nullptr);
  if (rc == 0) rc = mdb_del(txn, store().ids, &id_v, nullptr);
  if (rc != 0) return set_lmdb_error(rc);
  return count_change(txn, parent, nullptr) && write.commit();
}

bool enum_subkey(Key key, uint32_t index, std::string* name) {
  name->clear();
  t_error.clear();
  Lock lock(store().mutex);
  Read read;
  if (!read) return false;
  uint32_t at = 0;
  bool found = false;
  for_each_entry(read.get(), store().keys, key, [&](const MDB_val&, const MDB_val& v) {
    if (at++ < index) return true;
    name->assign(view(v).substr(8));
    found = true;
    return false;
  });
  if (!found) t_error = "No more data is available.";
  return found;
}

bool enum_value(Key key, uint32_t index, std::string* name, uint32_t* type) {
  name->clear();
  t_error.clear();
  Lock lock(store().mutex);
  Read read;
  if (!read) return false;
  uint32_t at = 0;
  bool found = false;
  for_each_entry(read.get(), store().values, key, [&](const MDB_val&, const MDB_val& v) {
    if (at++ < index) return true;
    ValueRecord r;
    if (parse_value(v, &r)) {
      name->assign(r.name);
      *type = r.type;
      found = true;
    }
    return false;
  });
  if (!found) t_error = "No more data is available.";
  return found;
}

bool key_counts(Key key, uint32_t* subkeys, uint32_t* values) {
  t_error.clear();
  Lock lock(store().mutex);
  Read read;
  if (!read) return false;
  if (!key_record(read.get(), key, nullptr, nullptr)) {
    t_error = kNotOpen;
    return false;
  }
  uint32_t k = 0, v = 0;
  for_each_entry(read.get(), store().keys, key, [&](const MDB_val&, const MDB_val&) { return ++k, true; });
  for_each_entry(read.get(), store().values, key, [&](const MDB_val&, const MDB_val&) { return ++v, true; });
  *subkeys = k;
  *values = v;
  return true;
}

bool value_names(Key key, std::vector<std::string>* names) {
  names->clear();
  t_error.clear();
  Lock lock(store().mutex);
  Read read;
  if (!read) return false;
  if (!key_record(read.get(), key, nullptr, nullptr)) {
    t_error = kNotOpen;
    return false;
  }
  for_each_entry(read.get(), store().values, key, [&](const MDB_val&, const MDB_val& v) {
    ValueRecord r;
    if (parse_value(v, &r)) names->emplace_back(r.name);
    return true;
  });
  return true;
}

uint64_t key_version(Key key) {
  Lock lock(store().mutex);
  Store& s = store();
  if (!s.ready()) return 0;
  // Nothing committed since the last reading of this key: the same version, without a read.
  MDB_envinfo info{};
  mdb_env_info(s.env(), &info);
  if (key == s.version_key && info.me_last_txnid == s.version_txnid) return s.version;
  Read read;
  uint64_t changes = 0;
  if (!read || !key_record(read.get(), key, nullptr, &changes)) return 0;
  s.version_key = key;
  s.version_txnid = mdb_txn_id(read.get());
  s.version = changes + 1;
  return s.version;
}

uint32_t version_check_interval() { return 0; }  // a read of the mapped file

void* shared_area(size_t size) {
  Lock lock(store().mutex);
  return store().shared(size);
}

// ---------------------------------------------------------------------------------------------
// Change watch, by the key's version.

namespace {

struct StoreWatch {
  Key key;
  uint64_t version;
};

}  // namespace

Watch watch_key(Key base, std::string_view path) {
  Key key = open_key(base, path, Access::kQuery);
  if (!key) return 0;
  return reinterpret_cast<Watch>(new StoreWatch{key, key_version(key)});
}

bool key_changed(Watch watch) {
  if (watch == 0) return true;
  const StoreWatch* w = reinterpret_cast<const StoreWatch*>(watch);
  const uint64_t now = key_version(w->key);
  return now == 0 || now != w->version;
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

std::atomic<uint32_t> g_generation{0};

void close_store() {
  Lock lock(store().mutex);
  store().close();
  g_generation.fetch_add(1, std::memory_order_relaxed);
}

uint32_t store_generation() { return g_generation.load(std::memory_order_relaxed); }

}  // namespace platform::registry
