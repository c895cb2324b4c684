// Object construction and lookup for JsonValue.
#include "repair/json/json_value.h"

#include <algorithm>

namespace mendora {

JsonValue JsonValue::object(JsonObject members) {
  std::stable_sort(members.begin(), members.end(),
                   [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; });
  // Of a run of equal keys keep the last one, which stable_sort left last.
  auto out = members.begin();
  // Sorted keys a, a, b: the first a is skipped, the second moves to position 0 and b to 1, then
  // the leftover third slot is erased.
  for (auto it = members.begin(); it != members.end(); ++it) {
    auto next = it + 1;
    if (next != members.end() && next->key == it->key) continue;
    // Until a duplicate is dropped, out equals it, and moving a member onto itself could lose its
    // contents.
    if (out != it) *out = std::move(*it);
    ++out;
  }
  members.erase(out, members.end());
  return object_from_sorted(std::move(members));
}

const JsonValue* JsonValue::find(std::string_view key) const {
  const JsonObject& members = as_object();
  // Binary search relies on the sorted keys; it yields the first key not less than the wanted one,
  // so equality is still checked below.
  auto it = std::lower_bound(members.begin(), members.end(), key,
                             [](const JsonMember& m, std::string_view k) { return std::string_view(m.key) < k; });
  if (it == members.end() || it->key != key) return nullptr;
  return &it->value;
}

bool operator==(const JsonValue& a, const JsonValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case JsonKind::Null: return true;
    case JsonKind::Bool: return a.as_bool() == b.as_bool();
    // The number kind counts too: an Unsigned 1 and a Float 1.0 are unequal.
    case JsonKind::Number: return a.as_number() == b.as_number();
    case JsonKind::String: return a.as_string() == b.as_string();
    case JsonKind::Array: return a.as_array() == b.as_array();
    case JsonKind::Object: {
      const JsonObject& x = a.as_object();
      const JsonObject& y = b.as_object();
      if (x.size() != y.size()) return false;
      // Comparing by position suffices because both sides hold sorted, unique keys; values recurse
      // through this operator.
      for (size_t i = 0; i < x.size(); ++i) {
        if (x[i].key != y[i].key || x[i].value != y[i].value) return false;
      }
      return true;
    }
  }
  return false;
}

}  // namespace mendora
