/*
 * Unit tests for the formula evaluator, number printing, condition testing and coordinate parsing,
 * each checked by feeding text in and comparing the printed result or the returned number. Most
 * formula tests go through the eval and expect_all helpers, which discard the numeric return and
 * keep only the result text, so a zero or failed result shows up as an empty string. Tests that
 * need the machine run under the FormulaMachine fixture, which installs a fake host before each
 * test and an empty host after it; the FakeMachine records each side effect in a shared list that
 * tests clear and then compare.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "vars/condition.h"
#include "vars/coords.h"
#include "vars/formula.h"

using vars::EvaluateFormula;
using vars::FormatNumber;

namespace {

// Evaluates the formula and returns only its result text; the numeric return value is dropped, so
// tests that check numbers call EvaluateFormula directly.
std::string eval(std::string_view formula) {
  std::string result;
  EvaluateFormula(formula, &result);
  return result;
}

// Builds n copies of s back to back; used to make deeply nested or very long formulas without
// writing them out.
std::string repeat(std::string_view s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// One formula and the exact result text it must print.
struct Case {
  const char* formula;
  const char* result;
};

void expect_all(const std::vector<Case>& cases) {
  // Checks every case even after a failure, and streams the formula so a failing row can be found
  // in the output.
  for (const Case& c : cases) EXPECT_EQ(eval(c.formula), c.result) << "formula: " << c.formula;
}

// ---- Printing numbers ---------------------------------------------------------------------

TEST(FormatNumber, PrintsAlikeOnEveryBuild) {
  // Each row pairs a value with the number of significant digits asked for and the exact text
  // expected, so the same table holds on any compiler or library.
  struct {
    double x;
    int digits;
    const char* text;
  } cases[] = {
      {0, 15, "0"},
      {-0.0, 15, "0"},
      {1.0 / 3, 15, "0.33333333333333"},
      {-1.0 / 3, 15, "-0.33333333333333"},
      {2.5, 15, "2.5"},
      {123456, 15, "123456"},
      {3, 7, "3"},
      {2.5, 7, "2.5"},
      {1234.5678, 7, "1234.568"},
      {0.1, 15, "0.1"},
      {0.05, 15, "0.05"},
      {0.000123456789, 7, "0.000123457"},
      {1e-5, 2, "0.00001"},
      {123.456, 2, "1.2e+002"},
      {9.995, 2, "10"},
      {99.99999, 3, "100"},
      {999999999999999, 15, "999999999999999"},
      {1e15, 15, "1e+015"},
      {1e20, 15, "1e+020"},
      {-1e20, 15, "-1e+020"},
      {1e100, 15, "1e+100"},
      {123456789012345678.0, 15, "1.23456789012346e+017"},
      {1.7976931348623157e308, 15, "1.79769313486232e+308"},
      {4294967295.0, 15, "4294967295"},
      {9.999999999999998, 15, "10"},
      {0.1 + 0.2, 15, "0.3"},
      {1.5e-20, 15, "0"},
      {-1.5e-20, 15, "0"},  // never "-0"
      {5e-324, 15, "0"},
      {HUGE_VAL, 15, "inf"},
      {-HUGE_VAL, 15, "-inf"},
      {std::nan(""), 15, "nan"},
  };
  // The failure message shows both the value and the digit count, since the same value prints
  // differently with different counts.
  for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.x, c.digits), c.text) << c.x << " with " << c.digits;
}

TEST(FormatNumber, CountsIntegerDigitsExactlyAtPowersOfTen) {
  // Just below a power of ten the number has one integer digit fewer: that decides between
  // the fixed and the exponent form. Powers of ten themselves, and numbers beyond 1e22, are
  // the cases the table of powers cannot decide alone.
  struct {
    // Near each power of ten the value is printed fixed while its integer digits fit the count;
    // for example nextafter(100, 0) with 2 digits rounds to 100 yet keeps the fixed form, while
    // 100 itself has three integer digits and goes to the exponent form.
    double x;
    int digits;
    const char* text;
  } cases[] = {
      {std::nextafter(100.0, 0), 2, "100"},
      {100, 2, "1e+002"},
      {std::nextafter(1e15, 0), 15, "1000000000000000"},
      {std::nextafter(1e16, 0), 16, "9999999999999998"},
      {1e16, 16, "1e+016"},
      {std::nextafter(1e22, 0), 22, "9999999999999997902848"},
      {1e22, 22, "1e+022"},
      {1e23, 23, "99999999999999991611392"},  // the double lies below 1e23
      {std::nextafter(0.001, 0), 15, "0.001"},
      {std::nextafter(0.01, 0), 2, "0.01"},
  };
  // The failure message shows the value and digit count together so a wrong pick between fixed and
  // exponent form can be traced.
  for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.x, c.digits), c.text) << c.x << " digits " << c.digits;
}

TEST(FormatNumber, WholeNumbersTakeTheShortPathOnlyWhereItPrintsTheSame) {
  // Whole numbers print as their integer text, except where the fixed form would pad them with
  // blanks (more than 15 decimals asked for) or where the digits do not fit.
  struct {
    // 12345678 with 7 digits has eight integer digits, one too many, so it falls back to the
    // exponent form, while 1234567 fits exactly.
    double x;
    int digits;
    const char* text;
  } cases[] = {
      {-7, 15, "-7"},
      {-2147483648.0, 15, "-2147483648"},
      {1234567, 7, "1234567"},
      {12345678, 7, "1.234568e+007"},
      {9007199254740991.0, 16, "9007199254740991"},
      {-9007199254740991.0, 16, "-9007199254740991"},
      {5, 20, "    5"},
      {5, 16, "5"},
      {42, 2, "42"},
  };
  // Loops over the whole-number cases; the message reports value and digit count on failure.
  for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.x, c.digits), c.text) << c.x << " digits " << c.digits;
}

// Asking for 40 digits still gives at most 30 characters, and for 1e35 the mantissa is shortened
// so the exponent part stays whole.
TEST(FormatNumber, WideRequestsKeepTheirMagnitude) {
  // 30 characters at most; a number that cannot fit keeps its exponent whole.
  EXPECT_EQ(FormatNumber(1e35, 40), "9.99999999999999968633661e+034");
  EXPECT_EQ(FormatNumber(1.25e50, 40), "1.24999999999999999152618e+050");
  // Only the length is checked here, since a repeating fraction would otherwise fill the full
  // request.
  EXPECT_LE(FormatNumber(-1.0 / 7, 60).size(), 30u);
}

// ---- Operators ----------------------------------------------------------------------------

TEST(Formula, OperatorsAndPrecedence) {
  // Operator rows show the precedence in force: "-2^2" is 4 because unary minus binds tighter than
  // "^", "2^3^2" is 2^9 = 512 because "^" groups to the right, and "1+2=3" is 1 because comparison
  // comes after addition; "6~3" gives 5, the bitwise exclusive or, and "2*5--" gives 2*4 = 8. A
  // result of zero or a failed step such as division by zero prints as empty text.
  expect_all({
      {"=2+3*4", "14"},
      {"=(2+3)*4", "20"},
      {"=10-2-3", "5"},
      {"=2^3^2", "512"},
      {"=-2^2", "4"},
      {"=2^-1", "0.5"},
      {"=2*-3", "-6"},
      {"=5--3", "8"},
      {"=5 - -3", "8"},
      {"=--3", "3"},
      {"=5-3", "2"},
      {"=(5)-3", "2"},
      {"=7/2", "3.5"},
      {"=7/0", ""},
      {"=7%3", "1"},
      {"=7%0", ""},
      {"=8%5%2", ""},  // "%" associates to the right: 8%(5%2)
      {"=8%5*3", "9"},
      {"=!0", "1"},
      {"=!5", ""},
      {"=!-1", ""},
      {"=5++", "6"},
      {"=++5", "6"},
      {"=5++*2", "12"},
      {"=2*5--", "8"},
      {"=6&3", "2"},
      {"=-1&255", "255"},
      {"=6|3", "7"},
      {"=6~3", "5"},
      {"=1+2=3", "1"},
      {"=2==2", "1"},
      {"=2<>3", "1"},
      {"=2!=2", ""},
      {"=3>=3", "1"},
      {"=2<=1", ""},
      {"=2>1", "1"},
      {"=1<2&&2<3", "1"},
      {"=1&&0", ""},
      {"=0||0", ""},
      {"=0||2", "1"},
      {"=0.1+0.2", "0.3"},
      {"=0.3-0.1-0.2", "0"},
      {"=1/3", "0.33333333333333"},
      {"=10^20", "1e+020"},
      {"=1e20", "e20"},  // "e20" is a bare word, the last value
  });
}

TEST(Formula, TextsAndComparisons) {
  // A zero joined to text adds nothing, so "n"&0 gives "n"; the arguments of IF lose outer blanks
  // and runs of inner blanks shrink to one, so "yes  please " becomes "yes please".
  expect_all({
      {"=\"a\"&\"b\"", "ab"},
      {"=\"n\"&5", "n5"},
      {"=\"n\"&0", "n"},
      {"=\"x\"&1/4", "x0.25"},
      {"=\x02" "abc\x02&5", "abc"},  // no '"' in the formula: the number adds nothing
      {"=(\"abc\"<\"abd\")", "1"},
      {"=(\"a\"=\"a\")", "1"},
      {"=(\"a\"=\"A\")", ""},
      {"=(\"5\"=5)", ""},
      {"=(\"\"=0)", "1"},
      {"=LEN('a,b')", "3"},
      {"=LEN(\x02" "ab c\x02)", "4"},
      {"=IF(1, yes, no)", "yes"},
      {"=IF(1, yes  please , no)", "yes please"},
      {"=IF(0, yes, no thanks)", "no thanks"},
      {"=LEN(ab_c d)", "6"},
  });
}

TEST(Formula, PreprocessingAndPassThrough) {
  // Blanks and underscores between digits are removed, so "= 1 _000 + 2" reads 1000 + 2 = 1002;
  // leading blanks and a trailing semicolon are ignored; in "1.2.3+1" the text after the second
  // point is dropped, giving 1.2 + 1 = 2.2; function names match whatever their case.
  expect_all({
      {"=\"abc\"<\"abd\"", "=\"abc\"<\"abd\""},  // no digit, "(" or "&": not evaluated
      {"=abc", "=abc"},
      {"hello world", "hello world"},
      {"= 1 _000 + 2", "1002"},
      {"  =5+1;", "6"},
      {"=5", "5"},
      {"=-5", "-5"},
      {"=007", "7"},
      {"=.5", "0.5"},
      {"=1.2.3+1", "2.2"},
      {"=0", ""},
      {"=1-1", ""},
      {"=LEN(\x02\x02)", "Formula Error: \"LEN\" requires 1 parameters"},  // empty marks vanish
      {"=abs(-2)", "2"},
      {"=Len(\"abc\")", "3"},
      {"=XLEN(1,2)", "2"},
      {"=12345678901234567890123456789012345", "1.23456789012346e+034"},
      {"=1+12345678901234567890123456789012345", "1.23456789012346e+030"},  // literal cut at 31
  });
}

// ---- Functions ----------------------------------------------------------------------------

TEST(Formula, NumberFunctions) {
  // Rounding goes half away from zero on the decimal value, so ROUND(2.675,2) gives 2.68 and
  // ROUND(-2.5,0) gives -3; MOD takes the sign of the dividend (-7 mod 3 = -1); DEC2HEX(-1) shows
  // the 32-bit pattern FFFFFFFF, and HEX2DEC accepts a "0x" or backslash prefix.
  expect_all({
      {"=PI()", "3.14159265358979"},
      {"=ABS(-2.5)", "2.5"},
      {"=CEILING(2.1)", "3"},
      {"=CEIL(-2.1)", "-2"},
      {"=FLOOR(-2.1)", "-3"},
      {"=INT(-2.5)", "-3"},
      {"=INT(2.7)", "2"},
      {"=SQRT(16)", "4"},
      {"=SQR(2)", "1.4142135623731"},
      {"=SQRT(-4)", ""},
      {"=SIN(PI()/2)", "1"},
      {"=COS(0)", "1"},
      {"=TAN(1)", "1.5574077246549"},
      {"=ATAN(1)*4", "3.14159265358979"},
      {"=DECIMAL(3.75)", "0.75"},
      {"=DECIMAL(-3.75)", "-0.75"},
      {"=DECIMAL(5)", ""},
      {"=QUOTIENT(7,2)", "3"},
      {"=QUOTIENT(-7,2)", "-3"},
      {"=QUOTIENT(7,0)", ""},
      {"=ROUND(2.345,2)", "2.35"},
      {"=ROUND(2.675,2)", "2.68"},
      {"=ROUND(-2.5,0)", "-3"},
      {"=ROUND(1234,-2)", "1200"},
      {"=ROUND(15,-1)", "20"},
      {"=ROUND(-1250,-2)", "-1300"},
      {"=ROUND(2.5,400)", "2.5"},
      {"=TRUNC(2.789,2)", "2.78"},
      {"=TRUNC(-2.789,-1)", "-2.7"},
      {"=TRUNC(10^300,5)", "1e+300"},
      {"=MAX(3,7)", "7"},
      {"=MIN(3,-7)", "-7"},
      {"=MOD(-7,3)", "-1"},
      {"=MOD(7,0)", ""},
      {"=GCD(12,18)", "6"},
      {"=GCD(-12,18)", "6"},
      {"=GCD(0,0)", ""},
      {"=LCM(4,6)", "12"},
      {"=LCM(0,5)", ""},
      {"=ISODD(3)", "1"},
      {"=ISODD(-3)", "1"},
      {"=ISODD(4)", ""},
      {"=TYPE(5)", "1"},
      {"=TYPE(\"a\")", "2"},
      {"=TYPE(0)", ""},
      {"=VALUE(\"abc12.5x\")", "12.5"},
      {"=VALUE(\"x-3\")", "-3"},
      {"=DEC2HEX(255)", "FF"},
      {"=DEC2HEX(-1)", "FFFFFFFF"},
      {"=HEX2DEC(\"0xFF\")", "255"},
      {"=HEX2DEC(\"\\1f\")", "31"},
      {"=HEX2DEC(\"FFFFFFFF\")", "4294967295"},
  });
}

TEST(Formula, TextFunctions) {
  // LTRIM and RTRIM strip any of the given characters rather than the whole text repeated:
  // "abba-x" with "ab" loses all four leading letters, leaving "-x". COUNTIF counts matches
  // without overlap, so "aa" in "aaaa" is 2. REPT stops at 4,095 bytes, while SUBSTITUTE turning
  // 4,000 "a" into 8,000 "b" reports that the expression is too big. PAD repeats its pad text and
  // also cuts longer input down.
  expect_all({
      {"=LEN(\"hello\")", "5"},
      {"=LEN(123.5)", "5"},
      {"=LEN(\"\")", ""},
      {"=CHAR(65)", "A"},
      {"=CHR(97)&\"b\"", "ab"},
      {"=CODE(\"A\")", "65"},
      {"=ASC(\"\xe9\")", "-23"},
      {"=LEFT(\"abcdef\",2)", "ab"},
      {"=LEFT(\"abc\",10)", "abc"},
      {"=LEFT(\"abc\",-1)", ""},
      {"=LEFT(12345,2)", "12"},
      {"=RIGHT(\"abcdef\",2)", "ef"},
      {"=MID(\"abcdef\",2,3)", "bcd"},
      {"=MID(\"abc\",0,2)", "ab"},
      {"=MID(\"abc\",9,2)", ""},
      {"=FIND(\"c\",\"abc\")", "3"},
      {"=FIND(\"x\",\"abc\")", ""},
      {"=FIND(\"C\",\"abc\")", ""},
      {"=SEARCH(\"C\",\"abc\")", "3"},
      {"=REPT(\"ab\",3)", "ababab"},
      {"=LEN(REPT(\"abc\",5000))", "4095"},
      {"=LEN(REPT(\"\",1000000000))", ""},
      {"=COUNTIF(\"abcabc\",\"bc\")", "2"},
      {"=COUNTIF(\"aaaa\",\"aa\")", "2"},
      {"=COUNTIF(\"abc\",\"\")", ""},
      {"=LTRIM(\"xxabc\",\"x\")", "abc"},
      {"=LTRIM(\"abba-x\",\"ab\")", "-x"},
      {"=LTRIM(\"aab\",\"aa\")", "b"},
      {"=RTRIM(\"abcxyxy\",\"xy\")", "abc"},
      {"=SUBSTITUTE(\"a-b-c\",\"-\",\"+\")", "a+b+c"},
      {"=SUBSTITUTE(\"aXbx\",\"x\",\"y\")", "aXby"},
      {"=SUBSTITUTEI(\"aXbx\",\"x\",\"y\")", "ayby"},
      {"=SUBSTITUTE(\"abc\",\"\",\"y\")", "abc"},
      {"=SUBSTITUTE(REPT(\"a\",4000),\"a\",\"bb\")", "Expression too big"},
      {"=REPLACE(\"abcdef\",2,3,\"X\")", "aXef"},
      {"=REPLACE(\"abc\",9,1,\"X\")", "abcX"},
      {"=STRREV(\"abc\")", "cba"},
      {"=TRIM(\"  a b  \")", "a b"},
      {"=TRIMWHITE(\"\t a b \r\n\")", "a b"},
      {"=UPPER(\"abC1\")", "ABC1"},
      {"=LOWER(\"ABc\")", "abc"},
      {"=UPPER(2.5)", "2.5"},
      {"=UPPER(0)", ""},
      {"=PROPER(\"hello wORLD-foo\")", "Hello World-Foo"},
      {"=PAD(\"ab\",\"-\",5)", "ab---"},
      {"=PAD(\"ab\",\"xyz\",6)", "abxyzx"},
      {"=PAD(\"abcdef\",\"-\",3)", "abc"},
      {"=PAD(\"ab\",\"\",5)", "ab"},
      {"=CHOOSE(2,\"a;b;c\",\";\")", "b"},
      {"=CHOOSE(0,\"a;b\",\";\")", "a"},
      {"=CHOOSE(5,\"a;b\",\";\")", ""},
      {"=CHOP(\"name@host\",\"@\")", "name"},
      {"=CHOP(\"name\",\"@\")", "name"},
      {"=FILENAMECLEAN(\"C:\\a/b*c|d.txt\")", "C: a b c d.txt"},
      {"=FILENAMECLEAN(\"a<>b:c\")", "a b c"},
      {"=FILENAMECLEAN(\"\\\\srv\\share\")", "\\\\srv\\share"},
      {"=NUM2WORDS(1234.5)", "One Thousand Two Hundred Thirty Four point Five"},
      {"=NUM2WORDS(\"$1,000,000\")", "One Million"},
      {"=NUM2WORDS(3000000000)", "(Out of Range)"},
      {"=NUM2WORDS(0.25)", "point Two Five"},
      {"=NUM2WORDS(\"0\")", "Zero"},
      {"=NUM2WORDS(1000000010)", "One Billion Ten"},
      {"=NUM2WORDS(215)", "Two Hundred Fifteen"},
  });
}

TEST(Formula, PictureFunction) {
  // Picture codes for numbers and dates; the date rows read serial day numbers, where 45351.75 is
  // 29 February 2024 at 18:00.
  expect_all({
      {"=TEXT(1234.5,\"#,##0.00\")", "1,234.50"},
      {"=TEXT(1234567.891,\"#,##0.00\")", "1,234,567.89"},
      {"=TEXT(\"1,234\",\"0.0\")", "1234.0"},
      {"=TEXT(-5,\"(0.00)\")", "(5.00)"},
      {"=TEXT(0.5,\"#.00\")", ".50"},
      {"=TEXT(3,\"000\")", "003"},
      {"=TEXT(2.5,\"@\")", "2.5"},
      {"=TEXT(1234,\"$#,##0\")", "$1,234"},
      {"=TEXT(7,\"0.\")", "07."},  // the width counts the point
      {"=TEXT(45351.75,\"yyyy-mm-dd hh:mm:ss\")", "2024-02-29 18:00:00"},
      {"=TEXT(45351.5,\"h:mm AM/PM\")", "12:00 PM"},
      {"=TEXT(45351.75,\"h:mm am/pm\")", "6:00 PM"},
      {"=TEXT(45351.75,\"dddd d mmmm\")", "Thursday 29 February"},
      {"=TEXT(45351,\"ddd, mmm d yy\")", "Thu, Feb 29 24"},
      {"=TEXT(36585,\"dd/mm/yy\")", "29/02/00"},
      {"=TEXT(36160,\"d.m.yy\")", "31.12.98"},
      {"=TEXT(45352.5,\"hh mm\")", "12 00"},  // no days: "mm" are minutes
      {"=TEXT(45351.5104166667,\"mmss\")", "1500"},
      {"=TEXT(45300,\"MMMM yyyy\")", "January 2024"},
  });
}

TEST(Formula, DateFunctions) {
  // DATE(1900,2,29) gives 60, keeping the day 29 February 1900 in the count, so 1 March is 61; a
  // year below 1900 has 1900 added, and month 13 rolls into January of the next year (45658).
  // TIME(25,0,0) wraps past a whole day, leaving one hour, 1/24. WEEKDAY returns 5 for a Thursday.
  expect_all({
      {"=DATE(2024,2,29)", "45351"},
      {"=DATE(1900,2,29)", "60"},
      {"=DATE(1900,3,1)", "61"},
      {"=DATE(124,2,29)", "45351"},
      {"=DATE(2024,13,1)", "45658"},
      {"=TIME(12,0,0)", "0.5"},
      {"=TIME(25,0,0)", "0.041666666666667"},
      {"=YEAR(45351)", "2024"},
      {"=MONTH(45351)", "2"},
      {"=DAY(45351)", "29"},
      {"=YEAR(60)&\"-\"&MONTH(60)&\"-\"&DAY(60)", "1900-2-29"},
      {"=HOUR(45351.75)", "18"},
      {"=MINUTE(0.5104166666)", "15"},
      {"=SECOND(TIME(1,2,3))", "3"},
      {"=WEEKDAY(45351)", "5"},
      {"=DAYOFYEAR(45351)", "60"},
      {"=DAYSINYEAR(45351)", "366"},
      {"=DAYSINYEAR(45000)", "365"},
      {"=MONTHLEN(45351)", "29"},
      {"=DAYSINMONTH(DATE(2023,2,1))", "28"},
      {"=DATEVALUE(\"2024-02-29\")", "45351"},
      {"=DATEVALUE(\"2/29/2024\")", "45351"},
      {"=DATEVALUE(\"29.2.2024\")", "45351"},
      {"=DATEVALUE(\"2 29 24\")", "8826"},
      {"=DATEVALUE(\"garbage\")", ""},
      {"=TIMEVALUE(\"6:00:00 PM\")", "0.75"},
      {"=TIMEVALUE(\"12:30 AM\")", "0.020833333333333"},
      {"=TIMEVALUE(\"13:15\")", "0.55208333333333"},
  });
}

// ---- Errors and limits --------------------------------------------------------------------

TEST(Formula, ErrorsBecomeTheResultText) {
  // Each error text names the operator or function and the parameter count it needs; eight nested
  // levels still evaluate (sum 45), but ten levels report too many nested calculations.
  expect_all({
      {"=ABS()", "Formula Error: \"ABS\" requires 1 parameters"},
      {"=MID(\"a\",1)", "Formula Error: \"MID\" requires 3 parameters"},
      {"=REPLACE(1,2,3)", "Formula Error: \"REPLACE\" requires 4 parameters"},
      {"=1+", "Formula Error: \"+\" requires 2 parameters"},
      {"=(-)", "Formula Error: \"-\" requires 1 parameters"},
      {"=1<=", "Formula Error: \"<=\" requires 2 parameters"},
      {"=1+(2+(3+(4+(5+(6+(7+(8+9)))))))", "45"},
      {"=1+(2+(3+(4+(5+(6+(7+(8+(9+(10+1)))))))))", "Formula Error: Too many nested parameters/calculations"},
      {"=MAX(1,MAX(2,MAX(3,MAX(4,MAX(5,MAX(6,MAX(7,MAX(8,MAX(9,PI())))))))))",
       "Formula Error: Too many nested parameters/calculations"},
  });
  // Starts at 1 so the check below proves the failed evaluation overwrote it with 0 rather than
  // leaving it alone.
  double number = 1;
  std::string text;
  number = EvaluateFormula("=ABS()", &text);
  EXPECT_EQ(number, 0);
}

TEST(Formula, NumberLiteralsReadAsTheNearestDouble) {
  // Short literals take a quicker way than long ones; both must land on the nearest double.
  const char* literals[] = {
      "0.1", "0.3", "4.35", "123456789012345.6", "9007199254740991", "9007199254740993",
      "9007199254740992.5", "12345678901234567", "0.0000000000000000000001", "1.0000000000000000000001",
      "0.1234567890123456789012", "0.12345678901234567890123", "00000000000000000000012.5",
  };
  // strtod serves as the reference for the nearest double; values such as 9007199254740993 sit
  // halfway between two doubles and test the tie rule, and literals longer than 22 digits take the
  // slower path.
  for (const char* literal : literals)
    EXPECT_EQ(EvaluateFormula(std::string("=") + literal), std::strtod(literal, nullptr)) << literal;
  EXPECT_EQ(EvaluateFormula("=0.1+0.2"), 0.1 + 0.2);
}

TEST(Formula, TextLiteralLimit) {
  // 4,095 bytes is the largest text literal accepted; one more byte, quoted or bare, reports
  // "Parameter too big".
  const std::string fits(4095, 'a');
  EXPECT_EQ(eval("=LEN(\"" + fits + "\")"), "4095");
  EXPECT_EQ(eval("=LEN(\"" + fits + "a\")"), "Parameter too big");
  EXPECT_EQ(eval("=LEN(" + fits + "a)"), "Parameter too big");  // a bare word is a literal too
  // Joining one more character onto a full text keeps the length at 4,095 instead of reporting an
  // error.
  EXPECT_EQ(eval("=\"" + fits + "\"&\"b\"").size(), 4095u);      // texts stay within 4,095 bytes
}

TEST(Formula, ConversionStopsAtItsLimits) {
  // Builds n opening brackets around 1; at 63 it still converts, and at 64 the pending operator
  // count is reached and the result is empty.
  auto nest = [](size_t n) { return "=" + repeat("(", n) + "1" + repeat(")", n); };
  EXPECT_EQ(eval(nest(63)), "1");
  EXPECT_EQ(eval(nest(64)), "");  // 64 pending operators: nothing was converted
  // n ones joined by n-1 plus signs make 2n-1 queue entries; 64 ones make 127 entries and sum to
  // 64, while 200 ones overflow the 128-entry queue.
  auto ones = [](size_t n) { return "=1" + repeat("+1", n - 1); };
  EXPECT_EQ(eval(ones(64)), "64");  // 127 queue entries
  EXPECT_EQ(eval(ones(200)), "1");  // the queue stops at 128; its last value remains
}

TEST(Formula, LengthAloneChangesNothing) {
  // Across the lengths where a formula's symbols no longer fit in place.
  for (size_t pad = 240; pad < 270; ++pad) {
    // Pads from 240 to 269 blanks cross the length where symbols stop fitting in place, and the
    // result must not change at any of them.
    const std::string blanks(pad, ' ');
    EXPECT_EQ(eval("=2*" + blanks + "(3+4);"), "14") << pad;
    // A 240-character text is measured and joined to "!", so the expected text is the pad length
    // followed by "!".
    EXPECT_EQ(eval("=LEN(\"" + std::string(pad, 'a') + "\")&" + blanks + "\"!\""), std::to_string(pad) + "!") << pad;
  }
}

TEST(Formula, HugeAndDeepInputsStayBounded) {
  // Ten thousand brackets pass the nesting limit and end empty, as 64 did, without using a stack
  // per bracket.
  EXPECT_EQ(eval("=" + repeat("(", 10000) + "1" + repeat(")", 10000)), "");
  EXPECT_EQ(eval("=" + repeat("LEN(", 10000) + "1" + repeat(")", 10000)),
            "Formula Error: \"LEN\" requires 1 parameters");
  EXPECT_EQ(eval("=1" + repeat("+1", 500000)), "1");  // 1 MB
  EXPECT_EQ(eval("=LEN(\"" + std::string(100000, 'x') + "\")"), "Parameter too big");
  EXPECT_EQ(eval("=LEN(" + std::string(100000, 'x') + ")"), "Parameter too big");
  // A 1 followed by 100,000 zeros overflows to infinity, but after "1+" the literal is cut at 31
  // characters, leaving 1 and 30 zeros, so 1 + 1e30 prints as 1e+030.
  EXPECT_EQ(eval("=1" + std::string(100000, '0')), "inf");
  EXPECT_EQ(eval("=1+1" + std::string(100000, '0')), "1e+030");
  EXPECT_EQ(eval("=SUBSTITUTE(\"" + std::string(4000, 'a') + "\",\"a\",REPT(\"b\",4000))"), "Expression too big");
  // Huge condition inputs must finish: a million and one "=" signs count as true, while the same
  // run between "a" and "b" compares two different words and is false.
  EXPECT_TRUE(vars::EvaluateCondition(std::string(1000001, '=')));  // folds to one "=" at once
  EXPECT_FALSE(vars::EvaluateCondition("a" + std::string(999999, '=') + "b"));
  // An unclosed quote over 200,000 bytes still reports the parameter size rather than reading past
  // the end.
  const std::string unclosed = "=LEN(\"" + std::string(200000, 'q');
  EXPECT_EQ(eval(unclosed), "Parameter too big");
  std::string cut;
  // The third argument limits the result buffer; a limit of 11 leaves 10 characters, five copies
  // of "ab".
  EvaluateFormula("=REPT(\"ab\",100)", &cut, 11);
  EXPECT_EQ(cut, "ababababab");
}

// ---- The machine and side effects ---------------------------------------------------------

struct FakeMachine {
  // Static so the capture-free lambdas below can record into it; each test clears it before
  // checking.
  static inline std::vector<std::string> calls;
  static void record(std::string call) { calls.push_back(std::move(call)); }

  // Builds a host whose answers are fixed: local time 29 February 2024 at 18:00, one known window,
  // one known pixel, one pressed key, and system facts for INFO.
  static vars::FormulaHost host() {
    vars::FormulaHost h;
    h.local_time = [] { return platform::clock::LocalTime{2024, 2, 29, 18, 0, 0, 0, 4}; };
    h.foreground_window = []() -> uintptr_t { return 4242; };
    // The pixel for (1,2) is returned as 0x00332211 and printed as "#112233", so the low byte
    // comes first in the text; every other point returns 0xFFFFFFFF.
    h.pixel = [](int x, int y) -> uint32_t { return x == 1 && y == 2 ? 0x00332211u : 0xFFFFFFFFu; };
    h.key_pressed = [](int vk) { return vk == 20; };
    h.is_window = [](uintptr_t w) { return w == 99; };
    // Records the request and succeeds only for window 99, so a call with any other handle returns
    // false.
    h.bring_to_front = [](uintptr_t w) {
      record("focus " + std::to_string(w));
      return w == 99;
    };
    h.close_window = [](uintptr_t w) {
      record("close " + std::to_string(w));
      return true;
    };
    h.find_window = [](std::string_view title) -> uintptr_t { return title == "Untitled" ? 555 : 0; };
    // Records the text and style and always answers 6, which MSGBOX then returns as its result.
    h.message_box = [](std::string_view text, uint32_t style) {
      record("box " + std::string(text) + " " + std::to_string(style));
      return 6;
    };
    h.run = [](std::string_view command) {
      record("run " + std::string(command));
      return true;
    };
    h.system_facts = [] {
      vars::SystemFacts f;
      f.bits_per_pixel = 32;
      f.monitors = 2;
      f.screen_width = 1280;
      f.screen_height = 1024;
      f.os_major = 6;
      f.os_minor = 1;
      f.os_build = 7601;
      f.memory_total = 8000000000ull;
      f.memory_available = 3000000000ull;
      return f;
    };
    h.current_directory = [] { return std::string("C:\\work"); };
    return h;
  }
};

class FormulaMachine : public testing::Test {
 protected:
  // Clears recorded calls before installing the fake host, so calls from earlier tests never leak
  // into the comparison.
  void SetUp() override {
    FakeMachine::calls.clear();
    vars::SetFormulaHost(FakeMachine::host());
  }
  // Installs an empty host so tests outside this fixture do not see the fake answers.
  void TearDown() override { vars::SetFormulaHost({}); }
};

TEST_F(FormulaMachine, AsksTheHost) {
  // Queries read the fake host only; memused is total minus free, 8,000,000,000 - 3,000,000,000 =
  // 5,000,000,000.
  expect_all({
      {"=NOW()", "45351.75"},
      {"=TODAY()", "45351"},
      {"=TEXT(0.5,\"yyyy-mm-dd hh:mm\")", "2024-02-29 12:00"},
      {"=TOPWINDOW()", "4242"},
      {"=GETPIXEL(1,2)", "#112233"},
      {"=GETPIXEL(5,5)", "#FFFFFF"},
      {"=ISKEYPRESSED(20)", "1"},
      {"=ISKEYPRESSED(21)", ""},
      {"=ISWINDOW(99)", "1"},
      {"=ISWINDOW(98)", ""},
      {"=FINDWINDOW(\"Untitled\")", "555"},
      {"=FINDWINDOW(Untitled)", "555"},
      {"=INFO(\"bpp\")", "32"},
      {"=INFO(\"MaxColor\")", "16777216"},
      {"=INFO(\"directory\")", "C:\\work"},
      {"=INFO(\"monitor\")", "2"},
      {"=INFO(\"osname\")", "Windows 7"},
      {"=INFO(\"osversionex\")", "6.1.7601"},
      {"=INFO(\"osversion\")", "6.1"},
      {"=INFO(\"memfree\")", "3000000000"},
      {"=INFO(\"totmem\")", "8000000000"},
      {"=INFO(\"memused\")", "5000000000"},
      {"=INFO(\"screenx\")&\"x\"&INFO(\"screeny\")", "1280x1024"},
      {"=INFO(\"nothing\")", ""},
  });
  // None of these queries may cause a side effect through the host.
  EXPECT_TRUE(FakeMachine::calls.empty());
}

TEST_F(FormulaMachine, SideEffectsWaitForTheIfThatChoosesThem) {
  // Each row lists the result and the exact side effects, in order, that the formula must cause.
  struct {
    const char* formula;
    const char* result;
    std::vector<std::string> calls;
  } cases[] = {
      {"=MSGBOX(\"hi\",4)", "6", {"box hi 4"}},
      {"=IF(1, MSGBOX(\"yes\",4), MSGBOX(\"no\",4))", "6", {"box yes 0"}},
      {"=IF(0, RUN(\"calc\"), 5)", "5", {}},
      {"=IF(0, IF(1, MSGBOX(\"x\",0), 0), 7)", "7", {}},
      {"=IF(1, IF(1, SETFOCUS(99), 0), 0)", "1", {"focus 99"}},
      {"=IF(1>0, CLOSEWINDOW(77), 0)", "1", {"close 77"}},
      {"=CLOSEWINDOW(77)", "1", {"close 77"}},
      {"=SETFOCUS(-1)", "", {"focus 4294967295"}},
      {"=RUN(\"notepad\")", "1", {"run \"notepad\""}},
      {"=RUN(\"a\")+IF(1,2,3)", "2", {}},  // waits for the IF, which never chooses it
  };
  // Calls are cleared per row so each expectation covers one formula only; inside IF the message
  // box is recorded with style 0, and SETFOCUS(-1) reaches the host as the unsigned handle
  // 4294967295, for which it returns false.
  for (const auto& c : cases) {
    FakeMachine::calls.clear();
    EXPECT_EQ(eval(c.formula), c.result) << c.formula;
    EXPECT_EQ(FakeMachine::calls, c.calls) << c.formula;
  }
}

TEST_F(FormulaMachine, FilesAndFolders) {
  // The file name is joined straight onto the folder, so this relies on temp_folder ending in a
  // separator.
  const std::string dir = platform::fs::temp_folder();
  const std::string file = dir + "zelko_formula_test.txt";
  ASSERT_TRUE(platform::fs::write_file(file, "12345"));
  EXPECT_EQ(eval("=FILEEXIST(\"" + file + "\")"), "1");
  EXPECT_EQ(eval("=FOLDEREXIST(\"" + file + "\")"), "");
  EXPECT_EQ(eval("=FILESIZE(\"" + file + "\")"), "5");
  EXPECT_EQ(eval("=FILEEXIST(\"" + dir + "\")"), "");
  EXPECT_EQ(eval("=FOLDEREXIST(\"" + dir + "\")"), "1");
  // After removal the file no longer exists and FILESIZE reports -1.
  platform::fs::remove_file(file);
  EXPECT_EQ(eval("=FILEEXIST(\"" + file + "\")"), "");
  EXPECT_EQ(eval("=FILESIZE(\"" + file + "\")"), "-1");
}

TEST(Formula, RandomNumbersStayInRange) {
  // Multiplying by 32768 must give a whole number, so RAND steps in units of 1/32768; RANDBETWEEN
  // includes both ends and yields whole numbers.
  for (int i = 0; i < 200; ++i) {
    const double r = EvaluateFormula("=RAND()");
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 1);
    EXPECT_EQ(r * 32768, std::floor(r * 32768));
    const double b = EvaluateFormula("=RANDBETWEEN(-3,4)");
    EXPECT_GE(b, -3);
    EXPECT_LE(b, 4);
    EXPECT_EQ(b, std::floor(b));
  }
  EXPECT_EQ(eval("=RANDBETWEEN(5,4)"), "5");  // an empty range divides by nothing
  EXPECT_EQ(eval("=RANDBETWEEN(7,7)"), "7");
  // GETTICKCOUNT is only required to be non-negative here, so adding 1 must give a positive
  // number.
  EXPECT_GT(EvaluateFormula("=GETTICKCOUNT()+1"), 0);
}

// ---- Conditions and coordinates -----------------------------------------------------------

TEST(Condition, SplitsComparesAndTests) {
  // Only text that is all zeros, after blanks are trimmed, or empty counts as false; "0.0", a bare
  // word and "!x" are true. Comparisons match case, so "a = A" is false, and numbers compare as
  // numbers, so 10 > 9.5.
  struct {
    const char* text;
    bool truth;
  } cases[] = {
      {"5 >= 3 && abc = abc", true},
      {"5 >= 3 && abc = abd", false},
      {"1 > 2 || 3 > 2", true},
      {"1 > 2 || 0", false},
      {"a||b&&0", true},  // with "||" an "&&" is plain text
      {"a = A", false},
      {"a != A", false},
      {"a <> b", true},
      {"abc >< abd", true},
      {"b > a", true},
      {"abc < abd", true},
      {"abc <= abc", true},
      {"10 > 9", true},
      {"10 > 9.5", true},
      {"10 < 9.5", false},
      {" 7 < 10 ", true},
      {"2+3 = 5", true},
      {"(2+3)*2 >= 10", true},
      {"5 == 5.0", true},
      {"1 != 1", false},
      {"10 % 3 = 1", true},
      {"%x = 0", true},  // an unset variable counts as 0
      {"%x = abc", false},
      {"a===a", true},
      {"a=====b", false},
      {"3 => 2", false},  // no such operator
      {"0", false},
      {"000", false},
      {" \t0\r\n", false},
      {"", false},
      {"0.0", true},
      {"x", true},
      {"!x", true},
      {"=5", true},
  };
  for (const auto& c : cases) EXPECT_EQ(vars::EvaluateCondition(c.text), c.truth) << "condition: " << c.text;
}

TEST(Condition, MixedConnectorsAreReported) {
  // Mixing "||" with "&&", or "OR" with "AND", in one condition triggers the warning; one kind
  // alone does not.
  EXPECT_TRUE(vars::WarnMixedConnectors("a=1 || b=2 && c=3"));
  EXPECT_TRUE(vars::WarnMixedConnectors("a=1 OR b=2 AND c=3"));
  EXPECT_FALSE(vars::WarnMixedConnectors("a=1 || b=2"));
  EXPECT_FALSE(vars::WarnMixedConnectors("a=1 && b=2"));
}

TEST(Coordinates, ReadsPairsAndArithmetic) {
  // Coordinates truncate toward zero, so (10+2)/5 = 2.4 gives 2, -7/2 gives -3 and 1.9 gives 1; a
  // missing y or unreadable text gives 0; "1e5" is not read as an exponent; overflow is clamped to
  // the 32-bit limits.
  struct {
    const char* text;
    int x, y;
  } cases[] = {
      {"100,200", 100, 200}, {"10+5, 20*2", 15, 40}, {"-5,-7", -5, -7},     {"x=12,y=-3", 12, -3},
      {" 7 ", 7, 0},         {"(10+2)/5,1.9", 2, 1}, {"abc", 0, 0},         {"", 0, 0},
      {"1e5,2", 1, 2},       {"7/2, -7/2", 3, -3},   {"-9999999999*9,0", INT32_MIN, 0}, {"9999999999*9,1", INT32_MAX, 1},
  };
  for (const auto& c : cases) {
    const vars::Coordinates p = vars::ParseCoordinates(c.text);
    EXPECT_EQ(p.x, c.x) << c.text;
    EXPECT_EQ(p.y, c.y) << c.text;
  }
  // EvaluateCoordinates also evaluates arithmetic in the first part, 3*3 = 9.
  const vars::Coordinates p = vars::EvaluateCoordinates("3*3,4", 0, 0);
  EXPECT_EQ(p.x, 9);
  EXPECT_EQ(p.y, 4);
}

// ---- Inputs the fuzzer found --------------------------------------------------------------

TEST_F(FormulaMachine, FuzzFindingsStaySafe) {
  // Every file in the fixture folder is fed as raw bytes to all three parsers; only the result
  // size bound and finishing are checked.
  const std::filesystem::path dir = std::filesystem::path(ZELKO_SOURCE_DIR) / "tests/fixtures/fuzz/formula";
  std::error_code error;
  size_t seen = 0;
  // The error_code overload makes a missing folder end the loop instead of throwing; the checks
  // after it then report the error.
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string result;
    EvaluateFormula(text, &result);
    EXPECT_LE(result.size(), vars::kFormulaTextMax) << entry.path();
    vars::EvaluateCondition(text);
    vars::ParseCoordinates(text);
    ++seen;
  }
  // A missing or unreadable folder fails here, and an empty one fails the count check, so the loop
  // cannot pass silently.
  EXPECT_FALSE(error) << error.message();
  EXPECT_GT(seen, 0u);
}

}  // namespace

namespace {

// A formula that is a whole number alone is read on a short path; it must give what the full
// reading gives (there the blank before it goes, as blanks between digits do).
TEST(Formula, PlainWholeNumbersReadAsTheFullPathReadsThem) {
  // Covers leading zeros, values past 32 bits, 2^53-range integers, 40 nines, and a 5 after 30
  // zeros.
  const std::vector<std::string> numbers = {"0", "00", "7", "17", "007", "2000000000", "4294967296",
                                            "999999999999999", "1234567890123456789", "16777217",
                                            repeat("9", 40), repeat("0", 30) + "5"};
  for (const std::string& n : numbers) {
    std::string fast, full;
    const double a = EvaluateFormula(n, &fast);
    // The leading blank forces the full reading path, whose number and text must both match the
    // short path.
    const double b = EvaluateFormula(" " + n, &full);
    EXPECT_EQ(a, b) << n;
    EXPECT_EQ(fast, full) << n;
  }
}

}  // namespace
