// The user-variable store over the registry primitive, with its cache, and the text registers.
// OS-independent: the registry layer (store/registry.h) provides the store, its case rule, the
// side files of large values and the change log.
#include "vars/store.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/str.h"
#include "platform/registry.h"
#include "store/changes.h"
#include "store/registry.h"
#include "store/settings.h"

namespace vars {

namespace {

// A name as the store uses it: without its leading "%". Empty when it cannot name a value of
// the variables key (a backslash would lead into another key).
std::string_view store_name(std::string_view name) {
  if (!name.empty() && name.front() == '%') name.remove_prefix(1);
  if (name.find('\\') != std::string_view::npos) return {};
  return name;
}

uint32_t read_le32(std::string_view bytes) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes[size_t(i)]);
  return v;
}

// The registers keep their string objects for the life of the process, so a pointer handed
// out never dangles; `held` says whether a register has a value.
struct Registers {
  std::mutex lock;
  std::string text[9];
  bool held[9] = {};
};
Registers& registers() {
  static Registers r;
  return r;
}

// A value as read from the store, as a variable's text.
void take_value(std::string data, std::string* value) {
  // A number stored by other means reads as its decimal text.
  if (registry::last_type() == registry::kDword && data.size() == 4) {
    *value = std::to_string(int32_t(read_le32(data)));
    return;
  }
  if (size_t nul = data.find('\0'); nul != std::string::npos) data.resize(nul);
  *value = std::move(data);
}

// Names the process can compare itself: ASCII, and no "?" (which the system shows for a
// character it cannot give in this code page). The store compares other names by a wider rule
// (on Windows, letters beyond ASCII without regard to case), so those go to the store itself.
bool plain(std::string_view name) {
  for (char c : name)
    if (uint8_t(c) >= 0x80 || c == '?') return false;
  return true;
}

std::string lowered(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = str::lower(c);
  return out;
}

// ---------------------------------------------------------------------------------------------
// The stored names as a trie of lower-cased names, for the longest-prefix search: one step per
// character of the text, however many names there are.

class NameTrie {
 public:
  void clear() {
    edges_.clear();
    terminal_.assign(1, false);
    live_ = 0;
  }
  void insert(std::string_view lower) {
    uint32_t node = 0;
    for (char c : lower) {
      auto [it, added] = edges_.try_emplace(edge(node, c), uint32_t(terminal_.size()));
      if (added) terminal_.push_back(false);
      node = it->second;
    }
    if (!terminal_[node]) ++live_;
    terminal_[node] = true;
  }
  // Deleted names leave their nodes; the trie is built anew once they outnumber the live ones
  // (rebuild() with the names kept).
  void erase(std::string_view lower) {
    uint32_t node = 0;
    for (char c : lower) {
      auto it = edges_.find(edge(node, c));
      if (it == edges_.end()) return;
      node = it->second;
    }
    if (terminal_[node]) --live_;
    terminal_[node] = false;
  }
  bool wasteful() const { return terminal_.size() > 64 + 4 * (live_ * 8 + 1); }
  // The longest n <= limit for which the first n characters of text (lower-cased) are a name.
  size_t longest(std::string_view text, size_t limit) const {
    size_t best = 0;
    uint32_t node = 0;
    for (size_t i = 0; i < limit && i < text.size(); ++i) {
      auto it = edges_.find(edge(node, str::lower(text[i])));
      if (it == edges_.end()) break;
      node = it->second;
      if (terminal_[node]) best = i + 1;
    }
    return best;
  }

 private:
  static uint64_t edge(uint32_t node, char c) { return uint64_t(node) << 8 | uint8_t(c); }
  std::unordered_map<uint64_t, uint32_t> edges_;
  std::vector<bool> terminal_ = std::vector<bool>(1, false);
  size_t live_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The cache of the variables key: every stored name, and the values read or written so far.

using Clock = std::chrono::steady_clock;

// How long a change seen in the store may wait for its note in the change log (another
// instance notes its write right after making it) before it counts as a change from outside.
constexpr auto kNoteWait = std::chrono::milliseconds(20);

struct Slot {
  std::string name;  // as stored (or as this process wrote it)
  bool known = false;
  uint32_t type = 0;
  std::string raw;  // the bytes the store holds
};

class Cache {
 public:
  std::mutex lock;

  // Brings the cache in line with the store: the changes noted since, and (when due) the key's
  // version. False when the variables key cannot be had (no variables).
  void sync() {
    if (!ready_ || user_key_ != settings::config().user_registry_key ||
        generation_ != platform::registry::store_generation()) {
      reload();
      return;
    }
    if (!replay()) {
      reload();
      return;
    }
    const auto interval = std::chrono::milliseconds(platform::registry::version_check_interval());
    const Clock::time_point now = interval.count() > 0 ? Clock::now() : Clock::time_point{};
    if (pending_.empty() && interval.count() > 0 && now - checked_at_ < interval) return;
    if (!key_.is_open()) {
      // No variables when last looked: has the key come meanwhile (from outside the program)?
      if (pending_.empty() && !registry::HeldKey().open(kVariablesKey, false)) {
        checked_at_ = now;
        return;
      }
      reload();
      return;
    }
    const uint64_t seen_version = key_.version();
    if (pending_.empty() && version_ == seen_version) {
      checked_at_ = now;
      return;
    }
    // A change the log does not explain yet: another instance may be about to note it.
    const Clock::time_point deadline = Clock::now() + kNoteWait;
    while (true) {
      if (!replay()) break;
      if (pending_.empty() && version_ == seen_version) {
        checked_at_ = now;
        return;
      }
      if (Clock::now() >= deadline) break;
      std::this_thread::yield();
    }
    reload();
  }

  int count() const { return int(slots_.size()); }

  // The slot of a plain name; null when the store holds no such variable.
  Slot* find(std::string_view name) {
    auto it = slots_.find(lower_in_scratch(name));
    if (it == slots_.end()) return nullptr;
    Slot& slot = it->second;
    if (!slot.known) {
      if (!key_.is_open()) key_.open(kVariablesKey, false);
      if (!key_.query(slot.name, &slot.type, &slot.raw)) {
        forget(it->first);  // gone meanwhile; the log will tell the rest
        return nullptr;
      }
      slot.known = true;
    }
    return &slot;
  }

  // The value of a slot as a variable's text; false above capacity or without its side file.
  bool value_of(const Slot& slot, std::string* value, size_t capacity) {
    std::string data;
    if (!key_.decode(slot.name, slot.type, slot.raw, &data, capacity)) return false;
    take_value(std::move(data), value);
    return true;
  }
  uint32_t size_of(const Slot& slot) { return key_.size(slot.name, slot.raw); }

  // Writes through to the store and keeps what was stored.
  uint32_t write(std::string_view name, std::string_view value) {
    if (!key_.is_open()) {
      // The first variable: make the key, and start from what it holds.
      if (!registry::HeldKey().open(kVariablesKey, true)) return 0;
      reload();
      if (!key_.is_open()) return 0;
    }
    std::string stored;
    uint32_t seq = 0;
    platform::registry::Versions versions;
    const uint32_t length = key_.write(name, registry::kSz, value, &stored, &seq, &versions);
    if (length == 0) return 0;
    if (seq == 0) {
      ready_ = false;  // no log: nothing can be trusted
      return length;
    }
    if (seq == seen_ + 1 && pending_.empty() && versions.before != 0 && versions.before == version_ &&
        versions.after > version_) {
      // Nobody changed the key or noted a change between the cache's last look and this write:
      // the cache takes it as it stands, without reading it back from the log.
      seen_ = seq;
      version_ = versions.after;
      auto it = slots_.find(lower_in_scratch(name));
      if (it == slots_.end()) {
        trie_.insert(scratch_);
        it = slots_.emplace(scratch_, Slot{std::string(name), false, 0, {}}).first;
      }
      it->second.known = true;
      it->second.type = registry::kSz;
      it->second.raw = std::move(stored);
      return length;
    }
    own_[seq] = Slot{std::string(name), true, registry::kSz, std::move(stored)};
    sync();
    return length;
  }

  // The longest stored prefix of text (see longest_stored_prefix).
  size_t longest(std::string_view text, std::string* value) {
    size_t plain_part = 0;
    while (plain_part < text.size() && plain(text.substr(plain_part, 1))) ++plain_part;
    // Past a character the store compares by its own rule, every length may be a name: ask it.
    for (size_t n = text.size(); n > plain_part; --n) {
      std::string data;
      if (registry::read(variable_path(text.substr(0, n)), &data)) {
        take_value(std::move(data), value);
        return n;
      }
    }
    for (size_t n = trie_.longest(text, plain_part); n > 0; n = trie_.longest(text, n - 1)) {
      Slot* slot = find(text.substr(0, n));
      if (slot && value_of(*slot, value, SIZE_MAX)) return n;
    }
    value->clear();
    return 0;
  }

 private:
  // The name lower-cased, in a buffer kept for the purpose (the cache's lock is held).
  const std::string& lower_in_scratch(std::string_view name) {
    scratch_.assign(name);
    for (char& c : scratch_) c = str::lower(c);
    return scratch_;
  }

  // (lower may be the key of the slot itself: the trie first, while it is alive.)
  void forget(const std::string& lower) {
    trie_.erase(lower);
    slots_.erase(lower);
  }

  // Lists the names again, taking the version and the log's position first, so that a change
  // made meanwhile shows at the next sync.
  void reload() {
    ready_ = false;
    slots_.clear();
    trie_.clear();
    own_.clear();
    pending_.clear();
    user_key_ = settings::config().user_registry_key;
    generation_ = platform::registry::store_generation();
    seen_ = registry::changes::head();
    key_.open(kVariablesKey, false);
    version_ = key_.version();
    checked_at_ = Clock::now();
    std::vector<std::string> names;
    if (key_.is_open() && !key_.names(&names)) {
      key_.close();  // the key went away while listed: no variables
      version_ = 0;
    }
    for (std::string& name : names) {
      std::string lower = lowered(name);
      trie_.insert(lower);
      slots_[std::move(lower)] = Slot{std::move(name), false, 0, {}};
    }
    ready_ = true;
  }

  // Applies the changes noted since the last look; false when they cannot tell what changed.
  bool replay() {
    if (!registry::changes::available()) return false;  // no log, no trust
    const uint32_t head = registry::changes::head();
    for (; seen_ != head; ++seen_) {
      registry::changes::Change c;
      if (!registry::changes::read(seen_ + 1, &c)) return false;
      if (registry::changes::deletes(c, key_.text())) return false;
      auto own = own_.find(c.seq);
      if (c.key != key_.id()) continue;
      if (version_ == 0) return false;  // the key has come since the cache saw none
      if (!c.name_known || c.versions.before == 0 || c.versions.after == 0) return false;
      if (c.versions.after <= version_) {
        if (own != own_.end()) own_.erase(own);
        continue;  // already in what the cache holds
      }
      pending_.push_back(c.versions);
      std::string lower = lowered(c.name);
      if (own != own_.end()) {
        trie_.insert(lower);
        slots_[lower] = std::move(own->second);
        own_.erase(own);
      } else if (c.op == registry::changes::Op::kSetValue) {
        trie_.insert(lower);
        Slot& slot = slots_[lower];
        slot = Slot{c.name, false, 0, {}};
      } else {
        forget(lower);
      }
    }
    // Follow the chain of versions from the one the cache holds.
    for (bool moved = true; moved && !pending_.empty();) {
      moved = false;
      for (size_t i = 0; i < pending_.size(); ++i) {
        if (pending_[i].before != version_) continue;
        version_ = pending_[i].after;
        pending_.erase(pending_.begin() + long(i));
        moved = true;
        break;
      }
      std::erase_if(pending_, [&](const platform::registry::Versions& v) { return v.after <= version_; });
    }
    if (trie_.wasteful()) {
      trie_.clear();
      for (const auto& [lower, slot] : slots_) trie_.insert(lower);
    }
    return true;
  }

  registry::HeldKey key_;
  bool ready_ = false;
  std::string user_key_;
  uint32_t generation_ = 0;
  uint64_t version_ = 0;    // the key's version the cache agrees with
  uint32_t seen_ = 0;       // the change log's position applied
  Clock::time_point checked_at_{};  // when the key's version was last compared
  std::unordered_map<std::string, Slot> slots_;  // by lower-cased name
  NameTrie trie_;
  std::unordered_map<uint32_t, Slot> own_;  // written here, by log position, not yet applied
  std::vector<platform::registry::Versions> pending_;  // noted changes beyond the chain's end
  std::string scratch_;
};

Cache& cache() {
  static Cache* c = new Cache;  // lives to the end of the process
  return *c;
}

using Hold = std::lock_guard<std::mutex>;

}  // namespace

std::string variable_path(std::string_view name) {
  std::string path(kVariablesKey);
  path.push_back('\\');
  path.append(name);
  return path;
}

uint32_t variable_size(std::string_view name) {
  name = store_name(name);
  if (name.empty()) return 0;
  if (!plain(name)) return registry::test(variable_path(name));
  Cache& c = cache();
  Hold hold(c.lock);
  c.sync();
  const Slot* slot = c.find(name);
  return slot ? c.size_of(*slot) : 0;
}

bool read_variable(std::string_view name, std::string* value, size_t capacity) {
  value->clear();
  name = store_name(name);
  if (name.empty()) return false;
  if (!plain(name)) {
    std::string data;
    if (!registry::read(variable_path(name), &data, capacity)) return false;
    take_value(std::move(data), value);
    return true;
  }
  Cache& c = cache();
  Hold hold(c.lock);
  c.sync();
  const Slot* slot = c.find(name);
  return slot && c.value_of(*slot, value, capacity);
}

uint32_t write_variable(std::string_view name, std::string_view value) {
  name = store_name(name);
  if (name.empty()) return 0;
  if (!plain(name)) return registry::write(variable_path(name), registry::kSz, value);
  Cache& c = cache();
  Hold hold(c.lock);
  c.sync();
  return c.write(name, value);
}

bool delete_variable(std::string_view name) {
  name = store_name(name);
  if (name.empty()) return false;
  return registry::remove(variable_path(name));
}

void delete_all_variables() {
  // One by one first, so that the side files of large values go too.
  std::vector<std::string> names;
  std::string name;
  for (int n = 0; registry::enumerate(kVariablesKey, 2, n, &name); ++n) names.push_back(name);
  for (const std::string& each : names)
    if (!store_name(each).empty()) delete_variable(each);
  registry::remove_key(kVariablesKey);
}

int variable_count() {
  Cache& c = cache();
  Hold hold(c.lock);
  c.sync();
  return c.count();
}

size_t longest_stored_prefix(std::string_view text, std::string* value) {
  value->clear();
  Cache& c = cache();
  Hold hold(c.lock);
  c.sync();
  if (c.count() == 0) return 0;
  return c.longest(text, value);
}

// ---------------------------------------------------------------------------------------------
// Text registers

const std::string* text_register(int n) {
  Registers& r = registers();
  std::lock_guard<std::mutex> hold(r.lock);
  if (n < 1 || n > 9 || !r.held[n - 1]) return nullptr;
  return &r.text[n - 1];
}

bool read_text_register(int n, std::string* value) {
  value->clear();
  Registers& r = registers();
  std::lock_guard<std::mutex> hold(r.lock);
  if (n < 1 || n > 9 || !r.held[n - 1]) return false;
  *value = r.text[n - 1];
  return true;
}

void set_text_register(int n, std::string_view value) {
  Registers& r = registers();
  std::lock_guard<std::mutex> hold(r.lock);
  if (n < 1 || n > 9) return;
  r.text[n - 1].assign(value);
  r.held[n - 1] = true;
}

void free_text_register(int n) {
  Registers& r = registers();
  std::lock_guard<std::mutex> hold(r.lock);
  if (n < 1 || n > 9) return;
  r.text[n - 1].clear();
  r.text[n - 1].shrink_to_fit();
  r.held[n - 1] = false;
}

void free_all_text_registers() {
  for (int n = 1; n <= 9; ++n) free_text_register(n);
}

}  // namespace vars
