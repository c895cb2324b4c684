/*
 * Tests the tolerant second look at JSON that a schema refuses as written: blanks around enum or
 * number text, enum values in another case, and a lone record where an array of records is wanted.
 * lenient_reading returns an adjusted value, or nothing if no reading applies, and its result must
 * then pass validate_and_coerce. may_need_lenient_reading answers the same question from the
 * parsed document, and must not say no where a reading exists.
 */
#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "json_for_tests.h"
#include "repair/json/json_reader.h"
#include "repair/json/json_writer.h"
#include "schema/coerce.h"
#include "schema/leniency.h"

using namespace mendora;

namespace {

using mendora_test::parse;

// Returns an owning pointer, so a node can go straight into fields or items.
std::unique_ptr<Schema> node(SchemaKind kind) { return std::make_unique<Schema>(kind); }

// {mood: enum(positive, neutral, negative), count: integer, share: number,
//  grades: enum(A, a), items: [{name: string}], tags: [string]}
Schema review_schema() {
  Schema s(SchemaKind::Object);
  auto mood = node(SchemaKind::Enum);
  // "neutral" is listed twice on purpose of the match: a repeated value must not count as two
  // candidates, so " neutral\n" still reads as "neutral".
  mood->values = {"positive", "neutral", "negative", "neutral"};
  s.fields.insert("mood", std::move(mood));
  s.fields.insert("count", node(SchemaKind::Integer));
  s.fields.insert("share", node(SchemaKind::Number));
  auto grade = node(SchemaKind::Enum);
  // These differ only in case, so " A" matches both once case is ignored and gets no reading,
  // although trimming alone would give "A".
  grade->values = {"A", "a"};
  s.fields.insert("grade", std::move(grade));
  auto record = node(SchemaKind::Object);
  record->fields.insert("name", node(SchemaKind::String));
  // The item is an object, so a lone object can be wrapped into an array. The tags array below
  // holds strings, and nothing is wrapped for it.
  auto items = node(SchemaKind::Array);
  items->items = std::move(record);
  s.fields.insert("items", std::move(items));
  auto tags = node(SchemaKind::Array);
  tags->items = node(SchemaKind::String);
  s.fields.insert("tags", std::move(tags));
  return s;
}

// The name is what a failing row reports. Expected text is parsed and written again before
// comparing, so its spacing and key order do not matter.
struct Case {
  const char* name;
  const char* input;
  const char* expected;  // nullptr: no reading applies
};

}  // namespace

// A reading changes as little as it can: " 42 " becomes the string "42", not the number, and
// conversion is left to coercion. If the trimmed text would still be refused, as with " 4 2 ",
// there is no reading at all. Members the schema does not name are carried over unchanged, like
// "zzz" in the last row.
TEST_CASE("lenient readings apply only where the value as written is refused") {
  const Schema schema = review_schema();
  const std::vector<Case> cases = {
      {"exact enum value", R"({"mood":"neutral"})", nullptr},
      {"enum value in another case", R"({"mood":"Positive"})", R"({"mood":"positive"})"},
      {"enum value with blanks", R"({"mood":" neutral\n"})", R"({"mood":"neutral"})"},
      {"enum value with both", R"({"mood":"\tNEGATIVE "})", R"({"mood":"negative"})"},
      {"enum value that matches nothing", R"({"mood":"happy"})", nullptr},
      {"enum value inside a word", R"({"mood":"neutrals"})", nullptr},
      {"enum values that differ only in case", R"({"grade":" A"})", nullptr},
      {"integer text with blanks", R"({"count":" 42 "})", R"({"count":"42"})"},
      {"integer text without blanks", R"({"count":"42"})", nullptr},
      {"integer text that is no integer", R"({"count":" 4 2 "})", nullptr},
      {"number text with blanks", R"({"share":"\n0.25\t"})", R"({"share":"0.25"})"},
      {"blank number text", R"({"share":"  "})", nullptr},
      {"single record for an array of records", R"({"items":{"name":"a"}})", R"({"items":[{"name":"a"}]})"},
      {"array of records", R"({"items":[{"name":"a"}]})", nullptr},
      {"single value for an array of strings", R"({"tags":"a"})", nullptr},
      {"single object for an array of strings", R"({"tags":{"x":1}})", nullptr},
      {"members the schema does not name", R"({"other":" Positive "})", nullptr},
      {"several readings at once", R"({"count":" 7","items":{"name":"b"},"mood":"NEUTRAL","zzz":1})",
       R"({"count":"7","items":[{"name":"b"}],"mood":"neutral","zzz":1})"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    std::optional<JsonValue> read = lenient_reading(schema, parse(c.input));
    if (c.expected == nullptr) {
      CHECK_FALSE(read.has_value());
    } else {
      // Ends the test case here if there is no reading, since the lines below dereference the
      // optional.
      REQUIRE(read.has_value());
      CHECK(to_json_text(*read) == to_json_text(parse(c.expected)));
      // What the reading gives, the schema then accepts.
      CHECK(validate_and_coerce(schema, *read).ok());
    }
  }
}

// Wrapping and enum matching combine in one call: {"mood":"Up"} is both put into an array and
// lower-cased to "up".
TEST_CASE("a single record under an array-of-records schema is read at the root and inside arrays") {
  Schema records(SchemaKind::Array);
  records.items = node(SchemaKind::Object);
  auto mood = node(SchemaKind::Enum);
  mood->values = {"up", "down"};
  records.items->fields.insert("mood", std::move(mood));

  std::optional<JsonValue> root = lenient_reading(records, parse(R"({"mood":"Up"})"));
  REQUIRE(root.has_value());
  CHECK(to_json_text(*root) == R"([{"mood":"up"}])");

  // One element that needs a reading is enough to get a result, and the element that was already
  // valid is kept as it is.
  std::optional<JsonValue> inside = lenient_reading(records, parse(R"([{"mood":"down"},{"mood":" DOWN"}])"));
  REQUIRE(inside.has_value());
  CHECK(to_json_text(*inside) == R"([{"mood":"down"},{"mood":"down"}])");
}

// Trimming must lead to an accepted value: " 2 " becomes 2, which is allowed, while " 4 " is an
// integer outside 1 to 3 and is left alone.
TEST_CASE("numbers outside a node's allowed numbers keep their blanks and their refusal") {
  Schema levels(SchemaKind::Integer);
  levels.numbers = {1, 2, 3};
  CHECK(lenient_reading(levels, parse(R"(" 2 ")")).has_value());
  CHECK_FALSE(lenient_reading(levels, parse(R"(" 4 ")")).has_value());
}

// The rows expecting false show where differences do not matter: blanks in a plain string field,
// members the schema does not name, and an array at the root where the schema wants an object.
TEST_CASE("the look at the document finds every reply a reading applies to") {
  const Schema schema = review_schema();
  const std::vector<std::pair<const char*, bool>> replies = {
      {R"({"mood":"neutral","count":3,"items":[{"name":"a"}],"tags":["x"]})", false},
      {R"({"mood":"Neutral"})", true},
      {R"({"count":" 3"})", true},
      {R"({"items":{"name":"a"}})", true},
      {R"({"items":[{"name":"a"},{"name":" b "}]})", false},
      {R"({"other":{"mood":"X"}})", false},
      {R"([{"mood":"X"}])", false},
  };
  for (const auto& [text, expected] : replies) {
    CAPTURE(text);
    auto document = read_json_document(text);
    // The document is used only after it is known to have parsed; a failure stops the test case.
    REQUIRE(document.ok());
    CHECK(may_need_lenient_reading(schema, document.value()) == expected);
    // Never no where a reading applies.
    if (lenient_reading(schema, parse(text))) CHECK(may_need_lenient_reading(schema, document.value()));
  }
}
