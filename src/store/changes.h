// The change log: every change that the program makes through the registry primitive is noted
// in a ring of entries in memory shared by all its running instances (the store's shared area,
// platform/registry.h). A process that keeps values of a key in memory reads the entries that
// came after the ones it has seen and learns which names of its key changed, without listing
// the key again. Each entry carries the key's versions around the change; a gap in that chain
// (a version the log does not explain) is a change from outside the program.
//
// The ring holds the last kEntries changes; a reader that fell further behind, or finds an
// entry being written, cannot tell what changed and starts afresh.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace registry::changes {

inline constexpr uint32_t kEntries = 1024;
// Names (and deleted keys' texts) up to this length are kept; longer ones are noted as
// "something changed".
inline constexpr size_t kNameRoom = 94;

enum class Op : uint8_t { kSetValue = 1, kDeleteValue = 2, kDeleteKey = 3 };

struct Change {
  uint32_t seq = 0;     // position in the log, from 1
  uint64_t key = 0;     // key_id() of the key whose value changed (kDeleteKey: of the key deleted)
  Op op = Op::kSetValue;
  bool name_known = false;  // false: the name was too long to note
  std::string name;     // value name as written; kDeleteKey: key_text() of the deleted key
  platform::registry::Versions versions;
};

// A key named by its root and key path, as the log names it: root number, then the path's
// components lower-cased (ASCII), empty components dropped ("2\software\zelko").
std::string key_text(platform::registry::Root root, std::string_view key_path);
uint64_t key_id(std::string_view key_text);

// Notes a change; returns its position, 0 when there is no log.
uint32_t note(uint64_t key, Op op, std::string_view name, const platform::registry::Versions& versions);
// Whether the log can be had (the shared area exists).
bool available();
// The position of the latest change noted; 0 when there is no log.
uint32_t head();
// The change at position seq; false when it was overwritten, is being written, or there is no
// log.
bool read(uint32_t seq, Change* out);
// True when the change deleted the key named by key_text or a key above it (or may have).
bool deletes(const Change& change, std::string_view key_text);

}  // namespace registry::changes
