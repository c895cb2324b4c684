// The repair parser's written text, rule by rule: each input as it reaches the
// value rule, with the exact repaired JSON text it must produce.
#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "repair/standard/parser.h"
#include "repair_for_tests.h"
#include "repeated_text.h"

using namespace mendora;
using mendora_test::repeat;
using mendora_test::repair_to_text;

namespace {

// Passes each input to the repair parser without the driver's payload search, so "!!!" is a string
// here while the driver makes it null. The written text is compared byte for byte before any
// reader sees it. Some expected texts are therefore not valid JSON, such as {"a":1,} or [-.5]:
// they pin what the parser leaves for the final read to refuse. Tables go through check_all, while
// single checks call repair() with inputs built by repeat() or from padding.
std::string repair(std::string_view text, bool ensure_ascii = true) { return repair_to_text(text, ensure_ascii); }

struct Case {
  std::string input;
  std::string expected;
};

void check_all(const std::vector<Case>& cases, bool ensure_ascii = true) {
  for (const Case& c : cases) {
    CAPTURE(c.input);
    CHECK(repair(c.input, ensure_ascii) == c.expected);
  }
}

}  // namespace

// After a member's value, a quote, letter or underscore starts a new key, while a digit, minus or
// bracket is taken as a value under "unknown". In {"time": 12:30} the stray colon first gives an
// empty string and then 30, both under "unknown". A missing value is "" before a closing brace but
// null at the end of the text. One trailing comma is dropped; of two, one stays.
TEST_CASE("objects: keys, colons and the comma repair between members") {
  check_all({
      {R"({"a": 1,})", R"({"a":1})"},
      {R"({a: 1})", R"({"a":1})"},
      {R"({'a': 'b'})", R"({"a":"b"})"},
      {R"({_a: 1})", R"({"_a":1})"},
      {R"({1: 2})", R"({"1":2})"},
      {R"({"a": 1 "b": 2})", R"({"a":1,"b":2})"},
      {R"({"a": {"b": 1} "c": 2})", R"({"a":{"b":1},"c":2})"},
      {R"({"a": 1 2 3})", R"({"a":1,"unknown":2,"unknown":3})"},
      {R"({"a" "b"})", R"({"a":"b"})"},
      {R"({"a" 1})", R"({"a":1})"},
      {R"({"a"})", R"({"a":""})"},
      {R"({"a":})", R"({"a":""})"},
      {R"({"a":)", R"({"a":null})"},
      {R"({"a":1,,"b":2})", R"({"a":1,"b":2})"},
      {R"({,"a":1})", R"({"a":1})"},
      {R"({"a":1,,})", R"({"a":1,})"},
      {R"({)", R"({})"},
      {R"({])", R"({"":""})"},
      {R"({"a": [1, 2)", R"({"a":[1,2]})"},
      {R"({key : value})", R"({"key":"value"})"},
      {R"({a b : 1})", R"({"a b":1})"},
      {R"({"a":1 _b:2})", R"({"a":1,"_b":2})"},
      {"{\"a\":1 \xc3\xa9:2}", R"({"a":1,"\u00e9":2})"},
      {R"({"a":1 [2]})", R"({"a":1,"unknown":[2]})"},
      {R"({"a":1 -2})", R"({"a":1,"unknown":-2})"},
      {R"({[2]})", R"({"[2":"","unknown":""})"},
      {R"({"time": 12:30})", R"({"time":12,"unknown":"","unknown":30})"},
  });
}

// A colon or closing brace where an element should start yields an empty string, since it ends a
// bare word before its first character. [1,] loses its comma, but [1,,] keeps one and so stays
// invalid JSON. Brackets still open at the end of the text are closed.
TEST_CASE("arrays: missing, doubled, leading and trailing commas") {
  check_all({
      {"[1 2 3]", "[1,2,3]"},
      {"[1,,2]", "[1,2]"},
      {"[,1]", "[1]"},
      {"[1,]", "[1]"},
      {"[1, 2", "[1,2]"},
      {"[1,", "[1]"},
      {"[1,,]", "[1,]"},
      {"[", "[]"},
      {"[]", "[]"},
      {"[1:2]", R"([1,"",2])"},
      {"[1 :2]", R"([1,"","",2])"},
      {"[}", R"([""])"},
      {"[[1] [2]]", "[[1],[2]]"},
      {"[[", "[[]]"},
  });
}

TEST_CASE("gaps: whitespace and at most one comment") {
  check_all({
      {"{\"a\": 1, // c\n\"b\": 2}", R"({"a":1,"b":2})"},
      {"{\"a\": 1,\n// c\n\"b\": 2}", R"({"a":1,"b":2})"},
      {R"({"a": 1 /* c */ "b": 2})", R"({"a":1,"b":2})"},
      {R"({"a": /* c */ 1})", R"({"a":1})"},
      {R"([1, /* a */ /* b */ 2])", "[1,2]"},
      {R"([1, /* a */ /* b */ /*c*/ 2])", R"([1,"/*c*/ 2"])"},
      {R"({"a" /* c */ : 1})", R"({"a":"","unknown":"","unknown":1})"},
      {R"([1, /* c */ ])", "[1,]"},
      {"[1 // to the end", "[1]"},
      {"[1 /* never closed ]", "[1]"},
      {"[1, /* never closed", "[1,]"},
      {"[/]", R"(["/"])"},
      {"[1 /", R"([1,"/"])"},
      {"/* c */ [1]", "[1]"},
      {"// only a comment", "null"},
      {"", "null"},
      {"\u3000", "null"},
  });
}

// A word is a literal only when it ends there: whitespace, including U+3000, or a closing bracket
// or colon will do, while x, an opening brace or an accented letter makes it part of a longer
// string.
TEST_CASE("literals: case-insensitive words, everything else a string") {
  check_all({
      {R"({"a": True, "b": FALSE, "c": None, "d": undefined})", R"({"a":true,"b":false,"c":null,"d":null})"},
      {"[tRuE, NULL, Undefined, nOnE]", "[true,null,null,null]"},
      {"[truex, nullx]", R"(["truex","nullx"])"},
      {"[true{]", R"(["true{"])"},
      {"[NaN, Infinity, yes]", R"(["NaN","Infinity","yes"])"},
      {"[true false]", "[true,false]"},
      {"[true\tfalse]", "[true,false]"},
      {"[true\xe3\x80\x80]", "[true]"},
      {"[true\xc3\xa9]", R"(["true\u00e9"])"},
      {"[null:1]", R"([null,"",1])"},
      {"[true]]", "[true]"},
      {"True", "true"},
      {"hello world", R"("hello world")"},
  });
}

// The expected text of the (1) case contains a parenthesis followed by a quote, which would end a
// plain raw string early, so that literal uses the delimiter x.
TEST_CASE("value rule: anything else starts an unquoted string") {
  check_all({
      {R"({"a": -})", R"({"a":"-"})"},
      {R"({"a": .5})", R"({"a":".5"})"},
      {R"({"a": +5})", R"({"a":"+5"})"},
      {"!!!", R"("!!!")"},
      {"[(1)]", R"x(["(1)"])x"},
      {"[:]", R"([""])"},
  });
}

// A backslash and the character after it are copied together without checking that JSON knows the
// escape, so \' stays \'. This also keeps an already escaped quote from being escaped twice, while
// a bare double quote inside single quotes gains a backslash. Text ending in a backslash puts the
// added closing quote right behind it.
TEST_CASE("quoted strings: quote styles, escapes copied as pairs, unterminated") {
  check_all({
      {R"("abc")", R"("abc")"},
      {R"('abc')", R"("abc")"},
      {R"('a "b" c')", R"("a \"b\" c")"},
      {R"("it's")", R"("it's")"},
      {R"({"a": "b})", R"({"a":"b}"})"},
      {R"(["abc)", R"(["abc"])"},
      {R"("a\"b")", R"("a\"b")"},
      {R"("\u00e9")", R"("\u00e9")"},
      {R"('it\'s')", R"("it\'s")"},
      {"\"a\nb\"", "\"a\nb\""},
      {R"("abc\)", R"("abc\")"},
      {R"('a\"b')", R"("a\"b")"},
      {"\"\\\xc3\xa9\"", "\"\\\xc3\xa9\""},
      {R"(["a" "b"])", R"(["a","b"])"},
      {R"(["a""b"])", R"(["a","b"])"},
  });
}

// A comma, colon, closing bracket or closing brace ends a bare word, but opening ones do not:
// [a{b}] gives "a{b", and the leftover brace then makes an empty string. Whitespace is dropped
// before such an end but kept at the end of the text. Unlike in quoted strings, a backslash here
// is data and is doubled.
TEST_CASE("unquoted strings: terminators, whitespace before them, escapes") {
  check_all({
      {"[hello world]", R"(["hello world"])"},
      {"[hello , world]", R"(["hello","world"])"},
      {"[hello \t\n ]", R"(["hello"])"},
      {"[a\\b]", R"(["a\\b"])"},
      {R"([say "hi"])", R"(["say \"hi\""])"},
      {"[abc[1]]", R"(["abc[1"])"},
      {"[a'b]", R"(["a'b"])"},
      {"[a{b}]", R"(["a{b",""])"},
      {"hello world\n", "\"hello world\n\""},
      {"hello  \t", "\"hello  \t\""},
      {"[a\xe3\x80\x80\xe3\x80\x80]", R"(["a"])"},
  });
}

TEST_CASE("ensure_ascii escapes string characters above U+007F") {
  const std::string chars = "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";  // é € U+1F600
  check_all({{"\"" + chars + "\"", R"("\u00e9\u20ac\ud83d\ude00")"},
             {"'" + chars + "'", R"("\u00e9\u20ac\ud83d\ude00")"},
             {"[" + chars + "]", R"(["\u00e9\u20ac\ud83d\ude00"])"},
             {"[\xf4\x8f\xbf\xbf]", R"(["\udbff\udfff"])"},
             {"[\xc2\x80]", R"(["\u0080"])"}});
  check_all({{"\"" + chars + "\"", "\"" + chars + "\""}, {"[" + chars + "]", "[\"" + chars + "\"]"}},
            false);
}

TEST_CASE("code points copied as they are even under ensure_ascii") {
  // Whitespace inside a bare word and the character after a backslash are
  // written as UTF-8 whatever the setting; they read back the same.
  check_all({{"[a\xc2\xa0" "b]", "[\"a\xc2\xa0" "b\"]"},
             {"[a\xe3\x80\x80" "b]", "[\"a\xe3\x80\x80" "b\"]"},
             {"\"\\\xe2\x82\xac\"", "\"\\\xe2\x82\xac\""}});
}

TEST_CASE("runs of text are copied alike wherever their special characters fall") {
  // The string rules and the whitespace skip scan several bytes at a time;
  // what ends a run must be found at every offset from where the scan began.
  for (std::size_t k = 0; k < 40; ++k) {
    CAPTURE(k);
    const std::string pad(k, 'a');
    const std::string blanks(k, ' ');
    CHECK(repair("\"" + pad + "\\\"\xc3\xa9'\"") == "\"" + pad + "\\\"\\u00e9'\"");
    CHECK(repair("'" + pad + "\"\xc3\xa9'", false) == "\"" + pad + "\\\"\xc3\xa9\"");
    CHECK(repair("[" + pad + "b" + blanks + "\t,c]") == "[\"" + pad + "b\",\"c\"]");
    CHECK(repair(blanks + "\n" + blanks + "\t[" + pad + "x" + blanks + "]") == "[\"" + pad + "x\"]");
    CHECK(repair("[1" + blanks + "\v\f\xc2\xa0" + blanks + "\r\n]") == "[1]");
    CHECK(repair("[1" + blanks + "\xe3\x80\x80" + blanks) == "[1]");
    // The euro sign starts with byte 0xE2, as the whitespace U+2028 does, so a skip that judged by
    // the first byte would swallow it.
    CHECK(repair("[1" + blanks + "\xe2\x82\xac" + blanks + "]") == "[1,\"\\u20ac\"]");
  }
}

// A leading zero is a number by itself, so [007] holds three elements, while a bare 007 gives 0
// because one value is read and the rest ignored. An empty fraction gets a zero, 1. becoming 1.0,
// and the exponent letter is written in lower case. [-.5], [-e5] and [1e400] pass through as they
// are.
TEST_CASE("numbers: the integer, fraction and exponent parts") {
  check_all({
      {"[1, -12, 0, 1.5, 1e5, 1E+5, 1.5E-3,]", "[1,-12,0,1.5,1e5,1e+5,1.5e-3]"},
      {"[007]", "[0,0,7]"},
      {"007", "0"},
      {"[1,000]", "[1,0,0,0]"},
      {"[1. , 2.e3]", "[1.0,2.0e3]"},
      {"[-0, -0.0, 10]", "[-0,-0.0,10]"},
      {"[1_000]", R"([1,"_000"])"},
      {"[1.5.6]", R"([1.5,".6"])"},
      {"[1.5abc]", R"([1.5,"abc"])"},
      {"[1e5.5]", R"([1e5,".5"])"},
      {"[-e5]", "[-e5]"},
      {"[-.5]", "[-.5]"},
      {"[-.]", "[-.0]"},
      {"[1e400]", "[1e400]"},
      {"[12,]", "[12]"},
      {"[1e5 x]", R"([1e5,"x"])"},
      {"[1e5/x]", R"([1e5,"/x"])"},
      {"123", "123"},
      {"-", R"("-")"},
      {"1.", "1.0"},
      {"1e5", "1e5"},
      {"\xd9\xa1", R"("\u0661")"},
  });
}

// A letter right after an integer or exponent turns the whole token into a string, which then runs
// to the next terminator: 12abc def is one string. After a plain fraction the number stands
// instead, as [1.5abc] in the test above shows. An exponent is also undone by a following minus or
// underscore.
TEST_CASE("numbers: text that is not a usable number falls back to a string") {
  check_all({
      {"[12abc, 0x1F, 1e5x, 2e, 3E+, 4e-x, -x, - 5]", R"(["12abc","0x1F","1e5x","2e","3E+","4e-x","-x","- 5"])"},
      {"[1e5-3]", R"(["1e5-3"])"},
      {"[1e5_0]", R"(["1e5_0"])"},
      {"[-Infinity]", R"(["-Infinity"])"},
      {"[1\xc3\xa9]", R"(["1\u00e9"])"},
      {"[1.5e5\xc3\xa9]", R"(["1.5e5\u00e9"])"},
      {"[12e, 3]", R"(["12e",3])"},
      {"[- ]", R"(["-"])"},
      {"[-\"a\"]", R"(["-\"a\""])"},
      {"{\"a\": 12abc def}", R"({"a":"12abc def"})"},
  });
}

TEST_CASE("nesting deeper than the strict reader allows stops the repair at the bracket") {
  const std::string deepest_allowed = repeat("[", 127);
  CHECK(repair(deepest_allowed) == deepest_allowed + repeat("]", 127));
  // The 128th opening bracket is written, then nothing more.
  CHECK(repair(repeat("[", 200)) == repeat("[", 128));
  // The brackets stay open, so the final read of this text has to fail.
  CHECK(repair(repeat("[1, ", 200)) == repeat("[1,", 127) + "[");
  CHECK(repair(repeat("{\"a\":", 128) + "1" + repeat("}", 128)) == repeat("{\"a\":", 127) + "{");
  // The first bracket already counts as a level, so 127 more are written to reach the 128th.
  CHECK(repair("[\"\\x\", " + repeat("[", 1000000)) == "[\"\\x\"," + repeat("[", 127));
}

TEST_CASE("large inputs are handled in one pass") {
  // Each of these would take hours if any rule re-scanned its token per code
  // point.
  const std::string blanks(10'000'000, ' ');
  const std::string out = repair("a" + blanks + "b");
  // The blanks are kept because b follows them; the four extra bytes are a, b and the two quotes.
  CHECK(out.size() == blanks.size() + 4);
  CHECK(out.compare(0, 3, "\"a ") == 0);
  CHECK(out.compare(out.size() - 3, 3, " b\"") == 0);

  const std::string long_run(1'000'000, 'x');
  // Here the blanks come before a bracket and are dropped, which cannot be known until the whole
  // run has been passed.
  CHECK(repair("[a" + std::string(1'000'000, ' ') + "]") == R"(["a"])");
  CHECK(repair("\"" + long_run) == "\"" + long_run + "\"");
  CHECK(repair("[1, /*" + long_run) == "[1,]");
  CHECK(repair("[t" + long_run + "]") == "[\"t" + long_run + "\"]");
  // Each 1x starts as a number and falls back to a string. The fallback may look no further than
  // its own token, or the time would grow with the square of the input.
  CHECK(repair("[" + repeat("1x,", 100'000) + "]") == "[" + repeat("\"1x\",", 99'999) + "\"1x\"]");
  CHECK(repair("[" + repeat("12e, ", 100'000) + "]") == "[" + repeat("\"12e\",", 99'999) + "\"12e\"]");
}
