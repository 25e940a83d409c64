/*
 * Exercises the text actions end to end: each test builds a Step, inputs_of turns it into the
 * TextInputs that actions::text::RunTextFunction takes, and the TextOutcome's ok, error, result
 * and binary flag are checked. Tables of cases cover action names and options, while
 * FormatWithText and EscapeNulBytes are called directly. The fixture resets the current locale
 * around every test, so only the test that installs its own separators sees them, and every input
 * carries the same fixed clock so results for an empty date or time do not depend on when the
 * suite runs.
 */
#include "actions/text/text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "vars/textutil.h"

namespace {

using actions::text::TextInputs;
using actions::text::TextOutcome;

// One action call as the tables write it; the three arguments default to empty so a row lists only
// the ones it needs, and subject is a std::string so rows can hold embedded NUL bytes.
struct Step {
  const char* action;
  const char* options;
  std::string subject;
  std::string arg1 = {}, arg2 = {}, arg3 = {};
};

// Copies the subject and arguments into both the expanded fields and the raw ones, so a case
// behaves as if its text held no variables; only XorDeciphersTheVariablesStoredBytes overrides
// raw_text afterwards.
TextInputs inputs_of(const Step& s) {
  TextInputs in;
  in.action = s.action;
  in.options = s.options;
  in.subject = s.subject;
  in.arg1 = s.arg1;
  in.arg2 = s.arg2;
  in.arg3 = s.arg3;
  in.raw_text = s.subject;
  in.raw_value1 = s.arg1;
  in.raw_value2 = s.arg2;
  // A fixed afternoon clock that an empty date or time falls back to, which is why the difference
  // from 23:59 back to this 14:30 moment comes out at -569 minutes.
  in.now = {2024, 5, 17, 14, 30, 15, 0};
  return in;
}

TextOutcome run(const Step& s) { return actions::text::RunTextFunction(inputs_of(s)); }

// Resets the locale on both sides of every test, so the separators set in
// FormatNumberUsesTheLocaleSeparators cannot leak into another test whatever order they run in.
class TextFunctions : public ::testing::Test {
 protected:
  void SetUp() override { vars::SetCurrentLocale({}); }
  void TearDown() override { vars::SetCurrentLocale({}); }
};

// Find and Contains report 1-based positions with 0 for no match, so n searched from 4 in banana
// is 5. Insert at 10 into abc pads six spaces so X lands at position 10, and positions below 1
// insert at the front. Clock ticks are milliseconds: 90061000 is 86400000 + 3600000 + 60000 +
// 1000, one day plus 1:01:01. Time Add wraps past midnight, so 11:30 PM plus 45 minutes is 12:15
// AM.
TEST_F(TextFunctions, ResultsOfEachAction) {
  // Sort leaves out empty items and by default ignores case, so b,a,,C becomes a,b,C, while
  // Characters A-Z orders single bytes and puts B before a; the Column option ends every item with
  // CRLF. Binary Data's ASCII conversion keeps printable bytes with tab, CR and LF and drops the
  // rest, and its {\XX} form writes other bytes as two hex digits in braces.
  struct Case {
    Step step;
    std::string want;
  } cases[] = {
      {{"Get Length", "", std::string("a\0b", 3)}, "3"},
      {{"Count Items", "", "banana", "a"}, "3"},
      {{"Count Items", "", "banana", "ana"}, "1"},
      {{"Count Items", "", "bAnana", "a"}, "3"},
      {{"Count Items", "Case Sensitive", "bAnana", "a"}, "2"},
      {{"Count Items", "Case Insensitive", "bAnana", "a"}, "3"},
      {{"Find", "", "banana", "n", "4"}, "5"},
      {{"Find", "", "banana", "x"}, "0"},
      {{"Find", "", "baNana", "n"}, "3"},
      {{"Find", "Case Sensitive", "baNana", "n"}, "5"},
      {{"Find", "", "banana", "na", "1", "4"}, "3"},
      {{"Find", "", "banana", "na", "4", "5"}, "0"},   // the match would end beyond position 5
      {{"Find", "", "banana", "na", "9"}, "0"},
      {{"Find", "Binary", std::string("a\0B\0b", 5), std::string("\0b", 2)}, "4"},
      {{"Get Sub String", "Quote", "a,\"b,c\",d", ",", "2"}, "\"b,c\""},
      {{"Get Sub String", "", "a,\"b,c\",d", ",", "2"}, "\"b"},
      {{"Get Sub String", "", "a,b", ",", "0"}, "a"},
      {{"Get Sub String", "", "a,b", ",", "7"}, ""},
      {{"Get Sub String", "", "aXbxc", "x", "2"}, "b"},
      {{"Get Sub String", "Case Sensitive", "aXbxc", "x", "2"}, "c"},
      {{"Mid String", "", "abcdef", "3", "2"}, "bcd"},
      {{"Mid String", "", "abcdef", "-1", "2"}, ""},
      {{"Mid String", "", "abcdef", "99", "5"}, "ef"},
      {{"Mid String", "", "abcdef", "2", "9"}, ""},
      {{"Chop", "After", "a/b/c", "/"}, "a/b/"},
      {{"Chop", "After,Including", "a/b/c", "/"}, "a"},
      {{"Chop", "Before", "a/b/c", "/"}, "/b/c"},
      {{"Chop", "Before,Including", "a/b/c", "/"}, "b/c"},
      {{"Chop", "First", "a/b/c", "/"}, "/b/c"},
      {{"Chop", "Last", "a/b/c", "/"}, "a/b/"},
      {{"Insert", "", "abc", "10", "X"}, "abc      X"},
      {{"Insert", "", "abc", "1", "X"}, "Xabc"},
      {{"Insert", "", "abc", "-5", "X"}, "Xabc"},
      {{"Replace", "", "a.B.b", "b", "x"}, "a.x.x"},
      {{"Replace", "Case Sensitive", "a.B.b", "b", "x"}, "a.B.x"},
      {{"Replace", "Binary,First", std::string("a\0a\0", 4), std::string("\0", 1), "-"}, "a-a" + std::string(1, '\0')},
      {{"Replace Words", "First", "one one", "ONE", "two"}, "two one"},
      {{"Replace Words", "Sensi", "one ONE", "ONE", "two"}, "one two"},
      {{"Contains", "", "Hello", "ll"}, "3"},
      {{"Contains", "", "Hello", "LL"}, "0"},
      {{"Contains", "Insens", "Hello", "LL"}, "3"},
      {{"Contains", "Only", "2024", "0123456789"}, "1"},
      {{"Contains", "Only", "20x4", "0123456789"}, "0"},
      {{"Contains", "Any", "abc", "xyzc"}, "1"},
      {{"Contains", "Any", "abc", "xyz"}, "0"},
      {{"Find Text", "", "path/to/File.txt", "FILE"}, "File.txt"},
      {{"Find Text", "Sensi", "path/to/File.txt", "FILE"}, ""},
      {{"Change Case", "Upper", "MiXed 1"}, "MIXED 1"},
      {{"Change Case", "Lower", "MiXed 1"}, "mixed 1"},
      {{"Change Case", "Title", "the CAT sat on a mat"}, "The Cat Sat On a Mat"},
      {{"Trim", "", "xxabcxx", "x", "Front"}, "abcxx"},
      {{"Trim", "", "xxabcxx", "x", "End"}, "xxabc"},
      {{"Trim", "", "xxabcxx", "x", ""}, "abc"},
      {{"Trim", "White", " x abc x ", "x", "Front and End"}, "abc"},
      {{"Pad Text", "Front", "7", "3", "0"}, "007"},
      {{"Pad Text", "", "7", "3", "-"}, "7--"},
      {{"Pad Text", "", "1234", "3", "0"}, "1234"},
      {{"Left Text String", "", "abcdef", "2"}, "ab"},
      {{"Right Text String", "", "abcdef", "2"}, "ef"},
      {{"Left Text String", "", "abcdef", "-2"}, ""},
      {{"Right Text String", "", "abcdef", "99"}, "abcdef"},
      {{"Random Number", "", "7", "7"}, "7"},
      {{"Sort", "", "b,a,,C", ","}, "a,b,C"},
      {{"Sort", "Descending", "b,a,,C", ","}, "C,b,a"},
      {{"Sort", "", ",b,a,", ","}, "a,b,"},
      {{"Sort", "", "no separator", ","}, "no separator"},
      {{"Sort", "Length,Shortest", "ccc;a;bb;B", ";"}, "a;B;bb;ccc"},
      {{"Sort", "Length,Longest", "ccc;a;bb;Ab", ";"}, "ccc;bb;Ab;a"},
      {{"Sort", "Column", "b,a", ","}, "a\r\n,b\r\n"},
      {{"Sort", "Characters A-Z", "dBca", ""}, "Bacd"},
      {{"Sort", "Characters Z-A", "dBca", ""}, "dcaB"},
      {{"Binary Data", "Len", std::string("a\0\xFF", 3)}, "3"},
      {{"Binary Data", "Convert,HEX", "AB"}, "4142"},
      {{"Binary Data", "Convert,HEX", "ABC"}, "414243"},
      {{"Binary Data", "Convert,{\\XX}", std::string("a\0\x7F~\n", 5)}, "a{\\00}{\\7F}~{\\0A}"},
      {{"Binary Data", "Convert,ASCII", "a\x01\tb\xE9\r\n"}, "a\tb\r\n"},
      {{"Number to Words", "", "1234.5"}, "One Thousand Two Hundred Thirty Four point Five"},
      {{"Clock Ticks to Text", "", "90061000"}, "1 Day + 1:01:01"},
      {{"Get Weekday", "", "5/17/2024"}, "Friday"},
      {{"Get Weekday", "", ""}, "Friday"},
      {{"Date Add", "", "1/31/2024", "", "Months", "1"}, "2/29/2024"},
      {{"Date Add", "", "12/15/2023", "", "month", "12"}, "12/15/2024"},
      {{"Date Add", "Subtract", "3/1/2024", "", "days", "1"}, "2/29/2024"},
      {{"Date Add", "", "", "", "days", "2"}, "5/19/2024"},
      {{"Date Add", "", "5", "", "{day}", "1"}, "5/6/2024"},
      {{"Date Difference", "", "1/1/2024", "3/1/2024", "days"}, "60"},
      {{"Date Difference", "", "3/1/2024", "1/1/2024", "days"}, "-60"},
      {{"Date Difference", "", "1/1/2000", "1/1/2024", "years"}, "24"},
      {{"Time Add", "", "11:30 PM", "", "minutes", "45"}, "12:15 AM"},
      {{"Time Add", "", "10:00:05 AM", "", "seconds", "10"}, "10:00:15 AM"},
      {{"Time Add", "", "14:00", "", "hours", "1"}, "15:00"},
      {{"Time Difference", "", "23:59", "", "minutes"}, "-569"},
      {{"Time Difference", "", "9:00 AM", "5:30 PM", "hours"}, "8"},
  };
  // Checks ok and the result separately so a failing row shows its error text as well as the
  // mismatch, with the action, options and subject naming the row.
  for (const Case& c : cases) {
    const TextOutcome out = run(c.step);
    EXPECT_TRUE(out.ok) << c.step.action << " [" << c.step.options << "] " << c.step.subject << ": " << out.error;
    EXPECT_EQ(out.result, c.want) << c.step.action << " [" << c.step.options << "] " << c.step.subject;
  }
}

TEST_F(TextFunctions, NamesChooseByTheFirstWordTheyContain) {
  // "Find Text" is not "Find"; only the name "Replace" itself replaces bytes; the date words
  // come after every text word.
  EXPECT_EQ(run({"Find Text", "", "abcabc", "c"}).result, "cabc");
  // Plain Find gives the 1-based position of the first match, where Find Text gave the rest of the
  // subject from that match.
  EXPECT_EQ(run({"Find", "", "abcabc", "c"}).result, "3");
  // Action names match regardless of case, and Binary makes the replacement exact, so the capital
  // A stays.
  EXPECT_EQ(run({"REPLACE", "Binary", "aA", "a", "b"}).result, "bA");
  // A longer name containing Replace replaces both a and A here, so Binary has no effect on that
  // path.
  EXPECT_EQ(run({"Replace All", "Binary", "aA", "a", "b"}).result, "bb");
  // Format Date goes to number formatting, printing 5 through %03d.
  EXPECT_EQ(run({"Format Date", "", "5", "%03d"}).result, "005");
  // A name with no known word fails, and the error quotes the name as given.
  const TextOutcome unknown = run({"Favourite Text", "", "x"});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error, "Unknown text function \"Favourite Text\"");
}

// FormatWithText takes either a printf-style format, where only the first conversion receives the
// value, or a picture of 0, # and separators; an empty format groups thousands and keeps the
// decimals, and a subject that is not a number comes back as it is. The subject is evaluated, so
// 1/4 and 2*3.5 print as 0.250 and 7.0, and a negative value in a parenthesised picture loses its
// sign.
TEST_F(TextFunctions, FormatNumberPrintsThroughFormatsAndPictures) {
  struct Case {
    const char* subject;
    const char* format;
    const char* want;
  } cases[] = {
      {"42 apples", "%d", "42"},
      {"42", "[%5d]", "[   42]"},      // not a listed integer form: the value still prints as a number
      {"-7", "%05d", "-0007"},
      {"255", "%x / %X", "ff / %X"},   // only the first conversion has a value
      {"65", "%c", "A"},
      {"ff", "%hd", "255"},
      {"FFFFFFFF", "%hx", "-1"},
      {"1/4", "%.3f", "0.250"},
      {"2*3.5", "%5.1f", "  7.0"},
      {"abc", "<%s>", "<abc>"},
      {"abc", "100%% %s %n %p", "100% abc %n %p"},
      {"1234.5", "#,##0.00", "1,234.50"},
      {"1234.5", "$#,##0.00", "$1,234.50"},
      {"-5", "(0.00)", "(5.00)"},
      {"5", "000", "005"},
      {"5", "00.0", "05.0"},
      {"2.345", "0.00", "2.35"},
      {"1234567", "#,###", "1,234,567"},
      {"1234567.891", "", "1,234,567.891"},
      {"-12345", "", "-12,345"},
      {"abc", "", "abc"},
  };
  // Each row reports its subject and format on failure.
  for (const Case& c : cases) EXPECT_EQ(actions::text::FormatWithText(c.subject, c.format), c.want) << c.subject << " | " << c.format;
}

TEST_F(TextFunctions, FormatNumberUsesTheLocaleSeparators) {
  platform::locale::Facts german;
  german.thousands = ".";
  german.decimal = ",";
  vars::SetCurrentLocale(german);
  EXPECT_EQ(actions::text::FormatWithText("1234567,5", ""), "1.234.567,5");
  EXPECT_EQ(actions::text::FormatWithText("1234.5", "#,##0.00"), "1.234,50");
}

// Each method must round-trip: the enciphered result is flagged binary and deciphering it with the
// same key gives the original back, even when text and key are equal and XOR leaves only NUL
// bytes. Encryption fails on an empty text, an empty key or an empty method.
TEST_F(TextFunctions, CiphersRoundTripAndFailWithoutTextOrKey) {
  struct Case {
    const char* method;
    std::string text;
    std::string key;
  } cases[] = {
      {"ASCII", "~ Hello, World! 123", "!"},
      {"ASCII", "line one\r\nline \x01two\xE9", "a much longer key than the text"},
      {"Bit", "Hello\x7F\xFF", "k3y"},
      {"XOR", "Hello", "Hello"},  // enciphers to NUL bytes
  };
  for (const Case& c : cases) {
    Step enc{"Encrypt Text", c.method, c.text, c.key};
    const TextOutcome e = run(enc);
    ASSERT_TRUE(e.ok) << c.method;
    EXPECT_TRUE(e.binary);
    // Feeds the enciphered bytes straight back as the subject, NULs included, since Step holds a
    // std::string.
    Step dec{"Decrypt Text", c.method, e.result, c.key};
    EXPECT_EQ(run(dec).result, c.text) << c.method;
  }
  EXPECT_EQ(run({"Encrypt Text", "ASCII", "~", "!"}).result, "?");
  EXPECT_EQ(run({"Decrypt Text", "ASCII", "?", "!"}).result, "~");
  EXPECT_FALSE(run({"Encrypt Text", "ASCII", "", "key"}).ok);
  EXPECT_FALSE(run({"Encrypt Text", "ASCII", "text", ""}).ok);
  EXPECT_FALSE(run({"Encrypt Text", "", "text", "key"}).ok);
}

// A XOR result with NUL bytes cannot travel through expanded text, so deciphering reads the stored
// bytes of the variable named by raw_text through the read_variable_bytes hook.
TEST_F(TextFunctions, XorDeciphersTheVariablesStoredBytes) {
  // Static so the capture-free lambda below can reach it.
  static std::map<std::string, std::string> store;
  store["secret"] = run({"Encrypt Text", "XOR", "abc", "abd"}).result;
  // Equal leading bytes of text and key cancel to NUL; only the third byte differs.
  ASSERT_EQ(store["secret"], std::string("\0\0\x07", 3));
  Step dec{"Decrypt Text", "XOR", "", "abd"};  // the variable's value expands to an empty text
  TextInputs in = inputs_of(dec);
  in.raw_text = "%secret";
  in.read_variable_bytes = [](std::string_view name, std::string* bytes) {
    auto it = store.find(std::string(name));
    // An unknown name reports false and leaves bytes untouched.
    if (it == store.end()) return false;
    *bytes = it->second;
    return true;
  };
  EXPECT_EQ(actions::text::RunTextFunction(in).result, "abc");
}

// Options name character ranges that are joined into one set; all 400 characters drawn must come
// from it.
TEST_F(TextFunctions, RandomTextDrawsFromTheChosenCharacters) {
  struct Case {
    const char* options;
    const char* allowed;
  } cases[] = {
      {"a-z", "abcdefghijklmnopqrstuvwxyz"},
      {"A-Z", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"a-z, A-Z", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"0-9", "0123456789"},
      {"a-z,A-Z,0-9", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"},
      {"a-z,A-Z,0-9,\\r\\n", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\r\n"},
  };
  for (const Case& c : cases) {
    const std::string text = run({"Random Text", c.options, "400"}).result;
    ASSERT_EQ(text.size(), 400u) << c.options;
    EXPECT_EQ(text.find_first_not_of(c.allowed), std::string::npos) << c.options;
  }
  // With \r\n allowed, line breaks appear only as CR LF pairs and never within three characters of
  // the previous LF, checked over 3000 characters so several breaks occur.
  const std::string lines = run({"Random Text", "a-z,A-Z,0-9,\\r\\n", "3000"}).result;
  EXPECT_NE(lines.find("\r\n"), std::string::npos);
  for (size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 1)) {
    ASSERT_EQ(lines[at - 1], '\r');
    const size_t next = lines.find('\n', at + 1);
    if (next != std::string::npos) {
      EXPECT_GT(next - at, 3u);  // never within three of the last LF
    }
  }
  // With no options the characters come from printable ASCII, space through tilde; a negative
  // count gives an empty text.
  const std::string any = run({"Random Text", "", "500"}).result;
  for (char c : any) EXPECT_TRUE(c >= ' ' && c <= '~');
  EXPECT_EQ(run({"Random Text", "", "-3"}).result, "");
}

// Counts near a billion are rejected with an error mentioning too; a Date Add whose year count is
// too large or whose date is invalid fails, as does Binary Data without a sub-option.
TEST_F(TextFunctions, HugeSizesFailClearlyInsteadOfAllocating) {
  const Step steps[] = {
      {"Pad Text", "", "7", "1000000000", "0"},
      {"Insert", "", "abc", "1000000000", "X"},
      {"Random Text", "a-z", "1000000000"},
  };
  for (const Step& s : steps) {
    const TextOutcome out = run(s);
    EXPECT_FALSE(out.ok) << s.action;
    EXPECT_NE(out.error.find("too"), std::string::npos) << out.error;
  }
  EXPECT_FALSE(run({"Date Add", "", "1/1/2024", "", "years", "2000000000"}).ok);
  EXPECT_FALSE(run({"Date Add", "", "13/45/2024", "", "days", "1"}).ok);
  EXPECT_FALSE(run({"Binary Data", "", "x"}).ok);
}

TEST_F(TextFunctions, SortsFiftyMegabytesOfLines) {
  // Builds 52428800 bytes of line N rows from a fixed unsigned recurrence, which wraps modulo 2^32
  // by definition, so the input is the same every run; the sort must keep every byte, begin with a
  // row and finish within 60 seconds.
  std::string big;
  big.reserve(50u << 20);
  uint32_t x = 12345;
  while (big.size() < (50u << 20)) {
    x = x * 1103515245u + 12345u;
    big += "line " + std::to_string(x % 1000000) + "\n";
  }
  const auto start = std::chrono::steady_clock::now();
  const TextOutcome out = run({"Sort", "", big, "\n"});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.result.size(), big.size());
  EXPECT_EQ(out.result.compare(0, 5, "line "), 0);
  EXPECT_LT(seconds, 60.0);
}

// Each NUL byte becomes the four characters {\00}; text without NULs comes back unchanged.
TEST(TextResults, NulBytesAreWrittenAsEscapes) {
  EXPECT_EQ(actions::text::EscapeNulBytes(std::string("a\0b\0", 4)), "a{\\00}b{\\00}");
  EXPECT_EQ(actions::text::EscapeNulBytes("plain"), "plain");
}

}  // namespace
