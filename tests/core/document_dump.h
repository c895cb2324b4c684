// Every node of a document, field by field, with its string or key text,
// then its compact text: what the tests compare where two roads must build
// the same document.
#pragma once

#include <string>
#include <string_view>

#include "repair/json/json_document.h"
#include "repair/json/json_writer.h"

namespace mendora_test {

inline std::string node_dump(const mendora::JsonDocument& document) {
  using mendora::JsonDocument;
  std::string out;
  const JsonDocument::Index end = document.next(JsonDocument::kRoot);
  for (JsonDocument::Index i = 0; i < end; ++i) {
    const JsonDocument::Node& n = document.node(i);
    // Where a number's kept text lies (its count) and where a string lies
    // (its payload) are left out: whether a road keeps a number's text
    // depends on how the number was spelled where it read it, and a kept
    // text moves the strings after it. The values and the texts stay.
    const bool number = n.kind == mendora::JsonKind::Number;
    const bool string = n.kind == mendora::JsonKind::String;
    out += std::to_string(static_cast<int>(n.kind)) + ' ' + std::to_string(static_cast<int>(n.number_kind)) + ' ' +
           std::to_string(n.keys_in_order) + ' ' + (number ? std::string("-") : std::to_string(n.count)) + ' ' +
           (string ? std::string("-") : std::to_string(n.payload));
    if (n.kind == mendora::JsonKind::String) out += " \"" + std::string(document.as_string(i)) + '"';
    if (n.kind == mendora::JsonKind::Object) {
      out += " order:";
      document.for_each_member(i, [&](std::string_view, JsonDocument::Index v) { out += ' ' + std::to_string(v); });
    }
    out += '\n';
  }
  // Where numbers are written from the text kept rather than from the
  // payload, this is what shows it.
  out += mendora::to_json_text(document);
  return out;
}

}  // namespace mendora_test
