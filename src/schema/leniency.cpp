// lenient_reading: the schema and the value walked together; a container is
// copied only when something inside it changes. The walk descends only where
// the value nests, so its depth is bounded by the value's (which the reader
// limits).
#include "schema/leniency.h"

#include <string>
#include <string_view>
#include <utility>

#include "schema/scalars.h"

namespace mendora {

namespace {

// lenient_reading picks a helper by the schema's kind, and the array and object helpers call it
// again for their children. An empty result means "unchanged" at each level, so a parent starts a
// copy at its first changed child and otherwise passes the empty result up. may_need follows the
// same shape over the undecoded document as a cheap test beforehand, so a reading added to one
// side must be reflected in the other. Blanks are the six ASCII whitespace characters tested here.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the argument's characters and must not outlive them. Text made only of
// blanks becomes empty.
std::string_view without_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII lower-casing keeps the byte length, so texts of different sizes cannot match. Bytes
// outside A to Z are compared exactly, so an accented capital does not match its small letter.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::optional<JsonValue> lenient_enum(const Schema& schema, const JsonValue& value) {
  // A string the enum already accepts is left alone before any looser comparison is tried.
  if (value.kind() != JsonKind::String || coerce_to_enum(value, schema)) return std::nullopt;
  const std::string_view written = without_blanks(value.as_string());
  const std::string* match = nullptr;
  for (const std::string& allowed : schema.values) {
    if (!equal_ignoring_ascii_case(written, allowed)) continue;
    // The same value listed twice is one value; two that differ only in
    // case leave the reply ambiguous, and it stays refused.
    if (match != nullptr && *match != allowed) return std::nullopt;
    // The scan goes on after a match, since a later value may conflict with it.
    match = &allowed;
  }
  if (match == nullptr) return std::nullopt;
  // The schema's spelling is returned, not the reply's: " RED " with "Red" allowed becomes "Red".
  return JsonValue::string(*match);
}

std::optional<JsonValue> lenient_number(const Schema& schema, const JsonValue& value) {
  if (value.kind() != JsonKind::String) return std::nullopt;
  const std::string_view written = without_blanks(value.as_string());
  // Equal sizes mean there was nothing to trim, so this reading has nothing to offer.
  if (written.size() == value.as_string().size() || written.empty()) return std::nullopt;
  JsonValue trimmed = JsonValue::string(std::string(written));
  // The coercion serves only as a test and its number is dropped. The result stays a string: " 42
  // " becomes "42", to be coerced later like any other text.
  const bool reads = schema.kind == SchemaKind::Integer
                         ? static_cast<bool>(coerce_integer_value(trimmed, schema))
                         : static_cast<bool>(coerce_number_value(trimmed, schema, NonFiniteLiterals::Refuse));
  if (!reads) return std::nullopt;
  return trimmed;
}

std::optional<JsonValue> lenient_array(const Schema& schema, const JsonValue& value) {
  const Schema& items = *schema.items;
  // Wrapping is a change in itself, so this branch gives a result even when the record inside
  // needs none. With an integer field n, {"n": " 3 "} becomes [{"n": "3"}]. An object where the
  // items are not objects falls through and is left as it is.
  if (value.kind() == JsonKind::Object && items.kind == SchemaKind::Object) {
    std::optional<JsonValue> record = lenient_reading(items, value);
    JsonArray one;
    one.push_back(record ? std::move(*record) : value);
    return JsonValue::array(std::move(one));
  }
  if (value.kind() != JsonKind::Array) return std::nullopt;
  const JsonArray& elements = value.as_array();
  std::optional<JsonArray> out;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    std::optional<JsonValue> changed = lenient_reading(items, elements[i]);
    // The first change starts the copy with the elements before it; from then on each element is
    // appended, changed or not. With integer items, [1, " 2 ", 3] starts the copy at index 1 with
    // [1], then adds "2" and 3.
    if (changed && !out) {
      out.emplace();
      out->reserve(elements.size());
      out->insert(out->end(), elements.begin(), elements.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (out) out->push_back(changed ? std::move(*changed) : elements[i]);
  }
  if (!out) return std::nullopt;
  return JsonValue::array(std::move(*out));
}

std::optional<JsonValue> lenient_object(const Schema& schema, const JsonValue& value) {
  if (value.kind() != JsonKind::Object) return std::nullopt;
  const JsonObject& members = value.as_object();
  std::optional<JsonObject> out;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Schema* field = schema.fields.find(members[i].key);
    // A key the schema does not name has no schema to read it by, so its member is kept as
    // written.
    std::optional<JsonValue> changed = field != nullptr ? lenient_reading(*field, members[i].value) : std::nullopt;
    if (changed && !out) {
      out.emplace();
      out->reserve(members.size());
      // As for arrays, the members before the first change are copied over, which keeps the
      // original order.
      out->insert(out->end(), members.begin(), members.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (out) out->push_back(changed ? JsonMember{members[i].key, std::move(*changed)} : members[i]);
  }
  if (!out) return std::nullopt;
  // The keys are the value's own, in its (sorted) order.
  return JsonValue::object_from_sorted(std::move(*out));
}

using Index = JsonDocument::Index;

// This stands in for the trimming in lenient_number without trying the number, so a string of
// blanks passes here although no reading applies to it.
bool starts_or_ends_blank(std::string_view text) {
  return !text.empty() && (is_blank(text.front()) || is_blank(text.back()));
}

bool is_allowed_text(const Schema& schema, std::string_view text) {
  for (const std::string& allowed : schema.values) {
    if (allowed == text) return true;
  }
  return false;
}

// Looser than the readings themselves: it may say yes where none applies,
// never no where one does.
bool may_need(const Schema& schema, const JsonDocument& document, Index at) {
  const JsonKind kind = document.kind(at);
  switch (schema.kind) {
    case SchemaKind::Enum:
      // A string not listed exactly counts as a possible case, so "purple" gives yes even if no
      // allowed value resembles it.
      return kind == JsonKind::String && !is_allowed_text(schema, document.as_string(at));
    case SchemaKind::Integer:
    case SchemaKind::Number:
      return kind == JsonKind::String && starts_or_ends_blank(document.as_string(at));
    case SchemaKind::Array: {
      // lenient_array wraps such an object whatever it holds, so its members need no look.
      if (kind == JsonKind::Object) return schema.items->kind == SchemaKind::Object;
      if (kind != JsonKind::Array) return false;
      bool found = false;
      document.for_each_element(at, [&](Index element) {
        // The callback cannot end the iteration, so once something is found the remaining elements
        // are passed over without descending.
        if (!found) found = may_need(*schema.items, document, element);
      });
      return found;
    }
    case SchemaKind::Object: {
      if (kind != JsonKind::Object) return false;
      bool found = false;
      document.for_each_member(at, [&](std::string_view key, Index value) {
        if (found) return;
        const Schema* field = schema.fields.find(key);
        found = field != nullptr && may_need(*field, document, value);
      });
      return found;
    }
    case SchemaKind::String:
    case SchemaKind::Boolean:
    case SchemaKind::Date:
    case SchemaKind::Timestamp:
    case SchemaKind::Any: break;
  }
  return false;
}

}  // namespace

bool may_need_lenient_reading(const Schema& schema, const JsonDocument& document) {
  return may_need(schema, document, document.root());
}

// An empty result tells the caller to go on with its own value; it does not mean the value fits
// the schema.
std::optional<JsonValue> lenient_reading(const Schema& schema, const JsonValue& value) {
  switch (schema.kind) {
    case SchemaKind::Enum: return lenient_enum(schema, value);
    case SchemaKind::Integer:
    case SchemaKind::Number: return lenient_number(schema, value);
    case SchemaKind::Array: return lenient_array(schema, value);
    case SchemaKind::Object: return lenient_object(schema, value);
    // These kinds have no lenient reading, so their values are left for the schema check as
    // written.
    case SchemaKind::String:
    case SchemaKind::Boolean:
    case SchemaKind::Date:
    case SchemaKind::Timestamp:
    case SchemaKind::Any: break;
  }
  return std::nullopt;
}

}  // namespace mendora
