/*
 * Fixes the printed form of a schema, byte for byte. Schemas are built by hand and rendered
 * through shown, which also holds format_schema_size to the length of the text format_schema
 * returns. The cases cover layout and indentation, the shortened enum list, defaults written
 * without exponents, and schemas too deep or wide for a careless renderer.
 */
#include <doctest/doctest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "schema/display.h"

using namespace mendora;

namespace {

Schema kind(SchemaKind k, bool required = false) {
  Schema s(k);
  s.required = required;
  return s;
}

// Fields print in the order they are added here; they are not sorted.
void add_field(Schema& obj, const std::string& name, Schema child) {
  obj.fields.insert(name, std::make_unique<Schema>(std::move(child)));
}

Schema array_of(Schema items) {
  Schema s(SchemaKind::Array);
  s.items = std::make_unique<Schema>(std::move(items));
  return s;
}

// Routing renderings through this helper means the two functions cannot drift apart unnoticed: a
// change to one layout rule has to be made in both.
std::string shown(const Schema& s, unsigned indent = 0) {
  std::string text = format_schema(s, indent);
  CHECK(format_schema_size(s, indent) == text.size());
  return text;
}

// Sets neither required nor a default, so the line ends with the value list.
std::string enum_line(std::vector<std::string> values) {
  Schema e(SchemaKind::Enum);
  e.values = std::move(values);
  return shown(e);
}

// Timestamps keep their default in number_default as well, hence the choice of kind.
std::string number_default(double v, SchemaKind k = SchemaKind::Number) {
  Schema s(k);
  s.number_default = v;
  return shown(s);
}

}  // namespace

// An array or object field prints its key, a colon and a trailing blank, then opens its bracket on
// the next line at the key's own indentation. The last field takes no comma.
TEST_CASE("the worked example, byte for byte") {
  Schema root(SchemaKind::Object);
  add_field(root, "name", kind(SchemaKind::String, true));
  Schema age(SchemaKind::Integer);
  age.integer_default = 0;
  add_field(root, "age", std::move(age));
  Schema status(SchemaKind::Enum);
  status.values = {"active", "inactive", "pending"};
  status.text_default = "active";
  add_field(root, "status", std::move(status));
  add_field(root, "tags", array_of(kind(SchemaKind::String)));
  Schema address(SchemaKind::Object);
  add_field(address, "city", kind(SchemaKind::String));
  add_field(address, "zip", kind(SchemaKind::String, true));
  add_field(root, "address", std::move(address));
  Schema score(SchemaKind::Number);
  score.number_default = 0.5;
  add_field(root, "score", std::move(score));
  Schema created(SchemaKind::Timestamp);
  // Neither the format nor the time zone appears in the output, which shows plain "timestamp".
  created.format = std::vector<std::string>{"%Y-%m-%d %H:%M:%S"};
  created.tz = "America/New_York";
  add_field(root, "created", std::move(created));
  Schema active(SchemaKind::Boolean);
  active.boolean_default = true;
  add_field(root, "active", std::move(active));

  CHECK(shown(root) ==
        "{\n"
        "  \"name\": \"string\" (required),\n"
        "  \"age\": \"integer\" [default: 0],\n"
        "  \"status\": \"enum\" [\"active\", \"inactive\", \"pending\"] [default: \"active\"],\n"
        "  \"tags\": \n"
        "  [\n"
        "    \"string\"\n"
        "  ],\n"
        "  \"address\": \n"
        "  {\n"
        "    \"city\": \"string\",\n"
        "    \"zip\": \"string\" (required)\n"
        "  },\n"
        "  \"score\": \"number\" [default: 0.5],\n"
        "  \"created\": \"timestamp\",\n"
        "  \"active\": \"boolean\" [default: true]\n"
        "}");
}

// The indent argument counts levels of two blanks, so 2 gives four blanks. An empty object still
// takes two lines.
TEST_CASE("scalars, arrays and empty objects at the top and indented") {
  Schema s = kind(SchemaKind::String, true);
  s.text_default = "x";
  CHECK(shown(s) == "\"string\" (required) [default: \"x\"]");
  CHECK(shown(s, 2) == "    \"string\" (required) [default: \"x\"]");

  Schema item(SchemaKind::Integer);
  item.integer_default = 5;
  CHECK(shown(array_of(std::move(item))) == "[\n  \"integer\" [default: 5]\n]");
  CHECK(shown(Schema(SchemaKind::Object)) == "{\n}");
  CHECK(shown(Schema(SchemaKind::Object), 1) == "  {\n  }");
  CHECK(shown(array_of(array_of(Schema(SchemaKind::Object)))) == "[\n  [\n    {\n    }\n  ]\n]");

  // The required mark is printed for scalars only: both containers below are required and show
  // nothing. The quote inside the key b"q is printed unescaped.
  Schema obj(SchemaKind::Object);
  Schema req_arr = array_of(kind(SchemaKind::Any));
  req_arr.required = true;
  Schema req_obj(SchemaKind::Object);
  req_obj.required = true;
  add_field(obj, "b\"q", std::move(req_arr));
  add_field(obj, "a", std::move(req_obj));
  add_field(obj, "any", kind(SchemaKind::Any, true));
  CHECK(shown(obj) ==
        "{\n"
        "  \"b\"q\": \n"
        "  [\n"
        "    \"any\"\n"
        "  ],\n"
        "  \"a\": \n"
        "  {\n"
        "  },\n"
        "  \"any\": \"any\" (required)\n"
        "}");
}

// Listing stops at the first value that does not fit, even if a later one would. The first long
// value is 28 bytes, 30 with quotes and 31 with the bracket; a second would pass 60, so "short" is
// counted among the 2 more although it would fit.
TEST_CASE("enum list: at most five items and 60 bytes") {
  CHECK(enum_line({}) == "\"enum\" []");
  CHECK(enum_line({"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf"}) ==
        "\"enum\" [\"alpha\", \"bravo\", \"charlie\", \"delta\", \"echo\", ... 2 more]");
  CHECK(enum_line({"a", "b", "c", "d", "e"}) == "\"enum\" [\"a\", \"b\", \"c\", \"d\", \"e\"]");
  CHECK(enum_line({"a very long value number one", "a very long value number two", "short"}) ==
        "\"enum\" [\"a very long value number one\", ... 2 more]");
  const std::string long_value(58, 'x');  // its item is 60 bytes
  // The bracket brings the 60-byte item to 61, so not even the first value is listed and the count
  // covers all three.
  CHECK(enum_line({long_value, "b", "c"}) == "\"enum\" [, ... 3 more]");
  const std::string fits(57, 'x');  // "[" + 59-byte item is exactly 60
  CHECK(enum_line({fits}) == "\"enum\" [\"" + fits + "\"]");
  // The 60 bytes limit the listed items alone; the "... 1 more" ending comes on top.
  CHECK(enum_line({fits, "b"}) == "\"enum\" [\"" + fits + "\", ... 1 more]");
  // Quotes inside values are not escaped, unlike in the coercion messages.
  CHECK(enum_line({"say \"hi\"", "é"}) == "\"enum\" [\"say \"hi\"\", \"é\"]");
}

// Whole numbers lose their fraction (3.0 prints as 3), negative zero keeps its sign, and large or
// tiny values are written out in full instead of with an exponent.
TEST_CASE("number and timestamp defaults in positional notation") {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.5, "0.5"},
      {3.0, "3"},
      {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},
      {-2.25, "-2.25"},
      {-0.0, "-0"},
      {0.0, "0"},
      {0.1, "0.1"},
      {123456.789, "123456.789"},
      {1.5e-10, "0.00000000015"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.text);
    CHECK(number_default(c.value) == std::string("\"number\" [default: ") + c.text + "]");
  }
  CHECK(number_default(1700000000.0, SchemaKind::Timestamp) == "\"timestamp\" [default: 1700000000]");
  const std::string max_text = number_default(std::numeric_limits<double>::max());
  // The largest double has 309 digits before the point. Its shortest exact-reading digits are
  // 17976931348623157, and zeros fill the rest: 18 characters here plus 291 zeros.
  const std::string max_digits = "179769313486231570" + std::string(291, '0');
  CHECK(max_text == "\"number\" [default: " + max_digits + "]");

  Schema i(SchemaKind::Integer);
  i.integer_default = std::numeric_limits<int>::min();
  CHECK(shown(i) == "\"integer\" [default: -2147483648]");
  Schema d(SchemaKind::Date);
  d.text_default = "2024-01-01";
  d.format = std::vector<std::string>{"%Y"};
  CHECK(shown(d) == "\"date\" [default: \"2024-01-01\"]");
}

// Recursion would take a stack frame per level, and 200,000 levels can exhaust the stack. The
// chain is also destroyed when the test ends, so taking it apart has to cope with the same depth.
TEST_CASE("deep and wide schemas render without recursion") {
  Schema deep(SchemaKind::Integer);
  // Only the size is asked for at this depth. Two bracket lines per level, indented by two blanks
  // a level, add up to about 80 billion bytes, well past 2^35 (about 34 billion) and past what 32
  // bits can count.
  for (int i = 0; i < 200'000; ++i) deep = array_of(std::move(deep));
  // The indentation alone makes the text quadratic in the depth.
  CHECK(format_schema_size(deep, 0) > (std::uint64_t{1} << 35));

  Schema small(SchemaKind::Integer);
  // Shallow enough to build the text for real: the innermost line sits 1000 levels down, behind
  // 2000 blanks.
  for (int i = 0; i < 1000; ++i) small = array_of(std::move(small));
  const std::string text = shown(small);
  CHECK(text.substr(0, 4) == "[\n  ");
  CHECK(text.find(std::string(2000, ' ') + "\"integer\"") != std::string::npos);

  Schema wide(SchemaKind::Object);
  for (int i = 0; i < 100'000; ++i) add_field(wide, "f" + std::to_string(i), kind(SchemaKind::Integer));
  const std::string wide_text = shown(wide);
  // The last field must be followed by the closing brace without a comma.
  CHECK(wide_text.find("  \"f99999\": \"integer\"\n}") != std::string::npos);
}
