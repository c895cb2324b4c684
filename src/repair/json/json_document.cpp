// Numbers, object sizes and the JsonValue tree of a JsonDocument.
#include "repair/json/json_document.h"

#include <cstring>

namespace mendora {

JsonNumber JsonDocument::as_number(Index i) const {
  const Node& n = nodes_[i];
  switch (n.number_kind) {
    case JsonNumber::Kind::Unsigned: return JsonNumber::from_unsigned(n.payload);
    case JsonNumber::Kind::Signed: return JsonNumber::from_signed(static_cast<std::int64_t>(n.payload));
    case JsonNumber::Kind::Float: break;
  }
  // The payload holds the double's bit pattern, so the bytes are copied; a cast would convert the
  // integer's value.
  double value;
  std::memcpy(&value, &n.payload, sizeof value);
  return JsonNumber::from_float(value);
}

JsonDocument::Index JsonDocument::object_size(Index i) const {
  const Node& n = nodes_[i];
  if (n.keys_in_order) return n.count;
  // The upper half is the table offset plus one, and the entry there is the count of distinct
  // keys. For keys b, a, b stored first in the table, the half is 1 and entry 0 holds 2.
  return member_orders_[(n.payload >> 32) - 1];
}

JsonValue JsonDocument::to_value(Index i) const {
  InterruptCheckpoint never;
  return to_value(i, never);
}

JsonValue JsonDocument::to_value(const InterruptPoll& poll) const {
  InterruptCheckpoint checkpoint(poll);
  return to_value(kRoot, checkpoint);
}

// A node stands for at least a few bytes of text: its index, scaled, is the
// progress the checkpoint counts.
JsonValue JsonDocument::to_value(Index i, InterruptCheckpoint& checkpoint) const {
  constexpr std::size_t kTextBytesPerNode = 8;
  // Widening i first keeps the product from wrapping in 32 bits, as index 536870912 times 8 would
  // where size_t is 64 bits. A stop yields null for this value only; the enclosing calls still
  // finish their loops, so the result can be incomplete.
  if (checkpoint.stop_at(std::size_t{i} * kTextBytesPerNode)) return JsonValue();
  switch (kind(i)) {
    case JsonKind::Null: return JsonValue();
    case JsonKind::Bool: return JsonValue::boolean(as_bool(i));
    case JsonKind::Number: return JsonValue::number(as_number(i));
    case JsonKind::String: return JsonValue::string(std::string(as_string(i)));
    case JsonKind::Array: {
      JsonArray elements;
      elements.reserve(array_size(i));
      // Each nested container adds a level of recursion.
      for_each_element(i, [&](Index e) { elements.push_back(to_value(e, checkpoint)); });
      return JsonValue::array(std::move(elements));
    }
    case JsonKind::Object: break;
  }
  JsonObject members;
  members.reserve(object_size(i));
  for_each_member(i, [&](std::string_view key, Index v) {
    members.push_back(JsonMember{std::string(key), to_value(v, checkpoint)});
  });
  // for_each_member delivered ascending keys without duplicates, so no sort is needed here.
  return JsonValue::object_from_sorted(std::move(members));
}

}  // namespace mendora
