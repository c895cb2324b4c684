// A JsonValue tree seen through the interface of a JsonDocument, so that the
// walks over a read value (the compact writer, the R conversion) are written
// once as templates and serve both forms. A tree type offers:
//   Ref, root(), kind(r), as_bool(r), as_number(r), number_text(r) (the
//   number's text where it is kept as the writer writes it, else empty),
//   as_string(r),
//   array_size(r), first_element(r) (of a non-empty array),
//   for_each_element(r, f(Ref)),
//   object_size(r), for_each_member(r, f(std::string_view key, Ref value)).
#pragma once

#include <string_view>

#include "repair/json/json_document.h"
#include "repair/json/json_value.h"

namespace mendora {

class JsonValueTree {
 public:
  using Ref = const JsonValue*;

  explicit JsonValueTree(const JsonValue& root) : root_(&root) {}

  Ref root() const { return root_; }
  static JsonKind kind(Ref r) { return r->kind(); }
  static bool as_bool(Ref r) { return r->as_bool(); }
  static const JsonNumber& as_number(Ref r) { return r->as_number(); }
  // A tree keeps no number text: its numbers are written from their values.
  static std::string_view number_text(Ref) { return {}; }
  static std::string_view as_string(Ref r) { return r->as_string(); }
  static std::size_t array_size(Ref r) { return r->as_array().size(); }
  static Ref first_element(Ref r) { return &r->as_array().front(); }
  template <typename F>
  static void for_each_element(Ref r, F&& f) {
    for (const JsonValue& element : r->as_array()) f(&element);
  }
  static std::size_t object_size(Ref r) { return r->as_object().size(); }
  template <typename F>
  static void for_each_member(Ref r, F&& f) {
    for (const JsonMember& member : r->as_object()) f(std::string_view(member.key), &member.value);
  }

 private:
  Ref root_;
};

}  // namespace mendora
