// Registry paths and the registry primitive (test, read, write, delete) with the settings
// operations on top. OS-independent: the store itself is behind platform/registry.h.
#include "store/registry.h"

#include <algorithm>
#include <set>
#include <vector>

#include "store/changes.h"
#include "store/settings.h"
#include "base/str.h"
#include "platform/fs.h"
#include "platform/leftovers.h"

namespace registry {

namespace {

namespace preg = platform::registry;
using preg::Root;

constexpr std::string_view kShorthandRoot = "HKEY_CURRENT_USER\\SOFTWARE\\Zelko";
constexpr std::string_view kProductComponent = "\\Zelko\\";
constexpr std::string_view kProductWord = "Zelko";
constexpr std::string_view kFileReference = "FILE::";

struct RootPrefix {
  std::string_view text;
  Root root;
};
constexpr RootPrefix kRootPrefixes[] = {
    {"HKEY_CLASSES_ROOT\\", Root::kClassesRoot},     {"KEY_CLASSES_ROOT\\", Root::kClassesRoot},
    {"HKEY_LOCAL_MACHINE\\", Root::kLocalMachine},   {"KEY_LOCAL_MACHINE\\", Root::kLocalMachine},
    {"HKEY_CURRENT_CONFIG\\", Root::kCurrentConfig}, {"KEY_CURRENT_CONFIG\\", Root::kCurrentConfig},
    {"HKEY_USERS\\", Root::kUsers},
    {"HKEY_CURRENT_USER\\", Root::kCurrentUser},     {"KEY_CURRENT_USER\\", Root::kCurrentUser},
};

thread_local ValueType t_last_type = kNone;

// An open key, closed when it goes out of scope.
class OpenKey {
 public:
  explicit OpenKey(preg::Key key) : key_(key) {}
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() {
    if (key_) preg::close_key(key_);
  }
  explicit operator bool() const { return key_ != 0; }
  preg::Key get() const { return key_; }

 private:
  preg::Key key_;
};

preg::Key root_of(const Path& p) { return preg::root_key(p.root); }

std::string user_key() {
  return std::string(str::cut(settings::config().user_registry_key, kMaxUserKey));
}

// The product word as registry paths use it: the user registry key when one is set.
std::string product_word() {
  std::string key = user_key();
  return key.empty() ? std::string(kProductWord) : key;
}

// Position of the backslash before the value name: the last one that is not half of a
// doubled pair; npos when there is none.
size_t value_split(std::string_view rest) {
  size_t i = rest.size();
  while (i > 0) {
    --i;
    if (rest[i] != '\\') continue;
    if (i > 0 && rest[i - 1] == '\\') {
      --i;
      continue;
    }
    return i;
  }
  return std::string_view::npos;
}

std::string side_file_for_text(std::string_view text) {
  std::string name(text);
  // A slash would lead out of the temporary folder as a backslash would.
  for (char& c : name)
    if (c == '\\' || c == '/') c = '_';
  return platform::fs::temp_folder() + name + ".dat";
}

std::string_view without_trailing_nuls(std::string_view data) {
  while (!data.empty() && data.back() == '\0') data.remove_suffix(1);
  return data;
}

// The side file a value refers to: only when its data is "FILE::" followed by exactly the file
// that the large-value rule makes for this path (any case, as file names compare on Windows).
// Other data that begins with "FILE::" names nothing the registry may read or delete.
std::string referenced_side_file(const Path& p, std::string_view data) {
  if (!std::string_view(data).starts_with(kFileReference)) return {};
  std::string_view named = without_trailing_nuls(data.substr(kFileReference.size()));
  if (!str::iequals(named, side_file_for_text(p.text))) return {};
  return std::string(named);
}

std::string encode(ValueType type, std::string_view data) {
  if (type == kMultiSz) return lines_to_multi_sz(data);
  std::string bytes(data);
  if (type == kSz || type == kExpandSz) bytes.push_back('\0');
  return bytes;
}

std::string decode(uint32_t type, std::string data) {
  if (type == kMultiSz) return multi_sz_to_lines(data);
  if ((type == kSz || type == kExpandSz) && !data.empty() && data.back() == '\0') data.pop_back();
  return data;
}

// Stores data in the side file of p and makes the value refer to it; *reference receives the
// value as stored.
bool write_side_file(preg::Key key, const Path& p, std::string_view data, preg::Versions* versions,
                     std::string* reference) {
  std::string file = side_file_for_text(p.text);
  // Written beside it and put in its place whole: the old value may refer to the same file,
  // and a program killed part way must leave that value whole, not a beginning of the new.
  const std::string fresh = platform::leftovers::temporary_beside(file);
  bool written = platform::fs::write_file(fresh, data) && platform::fs::replace_file(fresh, file);
  if (!written) platform::fs::remove_file(fresh);
  platform::leftovers::forget_temporary(fresh);
  if (!written) return false;
  *reference = std::string(kFileReference) + file;
  reference->push_back('\0');
  if (preg::set_value(key, p.value, kSz, *reference, versions)) return true;
  platform::fs::remove_file(file);
  return false;
}

// Notes a change of a value of key_path in the change log.
uint32_t note_value(const Path& p, std::string_view key_path, changes::Op op, const preg::Versions& versions) {
  return changes::note(changes::key_id(changes::key_text(p.root, key_path)), op, p.value, versions);
}

// Notes that the key (and everything below it) may be gone.
void note_key_deleted(const Path& p) {
  const std::string text = changes::key_text(p.root, p.whole);
  changes::note(changes::key_id(text), changes::Op::kDeleteKey, text, {});
}

// Deletes every subkey of key, depth first. A subkey that cannot be deleted is passed over, so
// that the enumeration moves on instead of finding it again and again.
void delete_subkeys(preg::Key key) {
  uint32_t index = 0;
  std::string name;
  while (preg::enum_subkey(key, index, &name)) {
    {
      OpenKey sub(preg::open_key(key, name, preg::Access::kWrite));
      if (sub) delete_subkeys(sub.get());
    }
    if (!preg::delete_key(key, name)) ++index;
  }
}

// Opens the key that a key-path text names (root prefix, shorthand and user key applied).
preg::Key open_whole(std::string_view key_path, preg::Access access) {
  Path p;
  if (!parse_path(key_path, &p)) return 0;
  return preg::open_key(root_of(p), p.whole, access);
}

uint32_t read_le32(std::string_view bytes) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(bytes[size_t(i)]);
  return v;
}

// Collects the files that values at and below key refer to ("FILE::" data), lower-cased.
void collect_references(preg::Key key, std::set<std::string>* files) {
  std::string name, data;
  uint32_t type = 0;
  for (uint32_t i = 0; preg::enum_value(key, i, &name, &type); ++i) {
    if (!preg::query_value(key, name, &type, &data)) continue;
    if (!std::string_view(data).starts_with(kFileReference)) continue;
    std::string file(without_trailing_nuls(std::string_view(data).substr(kFileReference.size())));
    for (char& c : file) c = str::lower(c);
    files->insert(file);
  }
  for (uint32_t i = 0; preg::enum_subkey(key, i, &name); ++i) {
    OpenKey sub(preg::open_key(key, name, preg::Access::kList));
    if (sub) collect_references(sub.get(), files);
  }
}

// References held under HKEY_CURRENT_USER\<parent> by values and keys whose names begin with
// stem: every path whose side file can begin with "SOFTWARE_" + the product word.
std::set<std::string> side_file_references(std::string_view parent, std::string_view stem) {
  std::set<std::string> files;
  OpenKey key(preg::open_key(preg::root_key(Root::kCurrentUser), parent, preg::Access::kList));
  if (!key) return files;
  std::string name, data;
  uint32_t type = 0;
  for (uint32_t i = 0; preg::enum_value(key.get(), i, &name, &type); ++i) {
    if (!str::istarts_with(name, stem) || !preg::query_value(key.get(), name, &type, &data)) continue;
    if (!std::string_view(data).starts_with(kFileReference)) continue;
    std::string file(without_trailing_nuls(std::string_view(data).substr(kFileReference.size())));
    for (char& c : file) c = str::lower(c);
    files.insert(file);
  }
  for (uint32_t i = 0; preg::enum_subkey(key.get(), i, &name); ++i) {
    if (!str::istarts_with(name, stem)) continue;
    OpenKey sub(preg::open_key(key.get(), name, preg::Access::kList));
    if (sub) collect_references(sub.get(), &files);
  }
  return files;
}

}  // namespace

bool parse_path(std::string_view path, Path* out) {
  std::string text(path);
  if (std::string_view(text).starts_with("*\\")) text.replace(0, 1, kShorthandRoot);
  if (std::string key = user_key(); !key.empty()) {
    size_t at = str::ifind(text, kProductComponent);
    if (at != std::string::npos) text.replace(at + 1, kProductWord.size(), key);
  }
  Path p;
  std::string_view rest = text;
  for (const RootPrefix& prefix : kRootPrefixes) {
    if (!str::istarts_with(rest, prefix.text)) continue;
    p.root = prefix.root;
    rest.remove_prefix(prefix.text.size());
    break;
  }
  if (rest.size() > kMaxKeyAndValue) return false;
  size_t split = value_split(rest);
  std::string_view raw_value = rest;
  if (split != std::string_view::npos) {
    p.key.assign(rest.substr(0, split));
    raw_value = rest.substr(split + 1);
  }
  p.value.assign(raw_value);
  str::replace_all(p.value, "\\\\", "\\");
  p.whole.assign(rest);
  if (!p.whole.empty() && p.whole.back() == '\\' && split == p.whole.size() - 1) p.whole.pop_back();
  p.text = std::move(text);
  *out = std::move(p);
  return true;
}

std::string side_file_path(std::string_view path) {
  Path p;
  if (!parse_path(path, &p)) return {};
  return side_file_for_text(p.text);
}

uint32_t test(std::string_view path) {
  t_last_type = kNone;
  Path p;
  if (!parse_path(path, &p)) return 0;
  OpenKey key(preg::open_key(root_of(p), p.key, preg::Access::kQuery));
  if (!key) return 0;
  uint32_t type = 0, size = 0;
  std::string data;
  if (preg::query_value(key.get(), p.value, &type, &data)) {
    t_last_type = ValueType(type);
    std::string file = referenced_side_file(p, data);
    if (file.empty()) {
      size = uint32_t(data.size());
    } else {
      int64_t file_size = platform::fs::file_size(file);
      size = file_size > 0 ? uint32_t(std::min<int64_t>(file_size, UINT32_MAX)) : 0;
    }
  }
  if (size == 0 && p.value.empty()) return 1;
  return size;
}

namespace {

// The data of a value of p as read() gives it, from the bytes the store holds.
bool decode_raw(const Path& p, uint32_t type, std::string raw, std::string* data, size_t capacity) {
  t_last_type = ValueType(type);
  std::string file = referenced_side_file(p, raw);
  if (!file.empty()) {
    if (!platform::fs::read_file(file, &raw) || raw.size() > capacity) return false;
    *data = std::move(raw);
    return true;
  }
  if (raw.size() > capacity) return false;
  *data = decode(type, std::move(raw));
  return true;
}

// test()'s size of a value of p, from the bytes the store holds.
uint32_t raw_size(const Path& p, std::string_view raw) {
  std::string file = referenced_side_file(p, raw);
  if (file.empty()) return uint32_t(raw.size());
  int64_t file_size = platform::fs::file_size(file);
  return file_size > 0 ? uint32_t(std::min<int64_t>(file_size, UINT32_MAX)) : 0;
}

// read() once the value's key is open.
bool read_in(preg::Key key, const Path& p, std::string* data, size_t capacity) {
  uint32_t type = 0;
  std::string raw;
  if (!preg::query_value(key, p.value, &type, &raw)) return false;
  return decode_raw(p, type, std::move(raw), data, capacity);
}

}  // namespace

bool read(std::string_view path, std::string* data, size_t capacity) {
  data->clear();
  t_last_type = kNone;
  Path p;
  if (!parse_path(path, &p)) return false;
  OpenKey key(preg::open_key(root_of(p), p.key, preg::Access::kQuery));
  return key && read_in(key.get(), p, data, capacity);
}

KeyReader::KeyReader(std::string_view key_path) : key_path_(key_path) {}

KeyReader::~KeyReader() {
  if (key_) preg::close_key(key_);
}

bool KeyReader::read(std::string_view value_name, std::string* data, size_t capacity) {
  data->clear();
  t_last_type = kNone;
  if (value_name.find('\\') != std::string_view::npos) return false;  // a name in another key
  Path p;
  if (!parse_path(key_path_ + "\\" + std::string(value_name), &p)) return false;
  if (!opened_) {
    opened_ = true;
    key_ = preg::open_key(root_of(p), p.key, preg::Access::kQuery);
  }
  return key_ && read_in(key_, p, data, capacity);
}

namespace {

// write() once the value's key is open; *stored receives the bytes as stored.
uint32_t write_in(preg::Key key, const Path& p, std::string_view key_path, ValueType type, std::string_view data,
                  std::string* stored, uint32_t* seq) {
  *stored = encode(type, data);
  const uint32_t length = uint32_t(stored->size());
  preg::Versions versions;
  if (!preg::set_value(key, p.value, type, *stored, &versions)) {
    if (stored->size() <= kSideFileThreshold || !write_side_file(key, p, data, &versions, stored)) return 0;
  }
  const uint32_t at = note_value(p, key_path, changes::Op::kSetValue, versions);
  if (seq) *seq = at;
  return length;
}

}  // namespace

HeldKey::~HeldKey() { close(); }

bool HeldKey::open(std::string_view key_path, bool create) {
  close();
  Path p;
  if (!parse_path(key_path, &p)) return false;
  key_ = std::move(p);
  text_ = changes::key_text(key_.root, key_.whole);
  id_ = changes::key_id(text_);
  handle_ = create ? preg::create_key(root_of(key_), key_.whole)
                   : preg::open_key(root_of(key_), key_.whole, preg::Access::kWrite);
  return handle_ != 0;
}

void HeldKey::close() {
  if (handle_) preg::close_key(handle_);
  handle_ = 0;
}

uint64_t HeldKey::version() const { return handle_ ? preg::key_version(handle_) : 0; }

bool HeldKey::names(std::vector<std::string>* out) const {
  out->clear();
  return handle_ && preg::value_names(handle_, out);
}

Path HeldKey::value_path(std::string_view name) const {
  Path p;
  p.root = key_.root;
  p.key = key_.whole;
  p.value.assign(name);
  p.whole = key_.whole + "\\" + p.value;
  p.text = key_.text + "\\" + p.value;
  return p;
}

bool HeldKey::fits(std::string_view name) const {
  return name.find('\\') == std::string_view::npos && key_.whole.size() + 1 + name.size() <= kMaxKeyAndValue;
}

bool HeldKey::query(std::string_view name, uint32_t* type, std::string* raw) const {
  raw->clear();
  return handle_ && fits(name) && preg::query_value(handle_, name, type, raw);
}

bool HeldKey::decode(std::string_view name, uint32_t type, std::string raw, std::string* data,
                     size_t capacity) const {
  data->clear();
  if (std::string_view(raw).starts_with(kFileReference))
    return decode_raw(value_path(name), type, std::move(raw), data, capacity);
  // No side file: decode_raw without building the value's path.
  t_last_type = ValueType(type);
  if (raw.size() > capacity) return false;
  *data = registry::decode(type, std::move(raw));
  return true;
}

uint32_t HeldKey::size(std::string_view name, std::string_view raw) const {
  if (!raw.starts_with(kFileReference)) return uint32_t(raw.size());
  return raw_size(value_path(name), raw);
}

uint32_t HeldKey::write(std::string_view name, ValueType type, std::string_view data, std::string* stored,
                        uint32_t* seq, platform::registry::Versions* versions) {
  stored->clear();
  if (seq) *seq = 0;
  if (versions) *versions = {};
  if (!handle_ || !fits(name)) return 0;
  // write_in() with the key's id taken at open(): the path of the value is built only for a
  // side file.
  *stored = encode(type, data);
  const uint32_t length = uint32_t(stored->size());
  preg::Versions around;
  if (!preg::set_value(handle_, name, type, *stored, &around)) {
    if (stored->size() <= kSideFileThreshold || !write_side_file(handle_, value_path(name), data, &around, stored))
      return 0;
  }
  const uint32_t at = changes::note(id_, changes::Op::kSetValue, name, around);
  if (seq) *seq = at;
  if (versions) *versions = around;
  return length;
}

uint32_t write(std::string_view path, ValueType type, std::string_view data) {
  Path p;
  if (!parse_path(path, &p)) return 0;
  OpenKey key(preg::create_key(root_of(p), p.key));
  if (!key) return 0;
  std::string stored;
  return write_in(key.get(), p, p.key, type, data, &stored, nullptr);
}

bool remove(std::string_view path) {
  Path p;
  if (!parse_path(path, &p) || p.whole.empty()) return false;
  preg::Key root = root_of(p);
  {
    OpenKey whole(preg::open_key(root, p.whole, preg::Access::kWrite));
    if (whole) {
      delete_subkeys(whole.get());
      note_key_deleted(p);  // its subkeys, at least
    }
  }
  OpenKey parent(preg::open_key(root, p.key, preg::Access::kWrite));
  if (!parent) return false;
  uint32_t type = 0;
  std::string data;
  if (!preg::query_value(parent.get(), p.value, &type, &data)) {
    if (!preg::delete_key(root, p.whole)) return false;
    note_key_deleted(p);
    return true;
  }
  preg::Versions versions;
  if (!preg::delete_value(parent.get(), p.value, &versions)) return false;
  note_value(p, p.key, changes::Op::kDeleteValue, versions);
  if (std::string file = referenced_side_file(p, data); !file.empty()) platform::fs::remove_file(file);
  return true;
}

bool remove_key(std::string_view key_path) {
  Path p;
  if (!parse_path(key_path, &p) || p.whole.empty()) return false;
  {
    OpenKey whole(preg::open_key(root_of(p), p.whole, preg::Access::kWrite));
    if (!whole) return false;
    delete_subkeys(whole.get());
  }
  const bool deleted = preg::delete_key(root_of(p), p.whole);
  note_key_deleted(p);
  return deleted;
}

ValueType last_type() { return t_last_type; }

std::string last_error_text() { return preg::last_error_text(); }

int count(std::string_view key_path, int kind) {
  OpenKey key(open_whole(key_path, preg::Access::kList));
  uint32_t subkeys = 0, values = 0;
  if (!key || !preg::key_counts(key.get(), &subkeys, &values)) return 0;
  if (kind == 1) return int(subkeys);
  if (kind == 2) return int(values);
  return 0;
}

int enumerate(std::string_view key_path, int kind, int n, std::string* name) {
  name->clear();
  OpenKey key(open_whole(key_path, preg::Access::kList));
  if (!key || n < 0) return 0;
  if (kind == 1) return preg::enum_subkey(key.get(), uint32_t(n), name) ? 1 : 0;
  uint32_t type = 0;
  if (kind != 2 || !preg::enum_value(key.get(), uint32_t(n), name, &type)) return 0;
  return type ? int(type) : 1;
}

bool value_names(std::string_view key_path, std::vector<std::string>* names) {
  names->clear();
  OpenKey key(open_whole(key_path, preg::Access::kList));
  return key && preg::value_names(key.get(), names);
}

preg::Watch watch_key(std::string_view key_path) {
  Path p;
  if (!parse_path(key_path, &p)) return 0;
  return preg::watch_key(root_of(p), p.whole);
}

int32_t read_number(std::string_view path) {
  std::string data;
  if (!read(path, &data)) return 0;
  if (last_type() == kDword && data.size() == 4) return int32_t(read_le32(data));
  return str::leading_number(data);
}

std::string read_text(std::string_view path, size_t max_length, int32_t* number) {
  std::string data;
  read(path, &data);
  if (last_type() == kDword && data.size() == 4) {
    data = str::num(int32_t(read_le32(data)));
  } else if (size_t nul = data.find('\0'); nul != std::string::npos) {
    data.resize(nul);
  }
  if (number) *number = str::leading_number(data);
  if (data.size() > max_length) data.resize(max_length);
  return data;
}

uint32_t write_text(std::string_view path, std::string_view text) { return write(path, kSz, text); }

uint32_t write_number(std::string_view path, int32_t value) {
  uint32_t v = uint32_t(value);
  char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
  return write(path, kDword, std::string_view(bytes, 4));
}

void delete_unreferenced_side_files() {
  std::string own = "SOFTWARE\\" + product_word();
  std::string prefix = own;
  for (char& c : prefix)
    if (c == '\\' || c == '/') c = '_';
  std::string folder = platform::fs::temp_folder();
  std::vector<std::string> names = preg::find_files(folder, prefix, ".dat");
  if (names.empty()) return;
  size_t cut = own.rfind('\\');
  std::set<std::string> referenced = side_file_references(own.substr(0, cut), own.substr(cut + 1));
  for (const std::string& name : names) {
    std::string file = folder + name;
    std::string lower = file;
    for (char& c : lower) c = str::lower(c);
    if (!referenced.count(lower)) platform::fs::remove_file(file);
  }
}

std::string lines_to_multi_sz(std::string_view text) {
  std::string data;
  data.reserve(text.size() + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    data.push_back(c == '\r' || c == '\n' ? '\0' : c);
  }
  data.append(2, '\0');
  return data;
}

std::string multi_sz_to_lines(std::string_view data) {
  size_t end = data.find(std::string_view("\0\0", 2));
  if (end == std::string_view::npos) end = without_trailing_nuls(data).size();
  std::string text;
  text.reserve(end + 16);
  for (char c : data.substr(0, end)) {
    if (c == '\0')
      text.append("\r\n");
    else
      text.push_back(c);
  }
  return text;
}

}  // namespace registry
