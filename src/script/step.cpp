#include "script/step.h"

namespace script {

namespace {
constexpr size_t kBlockSize = 64 * 1024;
}

std::string_view TextArena::keep(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > kBlockSize / 4) {
    blocks_.emplace_front(text);  // large texts get a block of their own
    return blocks_.front();
  }
  if (blocks_.empty() || room_ < text.size()) {
    blocks_.emplace_back();
    blocks_.back().reserve(kBlockSize);
    room_ = kBlockSize;
  }
  std::string& block = blocks_.back();
  size_t at = block.size();
  block.append(text);  // never grows past the reserve, so earlier views stay put
  room_ -= text.size();
  return std::string_view(block.data() + at, text.size());
}

std::string_view TextArena::adopt(std::string&& buffer) {
  blocks_.emplace_front(std::move(buffer));
  return blocks_.front();
}

void TextArena::clear() {
  blocks_.clear();
  room_ = 0;
}

void Document::set(std::string_view& field, std::string_view text, size_t width) {
  field = arena.keep(text.substr(0, width));
}

}  // namespace script
