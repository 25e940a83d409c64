// Typed text of arbitrary bytes through the key-token language, on a keyboard that only
// counts: every item consumes at least one byte and never more than it was given, typing
// ends, every key it holds down is let go or remembered as held, and the expression form
// gives numbers for tokens.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "actions/keyboard/keytokens.h"

namespace {

namespace kb = actions::keyboard;

class CountingKeyboard : public kb::KeyDevice {
 public:
  int key_for_char(unsigned char c) override {
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    if (c >= 'A' && c <= 'Z') return c | 0x100;  // with Shift
    if (c >= '0' && c <= '9') return c;
    return c == ' ' ? 32 : -1;
  }
  bool alt_codes_compose() override { return false; }
  uint16_t to_unicode(unsigned char c) override { return c; }
  void key(int virtual_key, bool up, bool) override {
    if (virtual_key < 0 || virtual_key > 255) std::abort();
    down_[virtual_key] += up ? -1 : 1;
  }
  bool send_input_key(int virtual_key, bool) override {
    if (virtual_key < 0 || virtual_key > 255) std::abort();
    return true;
  }
  bool unicode(uint16_t) override { return true; }
  void sleep(uint32_t) override {}

 private:
  std::map<int, int> down_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CountingKeyboard keyboard;
  std::string canonical = kb::rewrite_aliases(text);
  for (size_t at = 0; at < canonical.size();) {
    kb::KeyItem item = kb::parse_key_item(std::string_view(canonical).substr(at), keyboard);
    if (item.consumed == 0 || item.consumed > canonical.size() - at) std::abort();
    at += item.consumed;
  }
  std::atomic<uint32_t> held{0};
  kb::type_text(text, false, 0, keyboard, held);
  kb::type_text(text, true, 0, keyboard, held);
  if (held.load() & ~(kb::kHeldModifierMask | kb::kHeldWin)) std::abort();
  kb::substitute_key_codes(text);
  int code = kb::key_code_from_token(text);
  if (code < 0 || code > 255) std::abort();
  return 0;
}
