/*
 * Exercises the schema tree: kind names, the ordered field list of an object, and deep_copy. Nodes
 * own their children through unique_ptr, so the copy tests compare addresses as well as contents.
 * The last two cases use a million levels and a hundred thousand fields, sizes at which recursion
 * or a scan per insert would show.
 */
#include <doctest/doctest.h>

#include <memory>
#include <string>

#include "schema/model.h"

using namespace mendora;

namespace {

std::unique_ptr<Schema> leaf(SchemaKind kind) { return std::make_unique<Schema>(kind); }

// The bar after each name keeps an empty name visible: b, a and an empty one give "b|a||".
std::string field_names(const Schema& s) {
  std::string out;
  for (const auto& f : s.fields) out += f.name + "|";
  return out;
}

// An array schema nested `depth` levels around an integer leaf.
Schema nested_arrays(int depth) {
  // Built from the inside out: each round moves the tree so far into a new array node, which then
  // becomes the root. Depth 0 gives the bare integer.
  Schema root(SchemaKind::Integer);
  for (int i = 0; i < depth; ++i) {
    Schema outer(SchemaKind::Array);
    outer.items = std::make_unique<Schema>(std::move(root));
    root = std::move(outer);
  }
  return root;
}

}  // namespace

TEST_CASE("kind names follow the declaration order and read back") {
  const char* names[] = {"integer", "number", "string", "boolean", "enum",
                         "date",    "timestamp", "array", "object", "any"};
  // The cast relies on the enumerators running from 0 to 9 in the order of the names; a kind added
  // or moved needs the same change here.
  for (int i = 0; i < 10; ++i) {
    CAPTURE(names[i]);
    CHECK(schema_kind_name(static_cast<SchemaKind>(i)) == names[i]);
    REQUIRE(schema_kind_from_name(names[i]).has_value());
    CHECK(static_cast<int>(*schema_kind_from_name(names[i])) == i);
  }
  CHECK_FALSE(schema_kind_from_name("Integer").has_value());
  CHECK_FALSE(schema_kind_from_name("").has_value());
}

TEST_CASE("fields keep first position and last schema, lookup by exact bytes") {
  Schema obj(SchemaKind::Object);
  obj.fields.insert("b", leaf(SchemaKind::String));
  obj.fields.insert("a", leaf(SchemaKind::Integer));
  obj.fields.insert("", leaf(SchemaKind::Any));
  // The second "b" replaces the schema but keeps the first slot, so the order stays b, a, empty.
  obj.fields.insert("b", leaf(SchemaKind::Boolean));
  CHECK(field_names(obj) == "b|a||");
  REQUIRE(obj.fields.find("b") != nullptr);
  CHECK(obj.fields.find("b")->kind == SchemaKind::Boolean);
  CHECK(obj.fields.find("")->kind == SchemaKind::Any);
  CHECK(obj.fields.find("B") == nullptr);
  // The length of 2 keeps the NUL in the key, so a lookup that stopped at NUL would wrongly find
  // "a".
  CHECK(obj.fields.find(std::string("a\0", 2)) == nullptr);
}

TEST_CASE("deep copy shares nothing and keeps every member") {
  Schema obj(SchemaKind::Object);
  obj.required = true;
  auto e = leaf(SchemaKind::Enum);
  // The repeated "x" checks that the copy neither removes duplicates nor reorders the values.
  e->values = {"x", "y", "x"};
  e->text_default = "z";
  obj.fields.insert("e", std::move(e));
  auto ts = leaf(SchemaKind::Timestamp);
  ts->number_default = -1.5;
  ts->tz = "Europe/Paris";
  ts->format = std::vector<std::string>{"%Y"};
  auto arr = leaf(SchemaKind::Array);
  arr->items = leaf(SchemaKind::Integer);
  arr->items->integer_default = -7;
  obj.fields.insert("ts", std::move(ts));
  obj.fields.insert("arr", std::move(arr));

  Schema copy = deep_copy(obj);
  CHECK(copy.required);
  CHECK(field_names(copy) == "e|ts|arr|");
  const Schema* ce = copy.fields.find("e");
  CHECK(ce != obj.fields.find("e"));
  CHECK(ce->values == std::vector<std::string>{"x", "y", "x"});
  CHECK(*ce->text_default == "z");
  const Schema* cts = copy.fields.find("ts");
  CHECK(*cts->number_default == -1.5);
  CHECK(cts->tz == "Europe/Paris");
  CHECK(*cts->format == std::vector<std::string>{"%Y"});
  const Schema* carr = copy.fields.find("arr");
  CHECK(carr->items.get() != obj.fields.find("arr")->items.get());
  CHECK(*carr->items->integer_default == -7);
}

TEST_CASE("trees far deeper than the C++ stack copies and dies without recursion") {
  Schema deep = nested_arrays(1'000'000);
  Schema copy = deep_copy(deep);
  // Walks down with a loop, as a recursive helper would itself run out of stack. Both trees are
  // destroyed when the test ends, so the destructor has to cope with this depth too.
  const Schema* node = &copy;
  int depth = 0;
  while (node->kind == SchemaKind::Array) {
    node = node->items.get();
    ++depth;
  }
  CHECK(depth == 1'000'000);
  CHECK(node->kind == SchemaKind::Integer);
}

TEST_CASE("a hundred thousand fields insert, copy and look up in linear time") {
  Schema obj(SchemaKind::Object);
  for (int i = 0; i < 100'000; ++i) obj.fields.insert("f" + std::to_string(i), leaf(SchemaKind::Integer));
  // Inserts the even names again, so the size must stay 100,000: f0 becomes a string, while the
  // odd f99999 stays an integer.
  for (int i = 0; i < 100'000; i += 2) obj.fields.insert("f" + std::to_string(i), leaf(SchemaKind::String));
  Schema copy = deep_copy(obj);
  REQUIRE(copy.fields.size() == 100'000);
  CHECK(copy.fields[0].name == "f0");
  CHECK(copy.fields[0].schema->kind == SchemaKind::String);
  CHECK(copy.fields[99'999].name == "f99999");
  CHECK(copy.fields.find("f99999")->kind == SchemaKind::Integer);
}
