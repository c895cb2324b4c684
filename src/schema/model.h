// The schema tree: what a caller expects a repaired value to look like.
//
// A Schema is built once from an R definition (schema/build.h), then only
// read. Every node owns its children exclusively; there is no sharing and no
// cycle. Destruction and deep copy walk the tree with an explicit stack, so a
// definition nested to any depth cannot exhaust the C++ stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mendora {

// Declaration order is part of the contract: it is the order of the names
// in schema definitions and in the display text.
enum class SchemaKind : std::uint8_t {
  Integer,
  Number,
  String,
  Boolean,
  Enum,
  Date,
  Timestamp,
  Array,
  Object,
  Any,
};

// "integer", "number", ..., "any": the name used in definitions and display.
std::string_view schema_kind_name(SchemaKind kind);
// The kind whose name equals the text exactly, if any.
std::optional<SchemaKind> schema_kind_from_name(std::string_view name);

struct Schema;

// The fields of an object schema: iteration follows first insertion, lookup
// is by exact byte equality of the name in constant expected time.
// Re-inserting a name replaces its schema and keeps its first position.
class SchemaFields {
 public:
  struct Field {
    std::string name;
    std::unique_ptr<Schema> schema;  // never null
  };
  using const_iterator = std::vector<Field>::const_iterator;

  SchemaFields();
  ~SchemaFields();
  SchemaFields(SchemaFields&&) noexcept;
  SchemaFields& operator=(SchemaFields&&) noexcept;
  SchemaFields(const SchemaFields&) = delete;
  SchemaFields& operator=(const SchemaFields&) = delete;

  // Returns the stored schema (the new one, also when it replaced another).
  Schema& insert(std::string name, std::unique_ptr<Schema> schema);
  // The schema stored under exactly this name, or nullptr.
  const Schema* find(std::string_view name) const;

  std::size_t size() const { return fields_.size(); }
  bool empty() const { return fields_.empty(); }
  const Field& operator[](std::size_t i) const { return fields_[i]; }
  const_iterator begin() const { return fields_.begin(); }
  const_iterator end() const { return fields_.end(); }

  void reserve(std::size_t n);
  // Hands every child schema over to the caller and leaves the map empty;
  // lets a tree be dismantled without recursion.
  void take_children(std::vector<std::unique_ptr<Schema>>& out);

 private:
  std::vector<Field> fields_;
  std::unordered_map<std::string, std::size_t> position_;
};

// One node. Which members mean something depends on `kind`; the others stay
// empty:
//   integer   integer_default, numbers
//   number    number_default (any double, NaN and infinities included), numbers
//   string    text_default
//   boolean   boolean_default
//   enum      values, text_default (need not be one of values)
//   date      text_default, format
//   timestamp number_default (seconds), tz, format
//   array     items (never null)
//   object    fields
//   any       nothing
struct Schema {
  SchemaKind kind = SchemaKind::Any;
  bool required = false;

  std::optional<std::int32_t> integer_default;
  std::optional<double> number_default;
  std::optional<std::string> text_default;
  std::optional<bool> boolean_default;

  std::vector<std::string> values;                  // definition order, duplicates kept
  std::vector<double> numbers;                      // empty: any number; else the only ones allowed
  std::optional<std::vector<std::string>> format;   // absent, or names/patterns in order
  std::string tz;                                   // "UTC" unless the definition names one

  std::unique_ptr<Schema> items;
  SchemaFields fields;

  Schema() = default;
  explicit Schema(SchemaKind k) : kind(k) {}
  ~Schema();
  Schema(Schema&&) noexcept = default;
  Schema& operator=(Schema&&) noexcept = default;
  // Copies are explicit and deep: see deep_copy().
  Schema(const Schema&) = delete;
  Schema& operator=(const Schema&) = delete;

  // Whether the node carries a default in the member its kind uses.
  bool has_default() const;
};

// A new tree equal to `schema`, sharing nothing with it.
Schema deep_copy(const Schema& schema);

}  // namespace mendora
