// The change log in the store's shared area: a header and a ring of fixed-size entries. A writer
// takes a position from the head, fills the entry and publishes it by storing its position
// last; a reader copies an entry and accepts it only when the position it finds before and
// after the copy is the one it wants.
#include "store/changes.h"

#include <atomic>
#include <cstring>

#include "base/str.h"

namespace registry::changes {

namespace {

namespace preg = platform::registry;

constexpr uint32_t kMagic = 0x5A4C4731;  // layout of the area, version 1

struct Entry {
  std::atomic<uint32_t> seq;  // 0 while being written
  uint8_t op;
  uint8_t length;  // kNoName: the name was too long
  uint8_t unused[2];
  uint64_t key;
  uint64_t before, after;
  char name[kNameRoom + 2];
};
constexpr uint8_t kNoName = 0xFF;
static_assert(sizeof(Entry) == 128);
static_assert(std::atomic<uint32_t>::is_always_lock_free);

struct Area {
  std::atomic<uint32_t> magic;
  std::atomic<uint32_t> head;
  uint8_t unused[56];
  Entry entries[kEntries];
};

Area* area() {
  // The area stays at its address for the life of the store: each thread keeps what it found
  // until the store is closed, so the log is read without asking the platform layer again.
  thread_local Area* t_area = nullptr;
  thread_local uint32_t t_generation = 0;
  const uint32_t generation = preg::store_generation();
  if (t_area && t_generation == generation) return t_area;
  t_area = nullptr;
  void* p = preg::shared_area(sizeof(Area));
  if (!p) return nullptr;
  Area* a = static_cast<Area*>(p);
  uint32_t magic = a->magic.load(std::memory_order_acquire);
  if (magic == 0) {
    a->magic.compare_exchange_strong(magic, kMagic, std::memory_order_acq_rel);
    magic = a->magic.load(std::memory_order_acquire);
  }
  if (magic != kMagic) return nullptr;
  t_area = a;
  t_generation = generation;
  return a;
}

}  // namespace

std::string key_text(preg::Root root, std::string_view key_path) {
  std::string text = std::to_string(int(root));
  size_t start = 0;
  while (start <= key_path.size()) {
    size_t cut = key_path.find('\\', start);
    if (cut == std::string_view::npos) cut = key_path.size();
    if (cut > start) {
      text.push_back('\\');
      for (char c : key_path.substr(start, cut - start)) text.push_back(str::lower(c));
    }
    start = cut + 1;
  }
  return text;
}

uint64_t key_id(std::string_view text) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (char c : text) {
    h ^= uint8_t(c);
    h *= 1099511628211ull;
  }
  return h;
}

uint32_t note(uint64_t key, Op op, std::string_view name, const preg::Versions& versions) {
  Area* a = area();
  if (!a) return 0;
  uint32_t seq = a->head.fetch_add(1, std::memory_order_acq_rel) + 1;
  if (seq == 0) seq = a->head.fetch_add(1, std::memory_order_acq_rel) + 1;  // 0 is no position
  Entry& e = a->entries[seq % kEntries];
  e.seq.store(0, std::memory_order_release);
  std::atomic_thread_fence(std::memory_order_release);
  e.op = uint8_t(op);
  e.key = key;
  e.before = versions.before;
  e.after = versions.after;
  if (name.size() <= kNameRoom) {
    e.length = uint8_t(name.size());
    std::memcpy(e.name, name.data(), name.size());
  } else {
    e.length = kNoName;
  }
  e.seq.store(seq, std::memory_order_release);
  return seq;
}

bool available() { return area() != nullptr; }

uint32_t head() {
  Area* a = area();
  return a ? a->head.load(std::memory_order_acquire) : 0;
}

bool read(uint32_t seq, Change* out) {
  Area* a = area();
  if (!a || seq == 0) return false;
  Entry& e = a->entries[seq % kEntries];
  if (e.seq.load(std::memory_order_acquire) != seq) return false;
  Change c;
  c.seq = seq;
  c.op = Op(e.op);
  c.key = e.key;
  c.versions = {e.before, e.after};
  const uint8_t length = e.length;
  c.name_known = length != kNoName && length <= kNameRoom;
  if (c.name_known) c.name.assign(e.name, length);
  std::atomic_thread_fence(std::memory_order_acquire);
  if (e.seq.load(std::memory_order_relaxed) != seq) return false;  // overwritten while copied
  *out = std::move(c);
  return true;
}

bool deletes(const Change& change, std::string_view key_text) {
  if (change.op != Op::kDeleteKey) return false;
  if (!change.name_known) return true;
  const std::string_view deleted = change.name;
  return key_text == deleted || (key_text.size() > deleted.size() && key_text.starts_with(deleted) &&
                                 key_text[deleted.size()] == '\\');
}

}  // namespace registry::changes
