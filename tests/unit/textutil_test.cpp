/*
 * Tests the free text helpers of vars directly on literal inputs: ASCII case-folded search and
 * counting, replacing, trimming, inserting and padding, field splitting with optional quotes,
 * title case, the byte cipher, colour parsing and naming, entity decoding and link finding,
 * bounded random numbers, seeding and option-word matching. Offsets and indexes here are 0-based
 * with kNotFound for no match, unlike the 1-based positions the text actions report. Table rows
 * run each helper on a fresh copy of their text so one row cannot affect the next.
 */
#include "vars/textutil.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace vars;

TEST(TextUtil, SearchAndCountFoldAsciiCaseOnly) {
  // An empty needle or an empty text both give kNotFound, and the third argument is the offset the
  // search starts from.
  EXPECT_EQ(FindNoCase("Hello World", "WORLD"), 6u);
  EXPECT_EQ(FindNoCase("Hello", ""), kNotFound);
  EXPECT_EQ(FindNoCase("", "a"), kNotFound);
  EXPECT_EQ(FindNoCase("abcABC", "abc", 1), 3u);
  // With true FindText matches case exactly, skipping the lowercase abc at 0.
  EXPECT_EQ(FindText("abcABC", "ABC", true), 3u);
  EXPECT_EQ(FindNoCase("\xC4x", "\xE4X"), kNotFound);  // only ASCII letters fold
  EXPECT_EQ(CountOccurrences("banana", "a"), 3u);
  EXPECT_EQ(CountOccurrences("banana", "ana"), 1u);  // no overlap
  EXPECT_EQ(CountOccurrences("aAaA", "a"), 4u);
  // The trailing true makes the count case-exact, so only the two lowercase bytes count; an empty
  // pattern counts nothing.
  EXPECT_EQ(CountOccurrences("aAaA", "a", true), 2u);
  EXPECT_EQ(CountOccurrences("abc", ""), 0u);
}

// ReplaceAll edits the text in place and returns how many replacements it made; which 0 replaces
// every match, a positive which only that 1-based match, and a which past the last match changes
// nothing.
TEST(TextUtil, ReplaceAllEveryOrOnlyTheNth) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    int which;
    bool exact;
    const char* want;
    size_t count;
  } cases[] = {
      {"a-b-c", "-", "+", 0, false, "a+b+c", 2},
      {"a-b-c", "-", "+", 2, false, "a-b+c", 1},
      {"a-b-c", "-", "+", 3, false, "a-b-c", 0},
      {"aXa", "x", "yy", 0, false, "ayya", 1},
      {"aXa", "x", "yy", 0, true, "aXa", 0},
      {"aa", "a", "aa", 0, false, "aaaa", 2},  // the scan goes on after the replacement
      {"abc", "", "z", 0, false, "abc", 0},
  };
  // Copies the literal so each row edits its own string.
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(ReplaceAll(text, c.from, c.to, c.which, c.exact), c.count) << c.text << " " << c.which;
    EXPECT_EQ(text, c.want) << c.text << " " << c.which;
  }
}

// A mode constant chooses the cut or trim; when the pattern is absent the text is unchanged,
// kTrimLeading folds case so xXx all goes, and kTrimTrailing removes every trailing repeat, so a
// path ending in two backslashes loses both.
TEST(TextUtil, TrimModes) {
  struct Case {
    const char* text;
    const char* pattern;
    int mode;
    const char* want;
  } cases[] = {
      {"a/b/c", "/", kCutAtFirst, "a"},
      {"xXxab", "x", kTrimLeading, "ab"},
      {"C:\\dir\\\\", "\\", kTrimTrailing, "C:\\dir"},
      {"a/b/c", "/", kCutAtLast, "a/b"},
      {"a/b/c", "/", kCutAfterLast, "a/b/"},
      {"abc", "", kDropFirstChar, "bc"},
      {"abc", "", kDropLastChar, "ab"},
      {" \t\r\nab ", "", kTrimLeadingBlanks, "ab "},
      {" ab \t\r\n", "", kTrimTrailingBlanks, " ab"},
      {"a/b/c", "/", kFromFirst, "/b/c"},
      {"a/b/c", "/", kAfterFirst, "b/c"},
      {"abc", "/", kCutAtFirst, "abc"},  // absent pattern: unchanged
      {"abc", "/", kAfterFirst, "abc"},
      {"", "", kDropLastChar, ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    TrimText(text, c.pattern, c.mode);
    EXPECT_EQ(text, c.want) << "mode " << c.mode << " of " << c.text;
  }
}

// Inserting at offset 9 pads abc with six spaces first, the same text the Insert action gives for
// its 1-based position 10.
TEST(TextUtil, InsertPadsBeyondTheEnd) {
  std::string text = "abc";
  InsertAt(text, 9, "X");
  EXPECT_EQ(text, "abc      X");
  text = "abc";
  InsertAt(text, 1, "--");
  EXPECT_EQ(text, "a--bc");
}

// The fill repeats and is cut to the missing width: with width 6 and the text 7, five fill
// characters ababa go in front. An empty fill pads with spaces, and a longer text is never cut.
TEST(TextUtil, PadToFillsAndCutsTheFill) {
  EXPECT_EQ(PadTo("7", "0", 3, true), "007");
  EXPECT_EQ(PadTo("7", "0", 3, false), "700");
  EXPECT_EQ(PadTo("7", "ab", 6, true), "ababa7");
  EXPECT_EQ(PadTo("7", "", 3, false), "7  ");
  EXPECT_EQ(PadTo("long", "0", 2, true), "long");  // never cut
}

// The field starts as junk so each row proves it is overwritten, with an empty field when the
// index is past the end; exact makes the separator match case, and quotes keeps a quoted field
// whole while a doubled quote inside stands for one.
TEST(TextUtil, GetFieldPlainAndQuoteAware) {
  struct Case {
    const char* text;
    const char* sep;
    size_t index;
    bool exact, quotes;
    bool found;
    const char* want;
  } cases[] = {
      {"a,\"b,c\",d", ",", 1, false, true, true, "\"b,c\""},
      {"a,\"b,c\",d", ",", 1, false, false, true, "\"b"},
      {"a,\"b,c\",d", ",", 2, false, true, true, "d"},
      {"a,'it''s',b", ",", 1, false, true, true, "'it's'"},
      {"x\"\"y,z", ",", 0, false, true, true, "x\"y"},  // a doubled quote opens nothing
      {"aXbxc", "x", 2, false, false, true, "c"},
      {"aXbxc", "x", 1, true, false, true, "c"},
      {"aXbxc", "x", 0, true, false, true, "aXb"},
      {"a,b", ",", 2, false, false, false, ""},
      {"a,,b", ",", 1, false, false, true, ""},
      {"abc", "", 0, false, false, true, "abc"},
  };
  for (const Case& c : cases) {
    std::string field = "junk";
    EXPECT_EQ(GetField(c.text, c.sep, c.index, &field, c.exact, c.quotes), c.found) << c.text << " #" << c.index;
    EXPECT_EQ(field, c.want) << c.text << " #" << c.index;
  }
}

// Each word after a space, tab or line break starts upper case with the rest lowered, except that
// a lone a stays lower unless it opens the text; digits and apostrophes do not start a new word.
TEST(TextUtil, TitleCase) {
  EXPECT_EQ(TitleCase("the CAT sat on a mat"), "The Cat Sat On a Mat");
  EXPECT_EQ(TitleCase("a tale\tof\r\nTWO"), "A Tale\tOf\r\nTwo");
  EXPECT_EQ(TitleCase("o'NEIL 2ND"), "O'neil 2nd");
}

// Uses every byte value but NUL, since enciphering stops at the first NUL, with keys of 1 to 17
// bytes: the output keeps the length, contains no NUL and deciphers back. The second loop tries
// each single-byte key.
TEST(TextUtil, CipherRoundTripsEveryByteWithKeysOfEveryLength) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += char(b);
  for (size_t length = 1; length <= 17; ++length) {
    std::string key;
    for (size_t k = 0; k < length; ++k) key += char((k * 37 + length * 11) % 256);
    const std::string enciphered = TextCipher(all, key, true);
    ASSERT_EQ(enciphered.size(), all.size());
    EXPECT_EQ(enciphered.find('\0'), std::string::npos) << length;
    EXPECT_EQ(TextCipher(enciphered, key, false), all) << "key length " << length;
  }
  // Every key byte value, each on every text byte.
  for (int k = 0; k < 256; ++k) {
    const std::string key(1, char(k));
    EXPECT_EQ(TextCipher(TextCipher(all, key, true), key, false), all) << k;
  }
}

TEST(TextUtil, CipherIsTheSameByteForByteOnEveryBuild) {
  // Rotations by key byte modulo 8, bytes read unsigned: 'A' (0x41) by 3 is 0x0A, by 7 (0xFF
  // key) is 0xA0; 0x81 by 1 is 0x03.
  EXPECT_EQ(TextCipher("AA\x81", std::string("\x03\xFF\x01", 3), true), "\x0A\xA0\x03");
  EXPECT_EQ(TextCipher("secret", "PLOVERKIT", true), "\x73\x56\xB1\x9C\xAC\xD1");
  EXPECT_EQ(TextCipher(std::string("stop\0here", 9), "K", true).size(), 4u);  // up to the first NUL
  // An empty key leaves the text as it is.
  EXPECT_EQ(TextCipher("plain", "", true), "plain");
}

// Colours are packed with red in the low byte, so #FF8000 becomes 0x0080FF; names match ignoring
// case, hex may be quoted, spaced or followed by a comma, and four digits, bad hex, empty text or
// an unknown name give 0.
TEST(TextUtil, ColoursFromNamesAndHex) {
  struct Case {
    const char* text;
    uint32_t want;
  } cases[] = {
      {"red", 0x0000FF},      {"Lt Gray", 0xC0C0C0}, {"DARK GRAY", 0x404040}, {"blue", 0xFF0000},
      {"#FF8000", 0x0080FF},  {"0x00FF00", 0x00FF00}, {" \"ff 00 00\" ", 0x0000FF}, {"FF0000,extra", 0x0000FF},
      {"FF00", 0},            {"GG0000", 0},          {"", 0},                 {"redd", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ColorFromText(c.text), c.want) << c.text;
}

// ColorToText with true names a colour family; the last row matches none and gives an empty text.
TEST(TextUtil, ColourNamesInOrder) {
  struct Case {
    int r, g, b;
    const char* want;
  } cases[] = {
      {10, 20, 30, "Black"},  {128, 128, 128, "Gray"},  {200, 200, 200, "Gray"}, {200, 60, 50, "Red"},
      {40, 200, 90, "Green"}, {30, 60, 200, "Blue"},    {200, 190, 40, "Brown"},  {100, 180, 180, "Cyan"},
      {150, 70, 150, "Purple"}, {230, 230, 240, "White"}, {150, 150, 140, ""},
  };
  for (const Case& c : cases) {
    // Packs the same red-low layout that ColorFromText returns.
    const uint32_t color = uint32_t(c.r) | (uint32_t(c.g) << 8) | (uint32_t(c.b) << 16);
    EXPECT_EQ(ColorToText(color, true), c.want) << c.r << "," << c.g << "," << c.b;
  }
  // With false the colour is written as #RRGGBB, red first.
  EXPECT_EQ(ColorToText(0x0080FF, false), "#FF8000");
}

// Entity names match ignoring case and decode a single level, so &amp;amp; keeps one &amp;, and
// numeric entities may carry leading zeros. FirstLink finds an anchor tag in any case with extra
// attributes and fails when the closing tag is missing.
TEST(TextUtil, EntitiesAndLinks) {
  EXPECT_EQ(DecodeEntities("&LT;b&gt; &amp;amp; &#39;x&#034; &#60;"), "<b> &amp; 'x\" <");
  std::string url, caption;
  ASSERT_TRUE(FirstLink("see <A HREF=\"http://x.test/a\" class=k>the page</a> or", &url, &caption));
  EXPECT_EQ(url, "http://x.test/a");
  EXPECT_EQ(caption, "the page");
  EXPECT_FALSE(FirstLink("<a href=x>no end", &url, &caption));
}

// Bounds may come in either order and are inclusive: 2000 draws between 10 and 1 must hit all ten
// values. Some draw up to a million must exceed 40000, so results are not limited to 15 bits, and
// the full int32 range is called as well.
TEST(TextUtil, RandomInRangeStaysInsideEitherOrder) {
  std::set<int32_t> seen;
  for (int k = 0; k < 2000; ++k) {
    const int32_t v = RandomInRange(10, 1);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 10);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(RandomInRange(5, 5), 5);
  bool wide = false;
  for (int k = 0; k < 200; ++k) wide |= RandomInRange(0, 1000000) > 40000;  // beyond 15 bits
  EXPECT_TRUE(wide);
  RandomInRange(INT32_MIN, INT32_MAX);
}

TEST(TextUtil, SeedIsTheCountersLowBitsRotated) {
  EXPECT_EQ(SeedFromCounter(0), 0u);
  EXPECT_EQ(SeedFromCounter(1), 2u);                 // one bit set: rotated by 1
  // 0x18003 keeps its low 15 bits, 0x0003; two bits set rotate it left by 2, giving 0xC.
  EXPECT_EQ(SeedFromCounter(0x18003), 0xCu);     // low 15 bits 0x0003, two bits set
  // 0x4001 has two bits set; shifting left by 2 carries the top bit round to bit 0 within 16 bits,
  // 0x0004 | 0x0001.
  EXPECT_EQ(SeedFromCounter(0x4001), 0x5u);      // rotated within 16 bits
}

// The word matches ignoring case but not inside Insensitive; a later Sensitive in the list still
// counts, and empty options do not match.
TEST(TextUtil, SensitiveWordIgnoresInsensitive) {
  EXPECT_TRUE(HasSensitiveWord("Case Sensitive", "Sensi"));
  EXPECT_FALSE(HasSensitiveWord("Case Insensitive", "Sensi"));
  EXPECT_TRUE(HasSensitiveWord("Insensitive,Sensitive", "SENSITIVE"));
  EXPECT_FALSE(HasSensitiveWord("", "Sensi"));
}

}  // namespace
