/*
 * Pins down how parsed JSON is turned into the values a schema asks for, and the exact wording of
 * refusals. A test builds a Schema by hand, feeds it JSON text and compares one flat string, so
 * value, key order and message are checked together. run drives validate_and_coerce, which reports
 * a bare message. run_batch drives coerce_for_batch, which follows different rules for missing and
 * null fields and also reports paths. The debug text tested first is what the "Cannot convert"
 * messages embed.
 */
#include <doctest/doctest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "json_for_tests.h"
#include "repair/json/json_reader.h"
#include "repair/json/json_writer.h"
#include "schema/coerce.h"
#include "schema/value_debug.h"

using namespace mendora;

namespace {

using mendora_test::parse;

Schema scalar(SchemaKind kind, bool required = false) {
  Schema s(kind);
  s.required = required;
  return s;
}

// The order given here is the order in which a refusal lists the allowed values.
Schema enum_of(std::vector<std::string> values) {
  Schema s(SchemaKind::Enum);
  s.values = std::move(values);
  return s;
}

// The item schema is taken by value and moved into a node the array owns, so a caller passing a
// named schema has to move it and finish setting it up first.
Schema array_of(Schema items) {
  Schema s(SchemaKind::Array);
  s.items = std::make_unique<Schema>(std::move(items));
  return s;
}

// Insertion order is the schema order, which decides which of two failing fields is reported. It
// does not decide the order of keys in the output, which comes out sorted.
void add_field(Schema& obj, const std::string& name, Schema child) {
  obj.fields.insert(name, std::make_unique<Schema>(std::move(child)));
}

// "ok:" + the coerced value's JSON text, or "err:" + the message.
std::string run(const Schema& schema, const std::string& json) {
  auto r = validate_and_coerce(schema, parse(json));
  return r.ok() ? "ok:" + to_json_text(r.value()) : "err:" + r.error();
}

// The input is JSON text, so a string value carries its own quotes: R"("42")" is the string and
// "42" is the number.
struct Case {
  const char* input;
  const char* expected;
};

// CHECK carries on after a failure, so one bad row does not hide the rows behind it, and CAPTURE
// names the input that failed.
void check_table(const Schema& schema, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    CAPTURE(c.input);
    CHECK(run(schema, c.input) == c.expected);
  }
}

}  // namespace

TEST_CASE("value debug text") {
  const Case cases[] = {
      {"null", "Null"},
      {"true", "Bool(true)"},
      {"5", "Number(5)"},
      {"-5", "Number(-5)"},
      {"3.0", "Number(3.0)"},
      {"1e16", "Number(1e+16)"},
      {"[]", "Array []"},
      {"{}", "Object {}"},
      {"[true, [null]]", "Array [Bool(true), Array [Null]]"},
      {R"({"b": 1, "a": "x"})", R"(Object {"a": String("x"), "b": Number(1)})"},
      {R"("a\"b\\c\td\re\nf\u0000g")", R"(String("a\"b\\c\td\re\nf\0g"))"},
      {R"("\u0001\u001b\u007f\u0085\u00a0\u00ad\u2028\ufeff")",
       R"(String("\u{1}\u{1b}\u{7f}\u{85}\u{a0}\u{ad}\u{2028}\u{feff}"))"},
      {R"("é € 😀 / ' x y")", R"(String("é € 😀 / ' x y"))"},
      {R"({"k\n": []})", R"(Object {"k\n": Array []})"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.input);
    CHECK(value_debug_text(parse(c.input)) == c.expected);
  }
}

// Strings must be a whole 32-bit literal, so " 42" and "4.0" are refused. A JSON number must be
// held as an integer: 3.0 is refused although it is whole, and so is a bare -0, which the parser
// holds as -0.0, while the string "-0" gives 0. Out-of-range strings and out-of-range numbers get
// different messages.
TEST_CASE("integer kind") {
  check_table(scalar(SchemaKind::Integer), {
      {R"("42")", "ok:42"},
      {R"(" 42")", "err:Cannot parse ' 42' as integer"},
      {R"("+7")", "ok:7"},
      {R"("-0")", "ok:0"},
      {R"("-12")", "ok:-12"},
      {R"("2147483648")", "err:Cannot parse '2147483648' as integer"},
      {R"("4.0")", "err:Cannot parse '4.0' as integer"},
      {R"("")", "err:Cannot parse '' as integer"},
      {"2147483648", "err:Integer value 2147483648 out of range for i32"},
      {"-2147483649", "err:Integer value -2147483649 out of range for i32"},
      {"18446744073709551615", "err:Integer value 18446744073709551615 out of range for i32"},
      {"-2147483648", "ok:-2147483648"},
      {"3.0", "err:Cannot convert Number(3.0) to integer"},
      {"-0", "err:Cannot convert Number(-0.0) to integer"},
      {"true", "ok:1"},
      {"false", "ok:0"},
      {"null", "err:Cannot convert Null to integer"},
      {"[1]", "err:Cannot convert Array [Number(1)] to integer"},
      {R"({"a":1})", R"(err:Cannot convert Object {"a": Number(1)} to integer)"},
  });
}

// The result is a float even for whole input, so 30 comes out as 30.0. Text that overflows or
// spells NaN or infinity is refused, as JSON cannot write such numbers, but underflow is accepted:
// "1e-400" gives 0.0.
TEST_CASE("number kind") {
  check_table(scalar(SchemaKind::Number), {
      {"30", "ok:30.0"},
      {"-3", "ok:-3.0"},
      {"2.5", "ok:2.5"},
      {R"("1e3")", "ok:1000.0"},
      {R"("-.5")", "ok:-0.5"},
      {R"("1e-400")", "ok:0.0"},
      {R"("abc")", "err:Cannot parse 'abc' as number"},
      {R"("NaN")", "err:Cannot parse 'NaN' as number"},
      {R"("inf")", "err:Cannot parse 'inf' as number"},
      {R"("1e400")", "err:Cannot parse '1e400' as number"},
      {R"(" 1")", "err:Cannot parse ' 1' as number"},
      {"false", "ok:0.0"},
      {"true", "ok:1.0"},
      {"null", "err:Cannot convert Null to number"},
      {"[1]", "err:Cannot convert Array [Number(1)] to number"},
  });
}

// Null becomes the empty string and other non-strings become their compact JSON text with sorted
// keys. That text is then a string itself, so the expected output escapes it a second time:
// {"a":[true],"b":1} shows as "{\"a\":[true],\"b\":1}".
TEST_CASE("string kind never fails") {
  check_table(scalar(SchemaKind::String), {
      {"null", R"(ok:"")"},
      {"12", R"(ok:"12")"},
      {"3.0", R"(ok:"3.0")"},
      {"true", R"(ok:"true")"},
      {R"("x")", R"(ok:"x")"},
      {R"({"b":1,"a":[true]})", R"(ok:"{\"a\":[true],\"b\":1}")"},
      {R"(["é\u0001"])", R"(ok:"[\"é\\u0001\"]")"},
  });
}

// Numbers count as true unless they are zero, so -3 and 0.5 are both true. Null and the empty
// string give false instead of an error. The message quotes the word as written, not its
// lower-cased form.
TEST_CASE("boolean kind") {
  check_table(scalar(SchemaKind::Boolean), {
      {R"("YES")", "ok:true"},
      {R"("Y")", "ok:true"},
      {R"("On")", "err:Cannot parse 'On' as boolean"},
      {R"("")", "ok:false"},
      {R"("OFF")", "err:Cannot parse 'OFF' as boolean"},
      {"0", "ok:false"},
      {"0.0", "ok:false"},
      {"-3", "ok:true"},
      {"0.5", "ok:true"},
      {"null", "ok:false"},
      {"{}", "err:Cannot convert Object {} to boolean"},
      {"[]", "err:Cannot convert Array [] to boolean"},
  });
}

// Numbers and booleans are compared through their JSON text: 2 matches "2", but 2.0 becomes "2.0"
// and does not match.
TEST_CASE("enum kind") {
  check_table(enum_of({"1", "2"}), {
      {"2", R"(ok:"2")"},
      {"2.0", R"(err:Value '2.0' is not one of the allowed enum values: ["1", "2"])"},
      {"null", "err:Cannot convert Null to enum value"},
      {"[1]", "err:Cannot convert Array [Number(1)] to enum value"},
  });
  check_table(enum_of({"true", "false"}), {{"true", R"(ok:"true")"}});
  // Matching is exact here, with no trimming or case folding; lenient_reading is what offers
  // those.
  check_table(enum_of({"low", "high"}), {
      {R"("High")", R"(err:Value 'High' is not one of the allowed enum values: ["low", "high"])"},
      {R"("low ")", R"(err:Value 'low ' is not one of the allowed enum values: ["low", "high"])"},
  });
  // With an empty list there is nothing to match, and the message still prints the brackets.
  check_table(enum_of({}), {{R"("a")", "err:Value 'a' is not one of the allowed enum values: []"}});
  // The message escapes quotes and tabs inside the listed values. The values here hold a real
  // quote and a real tab, while the raw strings below spell out the backslashes.
  check_table(enum_of({"a\"b", "tab\t"}), {
      {R"("x")", R"(err:Value 'x' is not one of the allowed enum values: ["a\"b", "tab\t"])"},
      {R"("a\"b")", R"(ok:"a\"b")"},
  });
}

// Text that is no date passes, because this path does not check dates. run_batch is stricter and
// refuses a boolean for a date.
TEST_CASE("date, timestamp and any pass every value through") {
  for (SchemaKind kind : {SchemaKind::Date, SchemaKind::Timestamp, SchemaKind::Any}) {
    check_table(scalar(kind), {
        {"17", "ok:17"},
        {R"("not a date")", R"(ok:"not a date")"},
        {"null", "ok:null"},
        {R"({"b":[1,{"c":null}],"a":2.5})", R"(ok:{"a":2.5,"b":[1,{"c":null}]})"},
    });
  }
}

// An element's message comes up without its index, and a non-array is refused without showing the
// value. The batch rule adds both.
TEST_CASE("array kind: every element, first failure unchanged") {
  check_table(array_of(scalar(SchemaKind::Integer)), {
      {R"(["1", 2, true])", "ok:[1,2,1]"},
      {R"(["1", 2, "x"])", "err:Cannot parse 'x' as integer"},
      {"[]", "ok:[]"},
      {R"({"a":1})", "err:Expected array"},
      {"null", "err:Expected array"},
  });
  check_table(array_of(array_of(scalar(SchemaKind::Boolean))), {
      {R"([["yes"], [], [0, "n"]])", "ok:[[true],[],[false,false]]"},
      {R"([[true], ["maybe"]])", "err:Cannot parse 'maybe' as boolean"},
  });
}

// For {"z":1}, "z" is dropped because the schema does not name it, "a" takes its default 5, "b" is
// left out and "c" becomes null for want of a default. A field that is present but null is not
// missing: it is coerced by its kind, so "a" fails while "b" gives "" and "c" gives false.
TEST_CASE("object kind: schema fields only, required ones filled in") {
  Schema obj(SchemaKind::Object);
  Schema a = scalar(SchemaKind::Integer, true);
  a.integer_default = 5;
  Schema b = scalar(SchemaKind::String);
  // This default stays unused, because only required fields are filled in under this rule.
  b.text_default = "x";
  add_field(obj, "a", std::move(a));
  add_field(obj, "b", std::move(b));
  add_field(obj, "c", scalar(SchemaKind::Boolean, true));
  check_table(obj, {
      {R"({"z":1})", R"(ok:{"a":5,"c":null})"},
      {R"({"c":"yes","b":3,"a":"7"})", R"(ok:{"a":7,"b":"3","c":true})"},
      {R"({"a":null})", "err:Cannot convert Null to integer"},
      {R"({"a":1,"b":null,"c":null})", R"(ok:{"a":1,"b":"","c":false})"},
      {"[]", "err:Expected object for map schema"},
      {"null", "err:Expected object for map schema"},
  });

  Schema outer(SchemaKind::Object);
  Schema inner(SchemaKind::Object);
  add_field(inner, "n", scalar(SchemaKind::Number));
  add_field(outer, "inner", std::move(inner));
  add_field(outer, "first", scalar(SchemaKind::Integer));
  // Fields are walked in schema order: the error of "inner" wins over "first".
  check_table(outer, {
      {R"({"first":"x","inner":{"n":"y"}})", "err:Cannot parse 'y' as number"},
      {R"({"inner":{"n":"2"},"extra":[]})", R"(ok:{"inner":{"n":2.0}})"},
  });

  // An object schema without fields accepts any members and drops them, as the output holds named
  // fields only.
  check_table(Schema(SchemaKind::Object), {{R"({"a":1,"b":2})", "ok:{}"}});
}

// Defaults are inserted without being checked against their node: the enum default outside its
// values and the date "soon" both come through. A required field without a default becomes null.
TEST_CASE("defaults of missing required fields by kind") {
  Schema obj(SchemaKind::Object);
  // Applies the setter before the node is moved into obj, since the local is empty afterwards.
  auto with = [&](const char* name, SchemaKind kind, auto set) {
    Schema s = scalar(kind, true);
    set(s);
    add_field(obj, name, std::move(s));
  };
  auto none = [](Schema&) {};
  with("int_neg", SchemaKind::Integer, [](Schema& s) { s.integer_default = -3; });
  with("int_none", SchemaKind::Integer, none);
  with("num", SchemaKind::Number, [](Schema& s) { s.number_default = 0.5; });
  // NaN and infinity have no JSON form and come out as null.
  with("num_nan", SchemaKind::Number, [](Schema& s) { s.number_default = std::nan(""); });
  with("num_inf", SchemaKind::Number, [](Schema& s) { s.number_default = -std::numeric_limits<double>::infinity(); });
  with("ts", SchemaKind::Timestamp, [](Schema& s) { s.number_default = 1700000000.0; });
  with("str", SchemaKind::String, [](Schema& s) { s.text_default = "q\""; });
  with("enum_off", SchemaKind::Enum, [](Schema& s) {
    s.values = {"a"};
    s.text_default = "not allowed";
  });
  with("date", SchemaKind::Date, [](Schema& s) { s.text_default = "soon"; });
  with("bool", SchemaKind::Boolean, [](Schema& s) { s.boolean_default = false; });
  with("any", SchemaKind::Any, none);
  Schema arr = array_of(scalar(SchemaKind::Integer));
  arr.required = true;
  add_field(obj, "arr", std::move(arr));
  // Has a default but is not required, so it must be absent from the expected text.
  Schema not_required = scalar(SchemaKind::Integer);
  not_required.integer_default = 1;
  add_field(obj, "optional", std::move(not_required));
  CHECK(run(obj, "{}") ==
        R"(ok:{"any":null,"arr":null,"bool":false,"date":"soon","enum_off":"not allowed","int_neg":-3,)"
        R"("int_none":null,"num":0.5,"num_inf":null,"num_nan":null,"str":"q\"","ts":1700000000.0})");
}

// The check runs on the converted value, so the string "3" and true (as 1) pass for levels. The
// message writes allowed numbers in short form, 1 instead of 1.0, even for a number node.
TEST_CASE("integer and number nodes that name their allowed numbers refuse any other") {
  Schema levels = scalar(SchemaKind::Integer);
  levels.numbers = {1, 2, 3};
  Schema ratios = scalar(SchemaKind::Number);
  ratios.numbers = {0.5, 1};
  // Hides the file-level Case, because here each row picks its own schema.
  struct Case {
    const Schema* schema;
    const char* input;
    const char* expected;  // the coerced JSON text, or the message
  };
  const std::vector<Case> cases = {
      {&levels, "2", "2"},
      {&levels, "\"3\"", "3"},
      {&levels, "true", "1"},
      {&levels, "4", "Value 4 is not one of the allowed values: [1, 2, 3]"},
      {&levels, "-1", "Value -1 is not one of the allowed values: [1, 2, 3]"},
      {&ratios, "0.5", "0.5"},
      {&ratios, "1", "1.0"},
      {&ratios, "0.25", "Value 0.25 is not one of the allowed values: [0.5, 1]"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.input);
    auto r = validate_and_coerce(*c.schema, parse(c.input));
    CHECK((r.ok() ? to_json_text(r.value()) : r.error()) == c.expected);
  }
}

// repair_json's rule: "ok:" + the JSON text and the dated leaves' paths, or
// "err:" + the path + " " + the message.
std::string run_batch(const Schema& schema, const std::string& json) {
  BatchCoercion c = coerce_for_batch(schema, parse(json));
  std::string dated;
  for (const DatedLeaf& leaf : c.dated) dated += " @" + leaf.path;
  // A failure at the root has an empty path, which leaves "err:" followed directly by a blank.
  if (!c.value) return "err:" + c.failed_path + " " + c.failure + dated;
  return "ok:" + to_json_text(*c.value) + dated;
}

// Here a missing required field is an error, and an optional one takes its default, the reverse of
// validate_and_coerce. A null in an optional field stays null instead of becoming "". A NUL
// character is refused in values and in keys, and below an "any" node the path stops at that node.
TEST_CASE("repair_json's rule: defaults, required fields, nulls and paths") {
  Schema record(SchemaKind::Object);
  add_field(record, "id", scalar(SchemaKind::Integer, true));
  Schema rank = scalar(SchemaKind::Integer);
  rank.integer_default = 3;
  add_field(record, "rank", std::move(rank));
  add_field(record, "note", scalar(SchemaKind::String));
  // Required on the item schema means that elements may not be null. Paths count from one: the
  // null in ["a", "b", null] is reported as tags[3].
  add_field(record, "tags", array_of(scalar(SchemaKind::String, true)));
  Schema reviewer(SchemaKind::Object);
  add_field(reviewer, "reviews", scalar(SchemaKind::Integer));
  // A date leaf keeps its text and is listed by path, shown as " @reviewer.since" after the JSON.
  add_field(reviewer, "since", scalar(SchemaKind::Date));
  add_field(record, "reviewer", std::move(reviewer));
  add_field(record, "any", scalar(SchemaKind::Any));
  const std::vector<Case> cases = {
      {R"({"id": 1})", R"(ok:{"id":1,"rank":3})"},
      {R"({"id": 1, "note": null, "rank": 5})", R"(ok:{"id":1,"note":null,"rank":5})"},
      {R"({"rank": 1})", "err:id Missing required field 'id'"},
      {R"({"id": null})", "err:id Value is null but schema requires non-null"},
      {R"({"id": 1, "tags": ["a", "b", null]})", "err:tags[3] Value is null but schema requires non-null"},
      {R"({"id": 1, "reviewer": {"reviews": "many"}})", "err:reviewer.reviews Cannot parse 'many' as integer"},
      {R"({"id": 1, "reviewer": {"since": "2024-01-01"}})", R"(ok:{"id":1,"rank":3,"reviewer":{"since":"2024-01-01"}} @reviewer.since)"},
      {R"({"id": 1, "reviewer": {"since": true}})", "err:reviewer.since Cannot convert Bool(true) to Date"},
      {R"({"id": 1, "tags": "a"})", R"(err:tags Expected array, got String("a"))"},
      {R"({"id": 1, "note": "a\u0000b"})",
       "err:note String contains an embedded NUL character (\\u0000), which R strings cannot hold"},
      {R"({"id": 1, "any": {"k\u0000": 1}})",
       "err:any Key contains an embedded NUL character (\\u0000), which R strings cannot hold"},
      {"[1]", "err: Expected object, got Array [Number(1)]"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.input);
    CHECK(run_batch(record, c.input) == c.expected);
  }
}
