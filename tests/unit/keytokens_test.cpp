#include "actions/keyboard/keytokens.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>


namespace {

using actions::keyboard::KeyDevice;

// A keyboard that writes down what it is asked to do: "+65" key down, "-65" key up ("e" after
// the code when extended), "S65" a SendInput press, "U233" a character by its code, "W10" a
// wait. Its layout is a US keyboard unless a test changes a character.
class RecordingKeyboard : public KeyDevice {
 public:
  std::map<unsigned char, int> layout_changes;  // -1: no key
  bool compose = true;
  bool has_unicode = true;
  std::vector<std::string> events;

  int key_for_char(unsigned char c) override {
    if (auto it = layout_changes.find(c); it != layout_changes.end()) return it->second;
    return us_key(c);
  }
  bool alt_codes_compose() override { return compose; }
  uint16_t to_unicode(unsigned char c) override { return c; }
  void key(int vk, bool up, bool extended) override {
    events.push_back((up ? "-" : "+") + std::to_string(vk) + (extended ? "e" : ""));
  }
  bool send_input_key(int vk, bool extended) override {
    events.push_back("S" + std::to_string(vk) + (extended ? "e" : ""));
    return true;
  }
  bool unicode(uint16_t unit) override {
    if (!has_unicode) return false;
    events.push_back("U" + std::to_string(unit));
    return true;
  }
  void sleep(uint32_t ms) override { events.push_back("W" + std::to_string(ms)); }

 private:
  static int us_key(unsigned char c) {
    static const std::string plain = "`-=[]\\;',./", shifted = "~_+{}|:\"<>?", digits = ")!@#$%^&*(";
    static const int oem[] = {0xC0, 0xBD, 0xBB, 0xDB, 0xDD, 0xDC, 0xBA, 0xDE, 0xBC, 0xBE, 0xBF};
    if (c >= 'a' && c <= 'z') return c - 32;
    if ((c >= 'A' && c <= 'Z')) return 0x100 | c;
    if ((c >= '0' && c <= '9') || c == ' ') return c;
    if (c >= 1 && c <= 26) return 0x200 | (c + 64);
    if (size_t at = plain.find(char(c)); at != std::string::npos && c) return oem[at];
    if (size_t at = shifted.find(char(c)); at != std::string::npos && c) return 0x100 | oem[at];
    if (size_t at = digits.find(char(c)); at != std::string::npos && c) return 0x100 | ('0' + int(at));
    return -1;
  }
};

std::string joined(const std::vector<std::string>& events) {
  std::string out;
  for (const std::string& e : events) out += (out.empty() ? "" : " ") + e;
  return out;
}

struct Typed {
  std::string events;
  uint32_t held;
};

Typed type(RecordingKeyboard& keyboard, std::string_view text, bool send_input = false, uint32_t delay = 0,
           uint32_t held_before = 0) {
  std::atomic<uint32_t> held{held_before};
  actions::keyboard::type_text(text, send_input, delay, keyboard, held);
  return {joined(keyboard.events), held.load()};
}

Typed type(std::string_view text, bool send_input = false, uint32_t delay = 0, uint32_t held_before = 0) {
  RecordingKeyboard keyboard;
  return type(keyboard, text, send_input, delay, held_before);
}

TEST(TypeText, KeysTokensAndHeldModifiersOnTheEventPath) {
  struct Case {
    std::string_view text;
    std::string events;
    uint32_t held;
  };
  const Case cases[] = {
      {"Hello{Enter}", "+16 +72 -72 -16 +69 -69 +76 -76 +76 -76 +79 -79 +13 -13", 0},
      // "{ctrl}" holds Ctrl until "{ctrlup}"; the letter gets no automatic Shift meanwhile.
      {"{ctrl}c{ctrlup}", "+17e W10 +67 -67 -17e W10", 0},
      {"{Ctl}V{CtrlUp}", "+17e W10 +86 -86 -17e W10", 0},
      {"{ShiftDown}a", "+16 +65 -65", actions::keyboard::kHeldShift},
      {"{AltDown}{AltUp}", "+18 -18", 0},
      {"{WinKeyDown}", "+91e", actions::keyboard::kHeldWin},
      // Tokens include their closing brace; an unknown one is typed as it stands.
      {"{F10}{F1}", "+121 -121 +112 -112", 0},
      {"{Foo}", "+16 +219 -219 -16 +16 +70 -70 -16 +79 -79 +79 -79 +16 +221 -221 -16", 0},
      {"{Delete}{Left}{PgDn}", "+46e -46e +37e -37e +34e -34e", 0},
      // Line breaks and tabs are Enter and Tab; a NUL byte types nothing.
      {std::string_view("a\nb\r\t\0c", 7), "+65 -65 +13 -13 +66 -66 +13 -13 +9 -9 +67 -67", 0},
      {"{newline}{\\r}{t}{esc}", "+13 -13 +13 -13 +9 -9 +27 -27", 0},
      // Repeated keys each arrive.
      {"{Tab}{Tab}{Tab}aa", "+9 -9 +9 -9 +9 -9 +65 -65 +65 -65", 0},
      {"{Delay=250}x", "W250 +88 -88", 0},
      {"{delay=40", "W40", 0},
      // A control character is its Ctrl combination.
      {"\x03", "+17e +67 -67 -17e", 0},
      // Characters without a key: Alt and the code on the keypad where the system composes it.
      {"\xE9", "+18 +96 -96 +98 -98 +99 -99 +99 -99 -18", 0},
      {"\x81\x8D", "", 0},
  };
  for (const Case& c : cases) {
    Typed t = type(c.text);
    EXPECT_EQ(t.events, c.events) << c.text;
    EXPECT_EQ(t.held, c.held) << c.text;
  }
}

TEST(TypeText, EveryCharacterArrivesWhereTheLayoutHasNoKey) {
  struct Case {
    std::string_view text;
    bool compose;
    std::string events;
  };
  const Case cases[] = {
      // No key for "(" and ")": the keypad code where it composes, else the character itself.
      {"f(x)", true, "+70 -70 +18 +96 -96 +96 -96 +100 -100 +96 -96 -18 +88 -88 +18 +96 -96 +96 -96 +100 -100 +97 -97 -18"},
      {"f(x)", false, "+70 -70 U40 +88 -88 U41"},
      {"\xE9", false, "U233"},
      // No-break space, diaeresis and soft hyphen have no usable keypad code.
      {"\xA0\xA8\xAD", true, "U160 U168 U173"},
      // A key that needs AltGr is not pressed with Shift alone.
      {"@", true, "+18 +96 -96 +96 -96 +102 -102 +100 -100 -18"},
      {"@", false, "U64"},
  };
  for (const Case& c : cases) {
    RecordingKeyboard keyboard;
    keyboard.layout_changes = {{'(', -1}, {')', -1}, {'@', 0x651}};
    keyboard.compose = c.compose;
    EXPECT_EQ(type(keyboard, c.text).events, c.events) << c.text << " compose=" << c.compose;
  }
  // Without Unicode input the keypad code is the last resort; a letter without a key is lost.
  RecordingKeyboard old_system;
  old_system.compose = false;
  old_system.has_unicode = false;
  old_system.layout_changes = {{'q', -1}};
  EXPECT_EQ(type(old_system, "\xE9q").events, "+18 +96 -96 +98 -98 +99 -99 +99 -99 -18");
}

TEST(TypeText, HeldModifiersStopAutomaticShiftAndCodes) {
  // Held Ctrl: "A" is Ctrl+A without Shift, and a character without a key is skipped.
  EXPECT_EQ(type("A\xE9", false, 0, actions::keyboard::kHeldCtrl).events, "+65 -65");
  // A held Windows key does not.
  EXPECT_EQ(type("A", false, 0, actions::keyboard::kHeldWin).events, "+16 +65 -65 -16");
  EXPECT_EQ(type("{ShiftUp}", false, 0, actions::keyboard::kHeldShift | actions::keyboard::kHeldCtrl).held, actions::keyboard::kHeldCtrl);
}

TEST(TypeText, SendInputPathPressesAndReleasesEveryItem) {
  Typed t = type("{ShiftDown}A{Enter}\xE9", true);
  EXPECT_EQ(t.events, "S16 +16 S65 -16 S13 U233");
  EXPECT_EQ(t.held, 0u);
  EXPECT_EQ(type("{ControlDown}", true).events, "S17e W10");
}

TEST(TypeText, PerKeyDelayFollowsEveryItem) {
  EXPECT_EQ(type("ab", false, 5).events, "+65 -65 W5 +66 -66 W5");
  // Ctrl items wait their own 10 ms instead.
  EXPECT_EQ(type("{ControlDown}", false, 5).events, "+17e W10");
}

TEST(KeyTokens, AliasesBecomeCanonicalTokens) {
  EXPECT_EQ(actions::keyboard::rewrite_aliases("{CTRL}x{ctrlup}{Shift}{alt}{return}{\\n}{n}{\\t}{ESC}"),
            "{ControlDown}x{ControlUp}{ShiftDown}{AltDown}{Enter}{Enter}{Enter}{Tab}{Escape}");
  EXPECT_EQ(actions::keyboard::rewrite_aliases("{Page Up}{Pg Dn}{PgUp}{Ins}{Del}{Prt}{PrtScrn}{Caps}{Volume_Down}{Volume Up}"),
            "{PageUp}{PageDown}{PageUp}{Insert}{Delete}{PrintScreen}{PrintScreen}{CapsLock}{VolumeDown}{VolumeUp}");
  EXPECT_EQ(actions::keyboard::rewrite_aliases("{ControlDown}{Delete}{Enter}"), "{ControlDown}{Delete}{Enter}");
}

TEST(KeyTokens, ExpressionsGetKeyCodes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"ISKEYPRESSED({Enter})", "ISKEYPRESSED(13)"},
      {"{a}+{Z}", "65+90"},
      {"{num/}{F16}{NumLock}", "111127144"},
      {"{VolumeUp}{xbutton1}{ab}{", "{VolumeUp}{xbutton1}{ab}{"},
      {"{Delay=1000}", "3"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(actions::keyboard::substitute_key_codes(in), out) << in;
}

TEST(KeyTokens, KeyCodeFromToken) {
  const std::pair<std::string_view, int> cases[] = {
      {"{Enter}", 13}, {"Enter", 13},  {" escape ", 27}, {"{ctrl}", 17}, {"Shift", 16},
      {"{F10}", 121},  {"F1", 112},    {"a", 65},        {"Z", 90},      {"{Pause}", 19},
      {"", 0},         {"Entertainment", 0}, {"{Foo}", 0},
  };
  for (auto [token, code] : cases) EXPECT_EQ(actions::keyboard::key_code_from_token(token), code) << token;
}

TEST(KeyTokens, KeyToChar) {
  struct Case {
    int vk;
    bool shift, caps;
    int c;
  };
  const Case cases[] = {
      {'A', false, false, 'a'}, {'A', true, false, 'A'}, {'A', false, true, 'A'}, {'A', true, true, 'a'},
      {'1', false, false, '1'}, {'1', true, false, '!'}, {0xDE, true, false, '"'}, {0xBD, false, false, '-'},
      {0xBF, true, true, '?'},  {0x70, false, false, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(actions::keyboard::key_to_char(c.vk, c.shift, c.caps), c.c) << c.vk;
}

}  // namespace
