// Kind names, the insertion-ordered field map, and the stack-free
// destruction and deep copy of schema trees.
#include "schema/model.h"

#include <array>
#include <utility>

namespace mendora {

namespace {

// Translates schema kinds to names and back, stores object fields in first-insertion order, and
// dismantles and copies schema trees through a vector of pending nodes instead of recursion. Both
// name lookups treat a position in this table as the enum's numeric value, so its order must match
// SchemaKind exactly.
constexpr std::array<std::string_view, 10> kKindNames = {
    "integer", "number", "string", "boolean", "enum",
    "date",    "timestamp", "array", "object", "any",
};

// Moves the node's children onto `out`, leaving it a leaf whose own
// destruction recurses no further.
void take_children(Schema& node, std::vector<std::unique_ptr<Schema>>& out) {
  // Only non-null children are handed over, which lets ~Schema dereference each pending node
  // unchecked.
  if (node.items) out.push_back(std::move(node.items));
  node.fields.take_children(out);
}

// Copies all members except items and fields, which deep_copy rebuilds itself. A member added to
// Schema must be added here too, or copies silently lose it.
void copy_node_data(const Schema& from, Schema& to) {
  to.kind = from.kind;
  to.required = from.required;
  to.integer_default = from.integer_default;
  to.number_default = from.number_default;
  to.text_default = from.text_default;
  to.boolean_default = from.boolean_default;
  to.values = from.values;
  to.numbers = from.numbers;
  to.format = from.format;
  to.tz = from.tz;
}

}  // namespace

std::string_view schema_kind_name(SchemaKind kind) {
  return kKindNames[static_cast<std::size_t>(kind)];
}

std::optional<SchemaKind> schema_kind_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i) {
    if (kKindNames[i] == name) return static_cast<SchemaKind>(i);
  }
  return std::nullopt;
}

SchemaFields::SchemaFields() = default;
SchemaFields::~SchemaFields() = default;
SchemaFields::SchemaFields(SchemaFields&&) noexcept = default;
SchemaFields& SchemaFields::operator=(SchemaFields&&) noexcept = default;

Schema& SchemaFields::insert(std::string name, std::unique_ptr<Schema> schema) {
  // The index recorded is the one push_back is about to fill. The name is copied into the map
  // here, so it is still whole when it is moved into the field below. Inserting a, b, a finds
  // position 0 the third time and replaces that schema, leaving the order a, b.
  auto [it, inserted] = position_.try_emplace(name, fields_.size());
  if (!inserted) {
    fields_[it->second].schema = std::move(schema);
    return *fields_[it->second].schema;
  }
  fields_.push_back(Field{std::move(name), std::move(schema)});
  return *fields_.back().schema;
}

const Schema* SchemaFields::find(std::string_view name) const {
  // The map is keyed by std::string, so the lookup builds a temporary copy of the name.
  auto it = position_.find(std::string(name));
  return it == position_.end() ? nullptr : fields_[it->second].schema.get();
}

void SchemaFields::reserve(std::size_t n) {
  fields_.reserve(n);
  position_.reserve(n);
}

void SchemaFields::take_children(std::vector<std::unique_ptr<Schema>>& out) {
  for (Field& f : fields_) {
    if (f.schema) out.push_back(std::move(f.schema));
  }
  // Both containers are cleared together, since an index left in position_ would point past the
  // end of fields_.
  fields_.clear();
  position_.clear();
}

Schema::~Schema() {
  if (!items && fields.empty()) return;
  std::vector<std::unique_ptr<Schema>> pending;
  mendora::take_children(*this, pending);
  while (!pending.empty()) {
    // The node is taken off the stack before its children are pushed, as pushing may reallocate
    // the vector. By the time it dies at the end of the pass it is a leaf, so its own destructor
    // returns at the first check and nesting stays shallow.
    std::unique_ptr<Schema> node = std::move(pending.back());
    pending.pop_back();
    mendora::take_children(*node, pending);
  }
}

// The kind alone picks the member: a value left in a member of another kind does not count as a
// default.
bool Schema::has_default() const {
  switch (kind) {
    case SchemaKind::Integer: return integer_default.has_value();
    case SchemaKind::Number:
    case SchemaKind::Timestamp: return number_default.has_value();
    case SchemaKind::String:
    case SchemaKind::Enum:
    case SchemaKind::Date: return text_default.has_value();
    case SchemaKind::Boolean: return boolean_default.has_value();
    case SchemaKind::Array:
    case SchemaKind::Object:
    case SchemaKind::Any: break;
  }
  return false;
}

Schema deep_copy(const Schema& schema) {
  Schema root;
  struct Task {
    const Schema* from;
    Schema* to;
  };
  std::vector<Task> pending{{&schema, &root}};
  while (!pending.empty()) {
    Task task = pending.back();
    pending.pop_back();
    copy_node_data(*task.from, *task.to);
    if (task.from->items) {
      task.to->items = std::make_unique<Schema>();
      pending.push_back({task.from->items.get(), task.to->items.get()});
    }
    if (!task.from->fields.empty()) {
      task.to->fields.reserve(task.from->fields.size());
      for (const SchemaFields::Field& f : task.from->fields) {
        // The reference is to the heap-allocated Schema, not to a slot in the field vector, so the
        // pointer queued below stays valid. Field order is settled here, so the last-in, first-out
        // order of the tasks does not affect it.
        Schema& child = task.to->fields.insert(f.name, std::make_unique<Schema>());
        pending.push_back({f.schema.get(), &child});
      }
    }
  }
  return root;
}

}  // namespace mendora
