// Every node of a document, field by field, with its string or key text:
// what the tests compare where two roads must build the same document.
#pragma once

#include <string>
#include <string_view>

#include "repair/json/json_document.h"

namespace mendora_test {

inline std::string node_dump(const mendora::JsonDocument& document) {
  using mendora::JsonDocument;
  std::string out;
  const JsonDocument::Index end = document.next(JsonDocument::kRoot);
  for (JsonDocument::Index i = 0; i < end; ++i) {
    const JsonDocument::Node& n = document.node(i);
    out += std::to_string(static_cast<int>(n.kind)) + ' ' + std::to_string(static_cast<int>(n.number_kind)) + ' ' +
           std::to_string(n.keys_in_order) + ' ' + std::to_string(n.count) + ' ' + std::to_string(n.payload);
    if (n.kind == mendora::JsonKind::String) out += " \"" + std::string(document.as_string(i)) + '"';
    if (n.kind == mendora::JsonKind::Object) {
      out += " order:";
      document.for_each_member(i, [&](std::string_view, JsonDocument::Index v) { out += ' ' + std::to_string(v); });
    }
    out += '\n';
  }
  return out;
}

}  // namespace mendora_test
